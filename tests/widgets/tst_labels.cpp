/*
 * Renders gradient labels off screen and compares single pixels with colours worked out
 * separately, then checks the disabled look, automatic sizing and the hover font of a link label.
 * The gradient cases get a label with fixed begin and end colours from one factory, grab it to an
 * image and probe chosen columns or rows. No label is ever shown, so the results don't depend on a
 * window appearing.
 */
#include "labels.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

QImage Paint(TGradientLabel& label)
{
    return label.grab().toImage();
}

// Rounds each channel separately. Halfway between kBegin and kEnd (i 1, steps 2) red is 10 + 120 =
// 130, green 40 + 100 = 140 and blue 200 - 90 = 110. A falling channel just gives a negative step.
// steps must not be 0.
QColor Mid(const QColor& base, const QColor& end, int i, int steps)
{
    auto channel = [&](int b, int e) { return b + int(std::llround(double(i) * (e - b) / steps)); };
    return QColor(channel(base.red(), end.red()), channel(base.green(), end.green()),
                  channel(base.blue(), end.blue()));
}

const QColor kBegin(10, 40, 200);
const QColor kEnd(250, 240, 20);

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT

    std::unique_ptr<TGradientLabel> Label(TFillDirection direction, int width, int height)
    {
        auto label = std::make_unique<TGradientLabel>();
        label->SetBeginColor(kBegin);
        label->SetEndColor(kEnd);
        label->SetDirection(direction);
        label->resize(width, height);
        return label;
    }

private slots:
    void defaultsAfterCreation()
    {
        TGradientLabel label;
        QCOMPARE(label.size(), QSize(150, 17));
        QCOMPARE(label.Direction(), fdLeftToRight);
        QCOMPARE(label.Margine(), 5);
        QCOMPARE(label.Layout(), TCustomGradient::tlCenter);
        QVERIFY(!label.Transparent() && !label.AutoSize() && !label.WordWrap() &&
                label.ShowAccelChar());
    }

    void threeRowsShowBeginMiddleAndEnd()
    {
        auto label = Label(fdTopToBottom, 10, 3);
        const QImage image = Paint(*label);
        QCOMPARE(image.pixelColor(4, 0), kBegin);
        // Three rows make three one-pixel bands, so the middle one is step 1 of 2: (130, 140,
        // 110).
        QCOMPARE(image.pixelColor(4, 1), Mid(kBegin, kEnd, 1, 2));
        QCOMPARE(image.pixelColor(4, 2), kEnd);
    }

    void wideGradientUses255BandsThenTheEndColour()
    {
        auto label = Label(fdLeftToRight, 300, 4);
        const QImage image = Paint(*label);
        // Columns 0 to 254 are 255 one-pixel bands, hence 254 steps between them. Column 100 has
        // red 10 + round(94.49) = 104.
        for (int x : {0, 1, 100, 254})
            QCOMPARE(image.pixelColor(x, 2), Mid(kBegin, kEnd, x, 254));
        for (int x = 255; x < 300; ++x)
            QCOMPARE(image.pixelColor(x, 2), kEnd);
    }

    void reverseDirectionsStartAtTheEndColour()
    {
        auto label = Label(fdRightToLeft, 300, 4);
        const QImage image = Paint(*label);
        // Bands run from the left with the end colour as base; the rest is
        // the begin colour.
        QCOMPARE(image.pixelColor(0, 1), kEnd);
        // Column 254 is the last band, already fully the begin colour, and column 299 lies in the
        // plain rest to its right.
        QCOMPARE(image.pixelColor(254, 1), kBegin);
        QCOMPARE(image.pixelColor(299, 1), kBegin);
    }

    void onePixelDeepIsOneColour_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        // A single pixel of depth leaves no room for a blend. The colour expected is the one the
        // direction finishes with, the same that fills the rest of a wide label.
        QTest::newRow("top to bottom") << int(fdTopToBottom) << QSize(20, 1) << kEnd;
        QTest::newRow("bottom to top") << int(fdBottomToTop) << QSize(20, 1) << kBegin;
        QTest::newRow("left to right") << int(fdLeftToRight) << QSize(1, 20) << kEnd;
        QTest::newRow("right to left") << int(fdRightToLeft) << QSize(1, 20) << kBegin;
    }
    void onePixelDeepIsOneColour()
    {
        QFETCH(int, direction);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        auto label = Label(TFillDirection(direction), size.width(), size.height());
        const QImage image = Paint(*label);
        QCOMPARE(image.pixelColor(0, 0), colour);
        // The opposite corner shows that the one colour covers the whole length.
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), colour);
    }

    void disabledTextIsEmbossed()
    {
        auto label = Label(fdLeftToRight, 120, 24);
        label->SetTransparent(true);
        label->SetCaption("WWWW");
        QPalette palette = label->palette();
        // Without a colour group, setColor changes the role in all groups, so the disabled state
        // set below sees these colours too.
        palette.setColor(QPalette::Light, Qt::red);
        palette.setColor(QPalette::Dark, Qt::blue);
        label->setPalette(palette);
        label->setEnabled(false);
        const QImage image = Paint(*label);
        bool red = false, blue = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limits leave room for blended glyph edges: (230, 30, 30) still counts as
                // red, (180, 0, 0) does not.
                red |= c.red() > 200 && c.blue() < 60;
                blue |= c.blue() > 200 && c.red() < 60;
            }
        }
        QVERIFY(red && blue);
    }

    void autoSizeFollowsTheText()
    {
        TGradientLabel label;
        label.SetCaption("Short");
        label.SetAutoSize(true);
        const int shortWidth = label.width();
        label.SetCaption("A much longer caption than before");
        QVERIFY(label.width() > shortWidth);
    }

    void linkLabelSwapsFontsOnHover()
    {
        TLinkLabel link;
        QVERIFY(link.font().underline());
        QCOMPARE(link.palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
        // Copying the current font keeps the underline and size, so only the weight tells the two
        // fonts apart.
        QFont bold = link.font();
        bold.setBold(true);
        link.ActiveFont = bold;
        const QFont normal = link.font();
        // Events sent by hand are handled before sendEvent returns, so the font can be checked at
        // once and the real pointer plays no part.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&link, &enter);
        QVERIFY(link.font().bold());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&link, &leave);
        QCOMPARE(link.font(), normal);
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
