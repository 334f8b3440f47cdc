/*
 * Imports another password manager's file into a Strova database from the command line.
 * IsImportFromElsewhere decides whether the options ask for that; ImportFromElsewhere settles the
 * target and its password, has ReadSource turn the file into TImportedData, and passes that with
 * the result of Place to ImportInto. Problems go to Fail, which must not return: the code after it
 * dereferences file pointers and optionals without checking them again.
 */
#include "commands.h"

#include "commandsupport.h"

#include "filesystem.h"
#include "importdetection.h"
#include "importinto.h"
#include "importlimits.h"
#include "importreaders.h"
#include "kdbxreader.h"
#include "keepassxml.h"
#include "shellfolders.h"
#include "terminal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace cli {

namespace {

// A key file is small: a hash of anything larger would do as well.
constexpr qint64 kMaxKeyFile = qint64(1) << 20;

// Returns the content of a file of at most `limit` bytes; a file of exactly that size still
// passes.
QByteArray ReadWhole(const QString& path, qint64 limit)
{
    QString error;
    const std::unique_ptr<QFile> file = FileSystem().OpenToRead(path, error);
    if (!file)
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(path, error), false);
    // Checked before readAll, so that an oversized file is not loaded into memory. The shift turns
    // bytes into MiB for the message: 1048576 >> 20 gives 1.
    if (file->size() > limit)
        Fail(exBroken,
             QStringLiteral("'%1' is larger than %2 MiB, more than Strova reads")
                 .arg(path)
                 .arg(limit >> 20),
             false);
    const QByteArray content = file->readAll();
    // readAll gives back whatever it got when a read fails midway, so only the file's error state
    // tells a partial content from a whole one.
    if (file->error() != QFileDevice::NoError)
        Fail(exIoError, QStringLiteral("cannot read '%1': %2").arg(path, file->errorString()),
             false);
    return content;
}

// Empty when --from is absent, which leaves the choice to detection; a name that is not known ends
// the command instead of falling back to it.
std::optional<TImportSource> NamedSource(const TOptions& options)
{
    if (!options.from)
        return std::nullopt;
    const std::optional<TImportSource> source = ImportSourceNamed(*options.from);
    if (!source)
        Fail(exUsage, QStringLiteral("--from takes one of %1")
                          .arg(ImportSourceNames().join(QStringLiteral(", "))));
    return source;
}

// What opens a KeePass file: the options', else the password typed.
TKdbxCredentials Credentials(const TOptions& options, const QString& path)
{
    TKdbxCredentials credentials;
    if (options.sourcePasswordFile)
        credentials.password = ReadPasswordFile(*options.sourcePasswordFile);
    if (options.keyFile)
        credentials.keyFile = ReadWhole(*options.keyFile, kMaxKeyFile);
    // Either option alone suppresses the prompt. A file locked with both a password and a key file
    // therefore needs both options, as the password is not asked for once a key file is given.
    if (!credentials.password && !credentials.keyFile) {
        QString typed;
        if (!ReadSecretFromTerminal(QStringLiteral("Password of %1: ").arg(path), typed))
            Fail(exUsage, QStringLiteral("'%1' needs its password: give --source-password-file "
                                         "or --key-file, or run on a terminal")
                              .arg(path));
        credentials.password = typed.toUtf8();
    }
    return credentials;
}

TImportedData ReadSource(const TOptions& options, const QString& path)
{
    const std::optional<TImportSource> named = NamedSource(options);
    // Without --from the file may still prove to be a KeePass one, so the KeePass limit applies
    // until the layout is known; other layouts meet their own limit below.
    const QByteArray content = ReadWhole(
        path, !named || *named == TImportSource::Kdbx ? kMaxKdbxSize : kMaxImportFileBytes);
    const std::optional<TImportSource> source =
        named ? named : DetectImportSource(content, QFileInfo(path).fileName());
    if (!source)
        Fail(exBroken,
             QStringLiteral("'%1' is in no layout Strova reads; say which with --from (%2)")
                 .arg(path, ImportSourceNames().join(QStringLiteral(", "))),
             false);
    TImportedData data;
    QString error;
    bool read = false;
    if (*source != TImportSource::Kdbx && !WithinImportLimit(content, error))
        Fail(exBroken, QStringLiteral("'%1': %2").arg(path, error), false);
    if (*source == TImportSource::Kdbx) {
        TKdbxFailure failure = TKdbxFailure::None;
        // Credentials is called only here, so no password is asked for the other layouts. A wrong
        // key gets its own exit code; other failures fall through to the common message below.
        read = ReadKdbx(content, Credentials(options, path), data, error, &failure);
        if (!read && failure == TKdbxFailure::WrongKey)
            Fail(exWrongPassword, QStringLiteral("'%1' cannot be opened: %2").arg(path, error),
                 false);
    } else if (*source == TImportSource::KeePassXml) {
        read = ReadKeePassXml(content, {}, data, error);
    } else {
        read = ReadPlainImport(*source, content, data, error);
    }
    if (!read)
        Fail(exBroken,
             QStringLiteral("'%1' cannot be read as %2: %3")
                 .arg(path, ImportSourceName(*source), error),
             false);
    return data;
}

TImportPlace Place()
{
    TImportPlace place;
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    if (!data.isEmpty())
        place.filesFolder = data + kFilesFolder;
    // Where the window keeps its backup copies, as its Options say.
    QString backups = WindowSetting(QStringLiteral("Backup/Folder"), QString()).toString();
    // Appended without a separator, so PersonalFolder has to end in a slash. With no setting and
    // no personal folder the path stays empty, and the check below keeps it from becoming "/".
    if (backups.isEmpty() && !PersonalFolder().isEmpty())
        backups = PersonalFolder() + QStringLiteral("Strova Backup/");
    if (!backups.isEmpty() && !backups.endsWith(QLatin1Char('/')))
        backups += QLatin1Char('/');
    place.backupFolder = backups;
    // 30 applies only when the setting is absent; a stored value that is not a number becomes 0.
    place.backupLimit = WindowSetting(QStringLiteral("Backup/Number"), 30).toInt();
    place.secretWords = SecretWords();
    return place;
}

// Says what the import did; a failure ends the command.
int Reported(const TImportReport& report, const QString& path)
{
    if (!report.error.isEmpty())
        Fail(exIoError,
             QStringLiteral("nothing was imported into '%1': %2").arg(path, report.error), false);
    QTextStream out(stdout);
    for (const QString& line : ImportReportLines(report))
        out << Printable(line) << '\n';
    return exDone;
}

} // namespace

bool IsImportFromElsewhere(const TOptions& options)
{
    // --format names Strova's own export, as it always has.
    if (options.format)
        return false;
    // An unknown name yields an empty optional, which also differs from Strova, so it counts as an
    // import from elsewhere and NamedSource then refuses it with the list of valid names.
    if (options.from)
        return ImportSourceNamed(*options.from) != TImportSource::Strova;
    if (options.positional.isEmpty())
        return false;
    // Only a file that says it is another manager's: anything else goes
    // the way it always went (and is refused there as it always was).
    QString error;
    const std::unique_ptr<QFile> file = FileSystem().OpenToRead(options.positional[0], error);
    if (!file)
        return false;
    // The first 64 KiB are enough to choose the command; ReadSource detects again on the whole
    // content.
    const std::optional<TImportSource> source =
        DetectImportSource(file->read(1 << 16), QFileInfo(options.positional[0]).fileName());
    return source && *source != TImportSource::Strova;
}

int ImportFromElsewhere(const TOptions& options)
{
    RequirePositional(options, 2);
    const QString sourcePath = options.positional[0];
    const QString path = options.positional[1];
    // exists() follows links and is false for a dangling one; isSymLink sends that case to the
    // existing-database branch, so no new database is created at the link.
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    // The database's password is asked before the source's: the source is
    // read only once the place to put it in is known.
    std::unique_ptr<TRepository> repository;
    if (exists) {
        RequireDatabase(path, TAccess::Change);
        const QByteArray password = ExistingPassword(path, options);
        // Read before the database is loaded, so a bad source ends the command with the database
        // not yet opened by LoadDatabase.
        const TImportedData data = ReadSource(options, sourcePath);
        repository = LoadDatabase(path, password, true);
        const TImportReport report = ImportInto(*repository, data, Place());
        return Reported(report, path);
    }
    RequireNewPlace(path, false);
    // The new repository gets the source's file name without its last suffix: "my.vault.kdbx"
    // gives "my.vault".
    auto created = std::make_unique<TRepository>(path, NewPassword(options),
                                                 QFileInfo(sourcePath).completeBaseName().toUtf8());
    const TImportedData data = ReadSource(options, sourcePath);
    return Reported(ImportInto(*created, data, Place()), path);
}

} // namespace cli
