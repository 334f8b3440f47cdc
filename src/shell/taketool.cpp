#include "taketool.h"

#include "attachedfiles.h"
#include "databasesession.h"
#include "dbfile.h"
#include "dynamiclibrary.h"
#include "filesystem.h"
#include "keptrecords.h"
#include "model.h"
#include "msgdialog.h"
#include "takepage.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QSet>
#include <QVBoxLayout>

#include <memory>

namespace {

const char kLibrary[] = "svdlib.so";
using TWipeFile = bool (*)(const char*);

} // namespace

TTakeTool::TTakeTool(TDatabaseSession& session, const QString& programFolder, QWidget* sheet)
    : QObject(sheet), m_session(session), m_programFolder(programFolder)
{
    Page = new TTakeMeAwayPage(sheet);
    Page->setObjectName(QStringLiteral("TakePage"));
    // Under the page's title strip, taking the rest of its height.
    static_cast<QVBoxLayout*>(sheet->layout())->addWidget(Page, 1);
    Page->ProgramFolder = programFolder;
    Page->ProgramFiles = {QStringLiteral("strova"), QString::fromLatin1(kLibrary),
                              QStringLiteral("strova.dic"), QStringLiteral("strova.tip")};
    // The passphrase word list goes along with its attribution, where it is.
    for (const char* name : {"wordlist_en_eff.txt", "wordlist_en_eff.copyright"})
        if (QFileInfo::exists(programFolder + QLatin1String(name)))
            Page->ProgramFiles << QString::fromLatin1(name);
    // Help goes along only where there is one to take.
    if (QFileInfo::exists(programFolder + QStringLiteral("strova.qch")))
        Page->HelpFile = QStringLiteral("strova.qch");
    Page->Title = QApplication::applicationName();
    // The open database is copied through its handle: it stays held.
    Page->HeldFile = [this](const QString& source) {
        const TRepository* open = m_session.Repository();
        return open && open->HeldFile() && open->FileName == source ? open->HeldFile()->handle()
                                                                    : -1;
    };
    // The attached files of the databases that go along: the open one's,
    // and those of a database without a password, which can be read here.
    // A database that is not open is read once for each version of its
    // file: the page counts the space it needs at every click.
    struct TKnown
    {
        QDateTime written;
        QList<QByteArray> keys;
        double created = 0;
    };
    auto otherKeys = std::make_shared<QHash<QString, TKnown>>();
    Page->AttachedFolders = [this, otherKeys](const QString& database) {
        TTravellingFolders travelling;
        if (m_session.DataFolder.isEmpty())
            return travelling;
        QList<QByteArray> keys;
        if (const TRepository* open = m_session.Repository(); open && open->FileName == database) {
            keys = open->Groups()->ItemKeys();
            travelling.created = open->Created;
        } else {
            const QDateTime written = QFileInfo(database).lastModified();
            const auto known = otherKeys->constFind(database);
            if (known != otherKeys->constEnd() && known->written == written) {
                keys = known->keys;
                travelling.created = known->created;
            } else {
                TRepository other(database, QByteArray(), QByteArray());
                try {
                    if (other.OpenForReading()) {
                        // Copies of their own: the keys' bytes live in the file's body.
                        for (const QByteArray& key : other.Groups()->ItemKeys())
                            keys << QByteArray(key.constData(), key.size());
                        travelling.created = other.Created;
                    }
                } catch (const std::exception&) {
                    // Not a database, or one with a password: its files stay.
                }
                otherKeys->insert(database, {written, keys, travelling.created});
            }
        }
        const TAttachedFiles files(m_session.DataFolder);
        // What the database keeps goes too, and the folders of its deleted
        // items (a password is needed only for those of deleted groups).
        const TRepository* open = m_session.Repository();
        const TKeptRecords kept(
            m_session.DataFolder, TFolderOwner::At(database, travelling.created),
            open && open->FileName == database ? open->GetPassword() : QByteArray());
        const QList<QByteArray> keptKeys = kept.RekeyKeys();
        if (!keptKeys.isEmpty())
            travelling.kept = kept.Folder();
        for (const QByteArray& key : keptKeys.mid(1))
            keys << key;
        QSet<QByteArray> seen;
        for (const QByteArray& key : keys) {
            if (!seen.contains(key) && !files.Names(key).isEmpty())
                travelling.folders << files.FolderOf(key);
            seen.insert(key);
        }
        return travelling;
    };
    connect(Page, &TTakeMeAwayPage::Progress, this, &TTakeTool::Progress);
}



void TTakeTool::Refresh()
{
    // Under the data folder's own name: the copy's program looks there.
    if (!m_session.DataFolder.isEmpty())
        Page->FilesFolder =
            QFileInfo(m_session.DataFolder.chopped(1)).fileName() + QLatin1Char('/');
    if (!Page->TargetPath().isEmpty())
        Page->ComputeFreeSpace();
    const TRepository* open = m_session.Repository();
    Page->FillList(open ? open->FileName : QString(), m_session.DocumentsFolder);
    Page->ComputeRequiredSpace();
}

std::optional<TKeptRecords> TTakeTool::KeptBeside(const QString& file) const
{
    if (m_session.DataFolder.isEmpty())
        return std::nullopt;
    QString error;
    const std::unique_ptr<QFile> handle = FileSystem().OpenToLook(file, error);
    if (!handle)
        return std::nullopt;
    TRepository probe(file, QByteArray(), QByteArray());
    try {
        (void)ReadHeader(probe, *handle);
    } catch (const std::exception&) {
        return std::nullopt; // no database: nothing is kept of it
    }
    const TRepository* open = m_session.Repository();
    TKeptRecords kept(m_session.DataFolder, TFolderOwner::At(file, probe.Created),
                      open && FileSystem().SameFile(open->FileName, file) ? open->GetPassword()
                                                                          : QByteArray());
    if (!QFileInfo(kept.Folder()).isDir())
        return std::nullopt;
    return kept;
}

void TTakeTool::RemoveFileCompletely(QWidget* dialogParent)
{
    // Loaded for this run only, and let go whatever happens.
    const TDynamicLibrary library(m_programFolder + QString::fromLatin1(kLibrary));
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
    QFileDialog dialog(dialogParent, tr("Complete File Removal. Select file..."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("All files (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    if (!ConfirmDialog(tr("Are you sure to delete ") + file + QStringLiteral(" ?")))
        return;
    // A database's history and deleted items are named by the file: found
    // before it goes.
    const std::optional<TKeptRecords> kept = KeptBeside(file);
    if (wipe(QFile::encodeName(file).constData())) {
        if (kept && ConfirmDialog(tr("Strova keeps the history of the items of \"%1\" and its "
                                     "deleted items beside it. Remove them too, with the files "
                                     "of its deleted items?")
                                      .arg(QFileInfo(file).fileName())))
            kept->RemoveAll();
        return;
    }
    const QString title = QApplication::applicationName();
    // A link is never followed to overwrite what it points to.
    const QString why =
        QFileInfo(file).isSymLink()
            ? tr("\"%1\" is a symbolic link: it was not removed, nor what it points to.").arg(file)
            : tr("%1 cannot access the file \"%2\" because it is being used by another process!")
                  .arg(title, file);
    QMessageBox::critical(dialogParent, title, why);
}
