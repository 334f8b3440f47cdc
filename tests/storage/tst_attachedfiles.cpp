#include "attachedfiles.h"
#include "attachment.h"
#include "errors.h"
#include "linuxfilesystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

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

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestAttachedFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TLinuxFileSystem m_files;

    QString Data() const { return m_dir.filePath("data/Strova Files/"); }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }

    void attachingMakesAPrivateFolderAndRecordsTheOrigin()
    {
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
        QTest::newRow("umask 000") << 0000;
        QTest::newRow("umask 022") << 0022;
    }
    void foldersMadeForFilesArePrivate()
    {
        QFETCH(int, mask);
        const QString home = m_dir.filePath(QStringLiteral("home%1/").arg(mask));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
        Write(m_dir.filePath("source.txt"), "x");
        const TAttachedFiles files(home + "share/Strova Files/");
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
        files.RecordOrigin("260101000000.1", name, folder);
        QCOMPARE(files.Origin("260101000000.1", name), folder);
        QCOMPARE(files.Origin("260101000000.2", name), QString());
    }

    // A key read from a database names one folder inside the data folder, or none.
    void keysCannotReachOutside_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("parent") << QByteArray("..");
        QTest::newRow("self") << QByteArray(".");
        QTest::newRow("path") << QByteArray("../../.ssh");
        QTest::newRow("absolute") << QByteArray("/etc");
        QTest::newRow("empty") << QByteArray();
    }
    void keysCannotReachOutside()
    {
        QFETCH(QByteArray, key);
        const TAttachedFiles files(Data());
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
        QVERIFY_THROWS_EXCEPTION(
            TStorageError, files.Attach("260202000000.4", m_dir.filePath("missing.txt"), "pw"));
        QCOMPARE(files.Names("260202000000.4"), QStringList{"kept.txt"});
    }
};

QTEST_GUILESS_MAIN(TestAttachedFiles)
#include "tst_attachedfiles.moc"
