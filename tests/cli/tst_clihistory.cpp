// strova-cli's history of items and its deleted items: kept with their
// files, limited as the window's Options say, and re-keyed with a password
// change however it is cut off.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one run of the tool left behind. A code of 0 or more is the tool's own exit code; -1 means
// it did not finish in time or never started, -2 that it crashed, so neither can pass for an
// expected 0 or 2.
struct TRun
{
    int code;
    QByteArray out;
    QByteArray err;
};

// Detached from any terminal, so that it never prompts.
TRun Cli(const QStringList& arguments)
{
    QProcess process;
    // The modifier runs in the child between fork and exec, where only async-signal-safe calls
    // such as setsid are allowed.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral(STROVA_CLI), arguments);
    // With standard input closed, a read from it meets end of file at once instead of waiting
    // until the timeout.
    process.closeWriteChannel();
    // Leaving here destroys the QProcess, which kills a child that is still running.
    if (!process.waitForFinished(30000))
        return {-1, {}, "timed out"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so comparing it with non-empty contents fails
    // as it should.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY returns from this helper only: the test is marked as failed, but its caller runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

int Mode(const QString& path)
{
    struct stat info
    {};
    // lstat looks at a link itself, not at its target. The -1 for a missing path equals no
    // permission bits, so a comparison with 0600 or 0700 fails.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QByteArray Noise(int size)
{
    // The size must be a multiple of 4, as the buffer is filled in 32-bit words: 1 << 16 bytes
    // take 16384 words, while a remainder would stay uninitialised.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

class TestCliHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the databases are db1.svd, db2.svd and so on. The tests share one
    // directory, and each needs a name of its own.
    int m_serial = 0;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Holds only while XDG_DATA_HOME points at "data", as initTestCase sets it. Callers append
    // straight to the final slash.
    QString Files() const { return m_dir.filePath("data/Strova Files/"); }
    QString PasswordFile(const QByteArray& password)
    {
        // Hex makes a valid file name of whatever bytes the password has: "pw" gives pw-7077. The
        // same password gives the same path, which is simply written again.
        const QString path = Path("pw-" + QString::fromLatin1(password.toHex()));
        WriteAll(path, password + "\n");
        return path;
    }
    // A new database with the group "Web" (Name, Password) and the item
    // "Mail" in it; the item's key.
    QString NewDatabase(const QByteArray& password, QByteArray& key)
    {
        // If any step fails the result is an empty string, which callers test for; key is set only
        // once add has been run.
        const QString db = Path(QStringLiteral("db%1.svd").arg(++m_serial));
        const QString pw = PasswordFile(password);
        if (Cli({"create", db, "--title", "T", "--password-file", pw}).code != 0 ||
            Cli({"mkgroup", db, "Web", "--field", "Name", "--field", "Password", "--password-file",
                 pw})
                    .code != 0)
            return QString();
        const TRun added = Cli({"add", db, "Web", "--set", "Name=Mail", "--set", "Password=p0",
                                "--password-file", pw});
        // add prints the new item's key on standard output; the line end must go before the key is
        // used in arguments and paths.
        key = added.out.trimmed();
        return added.code == 0 ? db : QString();
    }
    void SetWindowOption(const QString& key, int value)
    {
        // QSettings writes the file when it is destroyed at the end of this function, so the next
        // run of the tool already finds the value.
        QSettings ini(Files() + "strova.ini", QSettings::IniFormat);
        ini.setValue(key, value);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Child processes inherit this, so it must be set before the first Cli call; the tool then
        // keeps its data inside the temporary directory.
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
    }
    // Runs after each test and each data row, also a failed one, so that an option set for one
    // does not reach the next.
    void cleanup() { QFile::remove(Files() + "strova.ini"); }

    // Twelve changes keep the ten last former values, the newest first, as
    // the window's Options say; the secret field is PROTECTED unless asked.
    void historyKeepsTheLastVersions_data()
    {
        // A limit of -1 writes no option at all, which leaves the tool to its default.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("kept");
        // The item starts as p0 and is edited to p1 up to p12. p12 is the present value, so the
        // former ones are p11 down to p0, and the newest ten end at p2.
        QTest::newRow("default") << -1 << QStringList{"p11", "p10", "p9", "p8", "p7",
                                                      "p6",  "p5",  "p4", "p3", "p2"};
        QTest::newRow("three in Options") << 3 << QStringList{"p11", "p10", "p9"};
        QTest::newRow("none in Options") << 0 << QStringList{};
    }
    void historyKeepsTheLastVersions()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, kept);
        if (limit >= 0)
            SetWindowOption("History/Versions", limit);
        QByteArray key;
        const QString db = NewDatabase("pw", key);
        QVERIFY(!db.isEmpty());
        const QString pw = PasswordFile("pw");
        for (int i = 1; i <= 12; ++i)
            QCOMPARE(Cli({"edit", db, "Mail", "--set", QStringLiteral("Password=p%1").arg(i),
                          "--password-file", pw})
                         .code,
                     0);
        const TRun hidden = Cli({"history", db, "Mail", "--password-file", pw});
        QCOMPARE(hidden.code, 0);
        QCOMPARE(hidden.out.count("changed: Password\n"), kept.size());
        QCOMPARE(hidden.out.count("  Password: PROTECTED\n"), kept.size());
        // One search covers p1, p10, p11 and p12.
        QVERIFY(!hidden.out.contains("p1"));
        // The item is named by its key here and by its name above; both must find it.
        const TRun shown = Cli({"history", db, key, "--show-secrets", "--password-file", pw});
        QCOMPARE(shown.code, 0);
        QStringList passwords;
        for (const QByteArray& line : shown.out.split('\n')) {
            if (line.startsWith("  Password: "))
                passwords << QString::fromUtf8(line.mid(12));
        }
        QCOMPARE(passwords, kept);
        // Under another password the history is not there to read.
        QCOMPARE(Cli({"history", db, "Mail", "--password-file", PasswordFile("wrong")}).code, 2);
    }

    // rm keeps the item with its files; undelete brings both back, and
    // nothing of the values lies in clear in any file written meanwhile.
    void removedItemComesBackWithItsFiles()
    {
        QByteArray key;
        const QString db = NewDatabase("s3cret", key);
        QVERIFY(!db.isEmpty());
        const QString pw = PasswordFile("s3cret");
        const QByteArray scan = Noise(1 << 16);
        WriteAll(Path("scan.bin"), scan);
        QCOMPARE(Cli({"attach", db, "Mail", Path("scan.bin"), "--password-file", pw}).code, 0);
        // Moves p0 into the history, which is looked for again after undelete.
        QCOMPARE(
            Cli({"edit", db, "Mail", "--set", "Password=Tr0ub4dor", "--password-file", pw}).code,
            0);
        const TRun removed = Cli({"rm", db, "Mail", "--yes", "--password-file", pw});
        QVERIFY2(removed.code == 0, removed.err.constData());
        QCOMPARE(Cli({"ls", db, "Web", "--password-file", pw}).out, QByteArray());
        // The folder waits with the record.
        QVERIFY(QFileInfo::exists(Files() + key + "/scan.bin"));
        const TRun listed = Cli({"deleted", db, "--password-file", pw});
        QCOMPARE(listed.code, 0);
        QVERIFY2(listed.out.startsWith(key + "\tWeb\tMail\t"), listed.out.constData());

        // Private, and nothing in clear.
        QDirIterator all(m_dir.filePath("data"),
                         QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        // Only the tool's data directory is walked. The password files and scan.bin, which the
        // test itself writes in clear, lie one level above it.
        while (all.hasNext()) {
            const QString path = all.next();
            const QFileInfo info(path);
            if (info.fileName() == "strova.ini")
                continue;
            QCOMPARE(Mode(path), info.isDir() ? 0700 : 0600);
            if (info.isFile()) {
                const QByteArray bytes = ReadAll(path);
                // Looks at contents, not at file names; a failure names the file concerned.
                for (const QByteArray& value : {QByteArray("Tr0ub4dor"), QByteArray("Mail"),
                                                QByteArray("TWFpbA"), QByteArray("VHIwdWI0ZG9y")})
                    QVERIFY2(!bytes.contains(value), qPrintable(path));
            }
        }

        const TRun back = Cli({"undelete", db, key, "--password-file", pw});
        QVERIFY2(back.code == 0, back.err.constData());
        QCOMPARE(back.out, key + "\n");
        const TRun show = Cli({"show", db, "Mail", "--show-secrets", "--password-file", pw});
        QCOMPARE(show.out, QByteArray("Name: Mail\nPassword: Tr0ub4dor\nAttached files:\n  "
                                      "scan.bin\n"));
        QCOMPARE(
            Cli({"restore", db, "Mail", "scan.bin", Path("back.bin"), "--password-file", pw}).code,
            0);
        QVERIFY(ReadAll(Path("back.bin")) == scan);
        // undelete also takes the record off the list of deleted items.
        QCOMPARE(Cli({"deleted", db, "--password-file", pw}).out, QByteArray());
        // Its history came back with it.
        QVERIFY(Cli({"history", db, "Mail", "--show-secrets", "--password-file", pw})
                    .out.contains("  Password: p0\n"));
    }

    void removedGroupComesBackWithItsItems()
    {
        QByteArray key;
        const QString db = NewDatabase("pw", key);
        const QString pw = PasswordFile("pw");
        // A second item, so that both the count in the listing and the order after undelete can be
        // checked.
        QCOMPARE(Cli({"add", db, "Web", "--set", "Name=Bank", "--password-file", pw}).code, 0);
        QCOMPARE(Cli({"rmgroup", db, "Web", "--yes", "--password-file", pw}).code, 0);
        QCOMPARE(Cli({"ls", db, "--password-file", pw}).out, QByteArray());
        const TRun listed = Cli({"deleted", db, "--password-file", pw});
        // The first tab-separated column is what undelete takes: a key for an item, an id starting
        // with "g." for a group.
        const QByteArray id = listed.out.split('\t').value(0);
        QVERIFY2(id.startsWith("g."), listed.out.constData());
        QVERIFY(listed.out.contains("\tWeb\t(the group, 2 items)\t"));
        QCOMPARE(Cli({"undelete", db, id, "--password-file", pw}).code, 0);
        QCOMPARE(Cli({"ls", db, "--password-file", pw}).out, QByteArray("Web\n"));
        // The item must return under its old key, since its folder of files is named after it.
        QCOMPARE(Cli({"ls", db, "Web", "--keys", "--password-file", pw}).out.split('\n').value(0),
                 key + "\tMail");
        QCOMPARE(Cli({"ls", db, "Web", "--password-file", pw}).out, QByteArray("Mail\nBank\n"));
    }

    // With no days in Options, rm removes for good, as it always did.
    void noKeptDaysRemovesAtOnce()
    {
        SetWindowOption("History/DeletedDays", 0);
        QByteArray key;
        const QString db = NewDatabase("pw", key);
        const QString pw = PasswordFile("pw");
        WriteAll(Path("a.txt"), "a");
        // Without an attachment there might be no folder, and the check that it is gone would
        // prove nothing.
        QCOMPARE(Cli({"attach", db, "Mail", Path("a.txt"), "--password-file", pw}).code, 0);
        QCOMPARE(Cli({"rm", db, "Mail", "--yes", "--password-file", pw}).code, 0);
        QVERIFY(!QFileInfo::exists(Files() + key));
        QCOMPARE(Cli({"deleted", db, "--password-file", pw}).out, QByteArray());
    }

    // A password change killed at any moment leaves the history and the
    // deleted item (with its files) under the password the database ends
    // up with.
    void killedPasswordChangeSettlesWhatIsKept()
    {
        QByteArray key;
        const QString db = NewDatabase("one", key);
        QVERIFY(!db.isEmpty());
        QList<QByteArray> contents;
        for (int i = 0; i < 3; ++i) {
            // Three files of 3 MiB each give the password change enough work to be cut off in the
            // middle.
            contents << Noise(3 << 20);
            WriteAll(Path(QStringLiteral("big%1.bin").arg(i)), contents.last());
            QCOMPARE(Cli({"attach", db, "Mail", Path(QStringLiteral("big%1.bin").arg(i)),
                          "--password-file", PasswordFile("one")})
                         .code,
                     0);
        }
        QCOMPARE(Cli({"edit", db, "Mail", "--set", "Password=p1", "--password-file",
                      PasswordFile("one")})
                     .code,
                 0);
        QCOMPARE(Cli({"rm", db, "Mail", "--yes", "--password-file", PasswordFile("one")}).code, 0);
        QElapsedTimer clock;
        clock.start();
        // One undisturbed change, to measure how long it takes; it leaves the database under
        // "two", where the loop starts.
        const TRun first = Cli({"passwd", db, "--password-file", PasswordFile("one"),
                                "--new-password-file", PasswordFile("two")});
        QVERIFY2(first.code == 0, first.err.constData());
        // At least 50 ms, so that the kills stay spread out even when the change is very quick.
        const qint64 whole = std::max<qint64>(clock.elapsed(), 50);
        QByteArray current = "two";
        constexpr int kRuns = 16;
        for (int run = 0; run < kRuns; ++run) {
            const QByteArray next = current == "one" ? "two" : "one";
            QProcess passwd;
            // Started directly, as Cli would wait for the end and leave no moment to kill it.
            passwd.start(STROVA_CLI, {"passwd", db, "--password-file", PasswordFile(current),
                                      "--new-password-file", PasswordFile(next)});
            QVERIFY(passwd.waitForStarted());
            // The delay grows by a sixteenth of the measured time: with 800 ms, run 0 kills at
            // once, run 1 after 50 ms and run 15 after 750 ms. Multiplying first keeps the
            // division from rounding the steps away.
            QTest::qSleep(int(whole * run / kRuns));
            ::kill(pid_t(passwd.processId()), SIGKILL);
            // The process must be gone before the next command opens the same database.
            passwd.waitForFinished();
            // Asks which password won: 0 means the new one holds, 2 that the old one still does.
            // Any other code means the database was left in a state neither explains.
            const TRun probe = Cli({"ls", db, "--password-file", PasswordFile(next)});
            QVERIFY2(probe.code == 0 || probe.code == 2, probe.err.constData());
            if (probe.code == 0)
                current = next;
            // 'deleted' settles first, then reads the record.
            const TRun listed = Cli({"deleted", db, "--password-file", PasswordFile(current)});
            QVERIFY2(listed.code == 0, listed.err.constData());
            // Checked in every round, so a loss is reported with the run, and thus the delay, that
            // caused it.
            QVERIFY2(
                listed.out.startsWith(key + "\tWeb\tMail\t"),
                qPrintable(QStringLiteral("run %1: %2 %3")
                               .arg(run)
                               .arg(QString::fromUtf8(listed.out), QString::fromUtf8(listed.err))));
        }
        const QString pw = PasswordFile(current);
        QCOMPARE(Cli({"undelete", db, key, "--password-file", pw}).code, 0);
        QVERIFY(Cli({"history", db, "Mail", "--show-secrets", "--password-file", pw})
                    .out.contains("  Password: p0\n"));
        for (int i = 0; i < 3; ++i) {
            // The same target is used three times, so --force is needed from the second file on.
            const TRun restored = Cli({"restore", db, "Mail", QStringLiteral("big%1.bin").arg(i),
                                       Path("restored.bin"), "--force", "--password-file", pw});
            QVERIFY2(restored.code == 0, restored.err.constData());
            QVERIFY(ReadAll(Path("restored.bin")) == contents[i]);
        }
        // The name starts with a dot, so without QDir::Hidden the list would be empty whatever was
        // left.
        QVERIFY2(
            QDir(Files()).entryList({".~strova~*~journal"}, QDir::Files | QDir::Hidden).isEmpty(),
            "a journal was left");
    }
};

// Needs no display, as it sets up a QCoreApplication only. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliHistory)
#include "tst_clihistory.moc"
