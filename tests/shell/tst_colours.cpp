/*
 * Checks that Strova's text is readable in the light and dark schemes, and that the window takes
 * its scheme from the option or from the desktop. Contrast is worked out here independently, so
 * the program's own colour functions are measured against a second calculation. One test gathers
 * inks and papers from a window's widgets and reports all the failures together. Others talk, line
 * by line, to a helper process that plays the desktop's portal and must be serving before the
 * window starts. The palette belongs to the whole application, so it is reset after each test.
 */
#include "../support/grouplist.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/privatebus.h"
#include "../support/testdatabase.h"
#include "aboutdialog.h"
#include "appearanceportal.h"
#include "colourscheme.h"
#include "contrast.h"
#include "databasesession.h"
#include "itemdialog.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "msgdialog.h"
#include "titleband.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <cmath>

namespace {

// WCAG 2's contrast ratio, worked out here from its definition: the
// relative luminance of sRGB, (L1 + 0.05) / (L2 + 0.05).
double Luminance(const QColor& colour)
{
    // Undoes the sRGB curve for one channel, 0 to 255. Near black the curve is a straight line: 10
    // gives 0.0392 and is divided by 12.92, while 11 gives 0.0431 and takes the power.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is never below 1. White and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool LooksDark(const QPalette& palette)
{
    // The limit falls just under middle grey: a window of grey 123 counts as dark (0.198), one of
    // grey 124 as light (0.202).
    return Luminance(palette.color(QPalette::Window)) < 0.2;
}

// The stand-in portal, started with `arguments`; "ready" once it serves.
class TFakePortal
{
public:
    explicit TFakePortal(const QStringList& arguments)
    {
        m_process.start(QCoreApplication::applicationDirPath() + "/fakeportal", arguments);
        // A constructor cannot return a failure, so the outcome is kept for Started(), which a
        // test checks before it relies on the portal.
        m_started =
            m_process.waitForStarted() && QTest::qWaitFor([this] { return Said("ready"); }, 30000);
    }
    ~TFakePortal()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool Started() const { return m_started; }
    // Lines are kept once read, so this asks whether the line was ever said, not whether it came
    // last. A second "scheme 2" could not be told from the first.
    bool Said(const QString& line)
    {
        // Blocks for at most 20 ms, so a caller that polls still gets to run its own events. The
        // result is ignored because lines may already be waiting in the buffer.
        m_process.waitForReadyRead(20);
        // Takes whole lines only; a line that has arrived in part stays in the buffer for a later
        // call.
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine().trimmed());
        return m_lines.contains(line);
    }
    // The write is buffered and goes out while events run or a later Said() waits, so follow it
    // with a wait.
    void Tell(const QByteArray& line) { m_process.write(line + '\n'); }

private:
    QProcess m_process;
    QStringList m_lines;
    bool m_started = false;
};

// Each ink Strova sets and the paper under it, as "where" lines.
struct TInks
{
    QStringList unreadable;
    void Check(const QString& where, const QColor& ink, const QColor& paper)
    {
        // The unrounded ratio is compared, so 4.496 is listed although it prints as 4.50.
        const double ratio = Contrast(ink, paper);
        if (ratio < 4.5)
            unreadable << QStringLiteral("%1: %2 on %3 is %4 to 1")
                              .arg(where, ink.name(), paper.name())
                              .arg(ratio, 0, 'f', 2);
    }
};

} // namespace

class TestColours : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;

    // The scheme is stored before the window is created, so the window starts with it. Returns
    // null if the window was not created or never got exposed, so callers check the result first.
    std::unique_ptr<TfrmStrova> Start(int scheme, const QString& database = {})
    {
        UseQuietHome(m_home, {{"SecSettings/ColorScheme", scheme}});
        auto window = StartMainWindow(TWindowStart().WithArguments(
            database.isEmpty() ? QStringList() : QStringList{database}));
        if (window && !QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        InstallFileSystem(&m_files);
        // The palette the desktop gives, before Strova chose any.
        ApplyColourChoice(ccFollowDesktop, dsNoPreference);
        // The tests that expect the desktop's own palette to be light depend on this.
        QVERIFY(!LooksDark(QApplication::palette()));
    }
    void cleanup() { ApplyColourChoice(ccFollowDesktop, dsNoPreference); }

    // Published figures: black on white 21:1, #767676 on white 4.54:1 (the
    // lightest grey that passes), #777777 4.48:1.
    void contrastRatioIsWcags_data()
    {
        QTest::addColumn<QColor>("one");
        QTest::addColumn<QColor>("other");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("#767676 on white") << QColor("#767676") << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777 on white") << QColor("#777777") << QColor(Qt::white) << 4.48;
        QTest::newRow("same colour") << QColor("#336699") << QColor("#336699") << 1.0;
    }
    void contrastRatioIsWcags()
    {
        QFETCH(QColor, one);
        QFETCH(QColor, other);
        QFETCH(double, ratio);
        // This measures the program's ContrastRatio, not the Contrast above. The tolerance allows
        // for the expected figures being rounded to two decimals.
        QVERIFY2(std::abs(ContrastRatio(one, other) - ratio) < 0.01,
                 qPrintable(QString::number(ContrastRatio(one, other))));
    }

    // Any wanted colour on any paper comes back readable, and unchanged
    // where it was readable already.
    void readableOnReachesTheRatio()
    {
        const QList<QColor> colours{Qt::black,
                                    Qt::white,
                                    QColor(40, 80, 160),
                                    QColor(0, 0, 255),
                                    QColor(128, 128, 128),
                                    QColor(255, 255, 204),
                                    QColor(120, 170, 255),
                                    QColor(200, 30, 30),
                                    QColor(30, 30, 32)};
        // Each of the nine colours serves as paper and as ink, 81 pairs in all. They include each
        // colour on itself, where the ratio is 1 and the ink has to change.
        for (const QColor& paper : colours) {
            for (const QColor& wanted : colours) {
                const QColor got = ReadableOn(wanted, paper);
                QVERIFY2(Contrast(got, paper) >= 4.5,
                         qPrintable(wanted.name() + " on " + paper.name() + " -> " + got.name()));
                if (Contrast(wanted, paper) >= 4.5)
                    QCOMPARE(got, wanted);
                const QColor text = TextInkOn(wanted, paper);
                QVERIFY(Contrast(text, paper) >= 4.5);
                // Black or white is always enough: at the worst paper, of luminance about 0.18,
                // both still reach about 4.58 to 1.
                if (Contrast(wanted, paper) < 4.5)
                    QVERIFY(text == QColor(Qt::black) || text == QColor(Qt::white));
            }
        }
    }

    void everyInkReads_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("light") << int(ccLight);
        QTest::newRow("dark") << int(ccDark);
    }
    void everyInkReads()
    {
        QFETCH(int, scheme);
        const QString database = m_home.filePath("inks.svd");
        QVERIFY(WriteTestDatabase(database, {{"Web",
                                              {{"Site", ftString}, {"Address", ftString}},
                                              {{"Example", "https://example.org/login"}}}}));
        auto window = Start(scheme, database);
        QVERIFY(window);
        // Makes sure the scheme took effect first; otherwise the dark row could pass on light
        // colours.
        QCOMPARE(LooksDark(QApplication::palette()), scheme == ccDark);
        ChooseShownRow(Parts(window).GroupList(), 0);
        Parts(window).ItemsPanel()->SelectRow(0);
        TInks inks;

        // The card: every run of text on its paper, the dates above it.
        TItemCardPanel* card = Parts(window).ItemCard();
        QVERIFY(card->PaperSheetPanel->isVisible());
        // The paper as painted: by the view's viewport.
        const QWidget* viewport = card->reItemCard->viewport();
        const QColor paper = viewport->palette().color(viewport->backgroundRole());
        // The dates are measured against the same paper further down, which holds only if the
        // panel around the view has the view's colour.
        QCOMPARE(card->PaperSheetPanel->palette().color(card->PaperSheetPanel->backgroundRole()),
                 paper);
        int runs = 0;
        for (QTextBlock block = card->reItemCard->document()->begin(); block.isValid();
             block = block.next()) {
            // These formats are stored in the document. A run without a colour of its own is drawn
            // in the view's text colour, so that one is measured instead.
            for (const QTextLayout::FormatRange& range : block.textFormats()) {
                const QColor ink = range.format.hasProperty(QTextFormat::ForegroundBrush)
                                       ? range.format.foreground().color()
                                       : card->reItemCard->palette().color(QPalette::Text);
                inks.Check("card: " + block.text().mid(range.start, range.length), ink, paper);
                ++runs;
            }
            // Formats laid over the text by the layout are not part of the document's own, so the
            // loop above does not meet them.
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                inks.Check("card link: " + block.text().mid(range.start, range.length),
                           range.format.foreground().color(), paper);
        }
        // An empty card would give the loops nothing to fault, and the test would pass without
        // having measured it.
        QVERIFY(runs >= 4);
        for (QLabel* label : {card->lblCreated, card->lblModified})
            inks.Check("card date", label->palette().color(QPalette::WindowText), paper);

        // The side panel's links and the header strips.
        for (TLinkLabel* link : window->findChildren<TLinkLabel*>()) {
            // The paper is taken from the parent's palette, in the role the parent uses for its
            // background.
            const QWidget* under = link->parentWidget();
            inks.Check("link " + link->text(), link->palette().color(QPalette::WindowText),
                       under->palette().color(under->backgroundRole()));
        }
        for (TGradientLabel* strip : window->findChildren<TGradientLabel*>()) {
            if (strip->Caption().isEmpty())
                continue;
            // The strip shades from one colour to the other, so its caption has to read at both
            // ends.
            for (const QColor& end : {strip->BeginColor(), strip->EndColor()})
                inks.Check("strip " + strip->Caption(),
                           strip->palette().color(QPalette::WindowText), end);
        }

        // A message, a dialog's banner, the item editor, the about box.
        std::unique_ptr<QDialog> message(
            CreateRegionMessageDialog("Delete it?", mtConfirmation, mbYes | mbNo, nullptr, 0, 0));
        for (QLabel* label : message->findChildren<QLabel*>())
            inks.Check("message " + label->text(), label->palette().color(QPalette::WindowText),
                       DialogColor());
        for (QAbstractButton* button : message->findChildren<QAbstractButton*>())
            inks.Check("message button " + button->text(),
                       button->palette().color(QPalette::ButtonText), DialogColor());
        QWidget host;
        const TTitleBand band = MakeTitleBand("Banner", &host);
        inks.Check("banner", band.caption->palette().color(QPalette::WindowText),
                   band.band->palette().color(band.band->backgroundRole()));
        TModalScript script;
        bool edited = false;
        // Registered before the action is triggered, because the editor runs modally and the
        // trigger returns only after it closes. Rejecting it leaves the item unchanged, and the
        // flag proves that the labels were visited.
        script.On<TfrmItemProp>([&](QWidget* dialog) {
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->text().endsWith(':') || !label->isVisible())
                    continue;
                const QWidget* under = label->parentWidget();
                inks.Check("item editor " + label->text(),
                           label->palette().color(QPalette::WindowText),
                           under->palette().color(QPalette::Window));
            }
            edited = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        window->Commands()->Action(TCommand::EditItem)->trigger();
        QVERIFY(edited);
        TfrmAbout about("1.0", nullptr);
        for (QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // Reads the role the label really uses, which need not be WindowText.
            inks.Check("about " + label->text(), label->palette().color(label->foregroundRole()),
                       about.palette().color(about.backgroundRole()));
        }
        QVERIFY2(inks.unreadable.isEmpty(), qPrintable(inks.unreadable.join('\n')));
    }

    void followsTheDesktopsChoice_data()
    {
        QTest::addColumn<QStringList>("portal");
        QTest::newRow("ReadOne") << QStringList{"--color-scheme", "1"};
        QTest::newRow("Read alone") << QStringList{"--color-scheme", "1", "--old-settings"};
    }
    void followsTheDesktopsChoice()
    {
        QFETCH(QStringList, portal);
        // Started before the window, so that the window's first reading of the desktop's choice
        // finds an answer. Here 1 asks for dark, 2 for light and 0 states no preference.
        TFakePortal desktop(portal);
        QVERIFY(desktop.Started());
        auto window = Start(ccFollowDesktop);
        QVERIFY(window);
        QVERIFY(desktop.Said("read"));
        // Checked without waiting: the window has to be dark by the time it is shown, not turn
        // dark afterwards.
        QVERIFY(LooksDark(QApplication::palette()));
        desktop.Tell("scheme 2");
        QTRY_VERIFY(desktop.Said("scheme 2"));
        // The change reaches the window through the event loop, after the portal has acknowledged
        // it, so the palette needs a wait of its own.
        QTRY_VERIFY(!LooksDark(QApplication::palette()));
        desktop.Tell("scheme 1");
        QTRY_VERIFY(LooksDark(QApplication::palette()));
        // No preference: the desktop's own palette, light here.
        desktop.Tell("scheme 0");
        QTRY_VERIFY(!LooksDark(QApplication::palette()));
    }

    void theOptionOverridesTheDesktop_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light on a dark desktop") << int(ccLight) << "1" << false;
        QTest::newRow("dark on a light desktop") << int(ccDark) << "2" << true;
        QTest::newRow("dark without a preference") << int(ccDark) << "0" << true;
    }
    void theOptionOverridesTheDesktop()
    {
        QFETCH(int, scheme);
        QFETCH(QString, desktop);
        QFETCH(bool, dark);
        TFakePortal portal({"--color-scheme", desktop});
        QVERIFY(portal.Started());
        auto window = Start(scheme);
        QVERIFY(window);
        QCOMPARE(LooksDark(QApplication::palette()), dark);
        // The window hears the change on the connection this observer uses,
        // in the same dispatch.
        TAppearancePortal observer;
        QSignalSpy heard(&observer, &TAppearancePortal::SchemeChanged);
        // Picks a value other than the starting one, so that there is a change to announce: 1
        // becomes 2, while 2 and 0 become 1.
        portal.Tell(desktop == "1" ? "scheme 2" : "scheme 1");
        // Without this wait the comparison below could pass simply because the change had not
        // arrived yet.
        QTRY_VERIFY(!heard.isEmpty());
        QCOMPARE(LooksDark(QApplication::palette()), dark);
    }

    void withoutAPortalTheDesktopPaletteStays()
    {
        auto window = Start(ccFollowDesktop);
        QVERIFY(window);
        QVERIFY(!LooksDark(QApplication::palette()));
        // Compares the whole palette with the style's own, so a single changed colour fails even
        // if the window still looks light.
        QCOMPARE(QApplication::palette(), QApplication::style()->standardPalette());
    }
};

STROVA_ENVIRONMENT_MAIN(TPrivateBus, TestColours, QApplication)

#include "tst_colours.moc"
