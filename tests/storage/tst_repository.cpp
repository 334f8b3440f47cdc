/*
 * Runs TRepository on real files in temporary folders and checks what lies on disk after opens,
 * saves, merges and killed processes. A typical test makes a file with CreateDatabase(), opens it
 * through a second TRepository in an inner scope, and compares raw bytes once that scope's end has
 * closed it. The file layer is a global that initTestCase() sets to m_drive, which init() resets
 * before each test or data row, so what one test says about the drive does not reach the next.
 * Locks and crashes need a second process: the helper program, which prints "ready" once it holds
 * the database.
 */
#include "dbfile.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "merge.h"
#include "model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real file layer on a drive the test describes.
class TDescribedDrive : public TLinuxFileSystem
{
public:
    // The answer for whatever path is asked about, so source and target of a Save As share one
    // kind. A test that moves a database between drives has to change this between the two steps.
    TDriveKind kind = TDriveKind::Fixed;
    bool writeProtected = false;
    // Paths in the order they were tried, refused ones included, so a test can check both the
    // number of probes and the names they used.
    QStringList probes;

    TDriveKind DriveKind(const QString&) const override { return kind; }
    // This fixed name reappears in the message that writeProtectedRemovableDrive() compares word
    // for word.
    QString DriveName(const QString&) const override { return QStringLiteral("/media/user/STICK"); }
    bool CreateEmptyFile(const QString& path) override
    {
        // Recorded before the outcome is known. With writeProtected set, the && stops ahead of the
        // real call, so the refused file never appears on disk.
        probes << path;
        return !writeProtected && TLinuxFileSystem::CreateEmptyFile(path);
    }
};

// The real file layer, with another program's rename just before a swap.
class TRacedDrive : public TLinuxFileSystem
{
public:
    // Works for one swap only. Set it after Open() and just before the save under test.
    std::function<void()> beforeSwap;

protected:
    void WrittenBeforeSwap(const QString&) override
    {
        // The member is emptied before the function runs, so a further swap, even one started from
        // inside the function, finds nothing to call.
        if (beforeSwap)
            std::exchange(beforeSwap, nullptr)();
    }
};

// A missing or unreadable file gives the same empty result as an empty one. Tests where that
// difference matters also ask QFile::exists().
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Changes the content of the file that is there instead of putting a new one at the name: a hard
// link or a handle already open sees the new bytes, and a symbolic link is followed. A failing
// QVERIFY leaves only this function; the test itself runs on with the failure recorded.
void WriteAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A database with one group "g" holding `items` items "1" to "n".
void CreateDatabase(const QString& path, const QByteArray& title, int items = 0)
{
    // Saves without an Open() first, which also works over an existing file, as the V2 step of
    // staleCompanionBesideAFileWrittenInPlace() needs. The repository dies at the end of this
    // function and lets go of the file, so the test can open it.
    TRepository repository(path, QByteArray(), title);
    TGroupObject* group = repository.Groups()->Add(std::make_unique<TGroupObject>("g"));
    // One field means one value in an item, which is why the tests read Values[0]. With items = 3
    // the texts are "1", "2" and "3"; with the default 0 the group is there but empty.
    group->Fields.Add(std::make_unique<TField>("f", ftString));
    for (int i = 1; i <= items; ++i) {
        auto item = std::make_unique<TItemObject>(group);
        item->Values.Add(TValue(ftString))->SetText(QByteArray::number(i));
        group->Items.Add(std::move(item));
    }
    QVERIFY(repository.Save());
}

// Permission bits of the name itself: lstat does not follow a symbolic link, and the mask drops
// the file type, so a private file compares equal to 0600. A missing file gives -1, which no real
// mode can equal.
int Mode(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

QString Helper()
{
    // The helper must be built into the same folder as the test program; the working directory
    // does not matter.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lifecycle_helper");
}

// Starts the helper and waits until it says it holds the database.
std::unique_ptr<QProcess> StartHelper(const QString& mode, const QString& path)
{
    auto process = std::make_unique<QProcess>();
    process->start(Helper(), {mode, path});
    // Waiting for the "ready" line is what makes the lock tests repeatable: without it the test
    // could reach the file before the helper does. On a timeout or another first line the QProcess
    // is destroyed here, which kills the child, and the caller's QVERIFY sees null.
    if (!process->waitForReadyRead(20000) || !process->readLine().startsWith("ready"))
        return nullptr;
    return process;
}

} // namespace

// The tests share one folder and one described drive, and get a file name of their own from
// NewPath(). Tests that list a folder's whole content use a separate QTemporaryDir, since m_dir
// also holds the files of earlier tests.
class TestRepository : public QObject
{
    Q_OBJECT

    TDescribedDrive m_drive;
    QTemporaryDir m_dir;
    int m_serial = 0;

    // Counts up on each call, giving db1.svd, db2.svd and so on. A test that needs the same path
    // twice must keep the result.
    QString NewPath() { return m_dir.filePath(QStringLiteral("db%1.svd").arg(++m_serial)); }

private slots:
    // The file layer keeps a pointer to the member, not a copy: changes to kind or writeProtected
    // take effect at once, also for a repository that is already open.
    void initTestCase() { InstallFileSystem(&m_drive); }
    void init()
    {
        m_drive.kind = TDriveKind::Fixed;
        m_drive.writeProtected = false;
        m_drive.probes.clear();
    }

    // Follows one ordinary session from open to close. The companion copy is compared with the
    // bytes read before the open, so it must be an exact copy of the file and not a newly written
    // database.
    void companionCopyLivesWhileOpen()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Home", 3);
        const QByteArray original = ReadAll(path);
        {
            TRepository repository(path, QByteArray(), QByteArray());
            int changes = 0;
            repository.OnChange = [&](TRepository&) { ++changes; };
            QVERIFY(repository.Open());
            // Only checks that loading reports a change at all; how often OnChange is called is
            // left open.
            QVERIFY(changes > 0);
            QCOMPARE(repository.Title, QByteArray("Home"));
            QCOMPARE(repository.TotalItems(), 3);
            // Must hold before the title is changed: on a read-only repository SetTitle() fails,
            // and the checks after it would say nothing about saving.
            QVERIFY(!repository.ReadOnly);
            QCOMPARE(ReadAll(repository.CompanionName), original);
            QVERIFY(m_drive.IsReadOnly(repository.CompanionName));
            QVERIFY(m_drive.IsInUse(path));
            // Saving does not touch the companion: it holds the state at open.
            QVERIFY(repository.SetTitle("Changed"));
            QCOMPARE(ReadAll(repository.CompanionName), original);
            // Beside it, what it holds and what the save put at the name.
            const QList<QByteArray> seen = ReadAll(PassingName(path, "seen")).split('\n');
            QVERIFY(seen.size() >= 4);
            QCOMPARE(seen[1], QCryptographicHash::hash(original, QCryptographicHash::Md5).toHex());
            QCOMPARE(seen[3],
                     QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Md5).toHex());
            // Asked again after the save, which puts a new file at the name: the hold has to pass
            // to that file and not stay on the one it replaced.
            QVERIFY(m_drive.IsInUse(path));
            QCOMPARE(repository.FileSize(), ReadAll(path).size());
        }
        // The static function is used because the repository, and with it CompanionName, is gone
        // by now.
        QVERIFY(!QFile::exists(TRepository::CompanionNameOf(path)));
        QVERIFY(!m_drive.IsInUse(path));
    }

    // A body of megabytes is decrypted beside the parsing, piece by piece,
    // read from the file or from the bytes kept to merge with: every value
    // comes out as written either way.
    void largeBodyReadsWhole_data()
    {
        QTest::addColumn<bool>("toChange");
        QTest::newRow("opened to change") << true;
        QTest::newRow("opened to look") << false;
    }
    void largeBodyReadsWhole()
    {
        QFETCH(bool, toChange);
        const QString path = NewPath();
        // Builds a text that can be worked out again from its position alone. For group 1, item 2
        // the letter index is 1002 % 26 = 14, so the text is "1/2 " followed by 450 times "o".
        // Neighbouring items get different letters, so a piece that is lost or put in the wrong
        // order shows up in the comparison.
        auto text = [](int group, int item) {
            return QByteArray::number(group) + '/' + QByteArray::number(item) + ' ' +
                   QByteArray(450, char('a' + (group * 1000 + item) % 26));
        };
        {
            TRepository repository(path, "a database password", "Large");
            for (int g = 0; g < 5; ++g) {
                TGroupObject* group =
                    repository.Groups()->Add(std::make_unique<TGroupObject>(QByteArray::number(g)));
                group->Fields.Add(std::make_unique<TField>("f", ftString));
                for (int i = 0; i < 1000; ++i) {
                    auto item = std::make_unique<TItemObject>(group);
                    item->Values.Add(TValue(ftString))->SetText(text(g, i));
                    group->Items.Add(std::move(item));
                }
            }
            QVERIFY(repository.Save());
        }
        // Guards the test's own premise. 5 groups of 1000 items with 450 letters make 2,250,000
        // bytes, above the limit of 2 * 1024 * 1024 = 2,097,152. Shorter texts or fewer items
        // would fail here instead of quietly testing a small body.
        QVERIFY(QFileInfo(path).size() > 2 << 20);
        TRepository repository(path, "a database password", QByteArray());
        // Open() holds the file for changes, OpenForReading() only looks, and the two get their
        // bytes in different ways. The error text is printed on failure because the two rows share
        // the line.
        QVERIFY2(toChange ? repository.Open() : repository.OpenForReading(),
                 qPrintable(repository.LastErrorText));
        QCOMPARE(repository.Groups()->Count(), 5);
        for (int g = 0; g < 5; ++g) {
            const TGroupObject* group = repository.Groups()->At(g);
            QCOMPARE(group->Items.Count(), 1000);
            for (int i = 0; i < 1000; ++i)
                QCOMPARE(group->Items.At(i)->Values[0]->Text(), text(g, i));
        }
    }

    void leftoverCompanionIsUsedAndRemoved()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Home", 2);
        const QString companion = TRepository::CompanionNameOf(path);
        // What a killed run leaves behind: a read-only copy.
        WriteAll(companion, ReadAll(path));
        // The mark matters to the test: a companion made by a real run is read-only, and taking
        // over the leftover has to cope with that.
        m_drive.SetReadOnly(companion, true);
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            // A leftover that was taken over is writable while the database is open, unlike the
            // fresh copy in companionCopyLivesWhileOpen(), which is read-only. At close both kinds
            // are deleted.
            QVERIFY(!m_drive.IsReadOnly(companion));
            QCOMPARE(repository.TotalItems(), 2);
        }
        QVERIFY(!QFile::exists(companion));
    }

    // Damage that shows only when the body is read: the first 44 bytes stay as they were, and the
    // four bytes after them, 2c 01 00 00, give 0x2c + 0x01 * 256 = 300 with the lowest byte first.
    // Only 12 bytes follow, so the claim cannot be met and Open() has to turn to the leftover. The
    // literal needs its explicit length of 4, or it would end at the first zero byte.
    void damagedFileIsReplacedByTheLeftover()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Good", 4);
        const QByteArray good = ReadAll(path);
        const QString companion = TRepository::CompanionNameOf(path);
        WriteAll(companion, good);
        m_drive.SetReadOnly(companion, true);
        // The body claims 300 groups.
        QByteArray damaged =
            good.left(40 + 4) + QByteArray("\x2c\x01\0\0", 4) + QByteArray(12, ' ');
        damaged[11] = 12;
        WriteAll(path, damaged);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QCOMPARE(repository.Title, QByteArray("Good"));
        QCOMPARE(repository.TotalItems(), 4);
        // The good content is put back into the file on disk, not only loaded into memory.
        QCOMPARE(ReadAll(path), good);
    }

    void damagedFileWithoutLeftoverFails()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Good", 1);
        QByteArray cut = ReadAll(path);
        // The start of the file stays intact, so the failure comes from the missing end and not
        // from a file that looks foreign.
        cut.chop(20);
        WriteAll(path, cut);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(!repository.Open());
        QVERIFY(!repository.LastErrorText.isEmpty());
        // A failed open must leave the bytes alone, since they may be the only copy the user has.
        QCOMPARE(ReadAll(path), cut);
    }

    // Neither case may change the folder's content for the worse: the foreign file keeps its text,
    // because a wrong file name must not cost the user another program's file.
    void openRefusesMissingAndForeignFiles()
    {
        TRepository missing(m_dir.filePath("missing.svd"), QByteArray(), QByteArray());
        QVERIFY(!missing.Open());
        const QString foreign = NewPath();
        WriteAll(foreign, "just some text, no database");
        TRepository notOurs(foreign, QByteArray(), QByteArray());
        QVERIFY(!notOurs.Open());
        QCOMPARE(ReadAll(foreign), QByteArray("just some text, no database"));
    }

    void namesKeptForStrovasOwnFilesAreNeverWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a companion copy's name") << "x.~$~";
        QTest::newRow("a passing name") << ".~strova~x.svd~new";
    }
    // A database under such a name would be its own companion copy (deleted
    // at close) or be cleared away as a save's leftover.
    void namesKeptForStrovasOwnFilesAreNeverWritten()
    {
        QFETCH(QString, name);
        const QString source = NewPath();
        CreateDatabase(source, "Named", 2);
        const QString path = m_dir.filePath(name);
        // The file is copied into place from outside, because Save() refuses to create a database
        // under such a name, as the second half of the test shows.
        QVERIFY(QFile::copy(source, path));
        const QByteArray before = ReadAll(path);
        QStringList messages;
        {
            TRepository repository(path, QByteArray(), QByteArray());
            repository.OnError = [&](const QString& text) { messages << text; };
            QVERIFY(repository.Open());
            QVERIFY(repository.ReadOnly);
            QCOMPARE(repository.TotalItems(), 2);
            QVERIFY(!repository.SetTitle("Changed"));
        }
        // One message for the whole session: it comes from the open, and the refused SetTitle()
        // adds none.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(path) && messages[0].contains("read-only"),
                 qPrintable(messages[0]));
        QCOMPARE(ReadAll(path), before);

        // A new folder, so that nothing exists at the name and the refusal can come only from the
        // name itself.
        QTemporaryDir elsewhere;
        const QString made = elsewhere.filePath(name);
        TRepository fresh(made, QByteArray(), "Fresh");
        QVERIFY(!fresh.Save());
        QVERIFY(fresh.LastErrorText.contains("kept for"));
        TRepository moving(source, QByteArray(), QByteArray());
        QVERIFY(moving.Open());
        QVERIFY(!moving.SaveAs(made));
        // After the refused Save As the repository must still stand on its old file; a changed
        // FileName would send the next save to the forbidden name.
        QCOMPARE(moving.FileName, source);
        QVERIFY(!QFileInfo::exists(made));
    }

    void readOnlyFileOpensReadOnly()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Frozen", 1);
        m_drive.SetReadOnly(path, true);
        const QByteArray before = ReadAll(path);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QVERIFY(repository.ReadOnly);
        // A companion copy guards a file that may be written. A read-only one gets none, so
        // opening it adds nothing to the folder.
        QVERIFY(!QFile::exists(repository.CompanionName));
        QVERIFY(!repository.Save());
        QVERIFY(!repository.SetTitle("Thawed"));
        QCOMPARE(ReadAll(path), before);
        // Takes the mark off again, so the file is left as writable as those of the other tests.
        m_drive.SetReadOnly(path, false);
    }

    void writeProtectedRemovableDrive()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Stick", 1);
        m_drive.kind = TDriveKind::Removable;
        m_drive.writeProtected = true;
        TRepository repository(path, QByteArray(), QByteArray());
        QStringList messages;
        repository.OnError = [&](const QString& text) { messages << text; };
        QVERIFY(repository.Open());
        // The whole text is compared, with its carriage return and the quoted path. This message
        // is the one sign the user gets, since Open() itself succeeds.
        QCOMPARE(messages,
                 QStringList{
                     QStringLiteral(
                         "Drive /media/user/STICK is write protected!\r\"%1\" is set to 'ReadOnly'")
                         .arg(path)});
        QVERIFY(repository.ReadOnly);
        // One try is enough to decide, and its name is the companion's name with "~" added. The
        // two checks below show that neither the probe nor a companion is left on the stick.
        QCOMPARE(m_drive.probes, QStringList{repository.CompanionName + "~"});
        QVERIFY(!QFile::exists(repository.CompanionName + "~"));
        QVERIFY(!QFile::exists(repository.CompanionName));
    }

    void writableRemovableDriveLeavesNoProbe()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Stick", 1);
        m_drive.kind = TDriveKind::Removable;
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QVERIFY(!repository.ReadOnly);
        // Here the probe really creates a file, so its recorded name is needed to check that it
        // was removed again.
        QCOMPARE(m_drive.probes.size(), 1);
        QVERIFY(!QFile::exists(m_drive.probes[0]));
    }

    void cdRomIsReadOnlyAndSaveAsLeavesIt()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Disc", 2);
        m_drive.kind = TDriveKind::CdRom;
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QVERIFY(repository.ReadOnly);
        // The read-only state of the drive is also set on the groups. It is stored with them,
        // which the end of this test depends on.
        QVERIFY(repository.Groups()->At(0)->ReadOnly);
        // Needed before SaveAs(): the described drive gives one answer for source and target, so
        // the copy too would count as lying on a disc and stay read-only.
        m_drive.kind = TDriveKind::Fixed;
        const QString copy = NewPath();
        QVERIFY(repository.SaveAs(copy));
        QVERIFY(!repository.ReadOnly);
        QCOMPARE(repository.FileName, copy);
        QCOMPARE(repository.CompanionName, TRepository::CompanionNameOf(copy));
        QVERIFY(repository.SetTitle("Copied"));
        // Lets go of the copy so that the second repository reads what is on disk, with no holder
        // involved.
        repository.ReleaseFile();
        TRepository reread(copy, QByteArray(), QByteArray());
        QVERIFY(reread.OpenForReading());
        QCOMPARE(reread.Title, QByteArray("Copied"));
        QCOMPARE(reread.TotalItems(), 2);
        // Groups marked because the disc was read-only keep the mark.
        QVERIFY(reread.Groups()->At(0)->ReadOnly);
    }

    void saveAsToAnImpossiblePlaceStaysOnTheOldFile()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Here", 1);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QStringList messages;
        repository.OnError = [&](const QString& text) { messages << text; };
        // The parent folders do not exist, so the target cannot be created, and the system's own
        // reason has to reach the user in the message.
        QVERIFY(!repository.SaveAs(m_dir.filePath("no/such/folder/x.svd")));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains("No such file or directory"));
        QCOMPARE(repository.FileName, path);
        // The old file must still be held after the failure. Had it been released before the new
        // one was certain, another process could take it in between.
        QVERIFY(m_drive.IsInUse(path));
        QVERIFY(repository.SetTitle("Still here"));
    }

    // The copy reads through the held handle: no other process can get in
    // between the load and the copy.
    void backupHookRunsWhileTheFileIsHeld()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Backed", 1);
        TRepository repository(path, QByteArray(), QByteArray());
        repository.BackupOnOpen = true;
        bool held = false;
        int calls = 0;
        QByteArray copied;
        repository.OnBackup = [&](TRepository& r) {
            ++calls;
            // Noted down and checked after Open(), because a QVERIFY failing inside the lambda
            // would leave only the lambda.
            held = r.HeldFile() && m_drive.IsInUse(path);
            // The position is set back to the start, so the copy covers the whole file wherever
            // the handle stands when the hook is called.
            if (r.HeldFile() && r.HeldFile()->seek(0))
                copied = r.HeldFile()->readAll();
        };
        QVERIFY(repository.Open());
        QCOMPARE(calls, 1);
        QVERIFY(held);
        QCOMPARE(copied, ReadAll(path));
        QVERIFY(m_drive.IsInUse(path));
    }

    void failingBackupHookReopensAndPassesTheError()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Backed", 1);
        TRepository repository(path, QByteArray(), QByteArray());
        repository.BackupOnOpen = true;
        repository.OnBackup = [](TRepository&) { throw TStorageError("backup folder is full"); };
        // The exception passes through Open() to the caller, yet the file stays held and the
        // database is usable. A caller that catches it must not take it for a database that was
        // not opened.
        QVERIFY_THROWS_EXCEPTION(TStorageError, static_cast<void>(repository.Open()));
        QVERIFY(repository.HeldFile());
        QVERIFY(m_drive.IsInUse(path));
    }

    void releaseAndReacquire()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Portable", 1);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        repository.ReleaseFile();
        QVERIFY(!m_drive.IsInUse(path));
        // The size is that of the held file, so without one it is 0, although the file on disk is
        // unchanged.
        QCOMPARE(repository.FileSize(), 0);
        QVERIFY(repository.ReacquireFile());
        QVERIFY(m_drive.IsInUse(path));
    }

    void secondProcessGetsTheInUseError()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Shared", 1);
        auto holder = StartHelper("hold", path);
        QVERIFY(holder);
        QVERIFY(m_drive.IsInUse(path));
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(!repository.Open());
        QVERIFY(repository.LastErrorText.contains("another process"));
        QVERIFY(!repository.Save());
        // The helper in "hold" mode ends when its input closes. That is an ordinary close, unlike
        // the SIGKILL used in the crash tests.
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(20000));
        QVERIFY(!m_drive.IsInUse(path));
        // The same object is used again on purpose: a refused open must leave it fit for another
        // try.
        QVERIFY(repository.Open());
    }

    void fullDiskKeepsThePreviousContent_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::newRow("one name") << false;
        QTest::newRow("a second, hard-linked name") << true;
    }
    // The helper saves more than a size limit lets it write. The new content goes into a file of
    // its own first, so the failure comes before anything at the name is touched. The hard-linked
    // row would show a save that wrote in place, since the snapshot shares its content with the
    // path.
    void fullDiskKeepsThePreviousContent()
    {
        QFETCH(bool, hardLinked);
        const QString path = NewPath();
        CreateDatabase(path, "Full", 2);
        const QByteArray before = ReadAll(path);
        const QString snapshot = path + ".snapshot";
        if (hardLinked)
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(snapshot).constData()),
                     0);
        QProcess helper;
        helper.start(Helper(), {"savebig", path});
        QVERIFY(helper.waitForFinished(20000));
        // The helper reports the failed save in its output and still ends with 0, so this line
        // shows that it did not crash. The text checked next shows that the save failed, and for
        // which reason.
        QCOMPARE(helper.exitCode(), 0);
        QVERIFY2(helper.readAllStandardOutput().contains("too large"),
                 "the save should fail for the size limit");
        QCOMPARE(ReadAll(path), before);
        if (hardLinked)
            QCOMPARE(ReadAll(snapshot), before);
        // The half-written file has to go as well: on a full disk it would hold the space the user
        // needs.
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QCOMPARE(repository.TotalItems(), 2);
    }

    // Three repositories come and go while another process holds the database: one refused, one
    // only looking, one never opened. Each destructor runs at its closing brace, and none may
    // delete the companion, because none of the three made it.
    void anotherProcesssCompanionCopyStays()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Theirs", 1);
        const QString companion = TRepository::CompanionNameOf(path);
        auto holder = StartHelper("hold", path);
        QVERIFY(holder);
        const QByteArray theirs = ReadAll(companion);
        QVERIFY(!theirs.isEmpty());
        {
            TRepository refused(path, QByteArray(), QByteArray());
            QVERIFY(!refused.Open());
        }
        {
            // A look reads what the holder saved, and leaves its copy.
            TRepository lookOnly(path, QByteArray(), QByteArray());
            QVERIFY(lookOnly.OpenForReading());
            QCOMPARE(lookOnly.TotalItems(), 1);
        }
        {
            // Its title differs from the file's, so the test would also notice if the destructor
            // saved something on its own.
            TRepository neverOpened(path, QByteArray(), "Replacement");
        }
        QCOMPARE(ReadAll(companion), theirs);
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(20000));
        QVERIFY(!QFile::exists(companion));
    }

    // A look must not clear up after a crash, since the leftover may still be needed. The test
    // proves this by damaging the file after the look and recovering it from that same leftover.
    void crashLeftoverSurvivesALookAndStillRecovers()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Good", 3);
        const QByteArray good = ReadAll(path);
        const QString companion = TRepository::CompanionNameOf(path);
        WriteAll(companion, good);
        m_drive.SetReadOnly(companion, true);
        {
            TRepository look(path, QByteArray(), QByteArray());
            QVERIFY(look.OpenForReading());
        }
        QVERIFY(QFile::exists(companion));
        QByteArray damaged = good;
        damaged.truncate(good.size() - 20);
        WriteAll(path, damaged);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QCOMPARE(repository.TotalItems(), 3);
        QCOMPARE(ReadAll(path), good);
    }

    void leftoverThatIsNoDatabaseNeverReplacesTheFile()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Good", 1);
        QByteArray damaged = ReadAll(path);
        damaged.truncate(damaged.size() - 20);
        WriteAll(path, damaged);
        const QString companion = TRepository::CompanionNameOf(path);
        WriteAll(companion, "not a database at all");
        m_drive.SetReadOnly(companion, true);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(!repository.Open());
        QCOMPARE(ReadAll(path), damaged);
    }

    void killedSaveLeavesAPrivateLeftoverThatOpenRemoves()
    {
        // With this mask an ordinary new file would get 0644. The child process inherits it, so
        // the modes 0600 and 0400 checked below have to be set by the file layer itself and cannot
        // come from a strict user setting. The old mask is put back at the end because it applies
        // to the whole process.
        const mode_t previous = ::umask(022);
        const QString path = NewPath();
        CreateDatabase(path, "Killed", 1);
        QCOMPARE(Mode(path), 0600);
        const QByteArray before = ReadAll(path);
        QProcess helper;
        helper.start(Helper(), {"savekilled", path});
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QString saving = TLinuxFileSystem::SavingName(path);
        // Confirms that the kill came while a save was under way; otherwise the check after the
        // open, that the leftover is gone, would prove nothing.
        QVERIFY(QFile::exists(saving));
        QCOMPARE(Mode(saving), 0600);
        QCOMPARE(Mode(TRepository::CompanionNameOf(path)), 0400);
        QCOMPARE(ReadAll(path), before);
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            QVERIFY(!QFile::exists(saving));
        }
        ::umask(previous);
    }

    void savingFollowsLinks_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }
    // A symbolic link leads to the file that is written; a hard link is a
    // name of its own, replaced whole, while the other names (a snapshot
    // made with hard links) keep what they held.
    void savingFollowsLinks()
    {
        QFETCH(bool, symbolic);
        // A folder holding nothing but the real file, so that the later listing shows whether a
        // save left something beside it.
        QTemporaryDir sync;
        const QString real = sync.filePath("real.svd");
        CreateDatabase(real, "Synced", 2);
        const QByteArray snapshot = ReadAll(real);
        const QString link = NewPath();
        QVERIFY(symbolic ? QFile::link(real, link)
                         : ::link(QFile::encodeName(real), QFile::encodeName(link)) == 0);
        {
            TRepository repository(link, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            QVERIFY(!repository.ReadOnly);
            QVERIFY(repository.SetTitle("Changed"));
            // A second save in the same session. The first one has already put a new file at the
            // name, so this shows that the link is still treated correctly after a replacement.
            QVERIFY(repository.SetPassword("secret"));
        }
        // For the symbolic row the name must still be a link. If the save had replaced the link
        // itself, the real file would no longer receive the changes.
        QCOMPARE(QFileInfo(link).isSymLink(), symbolic);
        QCOMPARE(QDir(sync.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"real.svd"});
        TRepository reread(link, "secret", QByteArray());
        QVERIFY(reread.OpenForReading());
        QCOMPARE(reread.Title, QByteArray("Changed"));
        QCOMPARE(reread.TotalItems(), 2);
        if (symbolic) {
            QCOMPARE(ReadAll(link), ReadAll(real));
        } else {
            QCOMPARE(ReadAll(real), snapshot);
            struct stat info
            {};
            QCOMPARE(::stat(QFile::encodeName(link).constData(), &info), 0);
            // The file and its snapshot began as two names of one file. A count of 1 shows that
            // the saved file shares its content with no other name.
            QCOMPARE(info.st_nlink, nlink_t(1));
        }
    }

    // A rename that lands while the new content is being written is caught
    // at the swap, not only before writing.
    void renameDuringTheSaveIsNeverWrittenOver()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Mine", 2);
        const QString other = NewPath();
        CreateDatabase(other, "Theirs", 3);
        const QByteArray theirs = ReadAll(other);
        TRacedDrive raced;
        // Must follow the creation of both databases, since only the repository below is meant to
        // use this layer. The inner scope closes that repository while the layer is still
        // installed and alive; the old one is put back after it.
        TFileSystem* previous = InstallFileSystem(&raced);
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            raced.beforeSwap = [&] {
                QCOMPARE(QProcess::execute(QStringLiteral("mv"), {other, path}), 0);
            };
            // The hook runs once the new content is written, so checks made before writing have
            // already passed. Only a check at the swap itself can notice the other file.
            QVERIFY(!repository.SetTitle("Lost?"));
            QVERIFY(repository.SaveRefused);
            QCOMPARE(ReadAll(path), theirs);
            QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
        }
        InstallFileSystem(previous);
    }

    void saveNeverWritesOverAChangeMadeElsewhere_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new file renamed over the name") << "rename";
        QTest::newRow("written in place") << "append";
        QTest::newRow("removed") << "remove";
    }
    void saveNeverWritesOverAChangeMadeElsewhere()
    {
        QFETCH(QString, change);
        const QString path = NewPath();
        CreateDatabase(path, "Mine", 2);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        // Shows that the comparison starts out even, so a true answer further down comes from the
        // change the test makes.
        QVERIFY(!repository.ChangedElsewhere());
        const QString other = NewPath();
        CreateDatabase(other, "Theirs", 3);
        if (change == "rename") {
            // As a sync tool does it, from a process of its own.
            QCOMPARE(QProcess::execute(QStringLiteral("mv"), {other, path}), 0);
        } else if (change == "append") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("tail");
        } else {
            QVERIFY(QFile::remove(path));
        }
        // For the removed file this is empty, both now and after the refused save. The check of
        // QFile::exists() further down is what shows that the save did not create it anew.
        const QByteArray theirs = ReadAll(path);
        QVERIFY(repository.ChangedElsewhere());
        QVERIFY(!repository.SetTitle("Lost?"));
        QVERIFY(repository.SaveRefused);
        QVERIFY(repository.LastErrorText.contains("another program"));
        // A refused SetTitle() takes its change back in memory too, so the repository goes on
        // showing the title it had when opened.
        QCOMPARE(repository.Title, QByteArray("Mine"));
        QCOMPARE(ReadAll(path), theirs);
        QCOMPARE(QFile::exists(path), change != "remove");
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
    }

    void mergeBringsTheChangeOntoTheNewFile_data()
    {
        QTest::addColumn<QByteArray>("theirPassword");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("same password") << QByteArray() << false;
        QTest::newRow("password changed there") << QByteArray("their secret") << false;
        // The file held is the one changed: it is read through our handle.
        QTest::newRow("written in place") << QByteArray() << true;
    }
    void mergeBringsTheChangeOntoTheNewFile()
    {
        QFETCH(QByteArray, theirPassword);
        QFETCH(bool, inPlace);
        const QString path = NewPath();
        CreateDatabase(path, "Shared", 2);
        TRepository mine(path, QByteArray(), QByteArray());
        // Opened before the copy is made, so both sides start from items "1" and "2". This common
        // state is what lets the merge tell an added item from one the other side deleted.
        QVERIFY(mine.Open());

        // The other side's copy: one more item, maybe another password.
        const QString synced = m_dir.filePath("synced.tmp");
        QVERIFY(QFile::copy(path, synced));
        {
            TRepository theirs(synced, QByteArray(), QByteArray());
            QVERIFY(theirs.Open());
            auto item = std::make_unique<TItemObject>(theirs.Groups()->At(0));
            item->Values.Add(TValue(ftString))->SetText("theirs");
            theirs.Groups()->At(0)->Items.Add(std::move(item));
            QVERIFY(theirs.SetPassword(theirPassword));
        }
        if (inPlace) {
            // Rewrites the very file this process holds, while the mv in the other branch puts a
            // different file at the name.
            WriteAll(path, ReadAll(synced));
            QVERIFY(QFile::remove(synced));
        } else {
            QCOMPARE(QProcess::execute(QStringLiteral("mv"), {synced, path}), 0);
        }
        const QByteArray replaced = ReadAll(path);

        auto item = std::make_unique<TItemObject>(mine.Groups()->At(0));
        item->Values.Add(TValue(ftString))->SetText("mine");
        mine.Groups()->At(0)->Items.Add(std::move(item));
        // The refused save leaves the added item in memory, and the merge below picks it up from
        // there. The refusal and the merge belong together in this order.
        QVERIFY(!mine.Save());
        QVERIFY(mine.SaveRefused);

        TMergeReport report;
        if (!theirPassword.isEmpty()) {
            // A wrong password must change neither side: the file keeps the other program's bytes,
            // and memory keeps its 3 items, two from the start and "mine".
            QVERIFY(!mine.MergeFromFile("wrong", report));
            QCOMPARE(ReadAll(path), replaced);
            QCOMPARE(mine.TotalItems(), 3);
        }
        QVERIFY2(mine.MergeFromFile(theirPassword, report), qPrintable(mine.LastErrorText));
        // One change was carried over, the item "mine". The two common items and "theirs" are in
        // the new file already and do not count.
        QCOMPARE(report.applied, 1);
        QVERIFY(!mine.ChangedElsewhere());
        QVERIFY(m_drive.IsInUse(path));
        // The merged database takes the password of the file it was merged onto. A user who knows
        // only the old one needs to be told.
        QCOMPARE(mine.GetPassword(), theirPassword);
        mine.ReleaseFile();

        TRepository reread(path, theirPassword, QByteArray());
        QVERIFY(reread.OpenForReading());
        QStringList values;
        for (const auto& each : reread.Groups()->At(0)->Items)
            values << QString::fromUtf8(each->Values[0]->Text());
        // The order counts too: their version comes first as it stood, and the own item is added
        // at its end.
        QCOMPARE(values, (QStringList{"1", "2", "theirs", "mine"}));
    }

    void fileNotTakenBackLeavesTheDatabaseReadOnly()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Let go", 1);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QStringList messages;
        repository.OnError = [&](const QString& text) { messages << text; };
        repository.ReleaseFile();
        auto holder = StartHelper("hold", path);
        QVERIFY(holder);
        // Another process took the file while it was released, and may have changed it. The
        // database stays loaded for reading but may no longer save, so the user is told once.
        QVERIFY(!repository.ReacquireFile());
        QVERIFY(repository.ReadOnly);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains("read-only"));
        QVERIFY(!repository.Save());
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(20000));
    }

    void probeOnAStickTouchesNothingThatIsThere()
    {
        // Set before the database is created, yet one probe is counted at the end: saving a new
        // database makes none, opening it makes one.
        m_drive.kind = TDriveKind::Removable;
        const QString path = NewPath();
        CreateDatabase(path, "Stick", 1);
        const QString victim = m_dir.filePath("victim.txt");
        WriteAll(victim, "precious");
        const QString planted = TRepository::CompanionNameOf(path) + QLatin1Char('~');
        // A link at the name the probe would normally use. Creating a file through it, or removing
        // it afterwards, would touch something that belongs to the user, so the probe has to pick
        // another name.
        QVERIFY(QFile::link(victim, planted));
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            QVERIFY(!repository.ReadOnly);
        }
        QCOMPARE(ReadAll(victim), QByteArray("precious"));
        QVERIFY(QFileInfo(planted).isSymLink());
        QCOMPARE(m_drive.probes.size(), 1);
        QVERIFY(m_drive.probes[0] != planted);
        QVERIFY(!QFileInfo::exists(m_drive.probes[0]));
    }

    void damagedHeaderOfAnUnprotectedFileCostsOnlyTheTitle()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Title", 2);
        QByteArray content = ReadAll(path);
        // One flipped bit makes the title unreadable but leaves the rest of the header and the
        // body alone.
        content[kTitleOffset] = char(content[kTitleOffset] ^ 0x01); // in the title's cipher block
        WriteAll(path, content);
        bool isProtected = true;
        TDigest digest{};
        // The password part has to read correctly despite the damage, because the repository is
        // opened below without a password.
        QVERIFY(ReadPasswordDigest(path, isProtected, digest));
        QVERIFY(!isProtected);
        QVERIFY(SameDigest(digest, DigestOfText(QByteArray())));
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            QVERIFY(repository.HeaderDamaged);
            // The file's name stands in for the lost title, without folder and last extension:
            // db7.svd would give "db7".
            QCOMPARE(repository.Title, QFileInfo(path).completeBaseName().toUtf8());
            QCOMPARE(repository.TotalItems(), 2);
            // Saving writes a fresh header, which is what mends the file; opening alone does not.
            QVERIFY(repository.SetTitle("Mended"));
        }
        TRepository mended(path, QByteArray(), QByteArray());
        QVERIFY(mended.OpenForReading());
        QVERIFY(!mended.HeaderDamaged);
        QCOMPARE(mended.Title, QByteArray("Mended"));
    }

    void anotherUsersFileAtTheCompanionNameIsNoLeftover()
    {
        // Only root may give a file to another user. Without it the test is skipped, not counted
        // as failed.
        if (::geteuid() != 0)
            QSKIP("a file of another user needs root");
        const QString path = NewPath();
        CreateDatabase(path, "Mine", 2);
        const QString companion = TRepository::CompanionNameOf(path);
        WriteAll(companion, "planted");
        QCOMPARE(::chown(QFile::encodeName(companion).constData(), 65534, 65534), 0);
        QVERIFY(m_drive.SetReadOnly(companion, true));
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            QCOMPARE(ReadAll(companion), ReadAll(path)); // a fresh copy of our own
            // The content alone could have been written into the planted file. The owner shows
            // that the file was replaced by one of our own.
            QCOMPARE(QFileInfo(companion).ownerId(), 0u);
        }
        QVERIFY(!QFile::exists(companion));
    }

    // Recovery takes a leftover only when it reads whole with the password:
    // another database there never replaces the damaged file.
    void leftoverUnderAnotherPasswordNeverReplacesTheFile()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Mine", 2);
        QByteArray damaged = ReadAll(path);
        damaged.truncate(damaged.size() - 20);
        WriteAll(path, damaged);
        const QString other = NewPath();
        {
            // This leftover is a sound database, unlike the plain text in
            // leftoverThatIsNoDatabaseNeverReplacesTheFile(), so a check of the file format alone
            // would accept it.
            TRepository theirs(other, "their password", "Theirs");
            QVERIFY(theirs.Save());
        }
        const QString companion = TRepository::CompanionNameOf(path);
        WriteAll(companion, ReadAll(other));
        QVERIFY(m_drive.SetReadOnly(companion, true));
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(!repository.Open());
        QCOMPARE(ReadAll(path), damaged);
    }

    void linkAtTheCompanionNameIsReplacedNotFollowed()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Guarded", 1);
        const QString victim = m_dir.filePath("readonly-victim.txt");
        WriteAll(victim, "victim");
        QVERIFY(
            QFile::setPermissions(victim, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString companion = TRepository::CompanionNameOf(path);
        QVERIFY(QFile::link(victim, companion));
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            QVERIFY(!QFileInfo(companion).isSymLink());
            QCOMPARE(ReadAll(companion), ReadAll(path));
        }
        QCOMPARE(ReadAll(victim), QByteArray("victim"));
        // A leftover that is taken over has its read-only mark removed. Done through the link,
        // that would make the victim writable, which the content check above would not notice.
        QCOMPARE(Mode(victim), 0444);
    }

    void saveAsNeverWritesOverTheOpenFileOrItsCopy()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Only copy", 2);
        const QByteArray original = ReadAll(path);
        const QString alias = NewPath();
        QVERIFY(QFile::link(path, alias));
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        QStringList messages;
        repository.OnError = [&](const QString& text) { messages << text; };
        // The three targets are the same file by its own name, by a link, and its companion copy.
        // Comparing names would catch only the first, so the alias row needs a comparison of the
        // files themselves.
        for (const QString& target : {path, alias, repository.CompanionName}) {
            QVERIFY(!repository.SaveAs(target));
            QCOMPARE(repository.FileName, path);
        }
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages[0].contains(path));
        QCOMPARE(ReadAll(path), original);
        QCOMPARE(ReadAll(repository.CompanionName), original);
        QVERIFY(m_drive.IsInUse(path));
    }

    void saveAsRemovesTheOldCompanionCopyOnly()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Moving", 1);
        const QString target = NewPath();
        // Someone else's companion beside the target stays where it is.
        const QString theirs = TRepository::CompanionNameOf(target);
        WriteAll(theirs, "theirs");
        {
            TRepository repository(path, QByteArray(), QByteArray());
            QVERIFY(repository.Open());
            const QString oldCompanion = repository.CompanionName;
            QVERIFY(QFile::exists(oldCompanion));
            QVERIFY(repository.SaveAs(target));
            // Checked while the repository is still open: the old companion goes at the Save As,
            // not first at close.
            QVERIFY(!QFile::exists(oldCompanion));
            QVERIFY(!m_drive.IsInUse(path));
            QVERIFY(m_drive.IsInUse(target));
            QCOMPARE(Mode(target), 0600);
        }
        // Read after the repository closed on the target. Closing deletes only a companion the
        // repository made itself, so one that merely has the right name stays.
        QCOMPARE(ReadAll(theirs), QByteArray("theirs"));
    }

    void failedSaveAsKeepsTheDatabaseWhereItWas()
    {
        const QString path = NewPath();
        CreateDatabase(path, "Here", 1);
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        const QString target = NewPath();
        CreateDatabase(target, "Held elsewhere", 1);
        auto other = StartHelper("hold", target);
        QVERIFY(other);
        QStringList messages;
        repository.OnError = [&](const QString& text) { messages << text; };
        QVERIFY(!repository.SaveAs(target));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(target));
        QCOMPARE(repository.FileName, path);
        // The old companion must outlast the failed attempt, since the repository goes on working
        // on the old file.
        QVERIFY(QFile::exists(repository.CompanionName));
        QVERIFY(repository.SetTitle("Still here"));
        other->closeWriteChannel();
        QVERIFY(other->waitForFinished(20000));
    }

    void secondProcessNeverWinsTheLockDuringSaves()
    {
        const QString path = NewPath();
        CreateDatabase(path, "state 0");
        auto saver = StartHelper("saveloop", path);
        QVERIFY(saver);
        QProcess grabber;
        // One process saves in a loop while the other keeps trying to take the lock. Each save
        // puts a new file at the name, so a gap between letting go of the old and holding the new
        // would sooner or later give the grabber a win.
        grabber.start(Helper(), {"grab", path, "3000"});
        QVERIFY(grabber.waitForFinished(30000));
        ::kill(pid_t(saver->processId()), SIGKILL);
        QVERIFY(saver->waitForFinished(20000));
        const QByteArray result = grabber.readAllStandardOutput();
        QVERIFY2(result.startsWith("wins 0 "), result.constData());
    }

    // The state a saveloop file holds: its title's number, checked against
    // its items; -1 when it is no whole state.
    static int StateOf(const QString& path)
    {
        TRepository repository(path, QByteArray(), QByteArray());
        if (!repository.OpenForReading() || !repository.Title.startsWith("state "))
            return -1;
        // The number follows the six characters of "state ". A state has as many items as number %
        // 50, and each holds the number as its text: state 53 has 3 items "53", state 50 has none.
        // A mix of two saves therefore fails one of the checks. As the function takes a parameter,
        // Qt Test does not run it as a test.
        const int state = repository.Title.mid(6).toInt();
        const TItems& items = repository.Groups()->At(0)->Items;
        if (items.Count() != state % 50)
            return -1;
        for (int i = 0; i < items.Count(); ++i) {
            if (items[i]->Values[0]->Text() != QByteArray::number(state))
                return -1;
        }
        return state;
    }

    // Killed at any moment, and every tenth time right after the new content
    // took the name: the file is whole, and the next opening leaves nothing
    // in passing beside it; a state that never took the name is kept as a
    // conflict copy only when it is newer than the file.
    void killedSavesLeaveAWholeFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("killed.svd");
        CreateDatabase(path, "state 0");
        auto* random = QRandomGenerator::global();
        int highest = 0;
        for (int round = 0; round < 200; ++round) {
            const QString label = QStringLiteral("round %1").arg(round);
            std::unique_ptr<QProcess> saver;
            // Rounds 9, 19 and so on up to 199 give the helper a number of saves from 1 to 4, as
            // the upper bound is not included, and it ends itself right after the last. The other
            // rounds kill it from outside after 1 to 24 milliseconds, wherever it happens to be.
            if (round % 10 == 9) {
                saver = std::make_unique<QProcess>();
                saver->start(Helper(), {"saveloop", path, QString::number(random->bounded(1, 5))});
            } else {
                saver = StartHelper("saveloop", path);
                QVERIFY2(saver, qPrintable(label));
                QTest::qWait(random->bounded(1, 25));
                ::kill(pid_t(saver->processId()), SIGKILL);
            }
            QVERIFY(saver->waitForFinished(20000));
            QCOMPARE(saver->exitStatus(), QProcess::CrashExit);

            // Read before the settling open below, so the number shows what the kill itself left
            // at the name. It may not fall below an earlier round's, or a finished save would have
            // been lost.
            const int state = StateOf(path);
            QVERIFY2(state >= highest, qPrintable(label));
            highest = state;
            {
                TRepository settling(path, QByteArray(), QByteArray());
                QVERIFY2(settling.Open(), qPrintable(settling.LastErrorText));
            }
            const QStringList left =
                QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& name : left) {
                if (name == "killed.svd")
                    continue;
                QVERIFY2(name.startsWith("killed (conflict copy "),
                         qPrintable(label + ": " + name));
                // A copy that is no whole state gives -1 and fails here as well. It is removed so
                // that the next round starts with the database alone.
                QVERIFY2(StateOf(folder.filePath(name)) > state, qPrintable(label + ": " + name));
                QVERIFY(QFile::remove(folder.filePath(name)));
            }
            // In these rounds the new content had already taken the name, so there is nothing
            // newer to keep. The list was read before the loop removed files and still shows a
            // copy that should not have been made.
            if (round % 10 == 9)
                QVERIFY2(left == QStringList{"killed.svd"},
                         qPrintable(label + ": " + left.join(' ')));
        }
        // Without this the test would pass even if each kill came before the first save.
        QVERIFY2(highest > 0, "the saver never saved");
    }

    void killRightAfterTheExchange_data()
    {
        QTest::addColumn<bool>("theirs");
        QTest::newRow("the former file swapped out") << false;
        QTest::newRow("another program's file swapped out") << true;
    }
    // Killed the moment the new content and the file at the name exchanged
    // names: what was swapped out holds either the file this run replaced,
    // which goes, or another program's version, which stays as a copy.
    void killRightAfterTheExchange()
    {
        QFETCH(bool, theirs);
        QTemporaryDir folder;
        const QString path = folder.filePath("exchanged.svd");
        CreateDatabase(path, "Mine", 2);
        const QString other = folder.filePath("synced.tmp");
        QByteArray theirContent;
        if (theirs) {
            CreateDatabase(other, "Theirs", 3);
            theirContent = ReadAll(other);
        }
        QProcess saver;
        saver.start(Helper(), theirs ? QStringList{"exchangekilled", path, other}
                                     : QStringList{"exchangekilled", path});
        QVERIFY(saver.waitForFinished(20000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        const QString passing = TLinuxFileSystem::SavingName(path);
        // Proves that the exchange took place and left the former content under the passing name.
        // The open below has to decide what becomes of it.
        QVERIFY(QFile::exists(passing));
        QStringList messages;
        {
            TRepository repository(path, QByteArray(), QByteArray());
            repository.OnError = [&](const QString& text) { messages << text; };
            QVERIFY2(repository.Open(), qPrintable(repository.LastErrorText));
            QCOMPARE(repository.Title, QByteArray("Mine"));
            QCOMPARE(repository.TotalItems(), 3); // with the one the killed run added
        }
        QVERIFY(!QFile::exists(passing));
        const QString kept = folder.filePath("exchanged (conflict copy 1).svd");
        QCOMPARE(QFile::exists(kept), theirs);
        if (theirs) {
            QCOMPARE(ReadAll(kept), theirContent);
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(kept), qPrintable(messages[0]));
        } else {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        }
        // Hidden files count too, so no companion or note may be left behind. In the second row
        // the helper moved synced.tmp away, which leaves the database and the one kept copy.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), theirs ? 2 : 1);
    }

    // A sync tool writes a newer version over the file in place while an
    // older companion copy, left by a run that was ended, lies beside it:
    // the opening waits for the writer and reads its version; the copy is
    // kept, never put in the file's place.
    void staleCompanionBesideAFileWrittenInPlace()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("synced.svd");
        CreateDatabase(path, "V1", 1);
        const QByteArray v1 = ReadAll(path);
        const QString companion = TRepository::CompanionNameOf(path);
        WriteAll(companion, v1);
        QVERIFY(m_drive.SetReadOnly(companion, true));
        // The repository behind this is never opened, so it leaves the V1 companion in place. The
        // copy is now older than the file even before the writer begins.
        CreateDatabase(path, "V2", 2);
        // Large enough to take the writer a while, 4 KiB at a time.
        const QString v3 = folder.filePath("v3.tmp");
        CreateDatabase(v3, "V3", 600);
        QProcess writer;
        writer.start(Helper(), {"writeslowly", v3, path});
        // The writer reports once it is at work, so the open below meets a file that is only
        // partly written.
        QVERIFY(writer.waitForReadyRead(20000));
        QStringList messages;
        {
            TRepository repository(path, QByteArray(), QByteArray());
            repository.OnError = [&](const QString& text) { messages << text; };
            QVERIFY2(repository.Open(), qPrintable(repository.LastErrorText));
            QCOMPARE(repository.Title, QByteArray("V3"));
            QCOMPARE(repository.TotalItems(), 600);
            auto item = std::make_unique<TItemObject>(repository.Groups()->At(0));
            item->Values.Add(TValue(ftString))->SetText("added");
            repository.Groups()->At(0)->Items.Add(std::move(item));
            // Saving after the wait shows that the writer's finished version became the base: 600
            // items and the added one give the 601 read at the end.
            QVERIFY(repository.Save());
        }
        QVERIFY(writer.waitForFinished(20000));
        const QString kept = folder.filePath("synced (conflict copy 1).svd");
        QCOMPARE(ReadAll(kept), v1);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(kept), qPrintable(messages[0]));
        TRepository reread(path, QByteArray(), QByteArray());
        QVERIFY(reread.OpenForReading());
        QCOMPARE(reread.Title, QByteArray("V3"));
        QCOMPARE(reread.TotalItems(), 601);
        QVERIFY(!QFile::exists(companion));
    }

    void damagedFileAndAnEarlierRunsCompanionCopy_data()
    {
        QTest::addColumn<bool>("savedSince");
        QTest::newRow("nothing saved since the copy was taken") << false;
        QTest::newRow("saved since the copy was taken") << true;
    }
    // After a kill, the file is found damaged. Its companion copy takes its
    // place only when it is the last version the killed run saw; then the
    // damaged file is kept beside it. Otherwise both stay as they are found,
    // and so does the version a save had just swapped out.
    void damagedFileAndAnEarlierRunsCompanionCopy()
    {
        QFETCH(bool, savedSince);
        QTemporaryDir folder;
        const QString path = folder.filePath("damaged.svd");
        CreateDatabase(path, "state 0");
        const QByteArray atOpen = ReadAll(path);
        // Killed right after its second save took the name, or while it
        // only held the file.
        QProcess run;
        // The first form ends by itself after its second save, so state 2 is at the name, state 1
        // is the version swapped out, and the companion still holds state 0. The second form runs
        // until it is killed and saves nothing.
        run.start(Helper(), savedSince ? QStringList{"saveloop", path, "2"}
                                       : QStringList{"hold", path});
        if (!savedSince) {
            QVERIFY(run.waitForReadyRead(20000));
            ::kill(pid_t(run.processId()), SIGKILL);
        }
        QVERIFY(run.waitForFinished(20000));
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        // Both this and the check of the swapped-out file confirm that the helper left the
        // situation the row describes, before the damage is added.
        QCOMPARE(ReadAll(path) != atOpen, savedSince);
        const QByteArray swappedOut = ReadAll(TLinuxFileSystem::SavingName(path));
        QCOMPARE(swappedOut.isEmpty(), !savedSince);
        QByteArray damaged = ReadAll(path);
        damaged.chop(7);
        WriteAll(path, damaged);
        const QString companion = TRepository::CompanionNameOf(path);
        QCOMPARE(ReadAll(companion), atOpen);
        auto kept = [&](int n) {
            return folder.filePath(QStringLiteral("damaged (conflict copy %1).svd").arg(n));
        };
        QStringList messages;
        {
            TRepository repository(path, QByteArray(), QByteArray());
            repository.OnError = [&](const QString& text) { messages << text; };
            // With a save since the copy was taken, the open fails: going back to state 0 would
            // silently drop the saved work, so the choice is left to the user.
            QCOMPARE(repository.Open(), !savedSince);
        }
        // The messages are expected in the order of the copy numbers. After a save, copy 1 is the
        // swapped-out version and copy 2 the companion; without one, the damaged file is the only
        // copy made.
        QCOMPARE(messages.size(), savedSince ? 2 : 1);
        for (int n = 1; n <= messages.size(); ++n)
            QVERIFY2(messages[n - 1].contains(kept(n)), qPrintable(messages[n - 1]));
        if (savedSince) {
            QCOMPARE(ReadAll(path), damaged);
            QCOMPARE(ReadAll(kept(1)), swappedOut);
            QCOMPARE(StateOf(kept(1)), 1);
            QCOMPARE(ReadAll(kept(2)), atOpen);
        } else {
            QCOMPARE(ReadAll(path), atOpen);
            QCOMPARE(ReadAll(kept(1)), damaged);
        }
        // The passing names are empty in both rows, also after the failed open: what they held now
        // lies under names the user can see.
        QVERIFY(!QFile::exists(companion));
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
    }
};

// Creates an application object without a display, which is enough for the processes and for
// Helper(), which asks it for the program's folder.
QTEST_GUILESS_MAIN(TestRepository)
#include "tst_repository.moc"
