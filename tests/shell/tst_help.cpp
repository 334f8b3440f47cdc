/*
 * Tests the help as a user reaches it: by topic, with F1, from a dialog's Help button and through
 * links on a page. init opens a new main window for each test, and ShownTitle reads the title of
 * the page in its help window, which tells where a request led. Dialogs are driven by steps given
 * to a TModalScript before they open. Web and mail addresses passed to the desktop land in the
 * shared m_opened, which init empties. Further tests compare the documented shortcuts with the
 * real ones and check the About box and the bug report.
 */
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/testdatabase.h"
#include "aboutdialog.h"
#include "autopastecontroller.h"
#include "databasesession.h"
#include "helpcontroller.h"
#include "helptopic.h"
#include "helpwindow.h"
#include "itemlistpanel.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "itemdialog.h"
#include "msgdialog.h"
#include "optionsdialog.h"
#include "searchpanel.h"
#include "model.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QShortcut>
#include <QToolButton>
#include <QDesktopServices>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Clicks the first link whose text is `text` in the help browser.
bool ClickLink(QTextBrowser* browser, const QString& text)
{
    // The search starts at the top of the document and looks at plain text, so the link meant must
    // be the first place where the text occurs.
    const QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return false;
    QTextCursor middle(browser->document());
    // The middle of the match is clicked, so that the click does not fall on the edge of the link:
    // a match from 10 to 26 gives position 18. cursorRect answers in viewport coordinates, which
    // is why the click goes to the viewport and not to the browser itself.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QRect place = browser->cursorRect(middle);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, place.center());
    return true;
}

// Whether Qt holds a window blocked behind a modal one, as it last said.
class TBlockWatch : public QObject
{
public:
    // The watch sees events from here on and starts as not blocked, so it has to be created before
    // the dialog that is to block the window. The window does not own it, and Qt drops the filter
    // when the watch is destroyed.
    explicit TBlockWatch(QWidget* window) { window->installEventFilter(this); }
    bool blocked = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            blocked = true;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked = false;
        // The event is passed on, so watching does not change how the window behaves.
        return false;
    }
};

// Records what the desktop is asked to open.
class TOpened : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by the name "open" given in initTestCase, so renaming it
    // breaks the recording without a compile error.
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

    // Gives an empty title while there is no help window, so a comparison fails cleanly where a
    // null pointer would crash the test.
    QString ShownTitle() const
    {
        return Parts(m_window).Help()->Window ? Parts(m_window).Help()->Window->Browser->documentTitle() : QString();
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
        // While these handlers are set, QDesktopServices::openUrl calls m_opened for the three
        // schemes and starts no mail program or browser.
        for (const char* scheme : {"mailto", "https", "qthelp"})
            QDesktopServices::setUrlHandler(scheme, &m_opened, "open");
    }
    void init()
    {
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Emptied after the window has started, so a test counts from zero whatever was opened
        // before it.
        m_opened.urls.clear();
    }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase()
    {
        // The handlers point to m_opened, a member of this test object, so they are taken away
        // before it is destroyed.
        for (const char* scheme : {"mailto", "https", "qthelp"})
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
        // The topic number is also the row's name, so a failure reads as
        // everyTopicOpensItsPage(270), for example.
        for (const auto& [topic, title] : topics)
            QTest::newRow(qPrintable(QString::number(topic))) << topic << title;
    }
    void everyTopicOpensItsPage()
    {
        QFETCH(int, topic);
        QFETCH(QString, title);
        QVERIFY(Parts(m_window).Help()->Show(topic));
        QVERIFY(Parts(m_window).Help()->Window->isVisible());
        QCOMPARE(ShownTitle(), title);
        // A title alone would pass the check above; more than 100 characters of text show that the
        // page has a body too.
        QVERIFY(Parts(m_window).Help()->Window->Browser->toPlainText().size() > 100);
    }

    void f1ChoosesByPageAndFocus()
    {
        // The list and the search bar are there while a database is open.
        const QString path = m_home.filePath("help.svd");
        // One group, Web, with the single field Login and one item whose value is "me", is enough
        // to fill the list.
        QVERIFY(WriteTestDatabase(path, {{"Web", {{"Login", ftString}}, {{"me"}}}}));
        QVERIFY(m_window->Session()->Open(path));
        Parts(m_window).SearchPanel()->show();
        // Both key presses in this test go to the main window; what differs is the widget that has
        // the focus, and that decides the page.
        Parts(m_window).ItemsPanel()->ListView1->setFocus();
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QTRY_COMPARE(ShownTitle(), QString("The records list"));
        // No topic of its own: the contents.
        m_window->activateWindow();
        Parts(m_window).SearchPanel()->cbFind->setFocus();
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QTRY_COMPARE(ShownTitle(), QString("Strova Help"));
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        // 360 is the number of the "Take me away" page in the table above, so after the command
        // the window's own topic has changed.
        QCOMPARE(m_window->ContextHelpTopic(), 360);
        // 999 stands for a number without a page: Show reports this by returning false.
        QVERIFY(!Parts(m_window).Help()->Show(999));
    }

    void dialogsAskForTheirTopics()
    {
        TModalScript script;
        // The step has to be in place before ShowOptions is called. It closes the dialog itself
        // with reject, after which ShowOptions returns and the page that Help brought up can be
        // checked.
        script.On<TfrmOptions>([](QWidget* dialog) {
            Press(dialog, "Help");
            static_cast<QDialog*>(dialog)->reject();
        });
        m_window->ShowOptions();
        QCOMPARE(ShownTitle(), QString("Options"));
    }

    void linksStayInTheHelpWindow()
    {
        QVERIFY(Parts(m_window).Help()->Show(100));
        THelpBrowser* browser = Parts(m_window).Help()->Window->Browser;
        // The link is clicked at a position on the screen, so the window must be exposed and laid
        // out first.
        QVERIFY(QTest::qWaitForWindowExposed(Parts(m_window).Help()->Window));
        QVERIFY(ClickLink(browser, "The records list"));
        QTRY_COMPARE(ShownTitle(), QString("The records list"));
        QVERIFY(ClickLink(browser, "Contents"));
        QTRY_COMPARE(ShownTitle(), QString("Strova Help"));
        // A page the help lacks leaves the reader where they were.
        emit browser->anchorClicked(QUrl("missing.html"));
        // No waiting is needed here: emitting the signal runs directly connected slots before the
        // next line. The title is still that of the contents page reached by the click above.
        QCOMPARE(ShownTitle(), QString("Strova Help"));
        QVERIFY(m_opened.urls.isEmpty());
        // Only what lies outside the help goes to the desktop.
        emit browser->anchorClicked(QUrl("https://strova.example.org/help"));
        emit browser->anchorClicked(QUrl("file:///etc/passwd"));
        // The list must hold exactly this one address: the web page was handed on, while the file:
        // address was neither handed on nor shown in the help, as the unchanged title confirms.
        QCOMPARE(m_opened.urls, QList<QUrl>{QUrl("https://strova.example.org/help")});
        QCOMPARE(ShownTitle(), QString("Strova Help"));
    }

    void f1WorksInEveryDialog()
    {
        // The item editor (F1 did nothing there), and a message with no
        // topic of its own, which shows the contents.
        TGroupObject group("G");
        group.Fields.Add(std::make_unique<TField>("Name", ftString));
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* dialog) {
            // The key goes to the widget with the focus, as it would from a keyboard, so an editor
            // field that swallowed F1 would be noticed. A dialog without a focus widget gets the
            // key itself.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
            static_cast<QDialog*>(dialog)->reject();
        });
        RunItemDialog(group, false, nullptr);
        QCOMPARE(ShownTitle(), QString("An item"));
        // This step is added after the item editor has closed, since TfrmItemProp is a QDialog too
        // and could otherwise be taken for the message.
        script.On<QDialog>([](QWidget* dialog) {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
            static_cast<QDialog*>(dialog)->reject();
        });
        MessageDialog("Just a note.", mtInformation, mbOK, 0, nullptr, 20, 2);
        QCOMPARE(ShownTitle(), QString("Strova Help"));
    }

    void helpFromAModalDialogCanBeUsed()
    {
        // The help window is open before the dialog, so the dialog blocks it.
        QVERIFY(Parts(m_window).Help()->Show(100));
        // A QPointer turns null when the window is deleted, so the checks after the dialog can
        // tell a help window that was destroyed with it from one that lived on.
        QPointer<TfrmHelp> help = Parts(m_window).Help()->Window;
        TBlockWatch watch(help);
        // Each flag starts with the value that fails the test. A failed check inside the step
        // leaves only the lambda, and these values make sure that the test function then fails as
        // well.
        bool blockedWhileShown = true, visibleWhileShown = false, linkFollowed = false;
        TModalScript script;
        script.On<TfrmOptions>([&](QWidget* dialog) {
            // The blocked state is awaited first. Otherwise the later wait for its end could
            // succeed before the dialog had blocked anything, and would prove nothing about the
            // Help button.
            QTRY_VERIFY(watch.blocked);
            Press(dialog, "Help");
            QTRY_VERIFY(!watch.blocked);
            blockedWhileShown = watch.blocked;
            visibleWhileShown = help && help->isVisible();
            // Following a link shows that the window really takes mouse input, which being visible
            // does not prove. The Help button has led away from the contents, so the link has
            // somewhere to go.
            QVERIFY(ClickLink(help->Browser, "Contents"));
            QTRY_COMPARE(ShownTitle(), QString("Strova Help"));
            linkFollowed = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        m_window->ShowOptions();
        QVERIFY(!blockedWhileShown);
        QVERIFY(visibleWhileShown);
        QVERIFY(linkFollowed);
        // The help outlives the dialog and is the main window's again.
        QVERIFY(help);
        QVERIFY(help->isVisible());
        // While the dialog was open the help may have belonged to it; a parent that stayed the
        // dialog would take the help along when destroyed.
        QCOMPARE(help->parentWidget(), m_window.get());
    }

    // The help's "Keyboard shortcuts" page and README's keyboard section
    // name every key of the window and of the item editor.
    void everyKeyIsListedInTheHelpAndTheReadme()
    {
        // The keys are collected from the live objects, so a shortcut added to the window or the
        // item editor fails this test until both texts name it. PortableText spells them the same
        // way on each platform, as in "Ctrl+Shift+N".
        QStringList keys;
        for (QAction* action : m_window->findChildren<QAction*>())
            for (const QKeySequence& key : action->shortcuts())
                keys << key.toString(QKeySequence::PortableText);
        for (QShortcut* shortcut : m_window->findChildren<QShortcut*>())
            keys << shortcut->key().toString(QKeySequence::PortableText);
        // The AutoPaste key is held by its controller and is asked for separately from the actions
        // and shortcuts of the window.
        keys << Parts(m_window).AutoPaste()->Key().toString(QKeySequence::PortableText);
        TGroupContainer groups;
        TGroupObject* group = groups.Add(std::make_unique<TGroupObject>("Web"));
        group->Fields.Add(std::make_unique<TField>("Password", ftString));
        TItemObject item(group);
        // The group has one field, so the item gets one value to match before the editor is built
        // on it.
        item.Values.Add(TValue(ftString));
        TfrmItemProp editor(item, false, false);
        for (QShortcut* shortcut : editor.findChildren<QShortcut*>())
            keys << shortcut->key().toString(QKeySequence::PortableText);
        // A button's shortcut is a property of the button and not a QShortcut child, so the search
        // above does not find it. The casts give the two buttons one common type for the list.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(editor.btnCopy),
                                        static_cast<QAbstractButton*>(editor.btnMakePsw)})
            keys << button->shortcut().toString(QKeySequence::PortableText);
        // Buttons and shortcuts without a key yield an empty string, which names nothing that the
        // texts could list.
        keys.removeAll(QString());
        keys.removeDuplicates();
        // The new keys are among them.
        for (const char* key : {"Ctrl+P", "Ctrl+Shift+N", "Ctrl+Shift+E", "Ctrl+G", "Alt+E"})
            QVERIFY2(keys.contains(key), key);

        QVERIFY(Parts(m_window).Help()->Show(100));
        THelpBrowser* browser = Parts(m_window).Help()->Window->Browser;
        QVERIFY(QTest::qWaitForWindowExposed(Parts(m_window).Help()->Window));
        QVERIFY(ClickLink(browser, "Keyboard shortcuts"));
        QTRY_COMPARE(ShownTitle(), QString("Keyboard shortcuts"));
        const QString page = browser->toPlainText();

        // QT_TESTCASE_SOURCEDIR is the source folder of this test, tests/shell, so two steps up
        // lead to the README at the top of the project.
        QFile readme(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(readme.readAll());
        const qsizetype start = all.indexOf("\n## Keyboard\n");
        QVERIFY(start >= 0);
        // The section runs up to the next heading of the same level. The search begins at start +
        // 1 so that it does not find the Keyboard heading again: with start at 500 and the next
        // heading at 900, 400 characters are taken.
        const QString section = all.mid(start, all.indexOf("\n## ", start + 1) - start);

        // The key is escaped because a bare + is a quantifier in a regular expression. The two
        // lookarounds refuse a letter, digit, underscore or plus next to the key, so F1 is found
        // neither in F12 nor in Shift+F1.
        for (const QString& key : std::as_const(keys)) {
            // The whole key: "Ctrl+S" is not found in "Ctrl+Shift+N".
            const QRegularExpression named(QStringLiteral("(?<![\\w+])%1(?![\\w+])")
                                               .arg(QRegularExpression::escape(key)));
            QVERIFY2(page.contains(named), qPrintable("help: " + key));
            QVERIFY2(section.contains(named), qPrintable("README: " + key));
        }
    }

    void newHasTheShortcutTheHelpNames()
    {
        QCOMPARE(m_window->Commands()->Action(TCommand::New)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_N));
        QVERIFY(Parts(m_window).Help()->Show(100));
        QVERIFY(Parts(m_window).Help()->Window->Browser->toPlainText().contains("File > New (Ctrl+N)"));
    }

    void withoutTheHelpFileNothingHappens()
    {
        // An empty folder takes the place of the program's data, so this second window has no help
        // file to load. It is declared before the window and therefore outlives it.
        QTemporaryDir bare;
        TfrmStrova window(bare.path());
        QVERIFY(!Parts(window).Help()->Show(100));
        QVERIFY(!Parts(window).Help()->Window);
        SetHelpViewer({});
    }

    void aboutBoxShowsVersionAndSystem()
    {
        // The first two numbers form the version and the last two the build.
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
            Parts(m_window).Help()->ShowAbout(); // again, while it is open
            // Counted while the first box is still open, so a second one made by the repeated call
            // would raise the count to 2.
            for (QWidget* top : QApplication::topLevelWidgets())
                boxes += qobject_cast<TfrmAbout*>(top) ? 1 : 0;
            // Emitting the signal takes the place of a mouse click on the label; the mail address
            // it asks for is recorded in m_opened.
            emit about->LinkLabel2->clicked();
            about->accept();
        });
        m_window->Commands()->Action(TCommand::About)->trigger();
        QCOMPARE(title, QString("About Strova"));
        QCOMPARE(boxes, 1);
        QCOMPARE(m_opened.urls.size(), 1);
        QVERIFY(m_opened.urls.first().toString().startsWith("mailto:support@strova.example.org"));
    }

    void bugReportKeepsItsSubjectAsItIs()
    {
        m_window->Commands()->Action(TCommand::BugReport)->trigger();
        QCOMPARE(m_opened.urls.size(), 1);
        const QUrl mail = m_opened.urls.first();
        QCOMPARE(mail.path(), QString("support@strova.example.org"));
        // FullyDecoded turns percent escapes back into characters, so the subject is compared as a
        // person would read it, with its spaces and brackets.
        QCOMPARE(mail.query(QUrl::FullyDecoded),
                 "subject=Strova (version " + Parts(m_window).Help()->FileVersion() + ") bug report");
        // An empty version would satisfy the comparison above on both sides, so it is ruled out
        // here.
        QVERIFY(!Parts(m_window).Help()->FileVersion().isEmpty());
        m_window->Commands()->Action(TCommand::HomePage)->trigger();
        // value(1) gives an empty URL if nothing was added, so a missing entry fails the
        // comparison and does not reach past the end of the list.
        QCOMPARE(m_opened.urls.value(1), QUrl("https://strova.example.org/"));
    }
};

// TOpened and TestHelp both use Q_OBJECT in a .cpp file, so the moc output has to be included
// here, after their declarations.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
