#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "aboutdialog.h"
#include "helpcontroller.h"
#include "helptopic.h"
#include "helpwindow.h"
#include "itemlistpanel.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "optionsdialog.h"
#include "searchpanel.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Records what the desktop is asked to open.
class TOpened : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    TOpened m_opened;

    QString ShownTitle() const
    {
        return m_window->Help->Window ? m_window->Help->Window->Browser->documentTitle() : QString();
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
        for (const char* scheme : {"mailto", "https"})
            QDesktopServices::setUrlHandler(scheme, &m_opened, "open");
    }
    void init()
    {
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_opened.urls.clear();
    }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase()
    {
        for (const char* scheme : {"mailto", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void everyTopicOpensItsPage_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("title");
        const QList<QPair<int, QString>> topics{{100, "Strova Help"},
                                                {130, "The item card"},
                                                {170, "The records list"},
                                                {180, "Creating a database"},
                                                {190, "Database properties"},
                                                {200, "Passwords"},
                                                {210, "Options"},
                                                {230, "A group"},
                                                {260, "An item"},
                                                {270, "Attached files"},
                                                {330, "AutoPaste template"},
                                                {340, "The password generator"},
                                                {350, "The backup manager"},
                                                {360, "Take me away"}};
        for (const auto& [topic, title] : topics)
            QTest::newRow(qPrintable(QString::number(topic))) << topic << title;
    }
    void everyTopicOpensItsPage()
    {
        QFETCH(int, topic);
        QFETCH(QString, title);
        QVERIFY(m_window->Help->Show(topic));
        QVERIFY(m_window->Help->Window->isVisible());
        QCOMPARE(ShownTitle(), title);
        QVERIFY(m_window->Help->Window->Browser->toPlainText().size() > 100);
    }

    void f1ChoosesByPageAndFocus()
    {
        m_window->ItemsPanel->ListView1->setFocus();
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QTRY_COMPARE(ShownTitle(), QString("The records list"));
        // No topic of its own: the contents.
        m_window->activateWindow();
        m_window->SearchPanel->cbFind->setFocus();
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QTRY_COMPARE(ShownTitle(), QString("Strova Help"));
        m_window->Commands->Action(TCommand::TakeMeAway)->trigger();
        QCOMPARE(m_window->ContextHelpTopic(), 360);
        QVERIFY(!m_window->Help->Show(999));
    }

    void dialogsAskForTheirTopics()
    {
        TModalScript script;
        script.On<TfrmOptions>([](QWidget* dialog) {
            Press(dialog, "Help");
            static_cast<QDialog*>(dialog)->reject();
        });
        m_window->ShowOptions();
        QCOMPARE(ShownTitle(), QString("Options"));
    }

    void withoutTheHelpFileNothingHappens()
    {
        QTemporaryDir bare;
        TfrmStrova window(bare.path());
        QVERIFY(!window.Help->Show(100));
        QVERIFY(!window.Help->Window);
        SetHelpViewer({});
    }

    void aboutBoxShowsVersionAndSystem()
    {
        QCOMPARE(VersionText("1.2.0.138"), QString("Version 1.2 (Build 0.138)"));
        QCOMPARE(SystemText("6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)"),
                 QString("Linux 6.1 (Build 0: Debian GNU/Linux 12 (bookworm))"));
        QCOMPARE(SystemText("5.15.90.1-microsoft", ""), QString("Linux 5.15 (Build 90)"));

        int boxes = 0;
        QString title;
        TModalScript script;
        script.On<TfrmAbout>([&](QWidget* widget) {
            auto* about = static_cast<TfrmAbout*>(widget);
            title = about->windowTitle();
            m_window->Help->ShowAbout(); // again, while it is open
            for (QWidget* top : QApplication::topLevelWidgets())
                boxes += qobject_cast<TfrmAbout*>(top) ? 1 : 0;
            emit about->LinkLabel2->clicked();
            about->accept();
        });
        m_window->Commands->Action(TCommand::About)->trigger();
        QCOMPARE(title, QString("About Strova"));
        QCOMPARE(boxes, 1);
        QCOMPARE(m_opened.urls.size(), 1);
        QVERIFY(m_opened.urls.first().toString().startsWith("mailto:support@strova.example.org"));
    }

    void bugReportKeepsItsSubjectAsItIs()
    {
        m_window->Commands->Action(TCommand::BugReport)->trigger();
        QCOMPARE(m_opened.urls.size(), 1);
        const QUrl mail = m_opened.urls.first();
        QCOMPARE(mail.path(), QString("support@strova.example.org"));
        QCOMPARE(mail.query(QUrl::FullyDecoded),
                 "subject=Strova (version " + m_window->Help->FileVersion() + ") bug report");
        QVERIFY(!m_window->Help->FileVersion().isEmpty());
        m_window->Commands->Action(TCommand::HomePage)->trigger();
        QCOMPARE(m_opened.urls.value(1), QUrl("https://strova.example.org/"));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
