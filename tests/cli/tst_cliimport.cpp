// strova-cli import of KeePass files, made at test time by keepassxc-cli.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a finished program left behind. The code is its exit code, or -2 when it ended by a crash
// or a signal, so that a crash cannot pass for one of the exit codes the tests expect.
struct TRun
{
    int code;
    QByteArray out;
    QByteArray err;
};

// Runs a program away from any terminal, so that it can never prompt.
TRun Run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    // Runs in the child between fork and exec. The new session has no controlling terminal, so
    // opening /dev/tty fails there even when the test itself was started from a terminal.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, arguments);
    // QProcess buffers the input, so it can be written before the program is up. Closing the
    // channel sends end of file after the last byte; without that, a program reading to the end of
    // its input would hang, and the wait below has no time limit.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Gives strova-cli empty input, so the database and source passwords have to reach it through the
// files that initTestCase writes. The program's path comes from the build as a macro.
TRun Cli(const QStringList& arguments)
{
    return Run(QStringLiteral(STROVA_CLI), arguments);
}

// A KeePass database as a person has it, written as KeePass 2 XML by hand.
const char kSourceXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile>
 <Meta><RecycleBinEnabled>True</RecycleBinEnabled><RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAQ==</RecycleBinUUID>
  <Binaries><Binary ID="0" Compressed="False">b25lAHR3bwo=</Binary></Binaries></Meta>
 <Root>
  <Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Passwords</Name>
   <Group><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Internet</Name>
    <Entry><UUID>AAAAAAAAAAAAAAAAAAAAEQ==</UUID>
     <Times><CreationTime>2019-04-02T10:11:12Z</CreationTime><LastModificationTime>2021-12-31T23:59:58Z</LastModificationTime></Times>
     <String><Key>Title</Key><Value>Mail</Value></String>
     <String><Key>UserName</Key><Value>ann@example.org</Value></String>
     <String><Key>Password</Key><Value ProtectInMemory="True">mail-pw</Value></String>
     <String><Key>URL</Key><Value>https://mail.example.org</Value></String>
     <String><Key>Recovery code</Key><Value ProtectInMemory="True">1234-5678</Value></String>
     <Binary><Key>keys.txt</Key><Value Ref="0"/></Binary>
     <CustomData><Item><Key>origin</Key><Value>test</Value></Item></CustomData>
    </Entry>
    <Group><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID><Name>Shops</Name>
     <Entry><UUID>AAAAAAAAAAAAAAAAAAAAEg==</UUID>
      <String><Key>Title</Key><Value>Books</Value></String>
      <String><Key>UserName</Key><Value>ann</Value></String>
      <String><Key>Password</Key><Value ProtectInMemory="True">books-pw</Value></String>
     </Entry>
    </Group>
   </Group>
   <Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Recycle Bin</Name>
    <Entry><UUID>AAAAAAAAAAAAAAAAAAAAEw==</UUID><String><Key>Title</Key><Value>Gone</Value></String></Entry>
   </Group>
  </Group>
 </Root>
</KeePassFile>
)";

} // namespace

class TestCliImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Truncating lets refusesTheWrongKeyWritingNothing write wrong.pw anew for its second row. A
    // short write counts as a failure, so callers wrap the call in QVERIFY.
    bool Write(const QString& name, const QByteArray& content) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }

    // The database's items as strova-cli's JSON export gives them, by group.
    QJsonArray Groups(const QString& database) const
    {
        const TRun run = Cli({QStringLiteral("export"), database, QStringLiteral("--password-file"),
                              Path(QStringLiteral("db.pw"))});
        // Output that does not parse as JSON gives an empty array here, not an error.
        return QJsonDocument::fromJson(run.out).object().value(QStringLiteral("groups")).toArray();
    }

    // The children's home and data directories both lie under "home", so the whole tree is
    // searched and the tests need not know which directory the copies go to.
    QStringList BackupCopies() const
    {
        QStringList copies;
        // The loop has no step expression because next() both returns the path and moves the
        // iterator on.
        for (QDirIterator it(Path(QStringLiteral("home")), {QStringLiteral("*.svb")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            copies << it.next();
        return copies;
    }

private slots:
    // QTest calls this once, before the tests. If a check in it fails, no test function runs, so
    // the tests can take the files made here for granted.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(Path(QStringLiteral("home/Documents"))));
        // Run sets no environment of its own, so its children inherit these values. They must be
        // in place before the first child starts; otherwise it would use the real home directory
        // instead of the temporary one.
        qputenv("HOME", Path(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("home/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("home/config")).toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QVERIFY(Write(QStringLiteral("source.xml"), kSourceXml));
        // The same password is typed into keepassxc-cli below, so the two must be changed
        // together. The line break ends the line and is no part of the password.
        QVERIFY(Write(QStringLiteral("source.pw"), "keepass pw\n"));
        QVERIFY(Write(QStringLiteral("db.pw"), "strova pw\n"));
        // keepassxc-cli makes the KeePass file, and its key file.
        const TRun made =
            Run(QStringLiteral("keepassxc-cli"),
                {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                 QStringLiteral("--set-key-file"), Path(QStringLiteral("source.keyx")),
                 Path(QStringLiteral("source.xml")), Path(QStringLiteral("source.kdbx"))},
                "keepass pw\nkeepass pw\n");
        // The password went in twice because -p makes keepassxc-cli ask for it and then for its
        // repetition. Its error output is shown on failure, since the tests depend on the file
        // made here.
        QVERIFY2(made.code == 0, made.err.constData());
    }

    void importsIntoANewDatabaseAndThenAddsNothing()
    {
        const QString database = Path(QStringLiteral("new.svd"));
        // Kept as one list because the test runs exactly the same command twice: first with no
        // database at that path, then with the one the first run made.
        const QStringList import{QStringLiteral("import"),
                                 Path(QStringLiteral("source.kdbx")),
                                 database,
                                 QStringLiteral("--source-password-file"),
                                 Path(QStringLiteral("source.pw")),
                                 QStringLiteral("--key-file"),
                                 Path(QStringLiteral("source.keyx")),
                                 QStringLiteral("--password-file"),
                                 Path(QStringLiteral("db.pw"))};
        TRun run = Cli(import);
        QVERIFY2(run.code == 0, run.err.constData());
        // The two items are Mail and Books, the two groups Internet and Shops. The entry Gone is
        // not counted, as its group has the UUID that the source names as its recycle bin; the
        // output has to mention the bin.
        QVERIFY2(run.out.contains("2 items added, 2 groups made,"), run.out.constData());
        QVERIFY2(run.out.contains("recycle bin"), run.out.constData());
        // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so the result
        // must be empty. A file with mode 0600 passes; one with 0644 would leave 0x0044 and fail.
        QCOMPARE(QFile::permissions(database) & 0x0077, QFileDevice::Permissions());

        run = Cli({QStringLiteral("ls"), database, QStringLiteral("--password-file"),
                   Path(QStringLiteral("db.pw"))});
        // The comparison is exact, so it also shows that neither the source's root group,
        // Passwords, nor its Recycle Bin became a group. A nested group is listed by its path.
        QCOMPARE(run.out, QByteArray("Internet\nInternet / Shops\n"));
        // Secret where KeePass kept it secret, whatever the field's name.
        run = Cli({QStringLiteral("show"), database, QStringLiteral("Mail"),
                   QStringLiteral("--password-file"), Path(QStringLiteral("db.pw"))});
        QVERIFY2(run.code == 0, run.err.constData());
        QVERIFY(run.out.contains("User name: ann@example.org"));
        QVERIFY(run.out.contains("Address: https://mail.example.org"));
        // Both values are marked ProtectInMemory in the source. Recovery code is a field of the
        // user's own, so it shows that the mark came across and not just the standard password
        // field.
        QVERIFY(!run.out.contains("mail-pw"));
        QVERIFY(!run.out.contains("1234-5678"));
        run = Cli({QStringLiteral("show"), database, QStringLiteral("Mail"),
                   QStringLiteral("--show-secrets"), QStringLiteral("--password-file"),
                   Path(QStringLiteral("db.pw"))});
        QVERIFY(run.out.contains("Password: mail-pw"));
        QVERIFY(run.out.contains("Recovery code (secret): 1234-5678"));
        // The "-" in place of a file name sends the attachment to standard output, where Run
        // collects it.
        run = Cli({QStringLiteral("restore"), database, QStringLiteral("Mail"),
                   QStringLiteral("keys.txt"), QStringLiteral("-"),
                   QStringLiteral("--password-file"), Path(QStringLiteral("db.pw"))});
        QVERIFY2(run.code == 0, run.err.constData());
        // The length has to be given because the content holds a zero byte: 3 + 1 + 3 + 1 = 8.
        // Without it the expected value would end after "one".
        QCOMPARE(run.out, QByteArray("one\0two\n", 8));

        // Taken before the second import, so that the last check compares the whole content and
        // not just the counts in the message.
        const QJsonArray before = Groups(database);
        run = Cli(import);
        QVERIFY2(run.code == 0, run.err.constData());
        QVERIFY2(run.out.contains("0 items added, 0 groups made, 2 duplicates skipped,"),
                 run.out.constData());
        QCOMPARE(Groups(database), before);
    }

    void importsIntoAnExistingDatabaseLeavingItsItems()
    {
        const QString database = Path(QStringLiteral("existing.svd"));
        TRun run = Cli({QStringLiteral("create"), database, QStringLiteral("--title"),
                        QStringLiteral("Ours"), QStringLiteral("--password-file"),
                        Path(QStringLiteral("db.pw"))});
        QVERIFY2(run.code == 0, run.err.constData());
        // This Internet group has the fields Title and Password only, while the source's Mail
        // entry also brings a user name, an address and a recovery code. That difference is what
        // the import has to deal with.
        run = Cli({QStringLiteral("mkgroup"), database, QStringLiteral("Internet"),
                   QStringLiteral("--field"), QStringLiteral("Title"), QStringLiteral("--field"),
                   QStringLiteral("Password"), QStringLiteral("--password-file"),
                   Path(QStringLiteral("db.pw"))});
        QVERIFY2(run.code == 0, run.err.constData());
        run = Cli({QStringLiteral("add"), database, QStringLiteral("Internet"),
                   QStringLiteral("--set"), QStringLiteral("Title=Bank"), QStringLiteral("--set"),
                   QStringLiteral("Password=b"), QStringLiteral("--password-file"),
                   Path(QStringLiteral("db.pw"))});
        QVERIFY2(run.code == 0, run.err.constData());
        const QJsonArray before = Groups(database);
        // Counted right before the import, so that copies left by the commands above or by another
        // test do not matter; the last check looks at the difference alone.
        const QStringList copiesBefore = BackupCopies();

        // Here the format is named with --from; the other imports in these tests leave it out.
        run = Cli({QStringLiteral("import"), Path(QStringLiteral("source.kdbx")), database,
                   QStringLiteral("--from"), QStringLiteral("kdbx"),
                   QStringLiteral("--source-password-file"), Path(QStringLiteral("source.pw")),
                   QStringLiteral("--key-file"), Path(QStringLiteral("source.keyx")),
                   QStringLiteral("--password-file"), Path(QStringLiteral("db.pw"))});
        QVERIFY2(run.code == 0, run.err.constData());
        const QJsonArray after = Groups(database);
        // The group there has other fields: the items go beside it.
        QCOMPARE(after.size(), 3);
        QCOMPARE(after[0], before[0]);
        QCOMPARE(after[1].toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Internet (2)"));
        // A copy of the database as it was is made first.
        QCOMPARE(BackupCopies().size(), copiesBefore.size() + 1);
    }

    // In each row one part of the key is wrong and the other right: a wrong password with the
    // proper key file, then the proper password without the key file.
    void refusesTheWrongKeyWritingNothing_data()
    {
        QTest::addColumn<QString>("sourcePassword");
        QTest::addColumn<bool>("keyFile");
        QTest::newRow("wrong password") << "other pw" << true;
        QTest::newRow("no key file") << "keepass pw" << false;
    }

    void refusesTheWrongKeyWritingNothing()
    {
        QFETCH(QString, sourcePassword);
        QFETCH(bool, keyFile);
        QVERIFY(Write(QStringLiteral("wrong.pw"), sourcePassword.toUtf8() + '\n'));
        const QString database = Path(QStringLiteral("never.svd"));
        QStringList arguments{QStringLiteral("import"),
                              Path(QStringLiteral("source.kdbx")),
                              database,
                              QStringLiteral("--source-password-file"),
                              Path(QStringLiteral("wrong.pw")),
                              QStringLiteral("--password-file"),
                              Path(QStringLiteral("db.pw"))};
        if (keyFile)
            arguments << QStringLiteral("--key-file") << Path(QStringLiteral("source.keyx"));
        const TRun run = Cli(arguments);
        // Both rows must give the same exit code, which differs from the 1 for a missing option in
        // asksForTheSourcePasswordOnlyOnATerminal.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains("wrong"), run.err.constData());
        // Not even an empty file may be left behind. No test makes this database, so the check
        // holds for either row.
        QVERIFY(!QFile::exists(database));
    }

    // Run gives the program no terminal, so it cannot ask. It has to stop with exit code 1 and
    // name the option that would supply the password.
    void asksForTheSourcePasswordOnlyOnATerminal()
    {
        const TRun run = Cli({QStringLiteral("import"), Path(QStringLiteral("source.kdbx")),
                              Path(QStringLiteral("never.svd")), QStringLiteral("--password-file"),
                              Path(QStringLiteral("db.pw"))});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("--source-password-file"), run.err.constData());
    }
};

// No window is opened in this process, so a QCoreApplication is enough. The .moc include is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cliimport.moc"
