/*
 * Runs the main window against a private ssh-agent and checks which keys that agent holds after
 * the database is opened, locked, unlocked, closed or exited. Before each test, init() starts a
 * new agent holding only the key "own", writes a database of four items, stores their marks and
 * closes the database again. A test then calls Open() and compares Listed(), what the agent
 * reports, with Prints(), what it should hold. SSH_AUTH_SOCK decides which agent the window finds,
 * so it has to be set before the database is opened. Items are addressed by their position in
 * init(): 0 plain, 1 protected, 2 attached, 3 unmarked.
 */
#include "../support/accessiblenames.h"
#include "../support/files.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/sshagent.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "databasesession.h"
#include "itemdialog.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "model.h"
#include "sshagentcontroller.h"
#include "sshagentmarks.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>
#include <sys/stat.h>

// The marked items' keys in a real agent while the database is open, and
// out of it again on lock, close and exit; the user's own key stays.
class TestSshAgentLife : public QObject
{
    Q_OBJECT

private:
    TLinuxFileSystem m_files;
    QTemporaryDir m_home;
    // Apart from m_home, because noKeyMaterialOutsideTheDatabase() searches all of m_home for key
    // text, while the tests write bare keys here.
    QTemporaryDir m_keyFolder;
    // This run's own: tests running meanwhile put theirs on ssh-keygen's
    // command line, which the look at every process's would find.
    const QByteArray m_passphrase =
        "tide pool " + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    std::map<QString, TTestKey> m_keys;
    // Declared before the window, so that the window is destroyed first, as in cleanup().
    std::unique_ptr<TPrivateAgent> m_agent;
    std::unique_ptr<TfrmStrova> m_window;
    QString m_path;
    static constexpr char kPassword[] = "harbour lights";

    // Called only while the database is open; the index counts the items of the first group in the
    // order init() writes them.
    TItemObject& Item(int index) const
    {
        return *m_window->Repository()->Groups()->At(0)->Items[index];
    }
    // Sorted here and in Prints(), so that comparing the two lists does not depend on the order in
    // which the agent names its keys.
    QStringList Listed() const
    {
        QStringList prints = m_agent->Fingerprints();
        prints.sort();
        return prints;
    }
    // Not const, as operator[] adds an entry for an unknown name. A misspelt name thus gives an
    // empty fingerprint, not a crash.
    QStringList Prints(const QStringList& names)
    {
        QStringList prints;
        for (const QString& name : names)
            prints.append(m_keys[name].fingerprint);
        prints.sort();
        return prints;
    }
    QString Status() const { return m_window->statusBar()->currentMessage(); }
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its next
    // line still runs.
    void Open() { QVERIFY(m_window->Session()->Open(m_path, QString::fromLatin1(kPassword))); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_keyFolder.isValid());
        InstallFileSystem(&m_files);
        const QString keys = m_keyFolder.path();
        // The keys are made once for the whole run; the tests share them and change only where
        // they are put.
        m_keys["own"] = MakeTestKey(keys, "own", "ed25519");
        m_keys["plain"] = MakeTestKey(keys, "plain", "ed25519");
        // The passphrase is also the "Passphrase" field of this item in init(), which is where the
        // window has to find it.
        m_keys["protected"] = MakeTestKey(keys, "protected", "ed25519", m_passphrase);
        m_keys["attached"] = MakeTestKey(keys, "attached", "rsa");
        m_keys["unmarked"] = MakeTestKey(keys, "unmarked", "ed25519");
    }

    void init()
    {
        UseQuietHome(m_home);
        // m_home serves all the tests, so what an earlier one left in this folder is removed
        // before the next window starts.
        QDir(m_home.filePath("data/Strova Files")).removeRecursively();
        UseQuietHome(m_home);
        m_agent = std::make_unique<TPrivateAgent>(m_keyFolder.filePath("agent.sock"));
        QVERIFY(m_agent->IsRunning());
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(m_agent->Socket()));
        // The user's own key, added before Strova starts.
        const QString own = m_keyFolder.filePath("own_key");
        Write(own, m_keys["own"].privateText);
        // ssh-add refuses a private key file that others can read.
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner);
        // Starts as a failure, so that a run which never sets it does not pass for a success.
        int code = -1;
        m_agent->Run("ssh-add", {own}, &code);
        // Removed before the exit code is checked, since a failing QCOMPARE returns at once and
        // would leave the key on disk.
        QFile::remove(own);
        QCOMPARE(code, 0);

        m_path = m_home.filePath("servers.svd");
        QFile::remove(m_path);
        // The items cover a key without a passphrase, one with, one that is only an attached file,
        // and one not added on open. The order of the fields matters too:
        // addNowAndRemoveNowActAtOnce() reaches "SSH key" as editor 2.
        QVERIFY(WriteTestDatabase(
            m_path,
            {TTestGroup("Servers",
                        {{"Name", ftString}, {"Passphrase", ftString}, {"SSH key", ftMemo}},
                        {{"plain", "", m_keys["plain"].privateText},
                         {"protected", m_passphrase, m_keys["protected"].privateText},
                         {"attached", "", ""},
                         {"unmarked", "", m_keys["unmarked"].privateText}})},
            kPassword));
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)));
        QVERIFY(m_window);
        // Marked and attached while nothing goes to the agent yet.
        qputenv("SSH_AUTH_SOCK", "");
        // Attaching and marking both go by the items' keys, so the database must be open for them.
        Open();
        const QString source = m_keyFolder.filePath("id_rsa");
        Write(source, m_keys["attached"].privateText);
        TAttachedFiles(m_window->Session()->DataFolder)
            .Attach(Item(2).Key, source, m_window->Repository()->GetPassword());
        QFile::remove(source);
        const TSshAgentMarks marks = Parts(m_window).SshAgent()->Marks();
        // The three values are: add on open, confirm each use, and the lifetime in minutes, with 0
        // for no limit.
        marks.SetMark(Item(0).Key, {true, false, 0});
        marks.SetMark(Item(1).Key, {true, true, 5});
        marks.SetMark(Item(2).Key, {true, false, 0});
        // Marked, but not to be added on open.
        marks.SetMark(Item(3).Key, {false, true, 0});
        // Closed before the real socket is named, so that the test's own Open() is the first to
        // meet both the marks and the agent.
        m_window->Session()->Close();
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(m_agent->Socket()));
        QCOMPARE(Listed(), Prints({"own"}));
    }
    void cleanup()
    {
        // The window goes first, so that the agent is still there for whatever the window does as
        // it is destroyed.
        m_window.reset();
        m_agent.reset();
    }

    void markedKeysGoInOnOpenAndOutOnLockAndClose()
    {
        Open();
        QCOMPARE(Listed(), Prints({"own", "plain", "protected", "attached"}));
        QCOMPARE(Status(), QString("3 SSH keys added to the agent"));
        // The constraints as the agent took them.
        QVERIFY2(m_agent->WaitToSay("\"protected\" (life: 300) (confirm: 1)"),
                 m_agent->Log().constData());
        QVERIFY(m_agent->WaitToSay("\"plain\" (life: 0) (confirm: 0)"));
        // A fingerprint shows only that a key is listed; a signature shows that the agent can use
        // it. The second one covers the key read from the attached file.
        QVERIFY(m_agent->SignsAndVerifies(m_keyFolder.path(), m_keys["plain"].publicFile));
        QVERIFY(m_agent->SignsAndVerifies(m_keyFolder.path(), m_keys["attached"].publicFile));

        QVERIFY(m_window->Session()->Lock());
        QCOMPARE(Listed(), Prints({"own"}));
        QVERIFY(m_window->Session()->UnlockWith(QString::fromLatin1(kPassword)));
        QCOMPARE(Listed(), Prints({"own", "plain", "protected", "attached"}));
        m_window->Session()->Close();
        QCOMPARE(Listed(), Prints({"own"}));
    }

    void exitTakesTheKeysBack()
    {
        Open();
        QCOMPARE(Listed(), Prints({"own", "plain", "protected", "attached"}));
        // The database is still open here and the window object lives on until cleanup(), so
        // closing the window must itself take the keys out.
        QVERIFY(m_window->close());
        QCOMPARE(Listed(), Prints({"own"}));
    }

    // The user's own copy of a marked key is left in the agent on close.
    void aKeyTheAgentHeldIsLeftAlone()
    {
        const QString plain = m_keyFolder.filePath("plain_key");
        Write(plain, m_keys["plain"].privateText);
        QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
        int code = -1;
        m_agent->Run("ssh-add", {plain}, &code);
        QFile::remove(plain);
        QCOMPARE(code, 0);
        Open();
        QCOMPARE(Listed(), Prints({"own", "plain", "protected", "attached"}));
        // Two, not three: "plain" was in the agent before the open, so it is not counted as added
        // and the close below does not take it.
        QCOMPARE(Status(), QString("2 SSH keys added to the agent"));
        m_window->Session()->Close();
        QCOMPARE(Listed(), Prints({"own", "plain"}));
    }

    // An agent started anew while the database was open holds none of
    // its keys: closing takes nothing and says nothing is wrong.
    void anAgentRestartedMeanwhileIsNoError()
    {
        Open();
        // SSH_AUTH_SOCK is left as it is, and the window is not told that the agent it gave three
        // keys to has gone.
        m_agent->Stop();
        m_agent->Start();
        QVERIFY(m_agent->IsRunning());
        m_window->Session()->Close();
        // Keys that vanished with the old agent still count as taken, so the message gives all 3.
        QCOMPARE(Status(), QString("3 SSH keys taken from the agent"));
        QVERIFY(!m_agent->Log().contains("remove_identity"));
    }

    void failuresGoToTheStatusBar_data()
    {
        // A word for the case, not a path: "agent" is the running agent, empty sets an empty
        // variable, and anything else becomes a socket path at which no agent was started.
        QTest::addColumn<QByteArray>("socket");
        QTest::addColumn<QStringList>("secretWords");
        QTest::addColumn<QString>("said");
        QTest::newRow("no agent")
            << QByteArray("gone") << QStringList{"Passphrase"}
            << "The SSH key of 'plain' was not added: no SSH agent answers at ";
        QTest::newRow("no agent named")
            << QByteArray() << QStringList{"Passphrase"}
            << "The SSH key of 'plain' was not added: no SSH agent is running";
        // No field is secret, so no passphrase is the item's.
        QTest::newRow("no passphrase") << QByteArray("agent") << QStringList{"PIN"}
                                       << "The SSH key of 'protected' was not added: the key has a "
                                          "passphrase, and none was given";
    }
    void failuresGoToTheStatusBar()
    {
        QFETCH(QByteArray, socket);
        QFETCH(QStringList, secretWords);
        QFETCH(QString, said);
        // Both this and the socket are set before Open(), because the keys are added during the
        // open.
        Parts(m_window).Options().secretWords = secretWords;
        qputenv("SSH_AUTH_SOCK", socket == "agent" ? QFile::encodeName(m_agent->Socket())
                                 : socket.isEmpty()
                                     ? QByteArray()
                                     : QFile::encodeName(m_keyFolder.filePath("gone.sock")));
        Open();
        // Only the start is compared, as the text for a missing agent goes on with a path that
        // differs from run to run.
        QVERIFY2(Status().startsWith(said), qPrintable(Status()));
        m_window->Session()->Close();
    }

    // The item dialog's tab shows the item's choices and keeps what is
    // chosen there once OK is pressed; Cancel keeps nothing.
    void theDialogTabKeepsTheChoices()
    {
        Open();
        const TSshAgentMarks marks = Parts(m_window).SshAgent()->Marks();
        // EditItem() does not return until the dialog is closed, so the script is set up first and
        // plays its part inside that call. Each play must therefore end with OK or reject(). The
        // row is looked up from the item, so the order of the list does not matter.
        auto edit = [this](int index, const std::function<void(TfrmItemProp&)>& play) {
            auto* list = Parts(m_window).ItemsPanel();
            list->SelectRow(list->ItemList->RowOf(&Item(index)));
            TModalScript script;
            script.On<TfrmItemProp>([&](QWidget* d) { play(*static_cast<TfrmItemProp*>(d)); });
            m_window->EditItem();
        };
        // Carried out of the dialog and compared after it has closed, as a failing check returns
        // only from the lambda it stands in.
        TSshAgentMark shown;
        QStringList clashes, unnamed;
        edit(1, [&](TfrmItemProp& dialog) {
            dialog.findChild<QTabWidget*>()->setCurrentWidget(
                dialog.findChild<QWidget*>("AgentSheet"));
            shown = dialog.AgentMark();
            // The minutes can be edited only when the mark has a lifetime: item 1 has 5, while
            // item 0 below has 0 and its box is disabled.
            QVERIFY(dialog.seAgentMinutes->isEnabled());
            clashes = MnemonicClashes(&dialog);
            unnamed = UnnamedControls(&dialog);
            dialog.cbAgentConfirm->setChecked(false);
            dialog.seAgentMinutes->setValue(7);
            dialog.btnOK->click();
        });
        QCOMPARE(shown, (TSshAgentMark{true, true, 5}));
        QCOMPARE(clashes, QStringList());
        QCOMPARE(unnamed, QStringList());
        // Both edits are stored and the untouched choice is kept: {true, true, 5} becomes {true,
        // false, 7}.
        QCOMPARE(marks.Mark(Item(1).Key), (TSshAgentMark{true, false, 7}));
        edit(0, [&](TfrmItemProp& dialog) {
            QVERIFY(!dialog.seAgentMinutes->isEnabled());
            dialog.cbAgentAdd->setChecked(false);
            dialog.reject();
        });
        QCOMPARE(marks.Mark(Item(0).Key), (TSshAgentMark{true, false, 0}));
        edit(0, [&](TfrmItemProp& dialog) {
            dialog.cbAgentAdd->setChecked(false);
            dialog.cbAgentLifetime->setChecked(true);
            dialog.btnOK->click();
        });
        // Switching the lifetime on without typing a number stores 60 minutes, although the mark
        // held 0 before.
        QCOMPARE(marks.Mark(Item(0).Key), (TSshAgentMark{false, false, 60}));
    }

    // "Add now" takes the key as the dialog holds it, with the constraints
    // shown; what it added goes again when the database closes.
    void addNowAndRemoveNowActAtOnce()
    {
        Open();
        QCOMPARE(Listed(), Prints({"own", "plain", "protected", "attached"}));
        auto* list = Parts(m_window).ItemsPanel();
        list->SelectRow(list->ItemList->RowOf(&Item(3)));
        QStringList whileOpen, afterRemove, afterAddAgain;
        {
            TModalScript script;
            script.On<TfrmItemProp>([&](QWidget* d) {
                auto& dialog = *static_cast<TfrmItemProp*>(d);
                dialog.cbAgentConfirm->setChecked(true);
                dialog.btnAgentAdd->click();
                // Read while the dialog is still open, which shows that the button acts at once
                // and does not wait for OK.
                whileOpen = Listed();
                dialog.btnAgentRemove->click();
                afterRemove = Listed();
                // Not yet stored: the key the box holds now is the one added.
                static_cast<QPlainTextEdit*>(dialog.Editors[2])
                    ->setPlainText(m_keys["own"].privateText);
                dialog.btnAgentAdd->click();
                afterAddAgain = Listed();
                dialog.reject();
            });
            m_window->EditItem();
        }
        QCOMPARE(whileOpen, Prints({"own", "plain", "protected", "attached", "unmarked"}));
        QVERIFY(m_agent->WaitToSay("\"unmarked\" (life: 0) (confirm: 1)"));
        QCOMPARE(afterRemove, Prints({"own", "plain", "protected", "attached"}));
        // The user's own key is held already: left as it is.
        QCOMPARE(afterAddAgain, afterRemove);
        // The message names the item being edited, although the key the agent holds already is the
        // one from "own".
        QCOMPARE(Status(),
                 QString("The agent holds the SSH key of 'unmarked' already: it is left as it is"));

        // The first round took the key out again with the remove button, so this one adds it anew
        // and leaves it there.
        list->SelectRow(list->ItemList->RowOf(&Item(3)));
        {
            TModalScript script;
            script.On<TfrmItemProp>([&](QWidget* d) {
                auto& dialog = *static_cast<TfrmItemProp*>(d);
                dialog.btnAgentAdd->click();
                dialog.reject();
            });
            m_window->EditItem();
        }
        // Cancelling the dialog drops edits but does not undo an "Add now". The close below does,
        // though this item is not marked to be added on open.
        QCOMPARE(Listed(), Prints({"own", "plain", "protected", "attached", "unmarked"}));
        m_window->Session()->Close();
        QCOMPARE(Listed(), Prints({"own"}));
    }

    // Neither the files Strova writes nor any process's command line hold
    // anything of the keys or the passphrase.
    void noKeyMaterialOutsideTheDatabase()
    {
        Open();
        // "own" and the three added keys: the search has to run while the keys are in use.
        QCOMPARE(Listed().size(), 4);
        // The passphrase and each long line of key text. Lines of 20 characters or fewer are left
        // out, as they could turn up elsewhere by chance.
        QByteArrayList secrets{m_passphrase};
        for (const auto& [name, key] : m_keys)
            for (const QByteArray& line : key.privateText.split('\n'))
                if (!line.startsWith("-----") && line.size() > 20)
                    secrets.append(line);
        for (const auto& [name, key] : m_keys) {
            // The private bytes themselves, as decoded.
            const QList<QByteArray> lines = key.privateText.split('\n');
            QByteArray body;
            for (const QByteArray& line : lines)
                if (!line.startsWith("-----"))
                    body += line;
            const QByteArray decoded = QByteArray::fromBase64(body);
            // Catches a key written in binary form, which the text lines would miss. Of 400
            // decoded bytes, numbers 280 to 311 are taken. The protected key is left out because
            // its decoded private part is encrypted.
            if (name != "protected" && decoded.size() > 200)
                secrets.append(decoded.right(120).left(32));
        }
        for (QDir::Filters filters : {QDir::Files | QDir::Hidden}) {
            // Takes in hidden files and subfolders, and the database itself, which must not hold
            // the keys in readable form either.
            QDirIterator files(m_home.path(), filters, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                const QByteArray content = Read(file);
                for (const QByteArray& secret : std::as_const(secrets))
                    QVERIFY2(!content.contains(secret), qPrintable(file));
            }
        }
        QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            // The arguments in cmdline are separated by null bytes, so a passphrase given as one
            // argument would appear whole, spaces included.
            const QByteArray cmdline = Read(processes.next() + "/cmdline");
            for (const QByteArray& secret : std::as_const(secrets))
                QVERIFY(!cmdline.contains(secret));
        }
        // The marks are the user's alone.
        const QString marks = Parts(m_window).SshAgent()->Marks().FileName();
        struct stat status
        {};
        QCOMPARE(::stat(QFile::encodeName(marks).constData(), &status), 0);
        // The mask drops the file type and keeps all the permission bits: 0100600 becomes 0600,
        // while a file the group could read would give 0640 and fail.
        QCOMPARE(status.st_mode & 07777, 0600u);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(TestSshAgentLife)
#include "tst_sshagentlife.moc"
