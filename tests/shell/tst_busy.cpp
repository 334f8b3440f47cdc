#include "../support/answers.h"
#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "attachmentcommands.h"
#include "backgroundwork.h"
#include "busyguard.h"
#include "databasesession.h"
#include "dbfile.h"
#include "groupbar.h"
#include "itemdialog.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "model.h"
#include "msgdialog.h"

#include <QAction>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>

namespace {

// Holds the background work once it is under way, for as long as the test
// needs it running, whatever the machine's speed.
class THeldWork
{
public:
    THeldWork()
    {
        BackgroundProgressHook = [this](qint64 done, qint64) {
            if (done <= 0)
                return;
            m_reached = true;
            while (m_hold)
                QThread::msleep(1);
        };
    }
    ~THeldWork()
    {
        m_hold = false;
        BackgroundProgressHook = nullptr;
    }
    // Runs `action` on the window's thread once the work is held, then lets
    // the work go on.
    void ThenRun(std::function<void()> action)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, action] {
            if (!m_reached || m_done)
                return;
            m_done = true;
            action();
            m_hold = false;
        });
        m_timer.start();
    }
    bool Ran() const { return m_done; }

private:
    std::atomic<bool> m_reached{false};
    std::atomic<bool> m_hold{true};
    bool m_done = false;
    QTimer m_timer;
};

} // namespace

// The window while something runs an event loop of its own (a dialog, a
// worker, the search walk): whatever could change or free what it works on
// waits until it has ended, and the database stays whole.
class TestBusyWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    QString m_path;
    int m_serial = 0;

    // One group of `items` items, each with a small attached file.
    void OpenWithFiles(int items)
    {
        m_path = m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial));
        QList<QByteArrayList> rows;
        for (int i = 0; i < items; ++i)
            rows << QByteArrayList{"login" + QByteArray::number(i), "secret"};
        QVERIFY(WriteTestDatabase(m_path, {{"Web", {{"Login", ftString}, {"Password", ftString}},
                                            rows}}));
        QVERIFY(m_window->Session()->Open(m_path));
        const QString source = m_home.filePath("note.txt");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a note of the item's");
        file.close();
        const TAttachedFiles files(m_window->Session()->DataFolder);
        for (const auto& item : m_window->Repository()->Groups()->At(0)->Items)
            files.Attach(item->Key, source, QByteArray());
    }
    // The file as another program reads it: every item there, in order.
    QByteArrayList LoginsInFile(const QString& path) const
    {
        // A copy: the window may hold the file itself.
        const QString copy = m_home.filePath("reread.svd");
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return {"<missing>"};
        TRepository reread(copy, QByteArray(), QByteArray());
        if (!reread.OpenForReading())
            return {"<unreadable>"};
        QByteArrayList logins;
        for (const auto& group : *reread.Groups())
            for (const auto& item : group->Items) {
                const QByteArray login = item->Values[0]->Text();
                logins << QByteArray(login.constData(), login.size()); // the file's body goes
            }
        return logins;
    }
    static QByteArrayList Logins(int count, const QByteArray& first = "login0")
    {
        QByteArrayList logins{first};
        for (int i = 1; i < count; ++i)
            logins << "login" + QByteArray::number(i);
        return logins;
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
    }
    void init()
    {
        QDir(m_home.filePath("data/Strova Files")).removeRecursively();
        UseQuietHome(m_home);
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY(!TBusyGuard::Instance().IsHeld());
    }

    // The Details list is filled anew when an item changes: an entry that
    // was clicked (or pressed) to edit the item goes only after its event.
    void editingFromDetailsEndsCleanly_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("click") << false;
        QTest::newRow("keyboard") << true;
    }
    void editingFromDetailsEndsCleanly()
    {
        QFETCH(bool, byKeyboard);
        m_path = m_home.filePath("details.svd");
        QVERIFY(WriteTestDatabase(m_path, {{"Web", {{"Login", ftString}}, {{"carl"}, {"anna"}}}}));
        QVERIFY(m_window->Session()->Open(m_path));
        m_window->ToggleItemCard(); // the card hidden: Details takes its place
        Parts(m_window).ItemsPanel()->SelectRow(1);
        QWidget* details = Parts(m_window).CommonPanel()->Section(QStringLiteral("Details"));
        const QList<TLinkLabel*> entries =
            details->findChildren<TLinkLabel*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first()->text(), QStringLiteral("Login: anna"));
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* dialog) {
            Type(dialog, "Editor0", "bert");
            Press(dialog, "OK");
        });
        if (byKeyboard)
            QTest::keyClick(entries.first(), Qt::Key_Space);
        else
            QTest::mouseClick(entries.first(), Qt::LeftButton);
        QCOMPARE(script.Remaining(), 0);
        QTRY_COMPARE(details->findChildren<TLinkLabel*>(Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(details->findChildren<TLinkLabel*>(Qt::FindDirectChildrenOnly).first()->text(),
                 QStringLiteral("Login: bert"));
        QCOMPARE(LoginsInFile(m_path), QByteArrayList({"carl", "bert"}));
    }

    // Closing the database, locking it or ending the desktop session while
    // Save As, an attach, the search walk or an item dialog runs: what runs
    // ends first (the session's end cancels it), then the request is met;
    // the file holds every item, and nothing is used after it is freed.
    void requestsWaitForWhatRuns_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("request");
        for (const char* during : {"save as", "attach", "search", "item dialog"})
            for (const char* request : {"close", "lock", "session end"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(during, request)))
                    << QString::fromLatin1(during) << QString::fromLatin1(request);
    }
    void requestsWaitForWhatRuns()
    {
        QFETCH(QString, during);
        QFETCH(QString, request);
        constexpr int kItems = 200;
        OpenWithFiles(kItems);
        QSignalSpy closed(m_window.get(), &TfrmStrova::Closed);
        TDatabaseSession* session = m_window->Session();
        const QString copy = m_home.filePath(QStringLiteral("copy%1.svd").arg(m_serial));
        bool disabled = true;
        auto ask = [&] {
            QVERIFY(TBusyGuard::Instance().IsHeld());
            // What could free the database is off while the command runs,
            // or the window takes no input under a modal dialog.
            const bool blocked = QApplication::activeModalWidget() != nullptr;
            for (TCommand command : {TCommand::Close, TCommand::Open, TCommand::New,
                                     TCommand::DeleteItem, TCommand::SaveAs})
                disabled = disabled &&
                           (blocked || !m_window->Commands()->Action(command)->isEnabled());
            if (request == "close") {
                m_window->Commands()->Action(TCommand::Close)->trigger();
                session->Close();
            } else if (request == "lock") {
                session->Lock();
            } else {
                m_window->EndSession();
            }
            QVERIFY(session->IsOpen()); // not yet
            QVERIFY(!session->IsLocked());
        };
        THeldWork work;
        std::optional<TModalScript> script(std::in_place);
        // The work's progress may show once it is let go: the script, done
        // with its dialogs, must not cancel it.
        auto askDuringWork = [&] {
            script.reset();
            ask();
        };
        if (during == "save as") {
            script->On<QFileDialog>(Pick(copy));
            work.ThenRun(askDuringWork);
            session->SaveAs();
        } else if (during == "attach") {
            Parts(m_window).ItemsPanel()->SelectRow(0);
            const QString big = m_home.filePath("big.bin");
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(3 << 20, 'x'));
            file.close();
            work.ThenRun(askDuringWork);
            AttachFiles(m_window.get(), m_window->Attachments(),
                        *Parts(m_window).ItemsPanel()->SelectedItem(), {big}, {});
        } else if (during == "search") {
            script->On<TfRgnDialog>([&](QWidget* dialog) {
                ask();
                if (dialog->isVisible())
                    Press(dialog, "No");
            });
            m_window->SearchItems("login1", false);
        } else {
            Parts(m_window).ItemsPanel()->SelectRow(0);
            script->On<TfrmItemProp>([&](QWidget* dialog) {
                ask();
                if (dialog->isVisible()) {
                    Type(dialog, "Editor0", "edited");
                    Press(dialog, "OK");
                }
            });
            m_window->EditItem();
        }
        QVERIFY(work.Ran() || (script && script->Remaining() == 0));
        QVERIFY(disabled);
        const bool ended = request == "session end";
        // Met once what ran has ended.
        if (request == "close")
            QTRY_VERIFY(!session->IsOpen());
        else if (request == "lock")
            QTRY_VERIFY(session->IsLocked());
        else
            QTRY_COMPARE(closed.count(), 1);
        // The session's end cancelled what ran; the rest finished it.
        const QByteArray first = during == "item dialog" && !ended ? "edited" : "login0";
        QCOMPARE(LoginsInFile(m_path), Logins(kItems, first));
        if (during == "save as")
            QCOMPARE(LoginsInFile(copy), ended ? QByteArrayList{"<missing>"} : Logins(kItems));
    }
};

QTEST_MAIN(TestBusyWindow)
#include "tst_busy.moc"
