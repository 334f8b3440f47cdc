#include "opensshkey.h"
#include "sshagentclient.h"
#include "sshagentkeys.h"

#include "../support/files.h"
#include "../support/sshagent.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

// Keys handed to a real ssh-agent: listed by ssh-add, used by ssh-keygen to
// sign, taken back exactly.
class TestSshAgent : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::map<QString, TTestKey> m_keys;
    std::unique_ptr<TPrivateAgent> m_agent;

    QString Path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }
    TSshAgentClient Client() const { return TSshAgentClient(m_agent->Socket()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // ssh-keygen's own defaults: aes256-ctr under bcrypt_pbkdf.
        m_keys["ed25519"] = MakeTestKey(m_folder.path(), "ed25519", "ed25519");
        m_keys["ed25519 protected"] =
            MakeTestKey(m_folder.path(), "ed25519p", "ed25519", "tide pool");
        m_keys["ed25519 aes256-gcm"] = MakeTestKey(m_folder.path(), "ed25519g", "ed25519",
                                                   "tide pool", "aes256-gcm@openssh.com");
        m_keys["rsa"] = MakeTestKey(m_folder.path(), "rsa", "rsa");
        m_keys["rsa protected"] = MakeTestKey(m_folder.path(), "rsap", "rsa", "tide pool");
        m_keys["ecdsa"] = MakeTestKey(m_folder.path(), "ecdsa", "ecdsa");
        m_keys["dsa"] = MakeTestKey(m_folder.path(), "dsa", "dsa");
        for (const QString name : {"ed25519", "rsa protected"}) {
            TTestKey crlf = m_keys[name];
            crlf.privateText.replace("\n", "\r\n");
            m_keys[name + " crlf"] = crlf;
        }
        TTestKey cut = m_keys["ed25519 protected"];
        cut.privateText.chop(1);
        m_keys["ed25519 protected cut"] = cut;
        for (const auto& [name, key] : m_keys) {
            QVERIFY2(TOpenSshKey::LooksLikeKey(key.privateText), qPrintable(name));
            QVERIFY2(key.fingerprint.startsWith("SHA256:"), qPrintable(name));
        }
    }
    void init()
    {
        m_agent = std::make_unique<TPrivateAgent>(Path("agent.sock"));
        QVERIFY(m_agent->IsRunning());
    }
    void cleanup() { m_agent.reset(); }

    void keysAreAddedUsedAndTakenBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("passphrase");
        QTest::newRow("ed25519") << "ed25519"
                                 << "";
        QTest::newRow("ed25519 with a passphrase") << "ed25519 protected"
                                                   << "tide pool";
        QTest::newRow("ed25519 under aes256-gcm") << "ed25519 aes256-gcm"
                                                  << "tide pool";
        QTest::newRow("rsa") << "rsa"
                             << "";
        QTest::newRow("rsa with a passphrase") << "rsa protected"
                                               << "tide pool";
        QTest::newRow("ecdsa") << "ecdsa"
                               << "";
        // As a memo may keep it.
        QTest::newRow("ed25519, Windows line ends") << "ed25519 crlf"
                                                    << "";
        QTest::newRow("rsa with a passphrase, Windows line ends") << "rsa protected crlf"
                                                                  << "tide pool";
        QTest::newRow("ed25519 with a passphrase, no last line end") << "ed25519 protected cut"
                                                                     << "tide pool";
    }
    void keysAreAddedUsedAndTakenBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, passphrase);
        const TTestKey& made = m_keys[key];
        const TAgentAddition addition =
            AddKeyToAgent(Client(), made.privateText, passphrase.toUtf8(), {});
        QVERIFY2(addition.result == TAgentAddition::Added, qPrintable(addition.why));
        QCOMPARE(m_agent->Fingerprints(), QStringList{made.fingerprint});
        QVERIFY(m_agent->SignsAndVerifies(m_folder.path(), made.publicFile));

        QString why;
        QVERIFY2(RemoveKeyFromAgent(Client(), addition.blob, why), qPrintable(why));
        QCOMPARE(m_agent->Fingerprints(), QStringList());
    }

    void constraintsReachTheAgent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("lifetime");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QByteArray>("agentSays");
        // Through the agent's protocol and through ssh-add alike.
        QTest::newRow("both, plain key")
            << "ed25519" << 600 << true << QByteArray("(life: 600) (confirm: 1)");
        QTest::newRow("lifetime, plain key")
            << "rsa" << 90 << false << QByteArray("(life: 90) (confirm: 0)");
        QTest::newRow("confirm, plain key")
            << "ecdsa" << 0 << true << QByteArray("(life: 0) (confirm: 1)");
        QTest::newRow("none, plain key")
            << "ed25519" << 0 << false << QByteArray("(life: 0) (confirm: 0)");
        QTest::newRow("both, protected key")
            << "ed25519 protected" << 600 << true << QByteArray("(life: 600) (confirm: 1)");
        QTest::newRow("lifetime, protected key")
            << "rsa protected" << 90 << false << QByteArray("(life: 90) (confirm: 0)");
    }
    void constraintsReachTheAgent()
    {
        QFETCH(QString, key);
        QFETCH(int, lifetime);
        QFETCH(bool, confirm);
        QFETCH(QByteArray, agentSays);
        const TAgentAddition addition =
            AddKeyToAgent(Client(), m_keys[key].privateText, "tide pool", {lifetime, confirm});
        QVERIFY2(addition.result == TAgentAddition::Added, qPrintable(addition.why));
        QVERIFY2(m_agent->WaitToSay(agentSays), m_agent->Log().constData());
    }

    // A key with a lifetime is gone once it runs out, as the agent decides.
    void aLifetimeRunsOutInTheAgent()
    {
        const TAgentAddition addition =
            AddKeyToAgent(Client(), m_keys["ed25519"].privateText, {}, {1, false});
        QVERIFY2(addition.result == TAgentAddition::Added, qPrintable(addition.why));
        QTRY_COMPARE_WITH_TIMEOUT(m_agent->Fingerprints(), QStringList(), 60000);
        QString why;
        QVERIFY(RemoveKeyFromAgent(Client(), addition.blob, why));
    }

    void theUsersOwnKeyIsLeftAlone()
    {
        // The user's own key, added by the user, and the same key offered.
        const TTestKey& own = m_keys["ed25519"];
        const QString file = Path("own_key");
        Write(file, own.privateText);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        int code = -1;
        m_agent->Run("ssh-add", {file}, &code);
        QCOMPARE(code, 0);
        QFile::remove(file);
        const TAgentAddition offered = AddKeyToAgent(Client(), own.privateText, {}, {60, true});
        QCOMPARE(offered.result, TAgentAddition::AlreadyHeld);
        // Not added again: its constraints stay the user's.
        QVERIFY(!m_agent->Log().contains("(life: 60)"));

        const TAgentAddition other = AddKeyToAgent(Client(), m_keys["rsa"].privateText, {}, {});
        QCOMPARE(other.result, TAgentAddition::Added);
        QString why;
        QVERIFY(RemoveKeyFromAgent(Client(), other.blob, why));
        QCOMPARE(m_agent->Fingerprints(), QStringList{own.fingerprint});
    }

    // An agent started anew since holds nothing of ours: nothing to take
    // back, and nothing to complain about.
    void anAgentRestartedLeavesNothingToRemove()
    {
        const TAgentAddition addition =
            AddKeyToAgent(Client(), m_keys["ed25519"].privateText, {}, {});
        QCOMPARE(addition.result, TAgentAddition::Added);
        m_agent->Stop();
        m_agent->Start();
        QVERIFY(m_agent->IsRunning());
        QString why;
        QVERIFY2(RemoveKeyFromAgent(Client(), addition.blob, why), qPrintable(why));
        QVERIFY(!m_agent->Log().contains("remove_identity"));
        m_agent->Stop();
        QVERIFY2(RemoveKeyFromAgent(Client(), addition.blob, why), qPrintable(why));
    }

    void failuresSayWhy_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("passphrase");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong passphrase")
            << "ed25519 protected" << QByteArray() << QByteArray("tide poo")
            << "the passphrase of the key is wrong";
        QTest::newRow("no passphrase") << "rsa protected" << QByteArray() << QByteArray()
                                       << "the key has a passphrase, and none was given";
        QTest::newRow("not a key") << "" << QByteArray("ssh-ed25519 AAAAC3Nza me@host\n")
                                   << QByteArray() << "it is no OpenSSH private key";
        QTest::newRow("a DSA key")
            << "dsa" << QByteArray() << QByteArray() << "the key type 'ssh-dss' is not supported";
        QTest::newRow("cut short")
            << "ed25519" << QByteArray("cut") << QByteArray() << "the key is damaged";
        QTest::newRow("a PEM key") << ""
                                   << QByteArray("-----BEGIN RSA PRIVATE KEY-----\nMIIEow==\n"
                                                 "-----END RSA PRIVATE KEY-----\n")
                                   << QByteArray() << "it is no OpenSSH private key";
    }
    void failuresSayWhy()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, reason);
        if (text == "cut") {
            // The armour whole, its content a third shorter.
            const QList<QByteArray> lines = m_keys[key].privateText.split('\n');
            text = lines.first() + '\n' + lines[1] + '\n' + lines[2] + '\n' +
                   "-----END OPENSSH PRIVATE KEY-----\n";
        } else if (text.isEmpty()) {
            text = m_keys[key].privateText;
        }
        const TAgentAddition addition = AddKeyToAgent(Client(), text, passphrase, {});
        QCOMPARE(addition.result, TAgentAddition::Failed);
        QCOMPARE(addition.why, reason);
        QCOMPARE(m_agent->Fingerprints(), QStringList());
    }

    void noAgentSaysSo()
    {
        m_agent->Stop();
        const TAgentAddition addition =
            AddKeyToAgent(Client(), m_keys["ed25519"].privateText, {}, {});
        QCOMPARE(addition.result, TAgentAddition::Failed);
        QVERIFY2(addition.why.startsWith("no SSH agent answers at " + Path("agent.sock")),
                 qPrintable(addition.why));
        const TAgentAddition unset = AddKeyToAgent(TSshAgentClient(QStringLiteral("")),
                                                   m_keys["ed25519"].privateText, {}, {});
        QCOMPARE(unset.result, TAgentAddition::Failed);
    }

    // ssh-add gets the key and the passphrase through pipes: its command
    // line names a descriptor, nothing of either.
    void sshAddSeesNoSecretOnItsCommandLine()
    {
        const QString bin = Path("bin");
        QDir().mkpath(bin);
        const QString record = Path("ssh-add.seen");
        Write(bin + "/ssh-add", "#!/bin/sh\n"
                                "tr '\\0' ' ' < /proc/$$/cmdline > '" +
                                    record.toUtf8() +
                                    "'\n"
                                    "echo >> '" +
                                    record.toUtf8() +
                                    "'\n"
                                    "readlink /proc/$$/fd/0 /proc/$$/fd/3 >> '" +
                                    record.toUtf8() +
                                    "'\n"
                                    "exec /usr/bin/ssh-add \"$@\"\n");
        QFile::setPermissions(bin + "/ssh-add",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        const TTestKey& key = m_keys["rsa protected"];
        const TAgentAddition addition =
            AddKeyToAgent(Client(), key.privateText, "tide pool", {30, true});
        qputenv("PATH", path);
        QVERIFY2(addition.result == TAgentAddition::Added, qPrintable(addition.why));
        const QByteArray seen = Read(record);
        const QList<QByteArray> lines = seen.split('\n');
        QCOMPARE(lines.value(0),
                 QByteArray("/bin/sh " + QFile::encodeName(bin) + "/ssh-add -t 30 -c /dev/fd/3 "));
        QVERIFY2(lines.value(1).startsWith("pipe:"), seen.constData());
        QVERIFY2(lines.value(2).startsWith("pipe:"), seen.constData());
        QVERIFY(!seen.contains("tide pool"));
        QCOMPARE(m_agent->Fingerprints(), QStringList{key.fingerprint});
    }
};

QTEST_GUILESS_MAIN(TestSshAgent)
#include "tst_sshagent.moc"
