#include "../support/keyechowindow.h"
#include "../support/ownsway.h"
#include "sendkeys.h"
#include "waylandkeyboard.h"

#include <QApplication>
#include <QTest>

// Strova's virtual keyboard against a real wlroots compositor, typing into a
// Qt window of another process.
class TestWaylandKeyboard : public QObject
{
    Q_OBJECT

    TKeyEchoWindow m_echo;
    std::unique_ptr<TWaylandKeyboard> m_keyboard;

private slots:
    void initTestCase()
    {
        QString missing;
        m_keyboard = TWaylandKeyboard::Connect(missing);
        QVERIFY2(m_keyboard, qPrintable(missing));
        QVERIFY2(m_echo.Start() != 0, "the echo window never got the focus");
    }

    void init() { m_echo.Clear(); }

    void typesWhatTheTextSays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters, digits, blanks")
            << "Hello World yz YZ 0123456789" << "Hello World yz YZ 0123456789";
        QTest::newRow("punctuation") << "!\"#$&'*,-./:;<=>?@[\\]_`|{+}{^}{%}{~}{(}{)}{{}{}}"
                                     << "!\"#$&'*,-./:;<=>?@[\\]_`|+^%~(){}";
        const QString beyond = QString::fromUtf8("\u00e9\u00df\u20ac\u0141\u65e5\u672c\u00c9");
        QTest::newRow("characters of no layout") << beyond << beyond;
        QTest::newRow("shift, braces, repeats, keys") << "+ab{x 3}{BS}{LEFT}Q" << "AbXQX";
        QTest::newRow("shift gives a capital beyond ASCII")
            << QString::fromUtf8("+\u00e9\u00e9") << QString::fromUtf8("\u00c9\u00e9");
        QTest::newRow("control: select all, then replace") << "abc^a{DEL}xy" << "xy";
        QTest::newRow("caps lock, and left as it was")
            << "{CAPSLOCK}ab{CAPSLOCK}c" << "ABc";
        // Letters follow Caps Lock, as on a real keyboard; nothing else does.
        QTest::newRow("caps lock changes letters alone")
            << QString::fromUtf8("{CAPSLOCK}a\u00e91\u00df.\u0436{CAPSLOCK}b")
            << QString::fromUtf8("A\u00c91\u00df.\u0416b");
        // More characters than spare keycodes: the keymap is rebuilt on the way.
        QString many;
        for (char32_t c = U'\u4e00'; c < U'\u4e00' + 300; ++c)
            many += QString::fromUcs4(&c, 1);
        QTest::newRow("more characters than keycodes") << many << many;
    }
    void typesWhatTheTextSays()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QVERIFY(SendKeySequence(*m_keyboard, text, true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), typed);
        QVERIFY(!m_keyboard->Failed());
    }

    void tabAndEnterMoveOnAndSubmit()
    {
        QVERIFY(SendKeySequence(*m_keyboard,
                                QString::fromUtf8("J\u00f6rg{TAB}Pa55 w\u00f6rd\u20ac~"), true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard),
                 (QStringList{QString::fromUtf8("J\u00f6rg"), QString::fromUtf8("Pa55 w\u00f6rd\u20ac")}));
        QCOMPARE(m_echo.Enters(), 1);
    }

    // A lock a sequence turned on is not left on for the next one.
    void nothingCarriesOverToTheNextSequence()
    {
        QVERIFY(SendKeySequence(*m_keyboard, "{CAPSLOCK}a+b", true));
        QVERIFY(SendKeySequence(*m_keyboard, "c", true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), "Abc");
    }

    // A sequence that fails half way leaves no modifier held.
    void failedSequenceReleasesModifiers()
    {
        QVERIFY_THROWS_EXCEPTION(TKeySequenceError,
                                 SendKeySequence(*m_keyboard, "+(a{TAB x}", true));
        QVERIFY(SendKeySequence(*m_keyboard, "b", true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), "Ab");
    }
};

STROVA_OWN_SWAY_MAIN(TestWaylandKeyboard)
#include "tst_waylandkeyboard.moc"
