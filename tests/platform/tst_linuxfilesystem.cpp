/*
 * Exercises TLinuxFileSystem on real files: exclusive opening, replacing content, copying, modes,
 * links, stamps and mounts. The tests share one temporary folder for the whole run, so what one
 * test leaves there is still there for the next, and a test that reuses a name removes the old
 * file first. Two small helpers read and write files in place with plain QFile, playing a program
 * that takes no lock. Races are staged in a single thread: a subclass runs a given callable at one
 * of two hooks, just before the lock or just before the swap. Cases about another user's files
 * need root and are skipped without it.
 */
#include "linuxfilesystem.h"
#include "processsetup.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits of a file, or -1 when there is none.
int Mode(const QString& path)
{
    // lstat does not follow a symbolic link, so asking for a link's name gives the link's own
    // mode. Tests that care about the file behind it must name that file.
    struct stat info
    {};
    // The mask 07777 drops the file type and keeps the permission bits with set-user-ID,
    // set-group-ID and sticky. A regular file of type 0100000 with mode 0600 gives just 0600.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

// Another process's save lands between our open and our lock, or between
// our writing and our swap.
class TRacedFileSystem : public TLinuxFileSystem
{
public:
    // Run once between opening the file and locking it, then forgotten.
    std::function<void()> between;
    // Run once after the new content is written and before it takes the name, then forgotten.
    std::function<void()> beforeSwap;

protected:
    void OpenedBeforeLock(const QString&) override
    {
        // The exchange empties the member before the callable runs, so the change happens a single
        // time. A second open through the same object, or a second pass within one call, goes
        // undisturbed.
        if (between)
            std::exchange(between, nullptr)();
    }
    void WrittenBeforeSwap(const QString&) override
    {
        // Cleared before it is called, for the same reason as the other hook.
        if (beforeSwap)
            std::exchange(beforeSwap, nullptr)();
    }
};

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file in
// the comparisons.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes in place: the file keeps its inode, owner and mode when it exists, and a symbolic link is
// followed. A failed QVERIFY here marks the test as failed but returns from this helper alone, so
// the calling test runs on.
void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Qt Test runs the slots in the order they are declared, on one object, so the folder below lives
// from the first test to the last and is removed with the object.
class TestLinuxFileSystem : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Serves the tests that need neither a race hook nor a mount table of their own.
    TLinuxFileSystem m_files;

private slots:
    void exclusiveOpenKeepsOthersOut()
    {
        const QString path = m_dir.filePath("held.svd");
        Write(path, "content");
        QString error;
        // The lock lives as long as this handle does, so the handle must stay in scope while the
        // refusals below are tried.
        auto held = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        QVERIFY(held);
        QVERIFY(m_files.IsInUse(path));
        // A second opener fails at once, whatever its mode, and cuts nothing.
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadOnly, error));
        QVERIFY(error.contains("another process"));
        // Truncation has to wait until the lock is held. Were it part of the open itself, this
        // refused call would already have emptied the holder's file, and the next comparison would
        // find nothing.
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::Truncate, error));
        QCOMPARE(ReadAll(path), QByteArray("content"));
        // Destroying the handle is what gives the lock back.
        held.reset();
        QVERIFY(!m_files.IsInUse(path));
        auto again = m_files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::Truncate, error);
        QVERIFY(again);
        // With the lock free, the same Truncate that was refused above now does cut the content.
        QCOMPARE(again->size(), 0);
    }

    void whatIsNoFileIsRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("FIFO") << "fifo"
                              << "a named pipe (FIFO)";
        QTest::newRow("directory") << "directory"
                                   << "a directory";
    }
    // A FIFO would make open() wait for a writer that never comes.
    void whatIsNoFileIsRefusedWithoutWaiting()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        const QString path = m_dir.filePath("not-a-file-" + kind);
        // The data row decides what stands at the name. Both kinds exist at the path, so a refusal
        // below cannot come from a missing file.
        QVERIFY(kind == "fifo" ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                               : QDir().mkdir(path));
        // Both values are filled in by one arg call, so a percent sign in the path is not taken
        // for a place marker. For the FIFO row the text ends in "is a named pipe (FIFO), not a
        // file".
        const QString expected = QStringLiteral("\"%1\" is %2, not a file").arg(path, named);
        QString error;
        QVERIFY(!m_files.OpenToRead(path, error));
        QCOMPARE(error, expected);
        // Emptied so that the next comparison cannot pass on the text of the previous call.
        error.clear();
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadOnly, error));
        QCOMPARE(error, expected);
        QVERIFY(!m_files.IsInUse(path));
        QVERIFY(!m_files.CopyFile(path, m_dir.filePath("copy-of-" + kind), error));
        // The refused copy must not leave an empty target behind.
        QVERIFY(!QFile::exists(m_dir.filePath("copy-of-" + kind)));
        // On Linux, opening a FIFO for reading and writing neither waits nor fails, so this
        // refusal has to come from looking at the file's type. A directory opened for writing is
        // already turned down by the kernel.
        if (kind == "fifo") {
            QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadWrite, error));
            QCOMPARE(error, expected);
        }
    }

    // A look holds no lock: looks meet each other, a writer and a holder
    // without sharing (the window) freely.
    void looksTakeNoLock()
    {
        const QString path = m_dir.filePath("looked.svd");
        Write(path, "content");
        QString error;
        auto first = m_files.OpenToLook(path, error);
        auto second = m_files.OpenToLook(path, error);
        QVERIFY(first && second);
        QVERIFY(!m_files.IsInUse(path));
        // Two looks are still open here, so this succeeds only if they hold no lock that
        // conflicts.
        auto writer = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        QVERIFY(writer);
        QVERIFY(m_files.IsInUse(path));
        auto third = m_files.OpenToLook(path, error);
        QVERIFY2(third, qPrintable(error));
        QCOMPARE(third->readAll(), QByteArray("content"));
        // The first handle still reads from the beginning: each look has a position of its own,
        // which the reading through the third one did not move.
        QCOMPARE(first->readAll(), QByteArray("content"));
    }

    // A program writing the file in place holds it open for writing; a file
    // this layer saved is held to read only, so it never counts as one.
    void writersAreTold()
    {
        const QString path = m_dir.filePath("written.svd");
        Write(path, "first");
        QString error;
        // Opened read-only on purpose: a handle open for writing would itself be a writer of the
        // file.
        std::unique_ptr<QFile> held = m_files.OpenExclusive(path, QIODevice::ReadOnly, error);
        QVERIFY(held);
        // The answer is an optional, and comparing with a filled one makes "cannot tell" fail the
        // test as well as a wrong answer.
        QCOMPARE(m_files.OpenForWritingElsewhere(*held), std::optional<bool>(false));
        {
            // The inner scope closes this writer again, so the check after it shows that the
            // answer follows the present state and is not remembered.
            QFile writer(path);
            QVERIFY(writer.open(QIODevice::Append));
            QCOMPARE(m_files.OpenForWritingElsewhere(*held), std::optional<bool>(true));
        }
        QCOMPARE(m_files.OpenForWritingElsewhere(*held), std::optional<bool>(false));
        // The call puts a handle to the new file into held. The new content had to be written
        // through some writable descriptor, and the checks below make sure none of that remains
        // open.
        QVERIFY(m_files.ReplaceContent(path, "second", held, error));
        QVERIFY(!(held->openMode() & QIODevice::WriteOnly));
        QCOMPARE(m_files.OpenForWritingElsewhere(*held), std::optional<bool>(false));
    }

    // A name is kept aside under another only while that one is free.
    void movingAsideNeverReplaces()
    {
        const QString from = m_dir.filePath("aside-from");
        const QString to = m_dir.filePath("aside-to");
        Write(from, "from");
        Write(to, "to");
        QString error;
        // Both names are taken, so the move must fail and leave both files as they were. A plain
        // rename() would have replaced the second one silently.
        QVERIFY(!m_files.MoveAside(from, to, error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(ReadAll(from), QByteArray("from"));
        QCOMPARE(ReadAll(to), QByteArray("to"));
        QVERIFY(QFile::remove(to));
        QVERIFY(m_files.MoveAside(from, to, error));
        QCOMPARE(ReadAll(to), QByteArray("from"));
        QVERIFY(!QFile::exists(from));
    }

    // What stands where a save writes its new content is removed only when
    // it is a leftover of the user's own; another user's is named.
    void anotherUsersFileAtThePassingNameIsNamedNotRemoved()
    {
        if (::geteuid() != 0)
            QSKIP("a file of another user needs root to set up");
        const QString path = m_dir.filePath("guarded.svd");
        Write(path, "precious");
        // The name under which the new content is written before it takes the place of the file.
        const QString saving = TLinuxFileSystem::SavingName(path);
        Write(saving, "theirs");
        // The leftover now belongs to a different user than the one running the test, which is
        // root here.
        QCOMPARE(::chown(QFile::encodeName(saving).constData(), 65534, 65534), 0);
        QString error;
        // No handle is held on the file. ReplaceContent accepts this and works from the path
        // alone.
        std::unique_ptr<QFile> none;
        QVERIFY(!m_files.ReplaceContent(path, "new", none, error));
        QVERIFY2(error.contains(saving) && error.contains("another user"), qPrintable(error));
        // The two ways of replacing a file share the rule, so this one must refuse and name the
        // file too.
        QVERIFY(!m_files.BeginReplacement(path, error));
        QVERIFY2(error.contains(saving), qPrintable(error));
        QCOMPARE(ReadAll(saving), QByteArray("theirs"));
        QCOMPARE(ReadAll(path), QByteArray("precious"));
        // A leftover of the user's own is only a write that was cut off.
        QCOMPARE(::chown(QFile::encodeName(saving).constData(), 0, 0), 0);
        // The same call as the one refused above. The owner of the leftover is all that has
        // changed, so the owner is what decides.
        QVERIFY(m_files.ReplaceContent(path, "new", none, error));
        QCOMPARE(ReadAll(path), QByteArray("new"));
    }

    void missingFilesAreNotCreatedUnlessAsked()
    {
        QString error;
        const QString path = m_dir.filePath("absent.svd");
        QVERIFY(!m_files.OpenExclusive(path, QIODevice::ReadOnly, error));
        QVERIFY(!error.isEmpty());
        // ReadWrite alone creates a missing file, as shown below. ExistingOnly takes that away
        // while still asking for write access.
        QVERIFY(
            !m_files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::ExistingOnly, error));
        QVERIFY(!QFile::exists(path));
        // The returned handle is a temporary, so the file is closed and unlocked again at the end
        // of this statement.
        QVERIFY(m_files.OpenExclusive(path, QIODevice::ReadWrite, error));
        QVERIFY(QFile::exists(path));
        // A name with no file behind it counts as not in use rather than as an error.
        QVERIFY(!m_files.IsInUse(m_dir.filePath("never.svd")));
    }

    void replacementIsLockedAndKeepsTheMode()
    {
        const QString path = m_dir.filePath("replace.svd");
        Write(path, "old content that is longer");
        // This is mode 0640, unlike the 0600 a newly created file gets, so the check below can
        // tell a kept mode from a default one.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QString error;
        auto held = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        // Kept for comparing addresses alone. The replacement destroys this handle, so the pointer
        // must not be followed afterwards.
        QFile* old = held.get();
        QVERIFY2(m_files.ReplaceContent(path, "new", held, error), qPrintable(error));
        QVERIFY(held.get() != old); // the old file's lock went with its handle
        QVERIFY(m_files.IsInUse(path));
        std::unique_ptr<QFile>& fresh = held;
        QCOMPARE(ReadAll(path), QByteArray("new"));
        // Qt reports the current user's rights in a separate group of bits, 0x0700, beside the
        // owner's 0x7000. Mode 0640 reads as 0x6640 for the owner, and the mask leaves 0x6040,
        // which is ReadOwner, WriteOwner and ReadGroup.
        QCOMPARE(QFile::permissions(path) & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
        // The handle is the file: writing through it changes the file.
        QVERIFY(fresh->seek(0));
        // Reading the new content through the handle shows that it belongs to the new file and not
        // to the one that was replaced.
        QCOMPARE(fresh->readAll(), QByteArray("new"));
    }

    void failedReplacementLeavesTheFile()
    {
        const QString path = m_dir.filePath("blocked.svd");
        Write(path, "precious");
        // Something that is not a file sits where the new content would go.
        QVERIFY(QDir().mkpath(TLinuxFileSystem::SavingName(path)));
        QString error;
        std::unique_ptr<QFile> none;
        QVERIFY(!m_files.ReplaceContent(path, "lost?", none, error));
        QVERIFY(!error.isEmpty());
        // A failed save must not hand out a handle, since the caller would take it for the lock on
        // a saved file.
        QVERIFY(!none);
        QCOMPARE(ReadAll(path), QByteArray("precious"));
        // With no folder to write in, the new content has nowhere to go, and the call reports
        // failure instead of making the folder.
        QVERIFY(!m_files.ReplaceContent(m_dir.filePath("no/such/folder/x.svd"), "x", none, error));
    }

    // A replacement takes the place of a regular file only: a FIFO or a
    // device at the name (or at the end of the user's own link) stays,
    // whether it was there at the start or came while the content was written.
    void replacementNeverTakesThePlaceOfADeviceOrFifo_data()
    {
        QTest::addColumn<bool>("atTheStart");
        QTest::newRow("there at the start") << true;
        QTest::newRow("there by the finish") << false;
    }
    void replacementNeverTakesThePlaceOfADeviceOrFifo()
    {
        QFETCH(bool, atTheStart);
        // The flag becomes part of the name, giving pipe-1 and pipe-0, so the two rows do not meet
        // each other's FIFO in the shared folder.
        const QString fifo = m_dir.filePath(QStringLiteral("pipe-%1").arg(atTheStart));
        QFile::remove(fifo);
        if (atTheStart)
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QString error;
        // The replacement has two halves: this one opens a file for the new content, and
        // FinishReplacement puts it in place. Each half has to check what stands at the name.
        std::unique_ptr<QFile> file = m_files.BeginReplacement(fifo, error);
        if (atTheStart) {
            QVERIFY(!file);
            QVERIFY2(error.contains("is a FIFO"), qPrintable(error));
            // A link of the user's own to a device is followed to the device.
            const QString link = m_dir.filePath("to-null");
            QFile::remove(link);
            QVERIFY(QFile::link("/dev/null", link));
            QVERIFY(!m_files.BeginReplacement(link, error));
            QVERIFY2(error.contains("is a device"), qPrintable(error));
        } else {
            // The name was free at the start, so the first half has nothing to object to.
            QVERIFY(file);
            QVERIFY(file->write("content") == 7);
            // The FIFO arrives between the two halves, where the check made at the start can no
            // longer see it.
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            // The handle is moved in, so the call owns the unfinished file and has to clear it
            // away when it refuses.
            QVERIFY(!m_files.FinishReplacement(std::move(file), fifo, error));
            QVERIFY2(error.contains("is a FIFO"), qPrintable(error));
        }
        struct stat info
        {};
        // lstat looks at the name itself and does not open it, so the FIFO is examined without
        // waiting for a writer.
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        // The names looked for begin with a dot and are listed only with the Hidden flag. An empty
        // list shows that a refused replacement leaves no half-written file in the folder.
        QVERIFY(QDir(m_dir.path()).entryList({".~strova~*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void readOnlyIsDecidedByTheBits()
    {
        const QString path = m_dir.filePath("attr.svd");
        Write(path, "x");
        QVERIFY(!m_files.IsReadOnly(path));
        QVERIFY(m_files.SetReadOnly(path, true));
        QVERIFY(m_files.IsReadOnly(path));
        // Write permission has to go for owner, group and others alike. One bit left over would
        // still let somebody write.
        QVERIFY(!(QFile::permissions(path) &
                  (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
        QVERIFY(m_files.SetReadOnly(path, false));
        QVERIFY(!m_files.IsReadOnly(path));
        QVERIFY(QFile::permissions(path) & QFile::WriteOwner);
        // A missing file is not read-only, so a caller must not take this answer as a sign that
        // the file exists.
        QVERIFY(!m_files.IsReadOnly(m_dir.filePath("missing")));
    }

    void copyReplacesEvenAReadOnlyTarget()
    {
        const QString source = m_dir.filePath("source.svd");
        const QString target = m_dir.filePath("target.~$~");
        Write(source, "fresh");
        Write(target, "stale and read-only");
        // An ordinary user could no longer open the target for writing, so a copy that wrote
        // straight into it would fail here.
        m_files.SetReadOnly(target, true);
        QString error;
        QVERIFY(m_files.CopyFile(source, target, error));
        QCOMPARE(ReadAll(target), QByteArray("fresh"));
        QVERIFY(!m_files.CopyFile(m_dir.filePath("missing"), target, error));
    }

    void kernelCopiesFollowWhatIsBuffered_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("a small file, whole") << 5 << 0 << false;
        // The size is 3145735 bytes. From offset 1000001 there remain 2145734 to copy, more than a
        // single small buffer would hold.
        QTest::newRow("3 MiB and a bit, from its middle") << (3 << 20) + 7 << 1000001 << false;
        // Offset and size are equal, so there are 0 bytes to copy. That must count as success and
        // not as a short copy.
        QTest::newRow("nothing after the offset") << 10 << 10 << false;
        QTest::newRow("from another file system") << (1 << 20) + 3 << 3 << true;
    }
    // What the destination holds unwritten goes first, the source's bytes
    // from the offset follow, and writing goes on after them.
    void kernelCopiesFollowWhatIsBuffered()
    {
        QFETCH(int, size);
        QFETCH(int, offset);
        QFETCH(bool, otherFileSystem);
        // Usually a file system in memory. The folder is made for each row but used only by the
        // one that asks for another file system.
        QTemporaryDir elsewhere(QStringLiteral("/dev/shm/strova-copy-XXXXXX"));
        QString sourcePath = m_dir.filePath("copied.svd");
        if (otherFileSystem) {
            struct stat here
            {
            }, there{};
            // Two paths are on different file systems when their st_dev differ. Without that the
            // row would repeat the ordinary case under a misleading name, so it is skipped.
            if (!elsewhere.isValid() || ::stat(QFile::encodeName(m_dir.path()), &here) != 0 ||
                ::stat(QFile::encodeName(elsewhere.path()), &there) != 0 ||
                here.st_dev == there.st_dev)
                QSKIP("no second file system at hand");
            sourcePath = elsewhere.filePath("copied.svd");
        }
        QByteArray content(size, Qt::Uninitialized);
        // The bytes depend on their position, so a copy from a wrong offset shows up: index 1
        // gives 7919 >> 3 = 989, stored as 221, and index 2 gives 187. The product is taken in 64
        // bits because the largest index times 7919 is about 24.9 billion, too much for an int.
        for (int i = 0; i < size; ++i)
            content[i] = char((qint64(i) * 7919) >> 3);
        Write(sourcePath, content);
        QFile source(sourcePath);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile target(m_dir.filePath("appended"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        // These four bytes are still in QFile's own buffer. A copy made directly on the descriptor
        // would land ahead of them unless the buffer is flushed first.
        QCOMPARE(target.write("head"), 4);
        QString error;
        QVERIFY2(m_files.CopyInto(source, offset, target, error), qPrintable(error));
        // The position must include bytes that QFile did not write itself. For the row with
        // 1048579 bytes and offset 3 it is 4 + 1048576 = 1048580.
        QCOMPARE(target.pos(), 4 + size - offset);
        QCOMPARE(target.write("tail"), 4);
        target.close();
        QCOMPARE(ReadAll(target.fileName()), "head" + content.mid(offset) + "tail");
        // The companion copy's way: the same bytes, private.
        const QString copy = m_dir.filePath("copied.~$~");
        // The source handle has just been used for a copy from an offset, yet this copy must hold
        // the whole file from its first byte.
        QVERIFY2(m_files.CopyOpenFile(source, copy, error), qPrintable(error));
        QCOMPARE(ReadAll(copy), content);
        QCOMPARE(Mode(copy), 0600);
        // Taken without waiting for the disk: whole and private at once,
        // over what was there, and on the disk later.
        std::future<bool> onDisk;
        // The copy can be read as soon as the call returns, while the future tells later whether
        // it reached the disk.
        QVERIFY2(m_files.CopyOpenFileSoon(source, copy, error, onDisk), qPrintable(error));
        QCOMPARE(ReadAll(copy), content);
        QCOMPARE(Mode(copy), 0600);
        // Waits for the write to the disk to end and gives its result, so the copy is settled
        // before the test's files go away.
        QVERIFY(onDisk.get());
    }

    // Whatever the umask lets through, a file the program makes is private.
    void createdFilesArePrivate()
    {
        // With this mask a file asked for with mode 0666 would come out as 0644. A result of 0600
        // therefore shows that the file was asked for as private. The mask belongs to the whole
        // process, so it is put back at the end.
        const mode_t previous = ::umask(022);
        const QString created = m_dir.filePath("created.svd");
        QString error;
        QVERIFY(m_files.OpenExclusive(created, QIODevice::ReadWrite, error));
        QCOMPARE(Mode(created), 0600);
        const QString replaced = m_dir.filePath("fresh.svd");
        std::unique_ptr<QFile> handle;
        // Nothing exists at this name yet, so there is no mode to keep and the private one
        // applies.
        QVERIFY(m_files.ReplaceContent(replaced, "content", handle, error));
        QCOMPARE(Mode(replaced), 0600);
        QVERIFY(m_files.CreateEmptyFile(m_dir.filePath("probe.~$~~")));
        QCOMPARE(Mode(m_dir.filePath("probe.~$~~")), 0600);
        Write(m_dir.filePath("open.svd"), "shared");
        // In Qt's bits 0x6644 is mode 0644, readable by everyone. The copy must not take that over
        // from its source.
        QFile::setPermissions(m_dir.filePath("open.svd"), QFileDevice::Permissions(0x6644));
        QVERIFY(m_files.CopyFile(m_dir.filePath("open.svd"), m_dir.filePath("open.~$~"), error));
        QCOMPARE(Mode(m_dir.filePath("open.~$~")), 0600);
        ::umask(previous);
    }

    void lockCoversTheFileTheNameNowNames()
    {
        const QString path = m_dir.filePath("raced.svd");
        Write(path, "first");
        QString error;
        // Holds the lock on the first file until the hook below makes it exchange that file for a
        // new one.
        auto saver = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        QVERIFY(saver);
        // A separate object plays the second process, so the hook disturbs its open and not the
        // saver's.
        TRacedFileSystem other;
        // We have opened the old file; the saver puts a new one in its place
        // and lets the old one go before we lock it.
        other.between = [&] {
            QString saveError;
            QVERIFY(m_files.ReplaceContent(path, "second", saver, saveError));
        };
        // The lock on the old file is free by now and could be had, but the name already leads to
        // the new file, which the saver holds. Accepting the old one would let two holders believe
        // they own the same path.
        QVERIFY(!other.OpenExclusive(path, QIODevice::ReadWrite, error));
        QVERIFY2(error.contains("another process"), qPrintable(error));
        saver.reset();
        // The hook has been used up, so this open runs without a race and gets the file the saver
        // let go.
        QVERIFY(other.OpenExclusive(path, QIODevice::ReadOnly, error));
    }

    void replacingFollowsLinks_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }
    void replacingFollowsLinks()
    {
        QFETCH(bool, symbolic);
        // The real file lives in a folder of its own, so that anything a save leaves beside it can
        // be seen on its own below.
        QTemporaryDir sync;
        const QString real = sync.filePath("real.svd");
        const QString link = m_dir.filePath(QLatin1String(symbolic ? "symbolic.svd" : "hard.svd"));
        Write(real, "old content, longer than the new");
        // Mode 0640 again, to tell a mode that was kept from the private default.
        QFile::setPermissions(real, QFileDevice::Permissions(0x6640));
        QFile::remove(link);
        QVERIFY(symbolic ? QFile::link(real, link)
                         : ::link(QFile::encodeName(real), QFile::encodeName(link)) == 0);
        QString error;
        auto held = m_files.OpenExclusive(link, QIODevice::ReadWrite, error);
        QVERIFY(held);
        QVERIFY(m_files.ReplaceContent(link, "new", held, error));
        QCOMPARE(ReadAll(link), QByteArray("new"));
        // A save through a symbolic link must leave the link in place and change the file it leads
        // to.
        QCOMPARE(QFileInfo(link).isSymLink(), symbolic);
        // Mode does not follow links, so for the symbolic case the real file is asked. For the
        // hard link the name itself now holds the new file.
        QCOMPARE(Mode(symbolic ? real : link), 0640);
        // No leftover of the save may stay in the folder of the real file.
        QCOMPARE(QDir(sync.path()).entryList(QDir::Files), QStringList{"real.svd"});
        QVERIFY(!QFile::exists(link + ".~new~"));
        QVERIFY(!m_files.SameFile(link, m_dir.filePath("other.svd")));
        if (symbolic) {
            QCOMPARE(ReadAll(real), QByteArray("new"));
            // The file was opened and saved through the link, yet the lock has to be seen under
            // its real name, or another program could open it there.
            QVERIFY(m_files.IsInUse(real));
            QVERIFY(m_files.SameFile(link, real));
        } else {
            // The other name is a snapshot of its own: it keeps what it held.
            QCOMPARE(ReadAll(real), QByteArray("old content, longer than the new"));
            // The save gave one of the two names a new inode, so the names no longer lead to the
            // same file.
            QVERIFY(!m_files.SameFile(link, real));
        }
    }

    void linksThatAreNoOnesChoiceAreReplacedNotFollowed_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("a link of the user's leading nowhere") << true;
        QTest::newRow("another user's link to a file") << false;
    }
    void linksThatAreNoOnesChoiceAreReplacedNotFollowed()
    {
        QFETCH(bool, dangling);
        if (!dangling && ::geteuid() != 0)
            QSKIP("giving a link to another user needs root");
        const QString target = m_dir.filePath(dangling ? "nowhere.txt" : "victim.txt");
        QFile::remove(target);
        if (!dangling)
            Write(target, "victim");
        const QString link = m_dir.filePath(dangling ? "dangling.svd" : "foreign.svd");
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        // lchown changes the link itself and leaves its target alone, which makes the link foreign
        // while the file behind it still belongs to the user.
        if (!dangling)
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        QString error;
        QVERIFY(!m_files.OpenExclusive(link, QIODevice::ReadWrite, error));
        QVERIFY2(error.contains(dangling ? "missing file" : "another user"), qPrintable(error));
        // No stamp is given for such a link, in line with the refused open: the file behind it is
        // not taken for the user's file.
        QVERIFY(!m_files.StampOf(link));

        std::unique_ptr<QFile> handle;
        // Saving is allowed where opening was not, because the link itself is replaced and nothing
        // is written through it.
        QVERIFY2(m_files.ReplaceContent(link, "written", handle, error), qPrintable(error));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(link), QByteArray("written"));
        // The target was neither created nor changed, which shows that the save did not go through
        // the link.
        QCOMPARE(ReadAll(target), dangling ? QByteArray("<missing>") : QByteArray("victim"));
        QCOMPARE(Mode(link), 0600);

        // A restored file (a decrypted secret) in the place of such a link is
        // the user's alone, whatever the link's target or owner.
        QVERIFY(QFile::remove(link));
        // The first save turned the name into a regular file, so the link is set up again for the
        // other way of replacing.
        QVERIFY(QFile::link(target, link));
        if (!dangling) {
            QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(0x6644)));
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
            // The target now has mode 0644 and another owner. If the replacement took either from
            // it, the checks of mode 0600 and of the user's own id below would fail.
            QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        }
        auto restored = m_files.BeginReplacement(link, error);
        QVERIFY(restored);
        restored->write("secret");
        QVERIFY2(m_files.FinishReplacement(std::move(restored), link, error), qPrintable(error));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(link), QByteArray("secret"));
        QCOMPARE(Mode(link), 0600);
        QCOMPARE(QFileInfo(link).ownerId(), uint(::geteuid()));
        QCOMPARE(ReadAll(target), dangling ? QByteArray("<missing>") : QByteArray("victim"));
    }

    void neitherProbeNorCopyNorModeGoesThroughALink()
    {
        const QString victim = m_dir.filePath("kept.txt");
        Write(victim, "kept");
        // Leaves the file at mode 0400, so an added write bit would show if a call went through
        // the link.
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner));
        const QString link = m_dir.filePath("planted");
        QFile::remove(link);
        QVERIFY(QFile::link(victim, link));

        // Creating a probe file must fail when anything is at the name already, be it a link or,
        // as in the next line, a regular file. Otherwise a probe could empty it.
        QVERIFY(!m_files.CreateEmptyFile(link));
        QVERIFY(!m_files.CreateEmptyFile(victim));
        // Following the link would give the victim its write permission back, and its mode would
        // no longer be 0400.
        QVERIFY(!m_files.SetReadOnly(link, false));
        QCOMPARE(Mode(victim), 0400);
        QCOMPARE(ReadAll(victim), QByteArray("kept"));

        const QString source = m_dir.filePath("source.txt");
        Write(source, "copied");
        QString error;
        // A copy, unlike the probe, may take over an existing name. It replaces the link with a
        // file of its own and leaves the victim alone.
        QVERIFY(m_files.CopyFile(source, link, error));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(link), QByteArray("copied"));
        QCOMPARE(ReadAll(victim), QByteArray("kept"));
        QCOMPARE(Mode(victim), 0400);
    }

    // The check against another program's rename is made at the swap itself.
    void renameJustBeforeTheSwapIsNeverWrittenOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new file renamed over the name") << "rename";
        QTest::newRow("written in place") << "append";
        QTest::newRow("removed") << "remove";
        QTest::newRow("nothing") << "";
    }
    void renameJustBeforeTheSwapIsNeverWrittenOver()
    {
        QFETCH(QString, change);
        TRacedFileSystem files;
        const QString path = m_dir.filePath("raced.svd");
        // An earlier test or the previous row may have left a file here, and each row has to start
        // from a fresh one.
        QFile::remove(path);
        Write(path, "read");
        QString error;
        auto held = files.OpenExclusive(path, QIODevice::ReadWrite, error);
        QVERIFY(held);
        // The state the caller has read, taken from the open handle. The save below compares
        // against it.
        const auto read = files.StampOf(*held);
        QVERIFY(read);
        files.beforeSwap = [&] {
            const QString other = m_dir.filePath("raced.other");
            if (change == "rename") {
                Write(other, "theirs");
                // The name gets a different inode, while the held handle and its lock stay with
                // the old file.
                QVERIFY(::rename(QFile::encodeName(other).constData(),
                                 QFile::encodeName(path).constData()) == 0);
            } else if (change == "append") {
                QFile file(path);
                // The inode stays the same here, so comparing inodes alone would miss the change.
                // The size grows from 4 to 15 bytes.
                QVERIFY(file.open(QIODevice::Append));
                file.write(" and theirs");
            } else if (change == "remove") {
                QVERIFY(QFile::remove(path));
            }
        };
        // The stamp is passed as a pointer into the optional, which has to outlive the call. It
        // tells the save which state of the file may be replaced.
        const bool saved = files.ReplaceContent(path, "mine", held, error, &*read);
        // The save goes through only in the row where nobody touched the file.
        QCOMPARE(saved, change.isEmpty());
        const QByteArray expected = change == "rename"   ? "theirs"
                                    : change == "append" ? "read and theirs"
                                    : change == "remove" ? "<missing>"
                                                         : "mine";
        QCOMPARE(ReadAll(path), expected);
        if (!saved)
            QVERIFY2(error.contains("another program"), qPrintable(error));
        // Neither the other program's passing name nor a further file beginning with "raced." may
        // remain. When the file was removed, the refused save must not bring it back.
        QCOMPARE(QDir(m_dir.path()).entryList({"raced.*"}, QDir::Files | QDir::Hidden),
                 change != "remove" ? QStringList{"raced.svd"} : QStringList{});
    }

    void processSetupMakesEveryNewFilePrivate()
    {
        // A mask of 0 lets every permission through, so whatever is private below is so because of
        // PrepareProcess.
        const mode_t previous = ::umask(0);
        PrepareProcess();
        const QString folder = m_dir.filePath("made-after-setup");
        QVERIFY(QDir().mkpath(folder + "/deeper"));
        Write(folder + "/plain.txt", "qt's default mode");
        // Only the bits for group and others are compared. The owner's bits differ between folders
        // and files and do not matter here.
        QCOMPARE(Mode(folder) & 077, 0);
        QCOMPARE(Mode(folder + "/deeper") & 077, 0);
        QCOMPARE(Mode(folder + "/plain.txt") & 077, 0);
        ::umask(previous);
    }

    void stampTellsAReplacedOrWrittenFile()
    {
        const QString path = m_dir.filePath("stamped.svd");
        Write(path, "first");
        QString error;
        auto held = m_files.OpenExclusive(path, QIODevice::ReadWrite, error);
        QVERIFY(held);
        const auto atOpen = m_files.StampOf(path);
        QVERIFY(atOpen);
        // The stamp taken by name and the one taken from the handle must agree while both lead to
        // the same file, since callers compare one with the other.
        QCOMPARE(m_files.StampOf(*held), atOpen);
        QCOMPARE(atOpen->size, 5);

        // Written in place by a program that does not lock.
        {
            QFile writer(path);
            QVERIFY(writer.open(QIODevice::Append));
            writer.write("!");
        }
        QVERIFY(m_files.StampOf(path) != atOpen);
        // The handle's stamp is read afresh and not remembered from the opening, so it shows the
        // change as well.
        QCOMPARE(m_files.StampOf(*held), m_files.StampOf(path));

        // A new file renamed over the name: the handle keeps the old one.
        const QString other = m_dir.filePath("stamped.new");
        Write(other, "other");
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(path).constData()) == 0);
        // This difference is how a caller learns that its handle no longer belongs to the file at
        // the name.
        QVERIFY(m_files.StampOf(path)->inode != m_files.StampOf(*held)->inode);
        QVERIFY(!m_files.StampOf(m_dir.filePath("missing.svd")));
    }

    void ownerOfAReplacedFileStays()
    {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString path = m_dir.filePath("theirs.svd");
        Write(path, "theirs");
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        std::unique_ptr<QFile> handle;
        QString error;
        // The new file is created by root, so its owner and group have to be set to those of the
        // old one before the checks below can hold.
        QVERIFY(m_files.ReplaceContent(path, "still theirs", handle, error));
        QCOMPARE(QFileInfo(path).ownerId(), 65534u);
        QCOMPARE(QFileInfo(path).groupId(), 65534u);
    }

    void leftoverOfACutOffSaveIsDiscarded()
    {
        const QString path = m_dir.filePath("cut.svd");
        Write(path, "whole");
        Write(TLinuxFileSystem::SavingName(path), "half");
        // Only the file under the saving name goes. The complete file at the path stays as it was.
        m_files.DiscardUnfinishedSave(path);
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
        QCOMPARE(ReadAll(path), QByteArray("whole"));
    }

    void readOnlyMountsAreReadOnly()
    {
        QTemporaryDir dir;
        const QString mountInfo = dir.filePath("mountinfo");
        // A mount table in the format of /proc/self/mountinfo: the root is writable, and the
        // tests' folder is mounted read-only inside it. Both entries cover the folder's files, so
        // the more deeply nested mount has to decide.
        Write(mountInfo, QStringLiteral("22 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                        "66 22 254:0 /data %1 ro,relatime - ext4 /dev/vda rw\n")
                             .arg(m_dir.path())
                             .toUtf8());
        Write(m_dir.filePath("mounted.svd"), "x");
        TLinuxFileSystem files(mountInfo, dir.path());
        // The permission bits of this file allow writing, so the answer can come only from the
        // mount table.
        QVERIFY(files.IsReadOnly(m_dir.filePath("mounted.svd")));
        QVERIFY(!files.CanWriteBeside(m_dir.filePath("mounted.svd")));
        // This file lies in a different temporary folder, covered only by the writable root entry.
        QVERIFY(!files.IsReadOnly(mountInfo));
        QVERIFY(files.CanWriteBeside(mountInfo));
    }

    void emptyFilesAndFreeSpace()
    {
        QVERIFY(m_files.CreateEmptyFile(m_dir.filePath("probe~")));
        QCOMPARE(QFileInfo(m_dir.filePath("probe~")).size(), 0);
        // The folder does not exist, and the probe must report that instead of creating it.
        QVERIFY(!m_files.CreateEmptyFile(m_dir.filePath("no/folder/probe~")));
        QVERIFY(m_files.FreeSpace(m_dir.path()) > 0);
    }
};

// Runs with a core application, so the tests need no display server.
QTEST_GUILESS_MAIN(TestLinuxFileSystem)
#include "tst_linuxfilesystem.moc"
