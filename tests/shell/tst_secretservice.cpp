/*
 * Runs real Secret Service clients (secret-tool, Python's secretstorage and git's credential
 * helper) as child processes against the main window, and checks both what they get back and what
 * ends up in the database. Each test begins with a new window over a rewritten database. The
 * service and its dialogs live in this very process, so RunClient keeps the event loop turning
 * while a client waits. Dialogs are answered by a TModalScript that must exist before the client
 * starts; where a test leaves it empty, a question goes unanswered and counts as refused. The
 * program that stored an item reads it back unasked, while another one needs permission unless
 * asking is switched off.
 */
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/privatebus.h"
#include "../support/testdatabase.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"
#include "model.h"
#include "secretaccessdialog.h"
#include "secretaccesslistdialog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a client program said and how it ended.
struct TClientRun
{
    // False when the program did not start or had to be killed. Tests check it first, as a refusal
    // and a hang would otherwise look alike.
    bool finished = false;
    // Stays -1 unless the program ended by itself, so a crash or a kill is not taken for success.
    int exitCode = -1;
    QByteArray output;
    // Used as the message of a failed check, but not just that: secret-tool prints an item's
    // attributes here.
    QByteArray errors;
};

// Runs a client of the service while Strova's window keeps answering it.
TClientRun RunClient(const QString& program, const QStringList& arguments,
                     const QByteArray& input = {})
{
    TClientRun run;
    QProcess process;
    process.start(program, arguments);
    // A program that is not installed gives the initial values: not finished, -1 and no output.
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    // Closing the channel gives the client its end of input. secret-tool reads the secret from
    // there and would otherwise go on waiting.
    process.closeWriteChannel();
    // Must not be waitForFinished: that would block this thread, and the client would wait for an
    // answer from a service that cannot run. qWaitFor handles events between its checks, so calls
    // are answered and dialogs open.
    run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000);
    if (!run.finished) {
        process.kill();
        // Blocking is fine here, as a killed process needs no more answers from the service.
        process.waitForFinished(10000);
    }
    // After a crash or a kill exitCode() has no meaning, so -1 is given instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// Python's secretstorage: stores a secret through the default collection,
// finds it again, reads it and says which session it had. "plain" makes it
// fall back to the plain session as it does where the other is refused.
const char kSecretStorageScript[] = R"(
import sys, secretstorage, secretstorage.util
mode, secret, content_type = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3]
if mode == 'plain':
    secretstorage.util.ALGORITHM_DH = 'no-such-algorithm'
connection = secretstorage.dbus_init()
collection = secretstorage.get_default_collection(connection)
collection.create_item('Token', {'app': 'python', 'mode': mode}, secret, replace=True,
                       content_type=content_type)
found = list(collection.search_items({'app': 'python', 'mode': mode}))
assert len(found) == 1, found
print(found[0].get_label())
print(found[0].get_secret().hex())
print(found[0].get_secret_content_type())
print('encrypted' if found[0].session.encrypted else 'plain')
)";

// Unlocks the default collection through its prompt, then reads what the
// locked collection hid.
const char kUnlockScript[] = R"(
import secretstorage
connection = secretstorage.dbus_init()
collection = secretstorage.get_default_collection(connection)
print('locked' if collection.is_locked() else 'open')
print(len(list(collection.search_items({'service': 'chat'}))))
print('dismissed' if collection.unlock() else 'unlocked')
print('locked' if collection.is_locked() else 'open')
for item in collection.search_items({'service': 'chat'}):
    print(item.get_secret().decode())
)";

// Reads every item of the service "chat", or says it was refused.
const char kReadScript[] = R"(
import secretstorage
connection = secretstorage.dbus_init()
collection = secretstorage.get_default_collection(connection)
for item in collection.search_items({'service': 'chat'}):
    try:
        print(item.get_secret().decode())
    except Exception as error:
        print('denied')
)";

// Stores and reads back one item in Python. The secret travels as hex because a program argument
// cannot hold a zero byte; the script turns it back into bytes.
TClientRun RunSecretStorage(const QByteArray& mode, const QByteArray& secret,
                            const QByteArray& contentType)
{
    // Debian's own Python, where its secretstorage is.
    return RunClient("/usr/bin/python3",
                     {"-c", kSecretStorageScript, mode, secret.toHex(), contentType});
}

} // namespace

// Strova keeps other programs' passwords: real Secret Service clients store,
// find, read and remove them in the chosen database's group.
class TestSecretService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // One path for the whole run, since the settings made in initTestCase name it as the service's
    // database. That is why init rewrites this file instead of choosing a new name.
    QString m_database;

    void OpenDatabase(const QByteArray& password = "a password")
    {
        // Set up before Open, which does not return until the login dialog has been answered.
        TModalScript script;
        script.On<TfrmLogin>([password](QWidget* dialog) {
            Type(dialog, "Edit1", QString::fromUtf8(password));
            Press(dialog, "OK");
        });
        QVERIFY(m_window->Session()->Open(m_database));
        // A database can be open and yet locked, and a locked one would hide its items from the
        // clients, so both are checked.
        QVERIFY(!m_window->Session()->IsLocked());
    }
    // The group that holds the clients' items, found by name. Null without a repository or without
    // such a group. The repository keeps ownership, so the pointer must not be held across a close
    // or a lock.
    TGroupObject* SecretGroup() const
    {
        TRepository* repository = m_window->Session()->Repository();
        if (!repository)
            return nullptr;
        for (const auto& group : *repository->Groups())
            if (group->Name == "Secret Service")
                return group.get();
        return nullptr;
    }
    // The values of the group's items, field by field.
    QList<QByteArrayList> SecretItems() const
    {
        QList<QByteArrayList> items;
        // Without the group the list is empty, which is how the tests see that nothing was stored
        // or that all was removed.
        if (TGroupObject* group = SecretGroup())
            for (const auto& item : group->Items) {
                QByteArrayList values;
                for (const TValue& value : item->Values)
                    values << value.Text();
                // One list for each item, in the order label, attributes, secret, content type.
                // The attributes are a single text with one name=value to a line.
                items << values;
            }
        return items;
    }

private slots:
    void initTestCase()
    {
        m_database = m_home.filePath("keys.svd");
        // The service is switched on and pointed at the database before the first window starts,
        // since the path has to be known by then.
        UseQuietHome(m_home,
                     {{"SecretService/Enabled", 1}, {"SecretService/Database", m_database}});
        InstallFileSystem(&m_files);
        // git asks on no terminal when its helper has nothing.
        qputenv("GIT_TERMINAL_PROMPT", "0");
    }
    void init()
    {
        {
            // Each test's items are new: no answer about them is known.
            QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
            // Answers are kept in the settings file, which outlives each test. They have to go
            // before the window starts, or a program allowed earlier would not be asked about.
            ini.remove("SecretServiceAccess");
        }
        QFile::remove(m_database);
        // The password here must be the default of OpenDatabase, which types it into the login
        // dialog.
        QVERIFY(WriteTestDatabase(m_database, {{"Web", {{"Login", ftString}}, {{"anna"}}}},
                                  "a password"));
        // Started once the file and the settings are in place, then the database is opened through
        // the dialog.
        m_window = StartMainWindow();
        QVERIFY(m_window);
        OpenDatabase();
    }
    // The bus name goes with the window, so that the next window can take it.
    void cleanup() { m_window.reset(); }

    void secretToolStoresLooksUpAndClears()
    {
        // The secret is given on standard input without a line break at its end, and the
        // comparisons expect it without one.
        TClientRun store =
            RunClient("secret-tool",
                      {"store", "--label=Mail at example.org", "service", "mail", "user", "anna"},
                      "correct horse");
        QVERIFY2(store.finished && store.exitCode == 0, store.errors.constData());
        // The group of its kind holds it, and the file has it.
        QCOMPARE(SecretItems(),
                 (QList<QByteArrayList>{{"Mail at example.org", "service=mail\nuser=anna",
                                         "correct horse", "text/plain"}}));
        {
            // A second repository reads the file itself, which shows that storing also saved it.
            // It closes with the block, before the next client runs.
            TRepository copy(m_database, "a password", {});
            QVERIFY(copy.OpenForReading());
            // The group Web that init wrote, and the one that holds the secret.
            QCOMPARE(copy.Groups()->Count(), 2);
            QCOMPARE(copy.Groups()->At(1)->Name, QByteArray("Secret Service"));
            QCOMPARE(copy.Groups()->At(1)->Items.Count(), 1);
        }

        TClientRun lookup = RunClient("secret-tool", {"lookup", "service", "mail", "user", "anna"});
        QVERIFY2(lookup.finished && lookup.exitCode == 0, lookup.errors.constData());
        // Asked with no script in place: secret-tool stored the item and so may read it without a
        // question.
        QCOMPARE(lookup.output, QByteArray("correct horse"));

        // Another search finds nothing; the secret is not handed out.
        TClientRun none = RunClient("secret-tool", {"lookup", "service", "mail", "user", "bob"});
        QVERIFY(none.finished);
        // secret-tool tells by its exit code that it found nothing; the empty output shows that no
        // secret slipped out.
        QVERIFY(none.exitCode != 0);
        QVERIFY(none.output.isEmpty());

        // One attribute of the two is enough: a search matches items that have at least the
        // attributes given.
        TClientRun search = RunClient("secret-tool", {"search", "--all", "service", "mail"});
        QVERIFY2(search.finished && search.exitCode == 0, search.errors.constData());
        QVERIFY2(search.output.contains("label = Mail at example.org\n"),
                 search.output.constData());
        QVERIFY(search.output.contains("secret = correct horse\n"));
        // secret-tool writes the attributes on its error output.
        QVERIFY2(search.errors.contains("attribute.user = anna\n"), search.errors.constData());
        QVERIFY(search.errors.contains("attribute.service = mail\n"));

        TClientRun clear = RunClient("secret-tool", {"clear", "service", "mail", "user", "anna"});
        QVERIFY2(clear.finished && clear.exitCode == 0, clear.errors.constData());
        // The item is gone from the open database too, and the lookup below must fail as one for
        // an unknown item does.
        QVERIFY(SecretItems().isEmpty());
        TClientRun gone = RunClient("secret-tool", {"lookup", "service", "mail", "user", "anna"});
        QVERIFY(gone.finished);
        QVERIFY(gone.exitCode != 0);
    }

    void storingAgainReplaces()
    {
        // Both rounds use the same attributes. The second has to overwrite the first item, so a
        // single one with "second" is left.
        for (const QByteArray secret : {"first", "second"}) {
            TClientRun store =
                RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, secret);
            QVERIFY2(store.finished && store.exitCode == 0, store.errors.constData());
        }
        QCOMPARE(SecretItems(),
                 (QList<QByteArrayList>{{"Chat", "service=chat", "second", "text/plain"}}));
        // The extra attribute n=2 makes this a different set, so the item is added beside the
        // first one.
        TClientRun other =
            RunClient("secret-tool", {"store", "--label=Chat 2", "service", "chat", "n", "2"}, "x");
        QVERIFY(other.finished && other.exitCode == 0);
        QCOMPARE(SecretItems().size(), 2);
    }

    void secretStorageSessions_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("contentType");
        // What the database should hold, which for bytes differs from what the client sent and
        // gets back.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("storedType");
        // Sixteen characters but 17 bytes, as the ä takes two in UTF-8: lengths have to be counted
        // in bytes all the way through.
        QTest::newRow("encrypted text")
            << QByteArray("dh") << QByteArray("pässword 16 byte") << QByteArray("text/plain")
            << QByteArray("pässword 16 byte") << QByteArray("text/plain");
        // The mode "plain" makes the script name an algorithm nobody knows, so the library falls
        // back to the unencrypted session.
        QTest::newRow("plain text")
            << QByteArray("plain") << QByteArray("from python") << QByteArray("text/plain")
            << QByteArray("from python") << QByteArray("text/plain");
        // Bytes that are no text are kept as base64 (worked out by hand).
        QTest::newRow("encrypted bytes")
            << QByteArray("dh")
            << QByteArray("\x00\x01"
                          "binary\xff",
                          9)
            << QByteArray("application/octet-stream") << QByteArray("AAFiaW5hcnn/")
            << QByteArray("application/octet-stream;base64");
        // In both byte rows the length 9 is given because the data starts with a zero byte. The
        // literal is split so that the b of "binary" is not read as another hex digit. The base64
        // goes by threes: 00 01 62 is AAFi, 69 6e 61 is aW5h, 72 79 ff is cnn/.
        QTest::newRow("plain bytes")
            << QByteArray("plain")
            << QByteArray("\x00\x01"
                          "binary\xff",
                          9)
            << QByteArray("application/octet-stream") << QByteArray("AAFiaW5hcnn/")
            << QByteArray("application/octet-stream;base64");
    }
    void secretStorageSessions()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, storedType);
        TClientRun python = RunSecretStorage(mode, secret, contentType);
        QVERIFY2(python.finished && python.exitCode == 0, python.errors.constData());
        // The four lines the script prints: label, secret in hex, content type and kind of
        // session. The client gets its own bytes and type back, not the base64 form in the
        // database.
        QCOMPARE(python.output, "Token\n" + secret.toHex() + "\n" + contentType + "\n" +
                                    (mode == "dh" ? "encrypted" : "plain") + "\n");
        // The attributes appear as two lines, for example "app=python" and "mode=dh".
        QCOMPARE(SecretItems(), (QList<QByteArrayList>{
                                    {"Token", "app=python\nmode=" + mode, stored, storedType}}));
        // What one client stored another reads, once allowed to.
        if (storedType == "text/plain") {
            TModalScript script;
            // The item belongs to Python, so secret-tool is a stranger to it and its lookup waits
            // for this answer.
            script.On<TfrmSecretAccess>([](QWidget* dialog) { Press(dialog, "Allow once"); });
            // Searches by app alone; the mode is left out and the item is still found.
            TClientRun lookup = RunClient("secret-tool", {"lookup", "app", "python"});
            QVERIFY(lookup.finished && lookup.exitCode == 0);
            QCOMPARE(lookup.output, secret);
        }
    }

    void onlyEncryptedSessionsRefusesPlain()
    {
        // The window goes first and is started again after the change, so that the new setting is
        // there when it starts.
        m_window.reset();
        {
            QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
            ini.setValue("SecretService/EncryptedOnly", 1);
        }
        m_window = StartMainWindow();
        OpenDatabase();
        TClientRun plain = RunSecretStorage("plain", "never sent", "text/plain");
        QVERIFY(plain.finished);
        // The refusal has to reach the client as an error, and nothing may have been stored on the
        // way.
        QVERIFY(plain.exitCode != 0);
        QVERIFY(SecretItems().isEmpty());
        TClientRun secretTool =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "kept");
        QVERIFY(secretTool.finished && secretTool.exitCode == 0);
        // The same script passes with an encrypted session, so it was the kind of session that was
        // refused before.
        TClientRun encrypted = RunSecretStorage("dh", "sent encrypted", "text/plain");
        QVERIFY2(encrypted.finished && encrypted.exitCode == 0, encrypted.errors.constData());
        // One item from secret-tool and one from Python.
        QCOMPARE(SecretItems().size(), 2);
        {
            QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
            // init clears the access answers but not this setting, so it is taken out here before
            // other tests use plain sessions.
            ini.remove("SecretService/EncryptedOnly");
        }
    }

    // Locked and closed databases look the same to a client: a locked collection without items,
    // which the prompt can open.
    void unlockPromptShowsStrovasUnlock_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("answer");
        // The script's output line by line: state, number of items found, outcome of the prompt,
        // state afterwards, then the secret. When cancelled the collection stays locked and the
        // last line is missing.
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("locked, unlocked")
            << false << true << QByteArray("locked\n0\nunlocked\nopen\nkept\n");
        QTest::newRow("locked, cancelled")
            << false << false << QByteArray("locked\n0\ndismissed\nlocked\n");
        QTest::newRow("closed, opened")
            << true << true << QByteArray("locked\n0\nunlocked\nopen\nkept\n");
        QTest::newRow("closed, cancelled")
            << true << false << QByteArray("locked\n0\ndismissed\nlocked\n");
    }
    void unlockPromptShowsStrovasUnlock()
    {
        QFETCH(bool, closed);
        QFETCH(bool, answer);
        QFETCH(QByteArray, expected);
        // Stored while the database is still open, so that there is something to hide and to find
        // again.
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "kept");
        QVERIFY(store.finished && store.exitCode == 0);
        if (closed)
            m_window->Session()->Close();
        else
            QVERIFY(m_window->Session()->Lock());
        // Nothing is readable while locked.
        TClientRun lookup = RunClient("secret-tool", {"lookup", "service", "chat"});
        QVERIFY(lookup.finished);
        // The empty output is what counts here; the exit code is left open.
        QVERIFY(lookup.output.isEmpty());

        TModalScript script;
        script.On<TfrmLogin>([answer](QWidget* dialog) {
            if (answer) {
                Type(dialog, "Edit1", QStringLiteral("a password"));
                Press(dialog, "OK");
            } else {
                // Closing the login dialog without a password is what the client sees as a
                // dismissed prompt.
                qobject_cast<QDialog*>(dialog)->reject();
            }
        });
        // secret-tool stored it: Python is asked about.
        if (answer)
            script.On<TfrmSecretAccess>([](QWidget* dialog) { Press(dialog, "Allow once"); });
        // The script calls unlock() itself, which opens the login dialog while RunClient keeps the
        // events going.
        TClientRun python = RunClient("/usr/bin/python3", {"-c", kUnlockScript});
        QVERIFY2(python.finished && python.exitCode == 0, python.errors.constData());
        QCOMPARE(python.output, expected);
        // Both expected dialogs have come: the login and, where it was answered, the question
        // about Python.
        QCOMPARE(script.Remaining(), 0);
    }

    void accessQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("first");
        // Whether the program must ask again next time. This holds for a refusal as for a single
        // permission: neither is remembered.
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("deny") << "Deny" << QByteArray("denied\n") << true;
        QTest::newRow("allow once") << "Allow once" << QByteArray("kept\n") << true;
        QTest::newRow("allow always")
            << "Allow always for this program" << QByteArray("kept\n") << false;
    }
    void accessQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, first);
        QFETCH(bool, askedAgain);
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "kept");
        QVERIFY(store.finished && store.exitCode == 0);
        // The program that stored it reads it unasked.
        {
            // Empty on purpose: were a question to come, nobody would allow it and the lookup
            // could not give "kept".
            TModalScript none;
            TClientRun own = RunClient("secret-tool", {"lookup", "service", "chat"});
            QVERIFY(own.finished && own.exitCode == 0);
            QCOMPARE(own.output, QByteArray("kept"));
        }
        QString question;
        {
            TModalScript script;
            script.On<TfrmSecretAccess>([&](QWidget* dialog) {
                // The text is copied out while the dialog exists; it is checked after the client
                // has ended.
                question = dialog->findChild<QLabel*>("lblQuestion")->text();
                Press(dialog, answer);
            });
            TClientRun python = RunClient("/usr/bin/python3", {"-c", kReadScript});
            QVERIFY2(python.finished && python.exitCode == 0, python.errors.constData());
            // A refusal does not make the script fail: it catches the error and prints "denied",
            // so the exit code is 0 either way.
            QCOMPARE(python.output, first);
            QCOMPARE(script.Remaining(), 0);
        }
        // Only the start is compared, as the name of the executable may go on with a version
        // number.
        QVERIFY2(question.startsWith("python3"), qPrintable(question));
        QVERIFY2(question.endsWith(" wants the password of 'Chat'."), qPrintable(question));
        // Asked again, the test leaves the question unanswered: it is denied.
        for (int run = 0; run < 2; ++run) {
            {
                TModalScript unanswered;
                TClientRun again = RunClient("/usr/bin/python3", {"-c", kReadScript});
                QVERIFY(again.finished && again.exitCode == 0);
                // After "Allow always" both rounds give "kept", after the other answers both give
                // "denied".
                QCOMPARE(again.output, QByteArray(askedAgain ? "denied\n" : "kept\n"));
            }
            // What was allowed always stays so when Strova starts again.
            m_window.reset();
            // Follows the first round, so that round tests the running window and the second one
            // tests what was saved.
            m_window = StartMainWindow();
            OpenDatabase();
        }
    }

    void changedExecutableIsAskedAgain()
    {
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "kept");
        QVERIFY(store.finished && store.exitCode == 0);
        // A program of its own path: the test puts another file there later.
        const QString python = m_home.filePath("python3");
        // QFile::copy does not overwrite, so anything at that path has to go first.
        QFile::remove(python);
        // Copies the file behind the link. symLinkTarget gives an empty name for a path that is no
        // link, so /usr/bin/python3 has to be one.
        QVERIFY(QFile::copy(QFile::symLinkTarget("/usr/bin/python3"), python));
        {
            TModalScript script;
            script.On<TfrmSecretAccess>(
                [](QWidget* dialog) { Press(dialog, "Allow always for this program"); });
            TClientRun allowed = RunClient(python, {"-c", kReadScript});
            QVERIFY2(allowed.finished && allowed.exitCode == 0, allowed.errors.constData());
            QCOMPARE(allowed.output, QByteArray("kept\n"));
            QCOMPARE(script.Remaining(), 0);
        }
        {
            // The control: with the file untouched no question comes, so the denial further down
            // is due to the exchange.
            TModalScript unanswered;
            TClientRun same = RunClient(python, {"-c", kReadScript});
            QCOMPARE(same.output, QByteArray("kept\n"));
        }
        // The same bytes in a new file are another program at that path.
        QVERIFY(QFile::remove(python));
        // Path and contents are the same as before, so neither of them is enough to keep the
        // permission.
        QVERIFY(QFile::copy(QFile::symLinkTarget("/usr/bin/python3"), python));
        {
            TModalScript unanswered;
            TClientRun other = RunClient(python, {"-c", kReadScript});
            // Nobody answers the new question, and so it ends in a refusal.
            QCOMPARE(other.output, QByteArray("denied\n"));
        }
    }

    void optionsTakeBackAnAlways()
    {
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "kept");
        QVERIFY(store.finished && store.exitCode == 0);
        {
            TModalScript script;
            script.On<TfrmSecretAccess>(
                [](QWidget* dialog) { Press(dialog, "Allow always for this program"); });
            TClientRun allowed = RunClient("/usr/bin/python3", {"-c", kReadScript});
            QCOMPARE(allowed.output, QByteArray("kept\n"));
        }
        QStringList rows;
        TModalScript script;
        // Options is scripted twice: this handler opens the list of allowed programs from it, and
        // the one after the list closes Options again.
        script.On<TfrmOptions>(
            [](QWidget* dialog) { dialog->findChild<QPushButton*>("btnAllowed")->click(); });
        script.On<TfrmSecretAccessList>([&rows](QWidget* dialog) {
            // All rows are read before one is forgotten, so that the comparison below sees the
            // full list.
            auto* list = dialog->findChild<QListWidget*>("lvAllowed");
            for (int row = 0; row < list->count(); ++row)
                rows << list->item(row)->text();
            // The row of the program that was allowed, not of the one
            // that stored it.
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->text().endsWith("(always allowed)"))
                    list->setCurrentRow(row);
            // Acts on the current row, which is why the row had to be chosen first.
            Press(dialog, "Forget");
            qobject_cast<QDialog*>(dialog)->reject();
        });
        script.On<TfrmOptions>([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
        m_window->ShowOptions();
        QCOMPARE(script.Remaining(), 0);
        // Permissions are listed under the path of the real executable, so the link has to be
        // resolved for the comparison.
        const QString python = QFile::symLinkTarget("/usr/bin/python3");
        // The program that stored the item is listed as well, with a different remark than the one
        // allowed by the user.
        QCOMPARE(rows, (QStringList{"/usr/bin/secret-tool: 'Chat' (it keeps it)",
                                    python + ": 'Chat' (always allowed)"}));
        TModalScript unanswered;
        TClientRun again = RunClient("/usr/bin/python3", {"-c", kReadScript});
        // Python is unknown again and the question stays unanswered, so the earlier "always" no
        // longer counts.
        QCOMPARE(again.output, QByteArray("denied\n"));
    }

    void anotherProviderKeepsTheName_data()
    {
        QTest::addColumn<bool>("yields");
        QTest::newRow("it lets go") << true;
        QTest::newRow("it holds on") << false;
    }
    void anotherProviderKeepsTheName()
    {
        QFETCH(bool, yields);
        // The window has to give up the bus name first, or the registration below could not
        // succeed.
        m_window.reset();
        const QString name = "org.freedesktop.secrets";
        // A second connection with its own bus address plays the other provider from within this
        // process.
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other provider");
        // Not queueing makes the call fail at once if the name is taken. The replacement flag is
        // what the two rows differ in: the bus lets another connection take the name only from an
        // owner that allows it.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
            other.interface()->registerService(
                name, QDBusConnectionInterface::DontQueueService,
                yields ? QDBusConnectionInterface::AllowReplacement
                       : QDBusConnectionInterface::DontAllowReplacement);
        QCOMPARE(registered.value(), QDBusConnectionInterface::ServiceRegistered);
        m_window = StartMainWindow();
        OpenDatabase();
        // Starting must leave the name with its owner, even where that owner would let go of it.
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(name).value(),
                 other.baseService());

        QString before;
        QString after;
        bool offered = false;
        TModalScript script;
        script.On<TfrmOptions>([&](QWidget* dialog) {
            // Read before and after the click within one dialog, so the label has to be updated in
            // place.
            before = dialog->findChild<QLabel*>("lblSecretState")->text();
            auto* takeOver = dialog->findChild<QPushButton*>("btnTakeOver");
            // Asks whether the button would show when the dialog does, apart from the dialog's own
            // state.
            offered = takeOver->isVisibleTo(dialog);
            takeOver->click();
            after = dialog->findChild<QLabel*>("lblSecretState")->text();
            qobject_cast<QDialog*>(dialog)->reject();
        });
        m_window->ShowOptions();
        QCOMPARE(script.Remaining(), 0);
        QVERIFY(offered);
        // The other provider lives in the test program itself, so the path named is that of the
        // running executable.
        QCOMPARE(before,
                 "Another program keeps them now: " + QFile::symLinkTarget("/proc/self/exe") +
                     ". Strova leaves it the service.");
        // If the owner holds on, the attempt changes nothing and the text stays as it was.
        QCOMPARE(after, yields ? QString("Strova keeps other programs' passwords now.") : before);
        // The label alone would not do: the bus itself is asked who owns the name, this process's
        // main connection or the other one.
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(name).value(),
                 yields ? QDBusConnection::sessionBus().baseService() : other.baseService());
        if (yields) {
            // Owning the name is not enough; a client must now be able to store in the database
            // through it.
            TClientRun store =
                RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "kept");
            QVERIFY(store.finished && store.exitCode == 0);
            QCOMPARE(SecretItems().size(), 1);
        }
        // Takes the connection off Qt's list. It closes when the last object using it, the local
        // one above, goes at the end of the test, and that frees the name.
        QDBusConnection::disconnectFromBus("other provider");
    }

    void gitCredentialHelper()
    {
#ifndef GIT_CREDENTIAL_LIBSECRET
        // The macro comes from the build and holds the helper's path as a string literal, which is
        // joined to the text before it further down.
        QSKIP("git's libsecret credential helper was not built (no source in git's package)");
#else
        const QString helper = "credential.helper=" GIT_CREDENTIAL_LIBSECRET;
        // git reads name=value lines up to an empty one, hence the two line breaks at the end.
        // "approve" hands the login to the helper for storing.
        TClientRun approve =
            RunClient("git", {"-c", helper, "credential", "approve"},
                      "protocol=https\nhost=example.org\nusername=anna\npassword=s3cret\n\n");
        QVERIFY2(approve.finished && approve.exitCode == 0, approve.errors.constData());
        const QList<QByteArrayList> items = SecretItems();
        // Checked before the item is indexed below: 1 is its attributes, 2 the secret.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].value(2), QByteArray("s3cret"));
        // Split into lines and looked up one by one, so neither their order nor further attributes
        // of the helper matter.
        const QByteArrayList attributes = items[0].value(1).split('\n');
        QVERIFY(attributes.contains("server=example.org"));
        QVERIFY(attributes.contains("protocol=https"));
        QVERIFY(attributes.contains("user=anna"));

        // The helper stored it, so it reads it back unasked.
        TModalScript unanswered;
        // No user name is given, so both it and the password have to come from the stored item.
        TClientRun fill = RunClient("git", {"-c", helper, "credential", "fill"},
                                    "protocol=https\nhost=example.org\n\n");
        QVERIFY2(fill.finished && fill.exitCode == 0, fill.errors.constData());
        QVERIFY(fill.output.contains("username=anna\n"));
        QVERIFY(fill.output.contains("password=s3cret\n"));

        // "reject" tells the helper to erase the login, which must remove the item from the
        // database.
        TClientRun reject = RunClient("git", {"-c", helper, "credential", "reject"},
                                      "protocol=https\nhost=example.org\nusername=anna\n\n");
        QVERIFY2(reject.finished && reject.exitCode == 0, reject.errors.constData());
        QVERIFY(SecretItems().isEmpty());
#endif
    }

    void storingIntoALockedDatabaseUnlocksItFirst()
    {
        // Nothing is stored before the lock, so the one item found at the end is the one that came
        // in while it was locked.
        QVERIFY(m_window->Session()->Lock());
        TModalScript script;
        script.On<TfrmLogin>([](QWidget* dialog) {
            Type(dialog, "Edit1", QStringLiteral("a password"));
            Press(dialog, "OK");
        });
        // The client waits until the login dialog is answered and must then carry on without being
        // started again.
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "late");
        QVERIFY2(store.finished && store.exitCode == 0, store.errors.constData());
        QCOMPARE(script.Remaining(), 0);
        QVERIFY(!m_window->Session()->IsLocked());
        // Needs the unlocked database: with it locked, SecretItems would have no repository to
        // read.
        QCOMPARE(SecretItems(),
                 (QList<QByteArrayList>{{"Chat", "service=chat", "late", "text/plain"}}));
    }

    void askingNothingAsMostKeyringsDo()
    {
        // Restarted around the change, as the setting has to be there when the window starts.
        m_window.reset();
        {
            QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
            ini.setValue("SecretService/AskNothing", 1);
        }
        m_window = StartMainWindow();
        OpenDatabase();
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "open");
        QVERIFY(store.finished && store.exitCode == 0);
        TModalScript unanswered;
        // Python did not store the item and no answer is scripted, yet it gets the secret: with
        // this setting no question is put.
        TClientRun python = RunClient("/usr/bin/python3", {"-c", kReadScript});
        QCOMPARE(python.output, QByteArray("open\n"));
        {
            QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
            // Left in the shared settings file, it would silence the questions that other tests
            // wait for.
            ini.remove("SecretService/AskNothing");
        }
    }

    void closedDatabaseShowsNothing()
    {
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "hidden");
        QVERIFY(store.finished && store.exitCode == 0);
        // Closed, not just locked: the window runs on and still answers on the bus.
        m_window->Session()->Close();
        QVERIFY(!m_window->Session()->IsOpen());
        TClientRun search = RunClient("secret-tool", {"search", "--all", "service", "chat"});
        QVERIFY(search.finished);
        // Neither the secret nor the label may show; the exit code is left open.
        QVERIFY(!search.output.contains("hidden"));
        QVERIFY(!search.output.contains("Chat"));
    }
};

// QApplication is named because the window and its dialogs are widgets, which a plain
// QCoreApplication cannot show.
STROVA_PRIVATE_BUS_MAIN(TestSecretService, QApplication)
#include "tst_secretservice.moc"
