/*
 * Starts the main window in a temporary home and checks what it shows, what it takes from the ini
 * file and what it writes back on closing. A test seeds the file through WriteIni, builds the
 * window with Start, looks inside it through Parts and reads the outcome with IniValue. The home
 * is shared by the tests, but init removes the ini before each of them, so a test that writes no
 * settings sees a first run. Closing asks for confirmation by default, so a test that closes the
 * window either turns the question off or scripts the answer beforehand.
 */
#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "autopastecontroller.h"
#include "databasesession.h"
#include "filespanel.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "generatortool.h"
#include "groupbar.h"
#include "itemcardpanel.h"
#include "itemlistpanel.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "recentfiles.h"
#include "searchpanel.h"
#include "settings.h"
#include "startup.h"
#include "toolbarplaces.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// The contrast of two colours as the web's accessibility guidelines define it.
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: the weights add up to 1, so white gives 1 and black gives 0.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            v /= 255.0;
            // Dark channels take the straight part of the curve, the others the power part: 10 is
            // 0.0392 and is divided, 11 is 0.0431 and is raised.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double x = luminance(a), y = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white, and the added 0.05
    // keeps the divisor above zero.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and init. A slot ending in
// _data fills the rows for the slot of the same name, which then runs once per row.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Installed by address in initTestCase, so it has to live as long as the test object. The
    // first-run test also asks it directly whether a folder is read-only.
    TLinuxFileSystem m_files;

    // Whoever runs the tests has to set the variable; without it this is an empty string. The
    // folder must hold the files the window requires at its start.
    QString ProgramFolder() const { return qEnvironmentVariable("STROVA_PROGRAM_DIR"); }
    QString Ini() const { return m_home.filePath("data/Strova Files/strova.ini"); }

    // Merges into the file: keys that are not named keep their values, so a second call in one
    // test changes only what it lists.
    void WriteIni(const QMap<QString, QVariant>& values)
    {
        // mkpath also succeeds when the folder is already there, which lets a test call this
        // again.
        QDir().mkpath(QFileInfo(Ini()).path());
        // The object writes its changes when it is destroyed at the end of the function, so the
        // file is on disk before a window reads it.
        QSettings settings(Ini(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    // A new QSettings for each look, so none is held open across a window's exit. A missing key
    // gives an invalid value that toInt turns into 0; where absence itself matters the tests ask
    // contains() instead.
    QVariant IniValue(const QString& key) const
    {
        return QSettings(Ini(), QSettings::IniFormat).value(key);
    }

    // The caller owns the window and has to call show() where a test needs it on the screen. Until
    // then the tests ask child widgets isHidden(), because isVisible() is false for a child of a
    // window that is not shown.
    std::unique_ptr<TfrmStrova> Start(const QStringList& arguments = {})
    {
        return StartMainWindow(
            TWindowStart().WithArguments(arguments).From(ProgramFolder()).Hidden());
    }

private slots:
    // Runs once, before the first window is built, since the paths the tests compare lie in the
    // temporary home.
    void initTestCase()
    {
        UseTemporaryHome(m_home);
        QApplication::setApplicationName("Strova");
        InstallFileSystem(&m_files);
    }
    // Runs before each data row too, not just before each test. A file that is not there makes
    // remove() return false, which does not matter here.
    void init() { QFile::remove(Ini()); }

    // A Wayland session with neither a compositor that lends a keyboard nor
    // a portal: the status bar names both. A program on Xwayland may not be
    // told the session's type; the compositor's socket says it all the same.
    void waylandSessionSaysAutoPasteCannotWork_data()
    {
        QTest::addColumn<bool>("typeSaid");
        QTest::newRow("the session's type said") << true;
        QTest::newRow("only the compositor's socket") << false;
    }
    // The environment is changed only around Start, so the window has to find out about the
    // session while it starts.
    void waylandSessionSaysAutoPasteCannotWork()
    {
        QFETCH(bool, typeSaid);
        if (typeSaid)
            qputenv("XDG_SESSION_TYPE", "wayland");
        else
            qunsetenv("XDG_SESSION_TYPE");
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        // A path in the temporary home where no socket exists: the session looks like Wayland, yet
        // no compositor can be reached.
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(m_home.filePath("no-compositor")));
        auto window = Start();
        // Put back before the first check, because a failing QVERIFY leaves the function at once
        // and later tests would start with the changed environment.
        qunsetenv("XDG_SESSION_TYPE");
        qputenv("WAYLAND_DISPLAY", display);
        QVERIFY(window);
        QVERIFY(!Parts(window).AutoPaste()->HotKey());
        QVERIFY(!Parts(window).AutoPaste()->Keyboard());
        QVERIFY(Parts(window).AutoPaste()->OnWayland());
        // The reason takes the place of the F1 hint that the pane shows on a plain first run.
        QCOMPARE(Parts(window).HintPane()->text(),
                 QStringLiteral("AutoPaste is off: no virtual keyboard, no RemoteDesktop portal"));
    }

    // No ini exists here, so the first half sees built-in defaults and the second half sees those
    // same defaults written out by the exit.
    void firstRunUsesTheDesignDefaults()
    {
        auto window = Start();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Strova"));
        QCOMPARE(window->size(), QSize(730, 618));
        // isHidden() tells whether the panel itself was put away, which can be asked before the
        // window is shown.
        QVERIFY(!Parts(window).CommonPanel()->isHidden());
        QVERIFY(!window->statusBar()->isHidden());
        QVERIFY(!Parts(window).ItemCard()->isHidden());
        QVERIFY(Parts(window).FilesPanel()->isHidden());
        QVERIFY(!Parts(window).FilesPanelWanted());
        QCOMPARE(Parts(window).ItemsPanel()->ViewStyle(), 3);
        QCOMPARE(Parts(window).AutoPaste()->Key(), QKeySequence(QStringLiteral("Ctrl+Alt+V")));
        QVERIFY(Parts(window).StartupPath().isEmpty());
        QCOMPARE(window->Session()->DataFolder, m_home.filePath("data/Strova Files/"));
        // The folder has to exist, be closed to group and others, whose permission bits 0x0077
        // covers, and be read-only.
        QVERIFY(QFileInfo(Parts(window).EmptyFolder()).isDir());
        // Made private, whatever the umask, before it was made read-only.
        QCOMPARE(QFileInfo(Parts(window).EmptyFolder()).permissions() & 0x0077, 0);
        QVERIFY(m_files.IsReadOnly(Parts(window).EmptyFolder()));
        QCOMPARE(Parts(window).HintPane()->text(), QStringLiteral("Press F1 for help..."));
        // Without a database the browser regions are put away.
        QVERIFY(!Parts(window).CommonPanel()->IsExpanded("Groups"));
        // The files panel can't be asked for while no database is open, so its menu entry is
        // greyed.
        QVERIFY(!Parts(window).miFilesVisible()->isEnabled());

        // Exit asks first; Yes writes the file.
        TModalScript script;
        // Registered before close(), which does not return until its message box has been
        // answered.
        script.On<QMessageBox>([](QWidget* box) {
            QVERIFY(
                static_cast<QMessageBox*>(box)->text().contains("Are you sure you want to exit?"));
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        window->show();
        // With this mask a file created in the usual way would get 0666 without 022, that is 0644,
        // readable by everyone. The permissions checked below therefore have to come from the
        // program and not from a strict mask of the shell.
        const mode_t previous = ::umask(022);
        QVERIFY(window->close());
        ::umask(previous);
        // The settings name the user's files: they are the user's alone.
        QCOMPARE(QFile::permissions(Ini()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // 0 stands for a normal window; a maximised one is stored as 2.
        QCOMPARE(IniValue("MainWindow/State").toInt(), 0);
        QCOMPARE(IniValue("MainWindow/Width").toInt(), 730);
        QCOMPARE(IniValue("MainWindow/Height").toInt(), 618);
        QCOMPARE(IniValue("MainWindow/FilesPanel_Visible").toInt(), 0);
        QCOMPARE(IniValue("MainWindow/ItemCard_Visible").toInt(), 1);
        QCOMPARE(IniValue("PasswordGen/Template").toString(), QStringLiteral("AAA09-AAA09-AAA09"));
        QCOMPARE(IniValue("MenuBarButtons/btnPrint").toInt(), 1);
        // No database was opened, so the key must be absent. Reading its value could not tell that
        // from an empty path.
        QVERIFY(!QSettings(Ini(), QSettings::IniFormat).contains("AtStartup/RecentFile"));
    }

    // The generator's new settings have keys of their own; PasswordType
    // keeps the type it held while passphrases are chosen.
    void passphraseSettingsSurviveARestart()
    {
        // The confirmation is off so that close() goes through without a message box. PasswordType
        // 2 and Passphrase 1 are set together to see which of them decides.
        WriteIni({{"SecSettings/ConfirmationAtExit", 0},
                  {"PasswordGen/PasswordType", 2},
                  {"PasswordGen/Passphrase", 1},
                  {"PasswordGen/PassphraseWords", 8},
                  {"PasswordGen/PassphraseSeparator", " - "},
                  {"PasswordGen/PassphraseCapitals", 1},
                  {"PasswordGen/Symbols", 1}});
        auto window = Start();
        QVERIFY(window);
        TGeneratorSettings* settings = Parts(window).Generator()->Page->Settings;
        // Passphrase 1 wins over the stored PasswordType 2.
        QCOMPARE(settings->Type(), int(TGeneratorSettings::ptPassphrase));
        QCOMPARE(settings->edWords->value(), 8);
        // The blanks at both ends belong to the separator and must survive both reading and
        // writing.
        QCOMPARE(settings->edSeparator->text(), QStringLiteral(" - "));
        QVERIFY(settings->cbCapitals->isChecked());
        QVERIFY(settings->CheckBox4->isChecked());
        window->show();
        QVERIFY(window->close());
        // Still 2: choosing passphrases must not overwrite the type that applies once they are
        // switched off.
        QCOMPARE(IniValue("PasswordGen/PasswordType").toInt(), 2);
        QCOMPARE(IniValue("PasswordGen/Passphrase").toInt(), 1);
        QCOMPARE(IniValue("PasswordGen/PassphraseWords").toInt(), 8);
        QCOMPARE(IniValue("PasswordGen/PassphraseSeparator").toString(), QStringLiteral(" - "));
    }

    // The stored size, view style and key differ from the defaults of a first run (730 by 618,
    // style 3, Ctrl+Alt+V), so a setting that was ignored would be noticed.
    void secondStartRestoresWhatWasWritten()
    {
        WriteIni({{"SecSettings/ConfirmationAtExit", 0},
                  {"MainWindow/State", 0},
                  {"MainWindow/Top", 40},
                  {"MainWindow/Left", 50},
                  {"MainWindow/Width", 800},
                  {"MainWindow/Height", 500},
                  {"MainWindow/StatusBar_Visible", 0},
                  {"MainWindow/CommonPanel_Visible", 0},
                  {"MainWindow/RecordsList_ViewStyle", 1},
                  {"MainWindow/SeachBox_Width", 150},
                  {"MainWindow/AutoPaste_Key", "Ctrl+Shift+P"}});
        auto window = Start();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(800, 500));
        // Left is x and Top is y, hence 50 before 40.
        QCOMPARE(window->pos(), QPoint(50, 40));
        QVERIFY(window->statusBar()->isHidden());
        QVERIFY(Parts(window).CommonPanel()->isHidden());
        QCOMPARE(Parts(window).ItemsPanel()->ViewStyle(), 1);
        // The stored style and search box width are what the user sees.
        QCOMPARE(Parts(window).ItemsPanel()->ItemViews->currentWidget(), Parts(window).ItemsPanel()->IconView);
        // Style 1 is the icon view switched to list mode, not a widget of its own, so both the
        // current widget and its mode are checked.
        QCOMPARE(Parts(window).ItemsPanel()->IconView->viewMode(), QListView::ListMode);
        QCOMPARE(Parts(window).SearchPanel()->BoxWidth(), 150);
        QCOMPARE(Parts(window).AutoPaste()->Key(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
        window->show();
        QVERIFY(window->close());
        // The exit has to write the restored values again, not the defaults, and to record parts
        // that were put away as 0 although the window itself was visible.
        QCOMPARE(IniValue("MainWindow/SeachBox_Width").toInt(), 150);
        QCOMPARE(IniValue("MainWindow/StatusBar_Visible").toInt(), 0);
        QCOMPARE(IniValue("MainWindow/CommonPanel_Visible").toInt(), 0);
    }

    // One ini file is carried through three starts, so each part builds on what the exit before it
    // wrote.
    void maximisedAndMinimisedExits()
    {
        WriteIni({{"SecSettings/ConfirmationAtExit", 0},
                  {"MainWindow/Width", 800},
                  {"MainWindow/Height", 500}});
        auto window = Start();
        window->showMaximized();
        // The window manager may change the state with a delay, so this is polled; the same goes
        // for minimising below.
        QTRY_VERIFY(window->isMaximized());
        QVERIFY(window->close());
        QCOMPARE(IniValue("MainWindow/State").toInt(), 2);
        QCOMPARE(IniValue("MainWindow/Width").toInt(), 800); // the normal geometry stays
        // The new window is built before the assignment destroys the old one, so for a moment both
        // exist. The old one has already been closed and has written its settings.
        window = Start();
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        window->close();

        // Only State and Width change; the height of 500 and the switched-off confirmation stay
        // from the first call.
        WriteIni({{"MainWindow/State", 0}, {"MainWindow/Width", 640}});
        window = Start();
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        QVERIFY(window->close());
        // A minimised exit is stored as 0, a normal window, so the next start does not come up as
        // an icon. The width is again that of the normal geometry.
        QCOMPARE(IniValue("MainWindow/State").toInt(), 0);
        QCOMPARE(IniValue("MainWindow/Width").toInt(), 640);
    }

    // The file is compared byte for byte, so even writing the same settings in another form would
    // fail the test.
    void answeringNoLeavesEverything()
    {
        WriteIni({{"MainWindow/Width", 700}});
        // Read before the window starts, so a write during the start would show up as well as one
        // on the refused exit.
        QFile before(Ini());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray content = before.readAll();
        auto window = Start();
        window->show();
        TModalScript script;
        script.On<QMessageBox>(
            [](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
        // close() returns false when the window refuses the close event.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        // Opened again by name: the first handle stands at its end, and would still point to the
        // old file if that had been replaced.
        QFile after(Ini());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), content);
        // Switched off so that the last close does not stop to ask again.
        Parts(window).Options().confirmationAtExit = false;
        window->close();
    }

    void argumentsAreJoinedIntoOnePath_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path");
        // A path that was split at its blank arrives as two arguments and has to become one path
        // again.
        QTest::newRow("path with a blank")
            << QStringList{"/home/me/My", "Data/a.svd"} << "/home/me/My Data/a.svd";
        QTest::newRow("one argument") << QStringList{"/data/home.svd"} << "/data/home.svd";
        // Joined with blanks this gives "  /x.svd ", so the blanks at both ends have to go as
        // well.
        QTest::newRow("outer blanks") << QStringList{" ", "/x.svd", ""} << "/x.svd";
    }
    // Checks the joining on its own and then through a whole start, where the joined path has to
    // become the startup file.
    void argumentsAreJoinedIntoOnePath()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        QCOMPARE(JoinArguments(arguments), path);
        // A recent file is stored as well, so the comparison shows that the arguments win over it.
        WriteIni({{"AtStartup/RecentFile", "/recent.svd"}});
        TModalScript notFound; // the made-up paths do not exist
        QCOMPARE(Parts(Start(arguments)).StartupPath(), path);
    }

    void openModeChoosesTheStartupFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("path");
        // Mode 0 takes the recent file, 1 opens nothing and 2 takes the custom file.
        QTest::newRow("recent") << 0 << "/recent.svd";
        QTest::newRow("nothing") << 1 << "";
        QTest::newRow("custom") << 2 << "/custom.svd";
    }
    // Both paths are stored in each row, so only the mode can explain which one is chosen.
    void openModeChoosesTheStartupFile()
    {
        QFETCH(int, mode);
        QFETCH(QString, path);
        WriteIni({{"AtStartup/RecentFile", "/recent.svd"},
                  {"AtStartup/CustomFile", "/custom.svd"},
                  {"AtStartup/OpenMode", mode}});
        TModalScript notFound; // the made-up paths do not exist
        QCOMPARE(Parts(Start()).StartupPath(), path);
    }

    // Eight entries go in, and the first five come out in their order.
    void recentFilesReadFiveOfEight()
    {
        QMap<QString, QVariant> values{{"SecSettings/ConfirmationAtExit", 0}};
        for (int i = 0; i < 8; ++i)
            values.insert(QStringLiteral("MRUList/%1").arg(i), QStringLiteral("/db/%1.svd").arg(i));
        WriteIni(values);
        auto window = Start();
        QCOMPARE(Parts(window).Recent()->Paths(),
                 QStringList({"/db/0.svd", "/db/1.svd", "/db/2.svd", "/db/3.svd", "/db/4.svd"}));
        window->close();
        // The exit has to remove entries 5 to 7 from the file, not just rewrite 0 to 4; otherwise
        // eight keys would remain.
        QCOMPARE(QSettings(Ini(), QSettings::IniFormat).allKeys().filter("MRUList/").size(), 5);
    }

    void hiddenToolbarButtonsStayHiddenUntilReset()
    {
        WriteIni({{"SecSettings/ConfirmationAtExit", 0}, {"MenuBarButtons/btnPrint", 0}});
        auto window = Start();
        // The count and both ends are fixed here, so adding a button or changing the first or last
        // one means changing this test.
        QCOMPARE(Parts(window).Toolbar()->Names().size(), 17);
        QCOMPARE(Parts(window).Toolbar()->Names().first(), QStringLiteral("btnNewDatabase"));
        QCOMPARE(Parts(window).Toolbar()->Names().last(), QStringLiteral("btnHelp"));
        // A place is an action, and isVisible() is its own flag, so it can be asked although the
        // window is not shown.
        QVERIFY(!Parts(window).Toolbar()->Place("btnPrint")->isVisible());
        QVERIFY(Parts(window).Toolbar()->Place("btnSave")->isVisible());
        window->close();
        QCOMPARE(IniValue("MenuBarButtons/btnPrint").toInt(), 0);

        window = Start();
        QVERIFY(!Parts(window).Toolbar()->Place("btnPrint")->isVisible());
        Parts(window).Toolbar()->Place("btnHelp")->setVisible(false); // the user removes another
        // Has to bring back both the button hidden by the file and the one hidden during this run.
        Parts(window).Toolbar()->Reset();
        QVERIFY(Parts(window).Toolbar()->Place("btnPrint")->isVisible());
        QVERIFY(Parts(window).Toolbar()->Place("btnHelp")->isVisible());
        // Checked before the exit, which writes the button keys again: Reset itself must have
        // deleted the key from the file.
        QVERIFY(!QSettings(Ini(), QSettings::IniFormat).contains("MenuBarButtons/btnPrint"));
        window->close();
    }

    // A hint is "short|long". The long part is shown, a hint without a bar is shown whole, and an
    // empty result falls back to the F1 text.
    void longHintsGoToTheStatusBar_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two parts") << "Open|Open a database file"
                                   << "Open a database file";
        QTest::newRow("one part") << "Only this"
                                  << "Only this";
        QTest::newRow("empty long part") << "Short|"
                                         << "Press F1 for help...";
        QTest::newRow("empty") << ""
                               << "Press F1 for help...";
    }
    void longHintsGoToTheStatusBar()
    {
        QFETCH(QString, hint);
        QFETCH(QString, shown);
        // Built directly instead of through Start, so the hint pane has to work once the
        // constructor is done.
        TfrmStrova window(ProgramFolder());
        window.ShowLongHint(hint);
        QCOMPARE(Parts(window).HintPane()->text(), shown);
    }

    // The same menu entry opens and closes the panel, so it is triggered twice.
    void tipOfTheDayPanel()
    {
        auto window = Start();
        QVERIFY(Parts(window).pnlTips()->isHidden());
        Parts(window).miTips()->trigger();
        QVERIFY(!Parts(window).pnlTips()->isHidden());
        // Which tip comes up is left open; it only has to be one of the loaded lines.
        QVERIFY(Parts(window).Tips()->Lines.contains(Parts(window).lblTip()->text()));
        Parts(window).miTips()->trigger();
        QVERIFY(Parts(window).pnlTips()->isHidden());
        Parts(window).Options().confirmationAtExit = false;
    }

    // Pictures on every button, and room for all of them in the window's
    // design width.
    void toolbarShowsPicturesAndFitsTheDesignWidth()
    {
        auto window = Start();
        QVERIFY(!window->windowIcon().isNull());
        for (const QString& name : Parts(window).Toolbar()->Names()) {
            // GroupsCombo is excused from having a picture, but not from the visibility check
            // below.
            if (name != "GroupsCombo")
                QVERIFY2(!Parts(window).Toolbar()->Place(name)->icon().isNull(), qPrintable(name));
        }
        window->resize(730, 618);
        window->show();
        // The toolbar's layout can be judged only once the window is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Qt's own name for the button that appears when a toolbar is too narrow. It may not exist
        // at all, which counts as a pass.
        auto* overflow = Parts(window).Standard()->findChild<QToolButton*>("qt_toolbar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        // The widget is asked and not the action: an action keeps its visible flag even when the
        // toolbar had no room for its button.
        for (const QString& name : Parts(window).Toolbar()->Names())
            QVERIFY2(Parts(window).Standard()->widgetForAction(Parts(window).Toolbar()->Place(name))->isVisible(),
                     qPrintable(name));
        Parts(window).Options().confirmationAtExit = false;
    }

    // Alt and a letter reach every menu and every entry, one letter each.
    void everyMenuEntryHasItsOwnMnemonic()
    {
        auto window = Start();
        // findChildren looks through the whole tree, so submenus are checked too.
        QList<QMenu*> menus{window->menuBar()->findChildren<QMenu*>()};
        QList<QAction*> bar = window->menuBar()->actions();
        menus.prepend(nullptr); // the menu bar itself
        for (QMenu* menu : menus) {
            const QList<QAction*> entries = menu ? menu->actions() : bar;
            // A new set for each menu, because a letter has to be unique only among entries that
            // are open together.
            QSet<QChar> letters;
            for (QAction* entry : entries) {
                if (entry->isSeparator())
                    continue;
                const QString text = entry->text();
                const qsizetype amp = text.indexOf('&');
                // The ampersand must be there and must have a character after it. "Sa&ve" has it
                // at 2, so its letter is the one at 3, "v".
                QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
                // Lower case, because Alt+F and Alt+f are the same key to the user.
                const QChar letter = text.at(amp + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(text));
                letters.insert(letter);
            }
        }
        Parts(window).Options().confirmationAtExit = false;
    }

    // Header captions stay readable over the whole gradient; the warning
    // strip carries the warning sign.
    void headersAreReadableAndTheWarningHasItsSign()
    {
        auto window = Start();
        const QList<TGradientLabel*> headers = window->findChildren<TGradientLabel*>();
        // Without a minimum the loop would pass on a window that has no headers at all.
        QVERIFY(headers.size() >= 4);
        for (TGradientLabel* header : headers) {
            const QColor text = header->palette().color(QPalette::WindowText);
            // 4.5 is the usual minimum for text of normal size. It is asked for at both ends of
            // the gradient, since a caption readable on one colour may be lost on the other.
            QVERIFY2(Contrast(text, header->BeginColor()) >= 4.5, qPrintable(header->Caption()));
            QVERIFY2(Contrast(text, header->EndColor()) >= 4.5, qPrintable(header->Caption()));
        }
        auto* sign = Parts(window).TopPanel()->findChild<QLabel*>("TopPanelIcon");
        QVERIFY(sign);
        QVERIFY(!sign->pixmap().isNull());
        Parts(window).Options().confirmationAtExit = false;
    }

    // The stored place has no screen under it, so the window must move; the second half makes sure
    // that a usable place is left exactly as stored.
    void placeOffEveryScreenMovesOntoOne()
    {
        WriteIni({{"SecSettings/ConfirmationAtExit", 0},
                  {"MainWindow/Left", 5000},
                  {"MainWindow/Top", -3000}});
        auto window = Start();
        bool onAScreen = false;
        // It is enough that one screen holds the top left corner, so the test does not depend on
        // how many screens there are.
        for (QScreen* screen : QGuiApplication::screens())
            onAScreen = onAScreen || screen->availableGeometry().contains(window->pos());
        QVERIFY2(onAScreen, qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
        WriteIni({{"MainWindow/Left", 30}, {"MainWindow/Top", 40}});
        QCOMPARE(Start()->pos(), QPoint(30, 40));
    }

    void missingRequiredFilesEndTheStart_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no dictionary") << QStringList{"svdlib.so"} << "strova.dic";
        QTest::newRow("no library") << QStringList{"strova.dic"} << "svdlib.so";
        // With both missing, the dictionary is the one named, so the order in which the files are
        // looked for matters.
        QTest::newRow("neither") << QStringList{} << "strova.dic";
    }
    void missingRequiredFilesEndTheStart()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, missing);
        QTemporaryDir folder;
        // The files present are real copies, so only the absent one can stop the start.
        for (const QString& name : present)
            QFile::copy(ProgramFolder() + "/" + name, folder.filePath(name));
        QString text;
        TModalScript script;
        // Runs while FormCreate waits in its message box. The text is kept in a local variable and
        // compared after the call has returned.
        script.On<QMessageBox>([&text](QWidget* box) {
            text = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        // Built by hand, because FormCreate's refusal is what is being tested.
        TfrmStrova window(folder.path());
        QVERIFY(!window.FormCreate({}));
        QCOMPARE(text, QStringLiteral("File \"%1\" not found!").arg(missing));
        QVERIFY(!window.isVisible());
        // A start that failed must leave no settings behind.
        QVERIFY(!QFile::exists(Ini()));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main.moc"
