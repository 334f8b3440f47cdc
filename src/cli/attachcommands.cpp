#include "commands.h"

#include "commandsupport.h"
#include "desktoptrash.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "standardoutput.h"
#include "terminal.h"

#include <QDir>

#include <sys/stat.h>

namespace cli {

int Attach(const TOptions& options)
{
    RequirePositional(options, 3, true);
    const TExistingItem item = ExistingItem(options, TAccess::Change);
    const QByteArray& key = item.key;
    // Held while its folder is written, so that the folder is claimed by
    // the database that holds it.
    QString error;
    const auto held = FileSystem().OpenExclusive(options.positional[0], QIODevice::ReadOnly, error);
    if (!held)
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(options.positional[0], error),
             false);
    const TAttachedFiles files = AttachedFiles(item.owner);
    const QString folder = FolderOfKey(files, key);
    const QStringList sources = options.positional.mid(2);
    const TFolderClaim claim = files.Claim(key);
    const bool shared =
        claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder;
    // Everything is checked before anything is attached.
    QStringList names;
    for (const QString& source : sources) {
        const QFileInfo info(source);
        if (!info.isFile())
            Fail(exIoError, QStringLiteral("cannot open '%1': No such file").arg(source), false);
        const bool there = QFileInfo::exists(folder + info.fileName());
        if (there && shared)
            Fail(exIoError,
                 QStringLiteral("'%1' is attached already, in a folder that belongs to %2: only "
                                "that database replaces it")
                     .arg(info.fileName(), claim.owner.isEmpty()
                                               ? QStringLiteral("another database")
                                               : "'" + claim.owner + "'"),
                 false);
        if (!options.force && (there || names.contains(info.fileName())))
            Fail(exIoError,
                 QStringLiteral("'%1' is attached already; give --force to replace it")
                     .arg(info.fileName()),
                 false);
        names << info.fileName();
    }
    for (const QString& source : sources) {
        try {
            files.Attach(key, source, item.password);
        } catch (const TStorageError& e) {
            Fail(exIoError, QString::fromStdString(e.what()), false);
        }
    }
    return exDone;
}

int Attachments(const TOptions& options)
{
    RequirePositional(options, 2);
    const QByteArray key = ExistingItem(options, TAccess::Look).key;
    const TAttachedFiles files = AttachedFiles();
    FolderOfKey(files, key);
    QTextStream out(&Output());
    for (const QString& name : files.Names(key))
        out << Printable(name) << '\n';
    return exDone;
}

int Restore(const TOptions& options)
{
    RequirePositional(options, 4);
    const TExistingItem item = ExistingItem(options, TAccess::Look);
    const QByteArray& key = item.key;
    const QByteArray& password = item.password;
    const TAttachedFiles files = AttachedFiles();
    const QString name = options.positional[2];
    const QString out = options.positional[3];
    if (!TAttachedFiles::IsPlainName(name))
        Fail(exUsage, QStringLiteral("'%1' is no file name").arg(name));
    const QString attachment = FolderOfKey(files, key) + name;
    if (!QFileInfo(attachment).isFile())
        Fail(exIoError, QStringLiteral("the item holds no file '%1'").arg(name), false);
    const bool toOutput = out == QLatin1String("-");
    // Only a regular file is written: a device, FIFO, socket or folder (also
    // at the end of the user's own link) keeps what it is, --force or not.
    if (struct stat there{};
        !toOutput &&
        ::lstat(QFile::encodeName(TLinuxFileSystem::RealPath(out)).constData(), &there) == 0 &&
        !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        Fail(exIoError,
             QStringLiteral("'%1' is %2, not a file: restore writes regular files only ('-' "
                            "writes to standard output)")
                 .arg(out, S_ISDIR(there.st_mode)    ? QStringLiteral("a folder")
                           : S_ISFIFO(there.st_mode) ? QStringLiteral("a FIFO")
                           : S_ISSOCK(there.st_mode) ? QStringLiteral("a socket")
                                                     : QStringLiteral("a device")),
             false);
    // A link there, even one leading nowhere, counts as a file that is there.
    if (const QFileInfo there(out);
        !toOutput && (there.exists() || there.isSymLink()) && !options.force)
        Fail(exIoError, QStringLiteral("'%1' exists already; give --force to replace it").arg(out),
             false);
    // Never over a file in use (the database the window holds, its copy),
    // the database itself, or a file Strova keeps in its data folder.
    if (!toOutput && QFileInfo::exists(out)) {
        const QString target = QFileInfo(out).canonicalFilePath();
        // The folder of every item's folder: the data folder's "Strova Files".
        const QString kept =
            QFileInfo(QFileInfo(QDir::cleanPath(files.FolderOf(key))).absolutePath())
                .canonicalFilePath();
        if (FileSystem().IsInUse(out) ||
            target == QFileInfo(options.positional[0]).canonicalFilePath() ||
            (!kept.isEmpty() && target.startsWith(kept + QLatin1Char('/'))))
            Fail(exIoError,
                 QStringLiteral("'%1' is a file Strova keeps or uses: restore to another").arg(out),
                 false);
    }
    bool asked = false;
    const TAskPassword ask = [&]() -> std::optional<QByteArray> {
        if (asked)
            Fail(exWrongPassword, QStringLiteral("wrong password for '%1'").arg(name), false);
        asked = true;
        if (options.filePasswordFile)
            return ReadPasswordFile(*options.filePasswordFile);
        QString typed;
        if (!ReadSecretFromTerminal(QStringLiteral("Password for %1: ").arg(name), typed))
            Fail(exUsage, QStringLiteral("'%1' was written under another password: give "
                                         "--file-password-file or run on a terminal")
                              .arg(name));
        return ToStored(typed);
    };
    try {
        const bool restored =
            toOutput ? UnpackAttachment(attachment, Output(), QStringLiteral("standard output"),
                                        password, ask)
                     : UnpackAttachment(attachment, out, password, ask);
        if (!restored)
            Fail(exWrongPassword, QStringLiteral("no password for '%1'").arg(name), false);
    } catch (const TDamagedData& e) {
        Fail(exBroken, QString::fromStdString(e.what()), false);
    } catch (const TStorageError& e) {
        Fail(exIoError, QString::fromStdString(e.what()), false);
    }
    return exDone;
}

// Removes one attached file as the window does: to the trash where there is
// one, and only from a folder this database owns.
int RemoveAttachment(const TOptions& options)
{
    RequirePositional(options, 3);
    const TExistingItem item = ExistingItem(options, TAccess::Change);
    const TAttachedFiles files = AttachedFiles(item.owner);
    const QString name = options.positional[2];
    if (!TAttachedFiles::IsPlainName(name))
        Fail(exUsage, QStringLiteral("'%1' is no file name").arg(Printable(name)));
    const QString path = FolderOfKey(files, item.key) + name;
    const QFileInfo file(path);
    if (!files.Names(item.key).contains(name) || !(file.isFile() || file.isSymLink()))
        Fail(exIoError, QStringLiteral("the item holds no file '%1'").arg(Printable(name)), false);
    const TFolderClaim claim = files.Claim(item.key);
    if (claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder)
        Fail(exIoError,
             QStringLiteral("'%1' is not removed: the item's folder belongs to %2, which may "
                            "still need it; only that database removes it")
                 .arg(Printable(name), claim.owner.isEmpty() ? QStringLiteral("another database")
                                                             : "'" + claim.owner + "'"),
             false);
    // A folder made before folders were claimed may be a copy's too.
    if (claim.state == TFolderClaim::Unmarked && !options.force)
        Fail(exIoError,
             QStringLiteral("no database has claimed the item's folder yet, so a copy of this "
                            "database may use '%1' too; give --force to claim it and remove the "
                            "file")
                 .arg(Printable(name)),
             false);
    if (claim.state == TFolderClaim::Unmarked &&
        files.Claim(item.key, true).state != TFolderClaim::Own)
        Fail(exIoError, QStringLiteral("the item's folder cannot be claimed"), false);
    if (!Confirmed(options, QStringLiteral("Remove the attached file '%1'?").arg(Printable(name)),
                   QStringLiteral("'%1'").arg(Printable(name))))
        return exDone;
    // Some places (a removable drive, a folder without a trash) have none.
    if (MoveToTrash(path).isEmpty() && !QFile::remove(path))
        Fail(exIoError, QStringLiteral("'%1' cannot be removed").arg(Printable(name)), false);
    return exDone;
}

} // namespace cli
