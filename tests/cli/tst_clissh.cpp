/*
 * Runs strova-cli as a child process to put SSH keys kept in a database into an agent and to take
 * them out again. Setup makes the test keys, starts an agent of its own and fills one database;
 * the tests then name its items on the command line and compare exit code, output and the
 * fingerprints the agent lists. Database and agent are shared by all tests, so each one must leave
 * the agent empty, which it checks at its end.
 */
#include "../support/files.h"
#include "../support/sshagent.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <unistd.h>

namespace {

// The code is the exit code, -1 when the program ran out of time, or -2 when it crashed.
struct TRun
{
    int code;
    QByteArray out;
    QByteArray err;
};

} // namespace

// strova-cli ssh-add and ssh-remove against a real agent.
class TestCliSsh : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the agent, whose socket lies in this directory, is
    // gone before the directory is removed.
    QTemporaryDir m_dir;
    // Keyed by the name of the database item that holds the key, so a test finds both with one
    // string.
    std::map<QString, TTestKey> m_keys;
    std::unique_ptr<TPrivateAgent> m_agent;
    QString m_db;

    TRun Cli(const QStringList& arguments, const QByteArray& input = QByteArray(),
             const QString& socket = QString()) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        environment.insert("HOME", m_dir.path());
        // A null socket means the private agent. An empty one is passed on as it is, which lets
        // failuresSayWhy run the program with no agent named.
        environment.insert("SSH_AUTH_SOCK", socket.isNull() ? m_agent->Socket() : socket);
        environment.remove("DISPLAY");
        process.setProcessEnvironment(environment);
        // No terminal: it never prompts.
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(QStringLiteral(STROVA_CLI), arguments);
        process.write(input);
        process.closeWriteChannel();
        // Two minutes at most. On a timeout the QProcess destructor kills the child as the
        // function returns.
        if (!process.waitForFinished(120000))
            return {-1, {}, "timed out"};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }
    void Add(const QByteArray& name, const QByteArray& passphrase, const QByteArray& key)
    {
        // The two prompts are answered from standard input in the order they are named, each
        // answer ended by a line with a single dot. The key text must therefore end with a line
        // break, or be empty, for the last dot to stand on its own line.
        const TRun run = Cli({"add", m_db, "Servers", "--set", "Name=" + name, "--prompt",
                              "Passphrase", "--prompt", "SSH key", "--multiline"},
                             passphrase + "\n.\n" + key + ".\n");
        // A failure here leaves Add only. The test is marked as failed, but initTestCase goes on
        // with its next line.
        QVERIFY2(run.code == 0, run.err.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_keys["plain"] = MakeTestKey(m_dir.path(), "plain", "ed25519");
        m_keys["protected"] = MakeTestKey(m_dir.path(), "protected", "ed25519", "tide pool");
        m_keys["attached"] = MakeTestKey(m_dir.path(), "attached", "rsa", "tide pool");
        m_agent = std::make_unique<TPrivateAgent>(m_dir.filePath("agent.sock"));
        QVERIFY(m_agent->IsRunning());

        m_db = m_dir.filePath("servers.svd");
        QCOMPARE(Cli({"create", m_db, "--title", "Servers", "--no-password"}).code, 0);
        QCOMPARE(Cli({"mkgroup", m_db, "Servers", "--field", "Name", "--field", "Passphrase",
                      "--field", "SSH key:memo"})
                     .code,
                 0);
        // The items cover a key in the field without and with a passphrase, a key in an attached
        // file, and a text that is no key.
        Add("plain", "", m_keys["plain"].privateText);
        Add("protected", "tide pool", m_keys["protected"].privateText);
        Add("attached", "tide pool", "");
        Add("keyless", "", "no key here\n");
        const QString file = m_dir.filePath("id_rsa");
        Write(file, m_keys["attached"].privateText);
        QCOMPARE(Cli({"attach", m_db, "attached", file}).code, 0);
        // With the file gone, ssh-add can get this key from the database only.
        QFile::remove(file);
    }

    void theItemsKeyGoesInAndOut_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("a field, no passphrase") << "plain";
        QTest::newRow("a field, with a passphrase") << "protected";
        QTest::newRow("attached, with a passphrase") << "attached";
    }
    void theItemsKeyGoesInAndOut()
    {
        QFETCH(QString, item);
        const TTestKey& key = m_keys[item];
        const TRun added = Cli({"ssh-add", m_db, item, "--lifetime", "600", "--confirm"});
        QVERIFY2(added.code == 0, added.err.constData());
        QCOMPARE(added.out, "added " + key.fingerprint.toLatin1() + '\n');
        // The list must hold this key alone, which relies on the row before having removed its
        // own.
        QCOMPARE(m_agent->Fingerprints(), QStringList{key.fingerprint});
        // The agent's own words show that the lifetime and the confirmation reached it, along with
        // the item's name as the key's comment.
        QVERIFY(m_agent->WaitToSay("\"" + item.toLatin1() + "\" (life: 600) (confirm: 1)"));

        const TRun again = Cli({"ssh-add", m_db, item});
        QCOMPARE(again.code, 0);
        // Adding a key the agent has already is a success, but reported as "held" instead of
        // "added".
        QCOMPARE(again.out, "held " + key.fingerprint.toLatin1() + '\n');

        const TRun removed = Cli({"ssh-remove", m_db, item});
        QVERIFY2(removed.code == 0, removed.err.constData());
        QCOMPARE(removed.out, "removed " + key.fingerprint.toLatin1() + '\n');
        QCOMPARE(m_agent->Fingerprints(), QStringList());
    }

    // The socket column has three cases: null for the private agent, a file name where nothing
    // listens, and an empty string for no agent named. The expected errors are beginnings only,
    // since the path that follows changes with the temporary directory.
    void failuresSayWhy_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("socket");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("no key") << QStringList{"ssh-add", "keyless"} << QString() << 3
                                << QByteArray("strova-cli: the item holds no SSH key");
        QTest::newRow("no agent")
            << QStringList{"ssh-add", "plain"} << "gone.sock" << 4
            << QByteArray("strova-cli: the key was not added: no SSH agent answers at ");
        QTest::newRow("no agent named")
            << QStringList{"ssh-add", "plain"} << "" << 4
            << QByteArray("strova-cli: the key was not added: no SSH agent is running");
        QTest::newRow("lifetime not a number")
            << QStringList{"ssh-add", "plain", "--lifetime", "soon"} << QString() << 1
            << QByteArray("strova-cli: ");
    }
    void failuresSayWhy()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, socket);
        QFETCH(int, code);
        QFETCH(QByteArray, err);
        // The rows leave out the database, so it goes in between the command and the item.
        arguments.insert(1, m_db);
        // filePath would turn a null or empty name into a path and lose the difference Cli depends
        // on.
        const TRun run = Cli(arguments, {},
                             socket.isNull() || socket.isEmpty() ? socket : m_dir.filePath(socket));
        QCOMPARE(run.code, code);
        QVERIFY2(run.err.startsWith(err), run.err.constData());
        QCOMPARE(m_agent->Fingerprints(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliSsh)
#include "tst_clissh.moc"
