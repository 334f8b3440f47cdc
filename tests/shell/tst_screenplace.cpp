/*
 * Checks where windows are placed, first with the placing functions on plain rectangles, then with
 * real windows on a simulated screen. The rectangle tests pass their own areas and do not depend
 * on the screen. The window tests do: their expected values assume 1600 x 1000, and initTestCase()
 * ends the run if the screen is different. Each window test prepares a temporary home with its
 * settings before it starts the main window, so no stored place passes from one row to the next.
 */
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/offscreenscreen.h"
#include "helpcontroller.h"
#include "helpwindow.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "optionsdialog.h"
#include "screenplace.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One screen of 3200 x 2000 pixels shown at twice the scale, so that Qt
// sees 1600 x 1000, as on a HiDPI laptop; windows get frames (a title bar)
// as under a window manager.
class TScaledScreen : public TOffscreenScreen
{
public:
    TScaledScreen() : TOffscreenScreen(3200, 2000, 2, true) {}
};

// In Qt's scaled pixels, not the screen's own. QRect::right() is the last column inside, 1599
// here, so the edge itself is right() + 1.
QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TestScreenPlace : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_files;

private slots:
    void initTestCase()
    {
        InstallFileSystem(&m_files);
        QCOMPARE(Area(), QRect(0, 0, 1600, 1000));
    }

    void fittedInto_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("fitted");
        // The area is 100,50 .. 899,649 (800 x 600).
        QTest::newRow("inside stays") << QRect(200, 100, 300, 200) << QRect(200, 100, 300, 200);
        QTest::newRow("off the top left") << QRect(-40, -30, 300, 200) << QRect(100, 50, 300, 200);
        // The area ends at 100 + 800 = 900, so a window 300 wide moves left to 600. Its top and
        // its size stay.
        QTest::newRow("past the right") << QRect(700, 100, 300, 200) << QRect(600, 100, 300, 200);
        QTest::newRow("past the bottom") << QRect(200, 600, 300, 200) << QRect(200, 450, 300, 200);
        // Larger than the area both ways: the size is cut to 800 x 600, which leaves 100,50 as the
        // only place.
        QTest::newRow("too wide and tall")
            << QRect(300, 200, 1200, 1600) << QRect(100, 50, 800, 600);
        // Nothing of it touches the area. It goes to the nearest corner, not the centre: 900 - 400
        // = 500 and 650 - 300 = 350.
        QTest::newRow("on a screen gone")
            << QRect(3000, 2000, 400, 300) << QRect(500, 350, 400, 300);
    }
    void fittedInto()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, fitted);
        QCOMPARE(FittedInto(window, QRect(100, 50, 800, 600)), fitted);
    }

    void restoredPlace_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("restored");
        // A screen of 1600 x 1000 and one of 1280 x 1024 to its right.
        QTest::newRow("on the screen") << QRect(100, 100, 800, 500) << QRect(100, 100, 800, 500);
        // Unlike FittedInto(), a small overhang is left alone: 20 pixels above the edge stay,
        // while the 100 in the next row are corrected.
        QTest::newRow("partly past an edge, title bar on")
            << QRect(1000, -20, 400, 500) << QRect(1000, -20, 400, 500);
        QTest::newRow("title bar above the screen")
            << QRect(100, -100, 800, 500) << QRect(100, 0, 800, 500);
        // This one reaches over both screens, yet it is cut to the size of the first and not
        // spread across the two.
        QTest::newRow("twice the screen's size")
            << QRect(300, 200, 2400, 1600) << QRect(0, 0, 1600, 1000);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
        // The second screen covers 1600 to 2879. The width is cut to 1280, which forces the left
        // edge to 1600; the height of 900 fits, so the top stays at 100.
        QTest::newRow("too wide for the second screen")
            << QRect(1700, 100, 1600, 900) << QRect(1600, 100, 1280, 900);
        // Moved up by the least that makes it whole: 1000 - 500 = 500. The left edge is kept.
        QTest::newRow("below every screen")
            << QRect(500, 3000, 800, 500) << QRect(500, 500, 800, 500);
    }
    void restoredPlace()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, restored);
        QCOMPARE(RestoredPlace(stored, {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)}),
                 restored);
    }

    void besideInArea_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("beside");
        // A 300 x 400 window in the area 0,0 .. 999,699, 8 pixels from its owner.
        QTest::newRow("room on the right")
            << QRect(100, 100, 400, 300) << QRect(508, 100, 300, 400);
        // On the right it would start at 958 and end at 1258, past 1000. On the left it starts at
        // 600 - 8 - 300 = 292.
        QTest::newRow("room on the left only")
            << QRect(600, 100, 350, 300) << QRect(292, 100, 300, 400);
        // Level with its owner it would end at 900, so its top moves up to 700 - 400 = 300.
        QTest::newRow("low owner: moved up onto the area")
            << QRect(100, 500, 400, 150) << QRect(508, 300, 300, 400);
        // There are 250 pixels free on the left and 150 on the right, and 308 are needed. The left
        // side would start at 250 - 308 = -58, which is brought to 0, overlapping the owner.
        QTest::newRow("no room either side: on the area, the roomier side")
            << QRect(250, 0, 600, 700) << QRect(0, 0, 300, 400);
    }
    void besideInArea()
    {
        QFETCH(QRect, owner);
        QFETCH(QRect, beside);
        QCOMPARE(BesideInArea(owner, QSize(300, 400), QRect(0, 0, 1000, 700)), beside);
    }

    void oversizedStoredWindowFitsTheScreen_data()
    {
        QTest::addColumn<bool>("placeStored");
        QTest::newRow("with its place") << true;
        QTest::newRow("size alone") << false;
    }
    void oversizedStoredWindowFitsTheScreen()
    {
        // As written at another scale: twice what the screen holds.
        QFETCH(bool, placeStored);
        QTemporaryDir home;
        QMap<QString, QVariant> stored{{"MainWindow/Width", 2400}, {"MainWindow/Height", 1600}};
        // Without Left and Top the program has to choose a place itself, and the size must be cut
        // in that case too.
        if (placeStored) {
            stored.insert("MainWindow/Left", 300);
            stored.insert("MainWindow/Top", 200);
        }
        UseQuietHome(home, stored);
        auto window = StartMainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The frame is checked, title bar included, since a client area that fits could still have
        // its title bar off the screen. It is read after exposure, when the frame is in place.
        QVERIFY2(Area().contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
    }

    void storedPlaceOnTheScreenStays()
    {
        QTemporaryDir home;
        UseQuietHome(home, {{"MainWindow/Width", 730},
                            {"MainWindow/Height", 618},
                            {"MainWindow/Left", 300},
                            {"MainWindow/Top", 200}});
        auto window = StartMainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // pos() counts from the outer frame while size() leaves the frame out, so stored place and
        // stored size are compared in different terms.
        QCOMPARE(window->pos(), QPoint(300, 200));
        QCOMPARE(window->size(), QSize(730, 618));
    }

    void helpFromADialogOpensBesideIt_data()
    {
        QTest::addColumn<QPoint>("dialogAt");
        QTest::addColumn<bool>("toTheRight");
        QTest::newRow("dialog at the top left") << QPoint(0, 0) << true;
        // The -1 stands for the right edge, worked out in the handler because the dialog's width
        // is known only once it is shown.
        QTest::newRow("dialog at the right edge") << QPoint(-1, 300) << false;
    }
    void helpFromADialogOpensBesideIt()
    {
        QFETCH(QPoint, dialogAt);
        QFETCH(bool, toTheRight);
        QTemporaryDir home;
        UseQuietHome(home);
        auto window = StartMainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QRect dialogFrame, helpFrame;
        bool helpShown = false;
        TModalScript script;
        script.On<TfrmOptions>([&](QWidget* dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // A dialog 500 wide, for example, would go to 1599 + 1 - 500 = 1100, its frame ending
            // exactly at the screen's edge.
            const int x = dialogAt.x() >= 0 ? dialogAt.x()
                                            : Area().right() + 1 - dialog->frameGeometry().width();
            dialog->move(x, dialogAt.y());
            // A move may take effect only after events have run. Help must not be asked for
            // earlier, or it would be placed beside the old position.
            QTRY_COMPARE(dialog->frameGeometry().topLeft(), QPoint(x, dialogAt.y()));
            Press(dialog, "Help");
            QPointer<TfrmHelp> help = Parts(window).Help()->Window;
            QTRY_VERIFY(help && help->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(help));
            // Both frames are copied while the two windows are still open, because the checks run
            // after the dialog has closed.
            dialogFrame = dialog->frameGeometry();
            helpFrame = help->frameGeometry();
            helpShown = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        window->ShowOptions();
        // A check that fails in the handler leaves it before the flag is set, so empty rectangles
        // are never compared below.
        QVERIFY(helpShown);
        // Whole on the screen, its title bar too, and clear of the dialog.
        QVERIFY(Area().contains(helpFrame));
        QVERIFY(!helpFrame.intersects(dialogFrame));
        if (toTheRight)
            QCOMPARE_GT(helpFrame.left(), dialogFrame.right());
        else
            QCOMPARE_LT(helpFrame.right(), dialogFrame.left());
        // Help opens level with the dialog, as in the rows of besideInArea_data() where the height
        // allows it.
        QCOMPARE(helpFrame.top(), dialogFrame.top());
    }
};

// Names TScaledScreen as the environment of the run; the 1600 x 1000 expected by the window tests
// comes from it.
STROVA_ENVIRONMENT_MAIN(TScaledScreen, TestScreenPlace, QApplication)

#include "tst_screenplace.moc"
