#include "../support/keyechowindow.h"
#include "../support/ownxserver.h"
#include "foregroundwindow.h"
#include "keyboardstate.h"
#include "sendkeys.h"
#include "x11keyboard.h"

#include <QApplication>
#include <QTest>

#include <X11/Xlib.h>

namespace {

// Every keycode's symbols, to see the keymap left as it was found.
QList<KeySym> KeyboardMapping()
{
    Display* display = ApplicationX11().display;
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* symbols = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKey);
    QList<KeySym> mapping(symbols, symbols + (last - first + 1) * perKey);
    XFree(symbols);
    return mapping;
}

} // namespace

class TestX11Keyboard : public QObject
{
    Q_OBJECT

    TKeyEchoWindow m_echo;
    unsigned long m_window = 0;
    std::unique_ptr<TX11Keyboard> m_keyboard;

    void UseLayout(const QString& layout) { QCOMPARE(TOwnXServer::Run("setxkbmap", {layout}), 0); }

private slots:
    void initTestCase()
    {
        m_keyboard = TX11Keyboard::ForApplication();
        QVERIFY2(m_keyboard, "no X11 keyboard on the test's own display");
        m_window = m_echo.Start();
        QVERIFY2(m_window != 0, "the echo window never got the focus");
    }

    void init()
    {
        SetForegroundWindow(m_window);
        QTRY_COMPARE(ForegroundWindow(), m_window);
        m_echo.Clear();
    }

    void typesWhatTheTextSays_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        const QString punctuation = "!\"#$&'*,-./:;<=>?@[\\]_`|{+}{^}{%}{~}{(}{)}{{}{}}";
        const QString punctuationTyped = "!\"#$&'*,-./:;<=>?@[\\]_`|+^%~(){}";
        const QString beyond = QString::fromUtf8("\u00e9\u00df\u20ac\u0141\u65e5\u672c");
        for (const QString layout : {"us", "de", "fr"}) {
            const QByteArray name = layout.toLatin1();
            QTest::newRow(name + ": letters, digits, blanks")
                << layout << "Hello World yz YZ 0123456789"
                << "Hello World yz YZ 0123456789";
            QTest::newRow(name + ": punctuation") << layout << punctuation << punctuationTyped;
            QTest::newRow(name + ": characters elsewhere or nowhere in the layout")
                << layout << beyond << beyond;
            QTest::newRow(name + ": shift, braces, repeats, keys")
                << layout << "+ab{x 3}{BS}{LEFT}Q"
                << "AbXQX";
        }
        QTest::newRow("de: umlauts and AltGr")
            << "de" << QString::fromUtf8("\u00e4\u00f6\u00fc@\u20ac{{}")
            << QString::fromUtf8("\u00e4\u00f6\u00fc@\u20ac{");
        QTest::newRow("fr: accents and AltGr")
            << "fr" << QString::fromUtf8("\u00e9\u00e8\u00e0\u00e7@#")
            << QString::fromUtf8("\u00e9\u00e8\u00e0\u00e7@#");
    }
    void typesWhatTheTextSays()
    {
        QFETCH(QString, layout);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        UseLayout(layout);
        const QList<KeySym> before = KeyboardMapping();
        QVERIFY(SendKeySequence(*m_keyboard, text, true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), typed);
        QCOMPARE(KeyboardMapping(), before);
    }

    void tabAndEnterMoveOnAndSubmit()
    {
        UseLayout("us");
        QVERIFY(SendKeySequence(*m_keyboard, "me@example.org{TAB}S3cret!~", true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard), (QStringList{"me@example.org", "S3cret!"}));
        QCOMPARE(m_echo.Enters(), 1);
    }

    void keymapIsRestoredWhenTheSequenceFails()
    {
        UseLayout("us");
        const QList<KeySym> before = KeyboardMapping();
        QVERIFY_THROWS_EXCEPTION(
            TKeySequenceError,
            SendKeySequence(*m_keyboard, QString::fromUtf8("\u20ac{TAB x}"), true));
        QCOMPARE(KeyboardMapping(), before);
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), QString::fromUtf8("\u20ac"));
    }

    void locksFollowTheirKeys()
    {
        UseLayout("us");
        const bool num = ReadKeyboardState().numLock;
        QVERIFY(SendKeySequence(*m_keyboard, "{NUMLOCK}", true));
        QCOMPARE(ReadKeyboardState().numLock, !num);
        QVERIFY(SendKeySequence(*m_keyboard, "{NUMLOCK}", true));
        QCOMPARE(ReadKeyboardState().numLock, num);

        QVERIFY(!ReadKeyboardState().capsLock);
        QVERIFY(SendKeySequence(*m_keyboard, "{CAPSLOCK}", true));
        QVERIFY(ReadKeyboardState().capsLock);
        QVERIFY(m_keyboard->IsToggled(20));
        QVERIFY(SendKeySequence(*m_keyboard, "{CAPSLOCK}", true));
        QVERIFY(!ReadKeyboardState().capsLock);
    }
};

STROVA_OWN_X_SERVER_MAIN(TestX11Keyboard)
#include "tst_x11keyboard.moc"
