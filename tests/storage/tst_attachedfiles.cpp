#include "attachedfiles.h"
#include "attachment.h"
#include "attachundo.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Gives the permission bits alone, without the file type, so a folder and a file compare with
// plain octal numbers. A path that cannot be examined gives -1, which equals no mode.
int Mode(const QString& path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The marker text keeps a missing file apart from an empty one: both would otherwise read as an
// empty array and a comparison could pass by mistake.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file of the folder, Strova's passing files included.
QStringList AllIn(const QString& folder)
{
    // Hidden is needed because passing names begin with a dot, as in ".~strova~notes.txt~new";
    // without it a leftover would go unnoticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestAttachedFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Installed by address in initTestCase before the first test runs, so it has to live as long
    // as the tests do; as a member it does.
    TLinuxFileSystem m_files;

    // Neither "data" nor the folder below it is created here, so the first Attach has to make
    // both. A new test in this class needs a key no other test uses, or it will find their files.
    QString Data() const { return m_dir.filePath("data/Strova Files/"); }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }

    void attachingMakesAPrivateFolderAndRecordsTheOrigin()
    {
        // Under 022 a plain create would give 0755 folders and 0644 files. The 0700 and 0600
        // expected below can therefore only come from modes the code asks for itself.
        const mode_t previous = ::umask(022);
        QDir().mkpath(m_dir.filePath("first"));
        Write(m_dir.filePath("first/notes.txt"), "first notes");
        const TAttachedFiles files(Data());
        files.Attach("260315140709.3", m_dir.filePath("first/notes.txt"), "pw");
        ::umask(previous);

        const QString folder = Data() + "260315140709.3/";
        QCOMPARE(files.FolderOf("260315140709.3"), folder);
        QCOMPARE(Mode(folder), 0700);
        QCOMPARE(Mode(folder + "notes.txt"), 0600);
        QCOMPARE(Mode(Data() + "files.ini"), 0600);
        QCOMPARE(files.Names("260315140709.3"), QStringList{"notes.txt"});
        // The origin is the source's folder with a closing slash and without the file name.
        QCOMPARE(files.Origin("260315140709.3", "notes.txt"), m_dir.filePath("first") + "/");
        QVERIFY(UnpackAttachment(folder + "notes.txt", m_dir.filePath("back.txt"), "pw"));
        QCOMPARE(Read(m_dir.filePath("back.txt")), QByteArray("first notes"));

        // The same name from elsewhere replaces it, and the origin follows.
        QDir().mkpath(m_dir.filePath("second"));
        Write(m_dir.filePath("second/notes.txt"), "second notes");
        files.Attach("260315140709.3", m_dir.filePath("second/notes.txt"), "pw");
        QCOMPARE(files.Names("260315140709.3"), QStringList{"notes.txt"});
        QCOMPARE(files.Origin("260315140709.3", "notes.txt"), m_dir.filePath("second") + "/");
        QVERIFY(UnpackAttachment(folder + "notes.txt", m_dir.filePath("back.txt"), "pw"));
        QCOMPARE(Read(m_dir.filePath("back.txt")), QByteArray("second notes"));
    }

    // Every folder made for the files is the user's alone whatever the
    // umask; the folder that was there keeps its mode.
    void foldersMadeForFilesArePrivate_data()
    {
        QTest::addColumn<int>("mask");
        // With no mask at all, mkdir's usual 0777 would reach the disk unchanged, the widest case;
        // 022 would leave 0755.
        QTest::newRow("umask 000") << 0000;
        QTest::newRow("umask 022") << 0022;
    }
    void foldersMadeForFilesArePrivate()
    {
        QFETCH(int, mask);
        // The mask goes into the name in decimal, home0 and home18, so each row starts without a
        // "share" folder and Attach has to make all three levels.
        const QString home = m_dir.filePath(QStringLiteral("home%1/").arg(mask));
        QVERIFY(QDir().mkpath(home));
        // Set by hand since mkpath follows the umask the test was started with; the later check
        // that Attach left this folder alone needs a known mode.
        QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
        Write(m_dir.filePath("source.txt"), "x");
        const TAttachedFiles files(home + "share/Strova Files/");
        // The umask belongs to the whole process. It is put back before the first check, because a
        // failing check returns at once and would leave it changed for the tests that follow.
        const mode_t previous = ::umask(mode_t(mask));
        files.Attach("270101000000.1", m_dir.filePath("source.txt"), "pw");
        ::umask(previous);
        QCOMPARE(Mode(home), 0755);
        for (const char* made :
             {"share", "share/Strova Files", "share/Strova Files/270101000000.1"})
            QCOMPARE(Mode(home + made), 0700);
    }

    // Names and folders the INI format finds awkward come back as written.
    void originsKeepAwkwardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // In an INI file "=" parts name from value, ";" starts a comment and "[" a section, so
        // each of these would be misread if written as it is.
        QTest::newRow("equals sign") << "a=b.txt"
                                     << "/home/u/x/";
        QTest::newRow("semicolon first") << ";notes"
                                         << "/home/u/x/";
        QTest::newRow("bracket first") << "[draft].odt"
                                       << "/home/u/x/";
        QTest::newRow("spaces and umlauts") << "Steuer Bescheid ä.pdf"
                                            << "/home/u/Büro Akten/";
        QTest::newRow("comma in the folder") << "list.csv"
                                             << "/home/u/a, b/";
        QTest::newRow("quotes in the folder") << "q.txt"
                                              << "/home/u/\"quoted\" ; x/";
    }
    void originsKeepAwkwardNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        const TAttachedFiles files(Data());
        // No file is attached here: an origin is stored by key and name alone, so the test covers
        // just the writing and reading of files.ini.
        files.RecordOrigin("260101000000.1", name, folder);
        QCOMPARE(files.Origin("260101000000.1", name), folder);
        // The same name under another key has no origin, which shows that the key is part of the
        // lookup.
        QCOMPARE(files.Origin("260101000000.2", name), QString());
    }

    // A key read from a database names one folder inside the data folder, or none.
    void keysCannotReachOutside_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("parent") << QByteArray("..");
        QTest::newRow("self") << QByteArray(".");
        // Joined to the data folder, "data/Strova Files/../../.ssh" would be ".ssh" beside "data",
        // outside the folder meant for attachments.
        QTest::newRow("path") << QByteArray("../../.ssh");
        QTest::newRow("absolute") << QByteArray("/etc");
        QTest::newRow("empty") << QByteArray();
    }
    void keysCannotReachOutside()
    {
        QFETCH(QByteArray, key);
        const TAttachedFiles files(Data());
        // An empty path is the sign for a refused key. Reading such a key gives an empty list,
        // while attaching to it throws, so a caller cannot take a refused write for a done one.
        QCOMPARE(files.FolderOf(key), QString());
        QCOMPARE(files.Names(key), QStringList());
        Write(m_dir.filePath("source"), "x");
        QVERIFY_THROWS_EXCEPTION(TStorageError, files.Attach(key, m_dir.filePath("source"), "pw"));
    }

    void unreadableSourceLeavesTheFolderAsItWas()
    {
        const TAttachedFiles files(Data());
        Write(m_dir.filePath("kept.txt"), "kept");
        files.Attach("260202000000.4", m_dir.filePath("kept.txt"), "pw");
        // The folder already holds a file, so the failure must neither list the missing name nor
        // disturb what was attached before.
        QVERIFY_THROWS_EXCEPTION(
            TStorageError, files.Attach("260202000000.4", m_dir.filePath("missing.txt"), "pw"));
        QCOMPARE(files.Names("260202000000.4"), QStringList{"kept.txt"});
    }

    // A name a user may give a file never meets Strova's own passing files.
    void passingNamesNeverMeetAttachments()
    {
        const TAttachedFiles files(Data());
        const QByteArray key = "260301000000.2";
        Write(m_dir.filePath("notes.txt"), "notes");
        Write(m_dir.filePath("notes.txt.~new~"), "looks like a leftover");
        Write(m_dir.filePath(".~strova~notes.txt~new"), "reserved");
        files.Attach(key, m_dir.filePath("notes.txt"), "old");
        files.Attach(key, m_dir.filePath("notes.txt.~new~"), "old");
        // The prefix ".~strova~" is kept for passing files, so Attach refuses a source so named.
        // "notes.txt.~new~" lacks the prefix and is an ordinary name.
        QVERIFY_THROWS_EXCEPTION(TStorageError,
                                 files.Attach(key, m_dir.filePath(".~strova~notes.txt~new"), "old"));
        // Replaced and re-keyed, "notes.txt" leaves its look-alike alone.
        files.Attach(key, m_dir.filePath("notes.txt"), "old");
        // Staging writes the re-keyed copies under passing names and leaves the originals in
        // place. Names still lists two files at this point since it passes over those copies.
        const TRekeyRun run = files.StageRekey({key}, m_dir.filePath("a.svd"), "old", "new");
        QCOMPARE(run.staged.size(), 2);
        QCOMPARE(files.Names(key), (QStringList{"notes.txt", "notes.txt.~new~"}));
        // An empty string means that the commit went through. The full listing after it shows that
        // the staged copies took the places of the originals and none stayed behind.
        QCOMPARE(files.CommitRekey(run), QString());
        QCOMPARE(AllIn(files.FolderOf(key)), (QStringList{"notes.txt", "notes.txt.~new~"}));
        QVERIFY(UnpackAttachment(files.FolderOf(key) + "notes.txt.~new~", m_dir.filePath("out"), "new"));
        QCOMPARE(Read(m_dir.filePath("out")), QByteArray("looks like a leftover"));
        QVERIFY(!QFileInfo::exists(run.journal));
    }

    // A new item's key is the first second from the moment on that neither
    // a folder nor another item has.
    void freeKeySkipsTakenSecondsAndFolders()
    {
        const TAttachedFiles files(Data());
        const QDateTime moment(QDate(2026, 12, 16), QTime(9, 30, 58));
        QVERIFY(QDir().mkpath(Data() + "261216093058.5"));
        TGroupObject five, six;
        five.Id = 5;
        six.Id = 6;
        // A key is the moment as yyMMddhhmmss, a dot and the group's Id. 093058.5 has a folder and
        // 093059.5 belongs to an item, so the next second carries into the minute and gives
        // 093100.5.
        QCOMPARE(files.FreeKey(moment, five, [](const QByteArray& key) { return key == "261216093059.5"; }),
                 QByteArray("261216093100.5"));
        // The folder taken above ends in .5, so group 6 may use the very same second. The empty
        // function stands for no other items.
        QCOMPARE(files.FreeKey(moment, six, {}), QByteArray("261216093058.6"));
        // Without a data folder only the items count.
        QCOMPARE(TAttachedFiles(QString()).FreeKey(moment, five, {}), QByteArray("261216093058.5"));
    }

    // A copy's items get folders of their own: a file deleted there stays
    // with the original, and a failed copy leaves nothing.
    void separatedFoldersAreIndependent()
    {
        const TAttachedFiles files(Data());
        TGroupContainer groups;
        auto* group = groups.Add(std::make_unique<TGroupObject>("Mail"));
        group->Id = 9;
        // Two items one second apart, of which just the first gets a folder. The second is there
        // to take the key that would otherwise come next.
        for (const char* key : {"250505050505.9", "250505050506.9"}) {
            auto item = std::make_unique<TItemObject>(group, TItemObject::TLoaded{});
            item->Key = key;
            group->Items.Add(std::move(item));
        }
        Write(m_dir.filePath("scan.pdf"), "scan");
        files.Attach("250505050505.9", m_dir.filePath("scan.pdf"), "pw");
        const QDateTime moment(QDate(2025, 5, 5), QTime(5, 5, 5));
        // The folder is copied under the new key but the item keeps its old one until ApplyKeys,
        // so a caller can still give up. The item without a folder needs no change, hence one
        // entry.
        const std::vector<TKeyChange> changes = files.SeparateFolders(groups, moment);
        QCOMPARE(changes.size(), std::size_t(1));
        // 05 and 06 are taken by the items, 05 also by its folder.
        QCOMPARE(changes[0].key, QByteArray("250505050507.9"));
        QCOMPARE(group->Items[0]->Key, QByteArray("250505050505.9"));
        TAttachedFiles::ApplyKeys(changes);
        QCOMPARE(group->Items[0]->Key, QByteArray("250505050507.9"));
        // The origin is recorded for the new key too, so the copied file still knows where it came
        // from.
        QCOMPARE(files.Origin("250505050507.9", "scan.pdf"), m_dir.path() + "/");
        QVERIFY(QFile::remove(files.FolderOf("250505050507.9") + "scan.pdf"));
        QCOMPARE(files.Names("250505050505.9"), QStringList{"scan.pdf"});
        // Undoing works after ApplyKeys as well: the item gets its old key back and the new folder
        // goes, here already emptied of its file.
        files.UndoSeparation(changes);
        QCOMPARE(group->Items[0]->Key, QByteArray("250505050505.9"));
        QVERIFY(!QFileInfo::exists(files.FolderOf("250505050507.9")));
        // Stopped on the way: no new folder is left.
        QVERIFY_THROWS_EXCEPTION(
            TCancelled, files.SeparateFolders(groups, moment, [](qint64, qint64) { return false; }));
        QVERIFY(!QFileInfo::exists(files.FolderOf("250505050507.9")));
    }

    // A password change cut off at any step is finished or undone by the
    // next open, by what the database's password turned out to be.
    void cutOffRekeyIsSettled_data()
    {
        QTest::addColumn<int>("moved"); // copies already in place when cut off
        QTest::addColumn<bool>("saved"); // whether the database took "new"
        QTest::newRow("staged, database kept the old one") << 0 << false;
        QTest::newRow("staged, database took the new one") << 0 << true;
        QTest::newRow("half moved") << 1 << true;
    }
    void cutOffRekeyIsSettled()
    {
        QFETCH(int, moved);
        QFETCH(bool, saved);
        // Each row gets a data folder of its own, such as settle01, so a journal or copy from one
        // row cannot influence the next.
        const QString data = m_dir.filePath(QStringLiteral("settle%1%2/").arg(moved).arg(saved));
        const TAttachedFiles files(data);
        const QList<QByteArray> keys{"240101000000.1", "240101000001.1"};
        Write(m_dir.filePath("one.txt"), "one");
        Write(m_dir.filePath("two.txt"), "two");
        files.Attach(keys[0], m_dir.filePath("one.txt"), "old");
        files.Attach(keys[1], m_dir.filePath("two.txt"), "old");
        const TRekeyRun run = files.StageRekey(keys, m_dir.filePath("db.svd"), "old", "new");
        QVERIFY(QFileInfo::exists(run.journal));
        // Does by hand what a commit does for one file: the original goes and the staged copy
        // takes its name. Stopping after "moved" files leaves the state of a process that died
        // there.
        for (int i = 0; i < moved; ++i) {
            const QString file = files.FolderOf(run.staged[i].first) + run.staged[i].second;
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::rename(PassingName(file, "rekey"), file));
        }
        const QByteArray password = saved ? "new" : "old";
        // Another database changes nothing, even a copy holding the same
        // keys; nor does this one for keys it does not hold.
        const QString database = m_dir.filePath("db.svd");
        // "copy.svd" claims to hold each key but is not the database the journal names; "db.svd"
        // is, but claims none. Either condition alone must leave the journal for the call that
        // meets both.
        for (const char* other : {"copy.svd", "db.svd"})
            files.Settle(m_dir.filePath(other), [&](const QByteArray&) { return other[0] == 'c'; },
                         password);
        QVERIFY(QFileInfo::exists(run.journal));
        // A journal's own write cut off left its passing file.
        Write(PassingName(run.journal, "new"), "half a journal");
        files.Settle(database, [&](const QByteArray& key) { return keys.contains(key); }, password);
        QVERIFY(!QFileInfo::exists(run.journal));
        QVERIFY(!QFileInfo::exists(PassingName(run.journal, "new")));
        // One file per folder means no staged copy is left, whichever way it was settled. In the
        // half moved row the first file already has the new password and the second has to be
        // brought to it; in the row with the old password the staged copies are dropped.
        for (const QByteArray& key : keys) {
            QCOMPARE(AllIn(files.FolderOf(key)).size(), 1);
            QVERIFY(AttachmentHasPassword(files.FolderOf(key) + files.Names(key).value(0), password));
        }
    }

    void cutOffRekeyFollowsAMovedDatabase_data()
    {
        QTest::addColumn<bool>("saved"); // whether the database took "new"
        QTest::newRow("moved having kept the old password") << false;
        QTest::newRow("moved having taken the new one") << true;
    }
    // Cut off, then the database was moved within its file system: opened
    // where it is now, it is still the same file, and settles its journal.
    void cutOffRekeyFollowsAMovedDatabase()
    {
        QFETCH(bool, saved);
        const QString data = m_dir.filePath(QStringLiteral("moved%1/").arg(saved));
        const TAttachedFiles files(data);
        const QByteArray key = "240202000000.1";
        Write(m_dir.filePath("moved.txt"), "moved");
        files.Attach(key, m_dir.filePath("moved.txt"), "old");
        const QString database = data + "before.svd";
        Write(database, "the database before");
        const TRekeyRun run = files.StageRekey({key}, database, "old", "new");
        if (saved) {
            // Saving writes a new file and renames it over the name.
            Write(data + "saved.tmp", "the database saved under the new password");
            QVERIFY(QFile::remove(database));
            QVERIFY(QFile::rename(data + "saved.tmp", database));
            files.NoteDatabaseSaved(run);
        }
        const QString moved = m_dir.filePath(QStringLiteral("moved-elsewhere%1.svd").arg(saved));
        QVERIFY(QFile::rename(database, moved));
        QCOMPARE(files.JournalsOfMissingDatabases(), QStringList{database});
        const QByteArray password = saved ? "new" : "old";
        files.Settle(
            moved, [&](const QByteArray& held) { return held == key; }, password);
        QVERIFY(!QFileInfo::exists(run.journal));
        QVERIFY(files.JournalsOfMissingDatabases().isEmpty());
        QCOMPARE(AllIn(files.FolderOf(key)), QStringList{"moved.txt"});
        QVERIFY(AttachmentHasPassword(files.FolderOf(key) + "moved.txt", password));
    }

    void filesUnderAnotherPasswordAreNamedAndLeftAlone()
    {
        const TAttachedFiles files(Data());
        const QByteArray key = "260707070707.3";
        Write(m_dir.filePath("mine.txt"), "mine");
        Write(m_dir.filePath("theirs.txt"), "theirs");
        Write(m_dir.filePath("plain.txt"), "plain");
        files.Attach(key, m_dir.filePath("mine.txt"), "old");
        // Packed under a password the change does not know, so it can be neither staged nor read.
        files.Attach(key, m_dir.filePath("theirs.txt"), "elsewhere");
        // Copied in directly, not through Attach, so it has no attachment header. Such a file
        // counts neither as staged nor as stranded.
        QVERIFY(QFile::copy(m_dir.filePath("plain.txt"), files.FolderOf(key) + "plain.txt"));
        const QByteArray before = Read(files.FolderOf(key) + "theirs.txt");
        // A key held twice (an imported database) is re-keyed once.
        const TRekeyRun run = files.StageRekey({key, key}, m_dir.filePath("b.svd"), "old", "new");
        QCOMPARE(run.staged.size(), 1);
        // Stranded files are named as key, slash and file name, enough to find them below the data
        // folder.
        QCOMPARE(run.stranded, QStringList{"260707070707.3/theirs.txt"});
        QCOMPARE(files.CommitRekey(run), QString());
        QCOMPARE(Read(files.FolderOf(key) + "theirs.txt"), before);
        QCOMPARE(Read(files.FolderOf(key) + "plain.txt"), QByteArray("plain"));
        QVERIFY(AttachmentHasPassword(files.FolderOf(key) + "mine.txt", "new"));
    }

    // What an item dialog added goes with Cancel; a file it replaced comes
    // back; OK keeps the new ones and leaves nothing aside.
    void undoTakesBackWhatADialogAdded()
    {
        const TAttachedFiles files(Data());
        Write(m_dir.filePath("a.txt"), "first a");
        Write(m_dir.filePath("b.txt"), "b");
        {
            TAttachUndo undo(files, "261010101010.1"); // a new item: no folder yet
            // Before has to come ahead of each Attach, as attaching replaces a file of the same
            // name and the old one could not be brought back afterwards.
            undo.Before("a.txt");
            files.Attach("261010101010.1", m_dir.filePath("a.txt"), "pw");
            undo.Undo();
        }
        // The folder itself goes too, since it did not exist when the undo object was made.
        QVERIFY(!QFileInfo::exists(Data() + "261010101010.1"));

        files.Attach("261010101011.1", m_dir.filePath("a.txt"), "pw");
        // These are the packed bytes as stored, so the later comparison shows that the very same
        // file came back and not one packed anew.
        const QByteArray first = Read(files.FolderOf("261010101011.1") + "a.txt");
        Write(m_dir.filePath("a.txt"), "second a");
        // The undo round has to come first: it leaves the folder as it was, and the round that
        // keeps its files can start from the same state.
        for (bool keep : {false, true}) {
            TAttachUndo undo(files, "261010101011.1");
            undo.Before("a.txt");
            files.Attach("261010101011.1", m_dir.filePath("a.txt"), "pw");
            undo.Before("b.txt");
            files.Attach("261010101011.1", m_dir.filePath("b.txt"), "pw");
            if (keep)
                undo.Keep();
            else
                undo.Undo();
            QCOMPARE(AllIn(files.FolderOf("261010101011.1")),
                     keep ? (QStringList{"a.txt", "b.txt"}) : QStringList{"a.txt"});
            // After Undo the stored bytes equal the first version; after Keep they must differ, as
            // a.txt now holds "second a".
            QCOMPARE(Read(files.FolderOf("261010101011.1") + "a.txt") == first, !keep);
        }
    }
};

QTEST_GUILESS_MAIN(TestAttachedFiles)
#include "tst_attachedfiles.moc"
