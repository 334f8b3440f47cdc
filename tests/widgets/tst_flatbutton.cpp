/*
 * Tests the flat button by what it paints and what it signals. The painting is rendered into an
 * image and single pixels are read from it, so the tests choose colours that keep caption, border
 * and face apart. Clicks and hovering are simulated with events, without a real pointer.
 */
#include "flatbutton.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// The box around the caption's dark pixels, away from the frame.
QRect InkBox(const QImage& image)
{
    // Starts as a null rectangle: uniting it with the first dark pixel gives that pixel, and later
    // ones stretch it. Without any dark pixel the box stays null, and isValid tells.
    QRect box;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Whether the button shows the dotted focus mark around its caption, and
// whether its border is the heavier one of the default button.
struct TMarks
{
    bool focus;
    bool heavyBorder;
};

// The focus mark is looked for two pixels above the caption's rectangle, where one dark pixel is
// enough since the line is dotted. The border is probed in row 1, the second from the top, which
// the heavier border darkens and the normal one leaves light. Both probes need dark marks on a
// light face, as focusAndDefaultAreMarkedApart sets up.
TMarks MarksOf(TFlatButton& button)
{
    const QImage image = button.grab().toImage();
    const QRect text = button.TextRect();
    bool focus = false;
    for (int x = text.left(); x < text.right(); ++x)
        focus = focus || qGray(image.pixel(x, text.top() - 2)) < 60;
    const bool heavy = qGray(image.pixel(image.width() / 2, 1)) < 60;
    return {focus, heavy};
}

} // namespace

class TestFlatButton : public QObject
{
    Q_OBJECT

private slots:
    void pressedCaptionMovesOnlyWhenRound_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("round") << int(fbsRoundRect) << QPoint(1, 1);
        QTest::newRow("square") << int(fbsRect) << QPoint(0, 0);
    }
    void pressedCaptionMovesOnlyWhenRound()
    {
        QFETCH(int, shape);
        QFETCH(QPoint, shift);
        TFlatButton button;
        button.setText("OK");
        button.SetShape(TFlatButtonShape(shape));
        // The face has the same colour up and down, so pressing cannot disturb the search for dark
        // pixels. The border's grey of 200 is above InkBox's limit of 100 and is not taken for
        // caption.
        button.SetColor(Qt::white);
        button.SetDownColor(Qt::white);
        button.SetBorderColor(QColor(200, 200, 200));
        button.resize(80, 30);
        const QRect up = InkBox(button.grab().toImage());
        button.setDown(true);
        const QRect down = InkBox(button.grab().toImage());
        // Had no caption been found, two null boxes would agree with the square row's shift of (0,
        // 0) and prove nothing.
        QVERIFY(up.isValid());
        QCOMPARE(down.topLeft() - up.topLeft(), shift);
        QCOMPARE(down.size(), up.size());
    }

    void pressedFaceUsesTheDownColour()
    {
        TFlatButton button;
        button.SetColor(Qt::white);
        button.SetDownColor(Qt::green);
        button.resize(60, 24);
        // No caption is set, so the point (30, 5) lies on the bare face.
        QCOMPARE(button.grab().toImage().pixelColor(30, 5), QColor(Qt::white));
        button.setDown(true);
        QCOMPARE(button.grab().toImage().pixelColor(30, 5), QColor(Qt::green));
    }

    // In a fast second click the press arrives as a double-click event, followed by a normal
    // release. It must count, or a quick pair of clicks would do the work of one.
    void doubleClickIsASecondClick()
    {
        TFlatButton button;
        button.resize(60, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QPushButton::clicked);
        const QPointF at(10, 10);
        QTest::mouseClick(&button, Qt::LeftButton, {}, at.toPoint());
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, button.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &twice);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, at.toPoint());
        QCOMPARE(clicks.count(), 2);
    }

    // The focused button and the default one look different, so a keyboard
    // user can tell where Enter and Space go.
    void focusAndDefaultAreMarkedApart()
    {
        // The window is declared before its children, so they are destroyed first and leave its
        // child list. The other way round, the window would delete objects that live on the stack.
        QWidget window;
        QLineEdit elsewhere(&window); // where the focus starts
        TFlatButton plain(&window), chosen(&window);
        for (TFlatButton* button : {&plain, &chosen}) {
            button->setText("Yes");
            button->SetShape(fbsRoundRect);
            button->SetColor(Qt::white);
            button->SetDownColor(Qt::white);
            button->SetBorderColor(Qt::black);
            button->SetFocusRectColor(Qt::black);
            button->resize(80, 26);
        }
        plain.move(0, 40);
        chosen.move(0, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        elsewhere.setFocus();
        TMarks marks = MarksOf(plain);
        QVERIFY(!marks.focus && !marks.heavyBorder);
        plain.setFocus();
        // Focus takes effect once the window is active, which the window system may grant a little
        // later, so the check is repeated for a while.
        QTRY_VERIFY(plain.hasFocus());
        marks = MarksOf(plain);
        QVERIFY(marks.focus && !marks.heavyBorder);
        // The default button does not have the focus here, so the heavy border has to appear
        // without the dotted line.
        chosen.setDefault(true);
        marks = MarksOf(chosen);
        QVERIFY(!marks.focus && marks.heavyBorder);
    }

    void hoverSetsMouseInControl()
    {
        TFlatButton button;
        // The events are sent by hand, so the button need not be shown.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&button, &enter);
        QVERIFY(button.MouseInControl());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.MouseInControl());
    }
};

QTEST_MAIN(TestFlatButton)
#include "tst_flatbutton.moc"
