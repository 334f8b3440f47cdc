/*
 * Carries out the commands that act on a database as a whole: showing its header, making an empty
 * one, exporting it, changing its password and importing one. Each checks its arguments and paths
 * first, then loads or builds a TRepository, then prints or saves it. Problems go to Fail, which
 * ends the command, so the code after such a check relies on what was checked. Export and Import
 * hand the formats of other programs on before anything else. Passwd also has to bring the
 * attached files to the new password in step with the database.
 */
#include "commands.h"

#include "commandsupport.h"
#include "backupcopy.h"
#include "csvformat.h"
#include "daycount.h"
#include "dbfile.h"
#include "errors.h"
#include "jsonformat.h"
#include "jsonoutput.h"
#include "shellfolders.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace cli {

// Works without a password: only the header is read, so the repository is made with an empty one.
// The first look at the digest serves as a check of the header; what is printed comes from the
// later ReadHeader.
int Info(const TOptions& options)
{
    RequirePositional(options, 1);
    WantsJson(options);
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    bool isProtected = false;
    TDigest digest{};
    if (!ReadSettledPasswordDigest(path, isProtected, digest))
        Fail(exBroken,
             QStringLiteral("'%1' is broken: its header is cut short or damaged").arg(path));
    TRepository repository(path, QByteArray(), QByteArray());
    QString error;
    const auto file = FileSystem().OpenToLook(path, error);
    if (!file)
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(path, error));
    TPasswordHeader header; // a damaged block of an unprotected file names the file
    try {
        ReadHeader(repository, *file, &header);
    } catch (const TStorageError& e) {
        Fail(exBroken,
             QStringLiteral("'%1' is broken: %2").arg(path, QString::fromStdString(e.what())));
    }
    if (WantsJson(options)) {
        WriteJson({{"title", FromStored(repository.Title).toStdString()},
                   {"created", DateJson(repository.Created)},
                   {"protected", header.isProtected}});
        return exDone;
    }
    const QDateTime created = daycount::ToDateTime(repository.Created);
    QTextStream out(&Output());
    // Title and flag from the one version just read, whatever was saved
    // since the first look.
    out << "Title: " << Printable(FromStored(repository.Title)) << '\n'
        << "Created: "
        << (created.isValid() ? created.date().toString(Qt::ISODate) : QStringLiteral("unknown"))
        << '\n'
        << "Protected: " << (header.isProtected ? "yes" : "no") << '\n';
    return exDone;
}

int Create(const TOptions& options)
{
    RequirePositional(options, 1);
    if (!options.title)
        Fail(exUsage, QStringLiteral("create needs --title"));
    // The backup copy's header holds no longer title.
    const QByteArray title = ToStored(*options.title);
    // Counted in stored bytes, not in characters; a title of exactly kMaxBackupText bytes still
    // passes.
    if (title.size() > kMaxBackupText)
        Fail(exUsage, QStringLiteral("--title is longer than %1 bytes").arg(kMaxBackupText), false);
    // The place is checked before a password is obtained, and `force` goes to the final write as
    // well, so both steps follow the same rule about an existing file.
    RequireNewPlace(options.positional[0], options.force);
    TRepository repository(options.positional[0], NewPassword(options), title);
    WriteNewDatabase(repository, options.force);
    return exDone;
}

int Export(const TOptions& options)
{
    if (IsExportForElsewhere(options))
        return ExportForElsewhere(options);
    RequirePositional(options, 1);
    const bool csv = WantsCsv(options);
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    const auto repository = LoadDatabase(path, ExistingPassword(path, options), false);
    // Written as it is made: the whole text is never in memory.
    QString error;
    if (!csv)
        WriteDatabaseJson(*repository, Output());
    else if (!WriteDatabaseCsv(*repository, Output(), error))
        Fail(exBroken, error, false);
    return exDone;
}

// Changes the password in three steps: stage re-keyed copies of the attached files, save the
// database under the new password, then commit the copies. A failure before the save leaves the
// old password in force; one after it cannot be undone and is reported as a change already made.
int Passwd(const TOptions& options)
{
    RequirePositional(options, 1);
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Change);
    const QByteArray password = ExistingPassword(path, options);
    const QByteArray newPassword =
        NewPassword(path, options.newPasswordFile, options.noPassword);
    const auto repository = LoadDatabase(path, password, true);
    if (repository->ReadOnly)
        Fail(exIoError, QStringLiteral("'%1' is read-only").arg(path));
    // The items' files follow the database's password: re-keyed beside
    // themselves first, put in place once the database holds the new one.
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    const TAttachedFiles files(data.isEmpty() ? QString() : data + kFilesFolder,
                               TFolderOwner::Of(*repository));
    // Stays empty when there is no data folder; the later steps then have no staged files to work
    // on.
    TRekeyRun run;
    if (!data.isEmpty()) {
        // An earlier password change may have been cut off. Its leftovers are settled first, so
        // that staging starts from files under the password the database has now.
        SettleAttachedFiles(files, path, *repository, password);
        try {
            // The keys from KeptKeys join those of the present items, so that their files are
            // re-keyed in the same run.
            run = files.StageRekey(repository->Groups()->ItemKeys() + KeptKeys(*repository), path,
                                   password, newPassword);
        } catch (const TStorageError& e) {
            Fail(exIoError,
                 QStringLiteral("the password was not changed: %1")
                     .arg(QString::fromStdString(e.what())),
                 false);
        }
    }
    // The turning point: if this save fails, the staged copies are dropped and the files in place
    // still match the old password.
    if (!repository->SetPassword(newPassword)) {
        files.AbandonRekey(run);
        Fail(exIoError,
             QStringLiteral("cannot write '%1': %2").arg(path, repository->LastErrorText));
    }
    const QString failure = files.CommitRekey(run);
    if (!failure.isEmpty())
        Fail(exIoError,
             QStringLiteral("the password changed, but not every attached file follows it yet "
                            "(the next command finishes it): %1")
                 .arg(failure),
             false);
    // Reached only when the commit itself had no failure, so one run reports either that failure
    // or the stranded files, not both.
    if (!run.stranded.isEmpty())
        Fail(exIoError,
             QStringLiteral("the password changed, but these attached files keep the password "
                            "they were stored under: %1")
                 .arg(Printable(run.stranded.join(QStringLiteral(", ")))),
             false);
    return exDone;
}

// Builds the new database in memory from the source text and writes it only after the whole text
// was read without error, so a bad source never gets as far as WriteNewDatabase.
int Import(const TOptions& options)
{
    if (IsImportFromElsewhere(options))
        return ImportFromElsewhere(options);
    RequirePositional(options, 2);
    const bool csv = WantsCsv(options);
    const QString sourcePath = options.positional[0];
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(sourcePath, file.errorString()));
    // CSV is read whole: no database of the largest kind takes more.
    constexpr qint64 kLongestCsv = qint64(1) << 30;
    // The size is checked before readAll takes the file into memory; a file of exactly 1073741824
    // bytes still passes.
    if (csv && file.size() > kLongestCsv)
        Fail(exBroken, QStringLiteral("'%1' is larger than any database's CSV").arg(sourcePath),
             false);
    RequireNewPlace(options.positional[1], options.force);
    TRepository repository(options.positional[1], NewPassword(options), QByteArray());
    QString error;
    // Keys as the window gives them: none an item or a folder of files has.
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    const TAttachedFiles files(data.isEmpty() ? QString() : data + kFilesFolder);
    // Each group's keys go on from the second after the last one given, so
    // that every row tries about one key (not one per item before it).
    const QDateTime now = QDateTime::currentDateTime();
    // For each group, the moment from which the search for its next key starts.
    QHash<int32_t, QDateTime> next;
    // Keys of all groups together: those the repository had at the first call and each one handed
    // out since.
    QSet<QByteArray> given;
    auto freeKey = [&](const TRepository& into, int32_t groupId) {
        if (given.isEmpty())
            for (const QByteArray& key : into.Groups()->ItemKeys())
                given.insert(OwnedCopy(key));
        QDateTime& from = next[groupId];
        if (!from.isValid())
            from = now;
        // With a start of 12:00:00, the first row of a group gets the key of 12:00:00 and the next
        // search starts at 12:00:01. If that key is taken, the second row gets 12:00:02 and the
        // third starts at 12:00:03.
        for (;; from = from.addSecs(1)) {
            const QByteArray key = TItemObject::MakeKey(from, groupId);
            if (given.contains(key))
                continue;
            // A folder left under a key would attach its files to the new item, so such a key is
            // passed over. An empty folder name skips this test.
            if (const QString folder = files.FolderOf(key); !folder.isEmpty()) {
                const QFileInfo there(folder.chopped(1));
                // exists() follows a link and is false when its target is gone, so a dangling link
                // is asked for separately.
                if (there.exists() || there.isSymLink())
                    continue;
            }
            given.insert(key);
            from = from.addSecs(1);
            return key;
        }
    };
    // Only the CSV reader is given freeKey; the JSON reader gets none.
    const bool read = csv ? DatabaseFromCsv(file.readAll(), repository, freeKey, error)
                          : DatabaseFromJson(file.readAll(), repository, error);
    if (!read)
        Fail(exBroken,
             QStringLiteral("'%1' is not a database description: %2").arg(sourcePath, error),
             false);
    WriteNewDatabase(repository, options.force);
    WarnOfSharedFolders(repository);
    return exDone;
}

} // namespace cli
