/*
 * Makes, rotates, inspects and restores backup copies. A copy is two length-prefixed texts
 * followed by the database bytes; WriteText and ReadText handle the texts, and CopyRest moves
 * whatever follows the current position, so the header must be written or read before it runs.
 * Making and restoring both go through WriteWhole, which puts the finished file in place only
 * after every byte was written and flushed. Failures there are thrown as TStorageError, whereas
 * the functions that only read a copy answer with an empty optional.
 */
#include "backupcopy.h"

#include "dbfile.h"
#include "errors.h"
#include "filesystem.h"
#include "model.h"
#include "privatefolder.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUtf8StringView>
#include <QtEndian>

#include <vector>

namespace {

// 1 << 20 is 1,048,576 bytes: the buffer for sources that are not open files, such as a device in
// memory.
constexpr qint64 kPiece = 1 << 20;

[[noreturn]] void Fail(const QString& what)
{
    throw TStorageError(what.toStdString());
}

// At most what a copy's reader takes; a UTF-8 text ends on a whole
// character, any other at the limit (its bytes only look like UTF-8's).
QByteArray Fitted(const QByteArray& text)
{
    if (text.size() <= kMaxBackupText)
        return text;
    if (!QUtf8StringView(text).isValidUtf8())
        return text.left(kMaxBackupText);
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the
    // cut would split a character, so it moves back. With a two-byte character at 1023 and 1024,
    // the byte at 1024 continues it, end becomes 1023, the lead byte there stops the loop, and
    // 1023 bytes are kept.
    qsizetype end = kMaxBackupText;
    while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

[[noreturn]] void FailToWrite(const QString& target, const QFile& file)
{
    Fail(QStringLiteral("Cannot write \"%1\": %2").arg(target, file.errorString()));
}

void WriteText(QFile& file, const QByteArray& whole, const QString& target)
{
    // The length is taken after the cut, so the number written always matches the bytes that
    // follow and stays within what ReadText accepts.
    const QByteArray text = Fitted(whole);
    const qint32 length = qToLittleEndian<qint32>(qint32(text.size()));
    if (!WriteAllOf(file, reinterpret_cast<const char*>(&length), 4) ||
        !WriteAllOf(file, text.constData(), text.size()))
        FailToWrite(target, file);
}

std::optional<QByteArray> ReadText(QIODevice& copy)
{
    qint32 length = 0;
    if (copy.read(reinterpret_cast<char*>(&length), 4) != 4)
        return std::nullopt;
    length = qFromLittleEndian(length);
    // The length comes from the file, so it is checked before read allocates for it. Zero is valid
    // and gives an empty text, which differs from the nullopt of a broken copy.
    if (length < 0 || length > kMaxBackupText)
        return std::nullopt;
    QByteArray text = copy.read(length);
    if (text.size() != length)
        return std::nullopt;
    return text;
}

// Copies the rest of `from` into `to`.
void CopyRest(QIODevice& from, QFile& to, const QString& target, const QString& source)
{
    // A file is copied by the kernel, not through our memory.
    if (auto* file = qobject_cast<QFile*>(&from); file && file->handle() >= 0) {
        QString error;
        // QFile may have buffered past the header, so its logical position is passed on; the
        // descriptor's own offset could already be further along.
        if (!FileSystem().CopyInto(*file, file->pos(), to, error))
            Fail(QStringLiteral("Cannot write \"%1\": %2").arg(target, error));
        return;
    }
    std::vector<char> buffer(kPiece);
    for (;;) {
        const qint64 got = from.read(buffer.data(), kPiece);
        if (got < 0)
            Fail(QStringLiteral("Cannot read \"%1\": %2").arg(source, from.errorString()));
        if (got == 0)
            return;
        if (!WriteAllOf(to, buffer.data(), got))
            FailToWrite(target, to);
    }
}

// Writes through a file beside `target` that takes its name only when whole.
template <typename Fill> void WriteWhole(const QString& target, Fill fill)
{
    TFileSystem& files = FileSystem();
    QString error;
    std::unique_ptr<QFile> file = files.BeginReplacement(target, error);
    if (!file)
        Fail(QStringLiteral("Cannot create \"%1\": %2").arg(target, error));
    try {
        fill(*file);
        // What is still buffered goes out here, where a failure says why.
        if (!FlushAll(*file))
            FailToWrite(target, *file);
    } catch (...) {
        // The unfinished replacement is given up before the error travels on, whether the fill or
        // the flush failed.
        files.AbandonReplacement(std::move(file));
        throw;
    }
    // This stands outside the try block because ownership of the file has passed on; the handler
    // above would otherwise hand over an empty pointer.
    if (!files.FinishReplacement(std::move(file), target, error))
        Fail(QStringLiteral("Cannot write \"%1\": %2").arg(target, error));
}

} // namespace

QString BackupCopyName(const QString& folder, const QDateTime& moment)
{
    // Local 15 March 2027, 09:05:07 gives "270315090507.svb". Names go down to the second only, so
    // two copies within one second share a name.
    return folder + moment.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".svb");
}

QDateTime FreeBackupMoment(const QString& folder, const QDateTime& moment)
{
    QDateTime free = moment;
    // If the names for 09:05:07 and 09:05:06 are taken, the result is 09:05:05. Nothing is
    // reserved: the name is free only as of this check.
    while (QFileInfo::exists(BackupCopyName(folder, free)))
        free = free.addSecs(-1);
    return free;
}

// Reads from the current position and, on success, leaves the device at the first database byte,
// which callers rely on. A 5-byte title and a 20-byte path put that byte at 4 + 5 + 4 + 20 = 33.
std::optional<TBackupHeader> ReadBackupHeader(QIODevice& copy)
{
    TBackupHeader header;
    const auto title = ReadText(copy);
    if (!title)
        return std::nullopt;
    const auto path = ReadText(copy);
    if (!path)
        return std::nullopt;
    return TBackupHeader{*title, *path};
}

std::optional<int> CountItemsInCopy(const QString& copyFile, const QByteArray& password,
                                    const QByteArray& headerKey)
{
    QFile copy(copyFile);
    if (!copy.open(QIODevice::ReadOnly) || !ReadBackupHeader(copy))
        return std::nullopt;
    // Still encrypted: only the scratch database below holds it decrypted.
    QBuffer database;
    // The header has already been consumed, so the buffer's byte 0 is the database's byte 0. The
    // whole database is held in memory here.
    database.setData(copy.readAll());
    database.open(QIODevice::ReadOnly);
    TRepository scratch(QString(), password, QByteArray());
    scratch.HeaderKey = headerKey;
    try {
        TPasswordHeader stored;
        // The header has to be read first: it yields both the digest to compare and the filler
        // that ReadBody needs.
        const int filler = ReadHeader(scratch, database, &stored);
        // Never a body read with a key the header does not know.
        if (!SameDigest(stored.digest, scratch.PasswordDigest()) ||
            ReadBody(scratch, database, filler) != leNone)
            return std::nullopt;
    } catch (const TStorageError&) {
        return std::nullopt;
    }
    return scratch.TotalItems();
}

bool RotateBackupCopies(const QString& folder, int limit)
{
    QDirIterator copies(folder, {QStringLiteral("*.svb")},
                        QDir::Files | QDir::Hidden | QDir::System);
    int count = 0;
    QString oldest;
    QDateTime oldestTime;
    while (copies.hasNext()) {
        copies.next();
        ++count;
        const QDateTime written = copies.fileInfo().lastModified();
        // Age is judged by modification time, not by the name, so a copy named for an earlier
        // second is not taken for an older one.
        if (oldest.isEmpty() || written < oldestTime) {
            oldest = copies.filePath();
            oldestTime = written;
        }
    }
    // With a limit of 5, five copies lose none and the next one written makes six; the call after
    // that deletes one before the sixth is written again. A failed deletion also returns false.
    return count > limit && QFile::remove(oldest);
}

QString MakeBackupCopy(const QString& folder, int limit, const QByteArray& title,
                       const QByteArray& path, const QString& database, const QDateTime& moment)
{
    // Opened before the rotation in the other overload, so a database that cannot be opened costs
    // no old copy.
    QFile source(database);
    if (!source.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot open \"%1\": %2").arg(database, source.errorString()));
    return MakeBackupCopy(folder, limit, title, path, source, moment);
}

QString MakeBackupCopy(const QString& folder, int limit, const QByteArray& title,
                       const QByteArray& path, QIODevice& database, const QDateTime& moment)
{
    RotateBackupCopies(folder, limit);
    // The device was opened by the caller and may stand anywhere; without the seek, CopyRest would
    // store only the part after its position.
    if (!database.seek(0))
        Fail(QStringLiteral("Cannot read \"%1\": %2")
                 .arg(QFile::decodeName(path), database.errorString()));
    const QString name = BackupCopyName(folder, moment);
    WriteWhole(name, [&](QFile& copy) {
        // Title, then path, then database: ReadBackupHeader expects this order. The path is only
        // stored as text and used in messages; the bytes come from the device.
        WriteText(copy, title, name);
        WriteText(copy, path, name);
        CopyRest(database, copy, name, QFile::decodeName(path));
    });
    return name;
}

QString RestoreBackupCopy(const QString& copy, const QString& target)
{
    QFile input(copy);
    if (!input.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot open \"%1\": %2").arg(copy, input.errorString()));
    const std::optional<TBackupHeader> header = ReadBackupHeader(input);
    if (!header)
        Fail(QStringLiteral("\"%1\" is not a backup copy").arg(copy));
    const QString path = target.isEmpty() ? QFile::decodeName(header->path) : target;
    if (path.isEmpty())
        Fail(QStringLiteral("\"%1\" names no database file").arg(copy));
    // Checked before the folder is created or anything is written, so a refusal leaves the disk as
    // it was.
    if (FileSystem().IsInUse(path))
        Fail(QStringLiteral("Cannot write \"%1\": The file is being used by another process")
                 .arg(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolder(folder))
        Fail(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    // The input already stands past the header, so only the database bytes reach the target.
    WriteWhole(path, [&](QFile& database) { CopyRest(input, database, path, copy); });
    return path;
}
