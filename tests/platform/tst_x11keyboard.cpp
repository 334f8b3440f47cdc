#include "../support/keyechowindow.h"
#include "../support/ownxserver.h"
#include "../support/xtermwindow.h"
#include "foregroundwindow.h"
#include "keptlocks.h"
#include "keyboardstate.h"
#include "sendkeys.h"
#include "x11keyboard.h"

#include <QApplication>
#include <QTemporaryDir>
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
    // The server returns perKey symbols for each keycode in one flat array. Keycodes 8 to 255 with
    // 7 symbols each, for example, make 248 * 7 = 1736 entries. They are copied before XFree
    // releases the array.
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
        // A loaded machine may take a while once another window has gone.
        QTRY_COMPARE_WITH_TIMEOUT(ForegroundWindow(), m_window, 30000);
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
        // Letters follow Caps Lock, as on a real keyboard; nothing else does.
        for (const QString layout : {"us", "de"})
            QTest::newRow(layout.toLatin1() + ": caps lock changes letters alone")
                << layout << QString::fromUtf8("{CAPSLOCK}a\u00e91\u00df.{CAPSLOCK}b")
                << QString::fromUtf8("A\u00c91\u00df.b");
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

    // Xvfb's us layout leaves 19 keycodes free: the spare ones are lent
    // again and again, and all go back at the end.
    void typesMoreCharactersThanSpareKeycodes_data()
    {
        QTest::addColumn<QString>("text");
        QString sixty;
        for (char32_t c = U'\u0430'; c <= U'\u044f'; ++c) // а to я: 32
            sixty += QString::fromUcs4(&c, 1);
        for (char32_t c = U'\u03b1'; c <= U'\u03c9'; ++c) // α to ω: 25
            sixty += QString::fromUcs4(&c, 1);
        sixty += QString::fromUtf8("\u2019\u201c\u201d");
        QTest::newRow("sixty distinct characters") << sixty;
        QTest::newRow("a sentence, letters coming back")
            << QString::fromUtf8("\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449"
                                 "\u0451 \u044d\u0442\u0438\u0445 \u043c\u044f\u0433\u043a"
                                 "\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437"
                                 "\u0441\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a, "
                                 "\u0434\u0430 \u0432\u044b\u043f\u0435\u0439 \u0447\u0430"
                                 "\u044e.");
        QTest::newRow("quotes and marks")
            << QString::fromUtf8("\u2019\u201c\u201d\u00bf\u00a1\u00ab\u00bb\u2018\u201e"
                                 "\u2039\u203a\u2014\u2013\u2026\u00b7\u00a7\u00b6\u2020"
                                 "\u2021\u2022\u00b0\u00b1\u00d7\u00f7\u2030\u2025\u221e");
    }
    void typesMoreCharactersThanSpareKeycodes()
    {
        QFETCH(QString, text);
        UseLayout("us");
        const QList<KeySym> before = KeyboardMapping();
        QVERIFY(SendKeySequence(*m_keyboard, text, true));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), text);
        QCOMPARE(KeyboardMapping(), before);
    }

    // The same into a program nobody here wrote, which reads its keymap
    // lazily (Xlib), in UTF-8.
    void xtermReadsTheCharactersOfLentKeycodes()
    {
        UseLayout("us");
        QTemporaryDir folder;
        TXTermWindow terminal;
        QVERIFY(terminal.Start(folder.path(), "C.UTF-8"));
        SetForegroundWindow(terminal.Window());
        QTRY_COMPARE_WITH_TIMEOUT(ForegroundWindow(), terminal.Window(), 30000);
        QString sixty;
        for (char32_t c = U'\u0430'; c <= U'\u044f'; ++c)
            sixty += QString::fromUcs4(&c, 1);
        for (char32_t c = U'\u03b1'; c <= U'\u03c9'; ++c)
            sixty += QString::fromUcs4(&c, 1);
        sixty += QString::fromUtf8("\u2019\u201c\u201d\u2030\u2025\u223c\u27e8\u27e9\u25ae");
        QString text;
        for (int i = 0; i < 2 * sixty.size(); ++i)
            text += sixty[(i * 7) % sixty.size()];
        QVERIFY(SendKeySequence(*m_keyboard, text, true));
        QCOMPARE(QString::fromUtf8(terminal.BytesAfterMark(*m_keyboard)), text);
    }

    // AutoPaste's way: a character no key can type ends the typing there,
    // before the Enter after it, and says which it was.
    void untypableCharacterStopsBeforeTheRest()
    {
        UseLayout("us");
        QString error;
        QVERIFY(!SendKeySequence(*m_keyboard, QString::fromUtf8("ab\u0001c~"), true, error,
                                 TUntypable::Stop));
        QVERIFY(error.contains("U+0001"));
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), "ab");
        QCOMPARE(m_echo.Enters(), 0);
    }

    // AutoPaste turns Caps Lock off for the typing; the user's locks are
    // back afterwards, however the sequence ends, and the text is exact.
    void userLocksComeBackAfterTyping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::newRow("whole") << "Hello {NUMLOCK}World" << "Hello World";
        QTest::newRow("stopped at an untypable character")
            << QString::fromUtf8("Ab{NUMLOCK}c\u0001d") << "Abc";
        QTest::newRow("ended by a bad repeat count") << "Ab{NUMLOCK}c{TAB x}d" << "Abc";
    }
    void userLocksComeBackAfterTyping()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        UseLayout("us");
        const bool numLock = ReadKeyboardState().numLock;
        m_keyboard->SetToggled(20, true);
        QVERIFY(ReadKeyboardState().capsLock);
        {
            const TKeptLocks locks(*m_keyboard);
            QVERIFY(SendKeySequence(*m_keyboard, "{CAPSLOCK}", true));
            QVERIFY(!ReadKeyboardState().capsLock);
            QString error;
            try {
                SendKeySequence(*m_keyboard, text, true, error, TUntypable::Stop);
            } catch (const TKeySequenceError&) {
            }
        }
        QVERIFY(ReadKeyboardState().capsLock);
        QCOMPARE(ReadKeyboardState().numLock, numLock);
        // The mark is no letter: Caps Lock back on changes nothing of it.
        QCOMPARE(m_echo.FieldsAfterMark(*m_keyboard).value(0), typed);
        m_keyboard->SetToggled(20, false);
        QVERIFY(!ReadKeyboardState().capsLock);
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
        // Num Lock may start either way, so its first state is read and the checks are made
        // relative to it. Caps Lock is required to start off.
        const bool num = ReadKeyboardState().numLock;
        QVERIFY(SendKeySequence(*m_keyboard, "{NUMLOCK}", true));
        QCOMPARE(ReadKeyboardState().numLock, !num);
        QVERIFY(SendKeySequence(*m_keyboard, "{NUMLOCK}", true));
        QCOMPARE(ReadKeyboardState().numLock, num);

        QVERIFY(!ReadKeyboardState().capsLock);
        QVERIFY(SendKeySequence(*m_keyboard, "{CAPSLOCK}", true));
        // Here the lock outlives the sequence that set it, and the second {CAPSLOCK} has to turn
        // it off again.
        QVERIFY(ReadKeyboardState().capsLock);
        QVERIFY(m_keyboard->IsToggled(20));
        QVERIFY(SendKeySequence(*m_keyboard, "{CAPSLOCK}", true));
        QVERIFY(!ReadKeyboardState().capsLock);
    }
};

STROVA_OWN_X_SERVER_MAIN(TestX11Keyboard)
#include "tst_x11keyboard.moc"
