// The main window's portable copy ("Take me away") and complete file
// removal.
#include "main.h"

#include "attachedfiles.h"
#include "databasesession.h"
#include "dynamiclibrary.h"
#include "filesystem.h"
#include "labels.h"
#include "model.h"
#include "msgdialog.h"
#include "takepage.h"
#include "tray.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

const char kLibrary[] = "svdlib.so";
using TWipeFile = bool (*)(const char*);

} // namespace

void TfrmStrova::BuildTakePage()
{
    TakePage = new TTakeMeAwayPage(TakeWizardSheet);
    TakePage->setObjectName(QStringLiteral("TakePage"));
    FillToolPage(TakeWizardSheet, TakePage);
    TakePage->ProgramFolder = ProgramFolder;
    TakePage->ProgramFiles = {QStringLiteral("strova"), QString::fromLatin1(kLibrary),
                              QStringLiteral("strova.dic"), QStringLiteral("strova.tip")};
    // Help goes along only where there is one to take.
    if (QFileInfo::exists(ProgramFolder + QStringLiteral("strova.qch")))
        TakePage->HelpFile = QStringLiteral("strova.qch");
    TakePage->Title = QApplication::applicationName();
    // The open database is copied through its handle: it stays held.
    TakePage->CopyHeldFile = [this](const QString& source, const QString& target) {
        QString error;
        if (Repository() && Repository()->Stream && Repository()->FileName == source)
            return FileSystem().CopyOpenFile(*Repository()->Stream, target, error);
        return FileSystem().CopyFile(source, target, error);
    };
    // The attached files of the databases that go along: the open one's,
    // and those of a database without a password, which can be read here.
    // A database that is not open is read once for each version of its
    // file: the page counts the space it needs at every click.
    auto otherKeys = std::make_shared<QHash<QString, QPair<QDateTime, QList<QByteArray>>>>();
    TakePage->AttachedFolders = [this, otherKeys](const QString& database) {
        QStringList folders;
        if (Session->DataFolder.isEmpty())
            return folders;
        QList<QByteArray> keys;
        if (Repository() && Repository()->FileName == database) {
            keys = Repository()->Groups->ItemKeys();
        } else {
            const QDateTime written = QFileInfo(database).lastModified();
            const auto known = otherKeys->constFind(database);
            if (known != otherKeys->constEnd() && known->first == written) {
                keys = known->second;
            } else {
                TRepository other(database, QByteArray(), QByteArray());
                try {
                    if (other.OpenForReading()) {
                        // Copies of their own: the keys' bytes live in the file's body.
                        for (const QByteArray& key : other.Groups->ItemKeys())
                            keys << QByteArray(key.constData(), key.size());
                    }
                } catch (const std::exception&) {
                    // Not a database, or one with a password: its files stay.
                }
                otherKeys->insert(database, {written, keys});
            }
        }
        const TAttachedFiles files(Session->DataFolder);
        for (const QByteArray& key : keys) {
            if (!files.Names(key).isEmpty())
                folders << files.FolderOf(key);
        }
        return folders;
    };
    connect(TakePage, &TTakeMeAwayPage::Progress, this, [this](int done, int total) {
        ProgressBar->setRange(0, std::max(total, 1));
        ProgressBar->setValue(done);
        ProgressBar->setVisible(done < total);
    });
    Commands->Bind(TCommand::TakeMeAway, this, [this] { ShowTakePage(); });
    Commands->Bind(TCommand::SafelyDelete, this, [this] { miSafelyDeleteClick(); });
    connect(Tray->pmiReliablydeletefile, &QAction::triggered, this,
            &TfrmStrova::miSafelyDeleteClick);
}

void TfrmStrova::ShowTakePage()
{
    ShowToolPage(TakeWizardSheet);
    // Under the data folder's own name: the copy's program looks there.
    if (!Session->DataFolder.isEmpty())
        TakePage->FilesFolder = QFileInfo(Session->DataFolder.chopped(1)).fileName() + QLatin1Char('/');
    if (!TakePage->edTargetPath->text().isEmpty())
        TakePage->ComputeFreeSpace();
    TakePage->FillList(Repository() ? Repository()->FileName : QString(), Session->DocumentsFolder);
    TakePage->ComputeRequiredSpace();
}

void TfrmStrova::miSafelyDeleteClick()
{
    // Loaded for this run only, and let go whatever happens.
    const TDynamicLibrary library(ProgramFolder + QString::fromLatin1(kLibrary));
    if (!library.IsLoaded()) {
        QApplication::beep();
        ErrorDialog(tr("ERROR!") + QStringLiteral("\r\r") +
                    tr("The file \"%1\" that overwrites files is missing from the program "
                       "folder or cannot be loaded.")
                        .arg(QString::fromLatin1(kLibrary)));
        return;
    }
    const auto wipe = reinterpret_cast<TWipeFile>(library.Symbol("WipeFile"));
    if (!wipe)
        return;
    QFileDialog dialog(DialogParent(), tr("Complete File Removal. Select file..."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("All files (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    if (!ConfirmDialog(tr("Are you sure to delete ") + file + QStringLiteral(" ?")))
        return;
    if (wipe(QFile::encodeName(file).constData()))
        return;
    const QString title = QApplication::applicationName();
    // A link is never followed to overwrite what it points to.
    const QString why =
        QFileInfo(file).isSymLink()
            ? tr("\"%1\" is a symbolic link: it was not removed, nor what it points to.").arg(file)
            : tr("%1 cannot access the file \"%2\" because it is being used by another process!")
                  .arg(title, file);
    QMessageBox::critical(DialogParent(), title, why);
}
