/*
 * Answers modal message dialogs from a timer, and inspects the layout, captions and outline of
 * dialogs that are created without being run. Cases that need a result go through AnswerWith,
 * which schedules the key press or click before making the call that blocks. The others own the
 * created dialog and read its child widgets, position or region directly. All cases run with one
 * shared window as dialog owner, set up once at the start, whose two line edits serve as a high
 * and a low anchor.
 */
#include "flatbutton.h"
#include "msgdialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Runs `answer` on the dialog once it is up, then returns what the call gave.
template <class Call> int AnswerWith(std::function<void(QWidget*)> answer, Call call)
{
    // The timer must be queued before the call, because the call blocks until the dialog closes.
    // The dialog's own event loop then fires it. The action is copied into the lambda, which runs
    // after singleShot has returned.
    QTimer::singleShot(0, [answer] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        answer(QApplication::activeModalWidget());
    });
    return call();
}

std::function<void(QWidget*)> Key(Qt::Key key)
{
    return [key](QWidget* dialog) { QTest::keyClick(dialog, key); };
}

std::function<void(QWidget*)> Click(const char* button)
{
    // Only the pointer to the name is captured, so the string must outlive the returned function;
    // the callers pass literals.
    return [button](QWidget* dialog) {
        // The search is by object name, not by caption, as the two can differ: the button named
        // Retry reads Reply.
        auto* target = dialog->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(target);
        target->click();
    };
}

} // namespace

class TestMessageDialog : public QObject
{
    Q_OBJECT

    QWidget m_window;
    // Both edits are null until initTestCase creates them, and belong to m_window, which deletes
    // them.
    QLineEdit* m_high = nullptr;
    QLineEdit* m_low = nullptr;

private slots:
    void initTestCase()
    {
        // The window is asked to start at the top of the screen, so an edit at y 10 has no room
        // for a dialog above it, while one at y 500 has.
        m_window.setGeometry(100, 0, 500, 560);
        m_high = new QLineEdit(&m_window);
        m_high->setGeometry(20, 10, 200, 24);
        m_low = new QLineEdit(&m_window);
        m_low->setGeometry(20, 500, 200, 24);
        m_window.show();
        // The balloon cases map the edits to screen coordinates, so the window has to be up first.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        SetMessageDialogOwner(&m_window);
    }

    void keysGiveTheButtonsResults_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("OK, Enter") << int(mbOK) << int(Qt::Key_Return) << int(mrOk);
        // With OK as the only button, Escape gives its result as well.
        QTest::newRow("OK, Escape") << int(mbOK) << int(Qt::Key_Escape) << int(mrOk);
        QTest::newRow("Yes/No, Enter") << int(mbYes | mbNo) << int(Qt::Key_Return) << int(mrYes);
        QTest::newRow("Yes/No, Escape") << int(mbYes | mbNo) << int(Qt::Key_Escape) << int(mrNo);
        // Enter presses the button the focus is on, not the default.
        QTest::newRow("Yes/No, Tab, Enter") << int(mbYes | mbNo) << int(Qt::Key_Tab) << int(mrNo);
        QTest::newRow("OK/Cancel, Escape")
            << int(mbOK | mbCancel) << int(Qt::Key_Escape) << int(mrCancel);
    }
    void keysGiveTheButtonsResults()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(int, result);
        // Tab only moves the focus and leaves the dialog open, so a second key has to follow. It
        // goes to the widget that now has the focus, here the No button.
        auto press = [key](QWidget* dialog) {
            QTest::keyClick(dialog, Qt::Key(key));
            if (key == Qt::Key_Tab)
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        };
        const int got = AnswerWith(press, [&] {
            return MessageDialog("Go on?", mtConfirmation, TMsgDlgButtons(buttons), 0, nullptr, 20,
                                 2);
        });
        QCOMPARE(got, result);
    }

    void confirmIsTrueOnlyForYes()
    {
        // AnswerWith returns an int, so the bool is converted: 1 for Yes, 0 for No and for Escape.
        QVERIFY(AnswerWith(Click("Yes"), [] { return int(ConfirmDialog("Delete the item?")); }));
        QVERIFY(!AnswerWith(Click("No"), [] { return int(ConfirmDialog("Delete the item?")); }));
        QVERIFY(!AnswerWith(Key(Qt::Key_Escape),
                            [] { return int(ConfirmDialog("Delete the item?")); }));
        QCOMPARE(AnswerWith(Click("OK"), [] { return ErrorDialog("Broken."); }), int(mrOk));
    }

    void helpDoesNotClose()
    {
        // A start value of -1 tells a handler that was never called from one that was given a
        // context.
        int asked = -1;
        SetMessageDialogHelp([&](int context) { asked = context; });
        const int result = AnswerWith(
            [](QWidget* dialog) {
                dialog->findChild<QPushButton*>("Help")->click();
                // Help must leave the dialog running; the click on OK that follows is what ends
                // the call and supplies the result.
                QVERIFY(dialog->isVisible());
                dialog->findChild<QPushButton*>("OK")->click();
            },
            [] {
                return MessageDialog("With help", mtInformation, mbOK | mbHelp, 42, nullptr, 20, 2);
            });
        QCOMPARE(result, int(mrOk));
        QCOMPARE(asked, 42);
        // The handler refers to the local variable asked, so it is removed before that variable
        // goes out of scope.
        SetMessageDialogHelp({});
    }

    void buttonsFollowTheFixedOrderAndCaptions()
    {
        // The flags are given in another order than the one expected on screen, which shows that
        // the layout ignores the order of the call.
        std::unique_ptr<QDialog> dialog(CreateRegionMessageDialog(
            "x", mtCustom, mbHelp | mbRetry | mbAbort | mbIgnore, nullptr, 20, 2));
        const QStringList names{"Abort", "Retry", "Ignore", "Help"};
        const QStringList captions{"Break", "Reply", "Skip", "Help"};
        int lastX = -1;
        for (int i = 0; i < names.size(); ++i) {
            auto* button = dialog->findChild<TFlatButton*>(names[i]);
            QVERIFY(button);
            QCOMPARE(button->text(), captions[i]);
            QCOMPARE(button->Shape(), fbsRoundRect);
            // Strictly growing x values prove the order from left to right; starting at -1 lets
            // the first button sit at 0.
            QVERIFY(button->x() > lastX);
            lastX = button->x();
        }
        // Neither OK nor Yes: Retry is the default button.
        QVERIFY(dialog->findChild<TFlatButton*>("Retry")->isDefault());
    }

    void longMessagesWrapAtHalfTheScreen()
    {
        std::unique_ptr<QDialog> shortOne(
            CreateRegionMessageDialog("Short.", mtError, mbOK, nullptr, 20, 2));
        const QString text =
            QString("A long message that has to wrap onto several lines. ").repeated(12);
        std::unique_ptr<QDialog> longOne(
            CreateRegionMessageDialog(text, mtError, mbOK, nullptr, 20, 2));
        auto* message = longOne->findChild<QLabel*>("Message");
        const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
        QVERIFY(message->width() <= half);
        QVERIFY(message->height() >= 3 * message->fontMetrics().height());
        QVERIFY(longOne->height() > shortOne->height());
        // Only the message may change the dialog's height, and a short one counts as at least 32
        // pixels. If the short text is 16 high and the long one 80, the dialogs differ by 80 - 32
        // = 48.
        QCOMPARE(longOne->height() - shortOne->height(),
                 message->height() -
                     std::max(32, shortOne->findChild<QLabel*>("Message")->height()));
    }

    void textStartsAfterTheIconOrAtTheMargin()
    {
        std::unique_ptr<QDialog> plain(
            CreateRegionMessageDialog("Text", mtCustom, mbOK, nullptr, 20, 2));
        std::unique_ptr<QDialog> withIcon(
            CreateRegionMessageDialog("Text", mtWarning, mbOK, nullptr, 20, 2));
        QVERIFY(!plain->findChild<QLabel*>("Image"));
        auto* image = withIcon->findChild<QLabel*>("Image");
        QVERIFY(image);
        // The margin is read from the icon's position, so the test holds no fixed value for it.
        const int margin = image->x();
        QCOMPARE(plain->findChild<QLabel*>("Message")->x(), margin);
        QVERIFY(withIcon->findChild<QLabel*>("Message")->x() > margin + 32);
    }

    void balloonPointsAtItsAnchor_data()
    {
        QTest::addColumn<bool>("high");
        QTest::addColumn<int>("pointer");
        // Position 3 is a dialog below its anchor, with the pointer on its top side; 7 is one
        // above, pointing down. Without an anchor the position is 0.
        QTest::newRow("anchor near the top: below") << true << 3;
        QTest::newRow("anchor low: above") << false << 7;
    }
    void balloonPointsAtItsAnchor()
    {
        QFETCH(bool, high);
        QFETCH(int, pointer);
        QWidget* anchor = high ? m_high : m_low;
        std::unique_ptr<QDialog> created(
            CreateRegionMessageDialog("Wrong value", mtError, mbOK, anchor, 30, -5));
        // The factory returns a plain QDialog pointer. The cast isn't checked at run time, so it
        // relies on the object really being a TfRgnDialog.
        auto* dialog = static_cast<TfRgnDialog*>(created.get());
        QCOMPARE(dialog->PointerPosition(), pointer);
        const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
        // The dialog starts 40 pixels left of the tip. With the anchor's left edge at 120, the tip
        // is at 150 and the dialog at 110.
        QCOMPARE(dialog->x(), corner.x() + 30 - 40);
        // The offset of -5 pulls the dialog over the anchor in both cases. For an anchor from y 10
        // with height 24 the dialog starts at 28, covering rows 28 to 33; for one at y 500 it ends
        // at row 505, covering 500 to 505. That is six rows each time.
        if (high)
            QCOMPARE(dialog->y(), corner.y() + anchor->height() - 1 - 5);
        else
            QCOMPARE(dialog->y(), corner.y() + 1 + 5 - dialog->height());
        // The tip sits at X + horizontal offset, on the side facing the anchor.
        const QPoint tip = dialog->mapToGlobal(dialog->PointerTip());
        QCOMPARE(tip.x(), corner.x() + 30);
        QVERIFY(high ? tip.y() < corner.y() + anchor->height() + 5 : tip.y() > corner.y() - 10);
        const QRegion region = dialog->BuildRegion();
        // The probes lie just inside the pointer, three rows towards the body, and just outside
        // it, three columns to the left of the tip.
        QVERIFY(region.contains(dialog->PointerTip() + QPoint(1, high ? 3 : -3)));
        QVERIFY(!region.contains(dialog->PointerTip() + QPoint(-3, 0)));
        QVERIFY(region.contains(QPoint(dialog->width() / 2, dialog->height() / 2)));

        // Drawn: pale yellow inside, a black outline along the edge.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QImage image = dialog->grab().toImage();
        QCOMPARE(image.pixelColor(dialog->width() / 2, dialog->height() / 2 - 25),
                 QColor(255, 255, 204));
        // The body's outline is 20 rows in from the side that carries the pointer. Counted from
        // the bottom, that row is height - 1 - 20.
        const int edge = high ? 20 : dialog->height() - 21;
        QCOMPARE(image.pixelColor(dialog->width() / 2, edge), QColor(Qt::black));
    }

    void unanchoredDialogIsCentredAndRounded()
    {
        std::unique_ptr<QDialog> created(
            CreateRegionMessageDialog("Centred", mtInformation, mbOK, nullptr, 20, 2));
        auto* dialog = static_cast<TfRgnDialog*>(created.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->PointerPosition(), 0);
        // Halving odd sizes can shift each centre by a pixel, so a total distance of 2 is
        // accepted.
        QVERIFY((dialog->frameGeometry().center() - m_window.frameGeometry().center())
                    .manhattanLength() <= 2);
        // Two opposite corners are cut off, while the middle of the top row belongs to the region:
        // with no pointer the body reaches the edge.
        QVERIFY(!dialog->Region().contains(QPoint(0, 0)));
        QVERIFY(!dialog->Region().contains(QPoint(dialog->width() - 1, dialog->height() - 1)));
        QVERIFY(dialog->Region().contains(QPoint(dialog->width() / 2, 0)));
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_msgdialog.moc"
