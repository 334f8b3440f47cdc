#include "attachmentcommands.h"

#include "errors.h"
#include "model.h"
#include "msgdialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// The hourglass while files are packed or unpacked; a question asked on
// the way gets the ordinary pointer.
class TBusy
{
public:
    TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusy() { QApplication::restoreOverrideCursor(); }
    template <class F> auto Paused(F ask)
    {
        QApplication::restoreOverrideCursor();
        auto answer = ask();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return answer;
    }
};

void ShowSystemError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

QString ItemName(const TItemObject& item)
{
    return item.Values.Count() > 0 ? item.Values[0]->GetAsText() : QString();
}

} // namespace

QString TAttachmentContext::ListFolder(const TItemObject* item) const
{
    if (item) {
        QString folder = files.FolderOf(item->Key);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            folder.chop(1);
            return folder;
        }
    }
    return emptyFolder;
}

QStringList ChooseFilesToAttach(QWidget* parent, const QString& filter)
{
    QFileDialog dialog(parent, QFileDialog::tr("Add files"), QString(), filter);
    dialog.setObjectName(QStringLiteral("AddFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void AttachFiles(QWidget* parent, const TAttachmentContext& context, const TItemObject& item,
                 const QStringList& sources, const std::function<void(const QString&)>& folderMade)
{
    TBusy busy;
    const QString group = item.Group ? FromStored(item.Group->Name) : QString();
    try {
        for (const QString& source : sources) {
            const QString folder = context.files.MakeFolder(item.Key);
            if (folderMade)
                folderMade(folder);
            const QString name = QFileInfo(source).fileName();
            if (QFileInfo::exists(folder + name)) {
                const QString question =
                    QStringLiteral("'%1\\%2\\%3'").arg(group, ItemName(item), name) +
                    QApplication::translate("AttachFiles",
                                            " already exists. Do you want to replace it?");
                const auto answer = busy.Paused([&] {
                    return QMessageBox::warning(parent, QApplication::applicationName(), question,
                                                QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::No);
                });
                if (answer != QMessageBox::Yes)
                    continue;
            }
            context.files.Attach(item.Key, source, context.password);
        }
    } catch (const std::exception& e) {
        busy.Paused([&] {
            ShowSystemError(parent, QString::fromStdString(e.what()));
            return true;
        });
    }
}

QString ChooseRestoreTarget(QWidget* parent, const TAttachmentContext& context,
                            const QByteArray& key, const QString& name)
{
    QString start = context.files.Origin(key, name);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suffix = QFileInfo(name).suffix();
    // A name without an extension is shown among all files.
    const QString mask = suffix.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + suffix;
    QFileDialog dialog(parent, QFileDialog::tr("Restore File"), start,
                       QStringLiteral("%1 (%1)").arg(mask));
    dialog.setObjectName(QStringLiteral("RestoreDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool RestoreFile(QWidget* parent, const TAttachmentContext& context, const QString& attachment,
                 const QString& target)
{
    TBusy busy;
    const TAskPassword ask = [&]() {
        return busy.Paused([&] { return context.askPassword ? context.askPassword()
                                                            : std::optional<QByteArray>(); });
    };
    try {
        if (UnpackAttachment(attachment, target, context.password, ask))
            return true;
    } catch (const std::exception& e) {
        busy.Paused([&] {
            ShowSystemError(parent, QString::fromStdString(e.what()));
            return true;
        });
        return false;
    }
    busy.Paused([&] {
        QApplication::beep();
        return ErrorDialog(QApplication::translate("RestoreFile", "Error!") +
                           QStringLiteral("\rFile ") + QFileInfo(attachment).fileName() +
                           QApplication::translate("RestoreFile", " not restored!"));
    });
    return false;
}

bool DeleteAttachedFile(QWidget* parent, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!ConfirmDialog(QApplication::translate("DeleteAttachedFile",
                                               "Are you sure you want to move '%1' to the trash?")
                           .arg(name),
                       parent))
        return false;
    if (QFile::moveToTrash(path))
        return true;
    // Some places (a removable drive, a folder without a trash) have none.
    if (!ConfirmDialog(QApplication::translate("DeleteAttachedFile",
                                               "'%1' cannot be moved to the trash.\r\r"
                                               "Delete it for good?")
                           .arg(name),
                       parent))
        return false;
    if (QFile::remove(path))
        return true;
    ErrorDialog(QApplication::translate("DeleteAttachedFile", "'%1' cannot be deleted.").arg(name),
                parent);
    return false;
}
