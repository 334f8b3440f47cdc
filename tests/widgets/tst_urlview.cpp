/*
 * Clicks on chosen characters of a read-only text view and checks which web or mail address its
 * signal reports. Each click case shows the view first, attaches a signal spy, and then turns a
 * character index into a viewport point to click on. The last case reads the layout's formats
 * instead, to see that an address is underlined.
 */
#include "urlview.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

class TestRichEditUrl : public QObject
{
    Q_OBJECT

    // The viewport point over the character `at` of the document.
    static QPoint PointAt(TRichEditURL& view, int at)
    {
        // The caret positions before and after the character give its left and right edges, and
        // their middle is a point surely on it: edges at 40 and 48 give 44. The character must
        // exist and must not end a line, or the second caret would be on another line.
        QTextCursor cursor(view.document());
        cursor.setPosition(at);
        const QRect before = view.cursorRect(cursor);
        cursor.setPosition(at + 1);
        const QRect after = view.cursorRect(cursor);
        return QPoint((before.left() + after.left()) / 2, before.center().y());
    }

private slots:
    void clickOnAnAddressReportsItOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("web") << "Web: https://bank.example/login?x=1 for the bank"
                             << "https://bank.example/login?x=1";
        // The closing full stop belongs to the sentence and must not be reported.
        QTest::newRow("www, full stop after") << "See www.example.org."
                                              << "www.example.org";
        QTest::newRow("mail") << "Mail: help.desk@bank.example now"
                              << "help.desk@bank.example";
        // A line break counts as one character both in the plain text and in cursor positions, so
        // an index found in the string also works as a position on later lines.
        QTest::newRow("second line") << "Login: me\nSite: http://site.example/a"
                                     << "http://site.example/a";
    }
    void clickOnAnAddressReportsItOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        TRichEditURL view;
        view.resize(500, 200);
        view.setPlainText(text);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy spy(&view, &TRichEditURL::OnURLClick);
        const int start = int(view.toPlainText().indexOf(address));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          PointAt(view, start + int(address.size()) - 2));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toString(), address);
        QCOMPARE(view.textCursor().selectedText(), address);
    }

    void clicksBesideAnAddressReportNothing()
    {
        TRichEditURL view;
        view.resize(500, 200);
        view.setPlainText("Login: me, see https://bank.example");
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy spy(&view, &TRichEditURL::OnURLClick);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointAt(view, 2));
        // Index 20 is the colon inside the address, so only the mouse button differs from a click
        // that would report it. The next click is in the empty area below the text.
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, PointAt(view, 20));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(480, 180));
        QCOMPARE(spy.count(), 0);
    }

    void addressesAreShownAsLinks()
    {
        TRichEditURL view;
        view.setPlainText("Go to https://bank.example today");
        view.resize(400, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QTextBlock block = view.document()->firstBlock();
        bool underlined = false;
        // One range has to cover the address exactly: it starts at 6, after "Go to ", and is 20
        // characters long.
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            underlined |= range.format.fontUnderline() && range.start == 6 &&
                          range.length == int(QString("https://bank.example").size());
        QVERIFY(underlined);
        QVERIFY(view.isReadOnly());
    }
};

QTEST_MAIN(TestRichEditUrl)
#include "tst_urlview.moc"
