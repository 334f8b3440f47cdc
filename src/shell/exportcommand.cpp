/*
 * Writes the database's entries to a file the user picks, as KeePass XML or as flat CSV. The
 * target is checked first, then the whole content is built in memory and written in one call. What
 * the chosen layout cannot hold is gathered on the way and ends the closing report.
 */
#include "exportcommand.h"

#include "attachedfiles.h"
#include "errors.h"
#include "exportdialog.h"
#include "exportedentries.h"
#include "filesystem.h"
#include "flatcsvexport.h"
#include "keepassxmlexport.h"
#include "model.h"
#include "msgdialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("TExportCommand", text);
}

} // namespace

void ExportDatabase(QWidget* parent, const TRepository& repository, const QStringList& secretWords,
                    const QString& dataFolder)
{
    const QFileInfo database(repository.FileName);
    TfrmExport dialog(database.absolutePath(), database.completeBaseName(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString target = QFileInfo(dialog.FileName()).absoluteFilePath();
    // Canonical paths resolve links, so a link that leads to the database is caught as well. A
    // target that does not exist yet gives an empty path, which differs from that of an existing
    // database file.
    if (QFileInfo(target).canonicalFilePath() == database.canonicalFilePath()) {
        ErrorDialog(Tr("The export cannot replace the database itself: choose another file."));
        return;
    }
    // A name typed (not chosen in the file dialog, which asks) may be taken.
    if (QFileInfo(target).exists() &&
        !ConfirmDialog(Tr("'%1' exists already. Replace it?").arg(target)))
        return;
    const bool xml = dialog.Format() == TfrmExport::TFormat::KeePassXml;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TAttachedFiles files(dataFolder, TFolderOwner::Of(repository));
    // Attached files are handed over only for XML and with a data folder; otherwise the pointer is
    // null.
    const TImportedData data =
        ExportedEntries(repository, secretWords, xml && !dataFolder.isEmpty() ? &files : nullptr,
                        repository.GetPassword());
    QStringList notCarried = data.notCarried;
    const QByteArray content =
        xml ? KeePassXmlOf(FromStored(repository.Title), data.entries, ExportedGroups(repository))
            : FlatCsvOf(data.entries);
    // For CSV the items with attached files are named in the report instead. An item without
    // values gets an empty name, since Values[0] would not exist.
    if (!xml && !dataFolder.isEmpty()) {
        for (const auto& group : *repository.Groups())
            for (const auto& item : group->Items)
                if (!files.Names(item->Key).isEmpty())
                    notCarried << Tr("'%1': its attached files (a CSV file has no place for them)")
                                      .arg(item->Values.Count() > 0 ? item->Values[0]->GetAsText()
                                                                    : QString());
    }
    QString error;
    bool written = false;
    try {
        // The user's alone from the first byte: it holds every secret.
        std::unique_ptr<QFile> handle;
        written = FileSystem().ReplaceContent(target, content, handle, error);
    } catch (const TStorageError& e) {
        // A storage error becomes text here, so the cursor is still restored below and both ways
        // of failing share one message.
        error = QString::fromUtf8(e.what());
    }
    // Comes before the dialogs below, which would otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!written) {
        ErrorDialog(Tr("'%1' was not written: %2").arg(target, error));
        return;
    }
    QString report =
        Tr("%1 item(s) exported to '%2'. The file holds them in clear text: remove it once "
           "the other program has read it.")
            .arg(data.entries.size())
            .arg(target);
    if (!notCarried.isEmpty())
        report += Tr("\n\nNot carried:\n") + notCarried.join(QLatin1Char('\n'));
    InfoDialog(report);
}
