#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/privatebus.h"
#include "../support/testdatabase.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"
#include "model.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a client program said and how it ended.
struct TClientRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a client of the service while Strova's window keeps answering it.
TClientRun RunClient(const QString& program, const QStringList& arguments,
                     const QByteArray& input = {})
{
    TClientRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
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
    QString m_database;

    void OpenDatabase(const QByteArray& password = "a password")
    {
        TModalScript script;
        script.On<TfrmLogin>([password](QWidget* dialog) {
            Type(dialog, "Edit1", QString::fromUtf8(password));
            Press(dialog, "OK");
        });
        QVERIFY(m_window->Session()->Open(m_database));
        QVERIFY(!m_window->Session()->IsLocked());
    }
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
        if (TGroupObject* group = SecretGroup())
            for (const auto& item : group->Items) {
                QByteArrayList values;
                for (const TValue& value : item->Values)
                    values << value.Text();
                items << values;
            }
        return items;
    }

private slots:
    void initTestCase()
    {
        m_database = m_home.filePath("keys.svd");
        UseQuietHome(m_home,
                     {{"SecretService/Enabled", 1}, {"SecretService/Database", m_database}});
        InstallFileSystem(&m_files);
    }
    void init()
    {
        QFile::remove(m_database);
        QVERIFY(WriteTestDatabase(m_database, {{"Web", {{"Login", ftString}}, {{"anna"}}}},
                                  "a password"));
        m_window = StartMainWindow();
        QVERIFY(m_window);
        OpenDatabase();
    }
    void cleanup() { m_window.reset(); }

    void secretToolStoresLooksUpAndClears()
    {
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
            TRepository copy(m_database, "a password", {});
            QVERIFY(copy.OpenForReading());
            QCOMPARE(copy.Groups()->Count(), 2);
            QCOMPARE(copy.Groups()->At(1)->Name, QByteArray("Secret Service"));
            QCOMPARE(copy.Groups()->At(1)->Items.Count(), 1);
        }

        TClientRun lookup = RunClient("secret-tool", {"lookup", "service", "mail", "user", "anna"});
        QVERIFY2(lookup.finished && lookup.exitCode == 0, lookup.errors.constData());
        QCOMPARE(lookup.output, QByteArray("correct horse"));

        // Another search finds nothing; the secret is not handed out.
        TClientRun none = RunClient("secret-tool", {"lookup", "service", "mail", "user", "bob"});
        QVERIFY(none.finished);
        QVERIFY(none.exitCode != 0);
        QVERIFY(none.output.isEmpty());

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
        QVERIFY(SecretItems().isEmpty());
        TClientRun gone = RunClient("secret-tool", {"lookup", "service", "mail", "user", "anna"});
        QVERIFY(gone.finished);
        QVERIFY(gone.exitCode != 0);
    }

    void storingAgainReplaces()
    {
        for (const QByteArray secret : {"first", "second"}) {
            TClientRun store =
                RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, secret);
            QVERIFY2(store.finished && store.exitCode == 0, store.errors.constData());
        }
        QCOMPARE(SecretItems(),
                 (QList<QByteArrayList>{{"Chat", "service=chat", "second", "text/plain"}}));
        TClientRun other =
            RunClient("secret-tool", {"store", "--label=Chat 2", "service", "chat", "n", "2"}, "x");
        QVERIFY(other.finished && other.exitCode == 0);
        QCOMPARE(SecretItems().size(), 2);
    }

    void closedDatabaseShowsNothing()
    {
        TClientRun store =
            RunClient("secret-tool", {"store", "--label=Chat", "service", "chat"}, "hidden");
        QVERIFY(store.finished && store.exitCode == 0);
        m_window->Session()->Close();
        QVERIFY(!m_window->Session()->IsOpen());
        TClientRun search = RunClient("secret-tool", {"search", "--all", "service", "chat"});
        QVERIFY(search.finished);
        QVERIFY(!search.output.contains("hidden"));
        QVERIFY(!search.output.contains("Chat"));
    }
};

STROVA_PRIVATE_BUS_MAIN(TestSecretService, QApplication)
#include "tst_secretservice.moc"
