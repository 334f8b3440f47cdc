#include "../support/keyechowindow.h"
#include "../support/ownsway.h"
#include "sendkeys.h"
#include "waylandkeyboard.h"

#include <QApplication>
#include <QTest>

namespace {

// Strova's keyboard, with a sway command carried out between two keys once
// `after` characters have been typed.
class TInterruptedKeyboard : public TKeyboard
{
public:
    TInterruptedKeyboard(TKeyboard& keyboard, int after, const QStringList& command)
        : m_keyboard(keyboard), m_after(after), m_command(command)
    {
    }
    void Begin(std::u32string_view text) override { m_keyboard.Begin(text); }
    void End() override { m_keyboard.End(); }
    void SendKey(int virtualKey, bool down, bool extended) override
    {
        m_keyboard.SendKey(virtualKey, down, extended);
    }
    bool TypeCharacter(char32_t character, int count) override
    {
        if (m_typed++ == m_after)
            commandResult = TOwnSway::Message(m_command);
        return m_keyboard.TypeCharacter(character, count);
    }
    bool IsToggled(int virtualKey) override { return m_keyboard.IsToggled(virtualKey); }
    void SetToggled(int virtualKey, bool on) override { m_keyboard.SetToggled(virtualKey, on); }
    void Settle() override { m_keyboard.Settle(); }
    void Pause(int milliseconds) override { m_keyboard.Pause(milliseconds); }
    QString Broken() const override { return m_keyboard.Broken(); }


    int commandResult = -1;

private:
    TKeyboard& m_keyboard;
    int m_after;
    QStringList m_command;
    int m_typed = 0;
};

} // namespace

// Strova's virtual keyboard against a real wlroots compositor, typing into a
// Qt window of another process.
class TestWaylandKeyboard : public QObject
{
    Q_OBJECT

    TKeyEchoWindow m_echo;
    std::unique_ptr<TWaylandKeyboard> m_keyboard;
    std::unique_ptr<TWaylandKeyboard> m_seatKeyboard;

private slots:
    void initTestCase()
    {
        QString missing;
        m_keyboard = TWaylandKeyboard::Connect(missing);
        QVERIFY2(m_keyboard, qPrintable(missing));
        // The seat keeps a keyboard between sequences, as a desktop with a
        // real one does: else every window loses its wl_keyboard when
        // Strova's goes, and may not have a new one by the first key.
        m_seatKeyboard = TWaylandKeyboard::Connect(missing);
        QVERIFY2(m_seatKeyboard, qPrintable(missing));
        m_seatKeyboard->Begin(U"");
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

    // The compositor may give every keyboard of the seat, Strova's too, a
    // keymap of its own while a sequence is typed: no key then means
    // anything but what the sequence says.
    void keymapReplacedWhileTypingTypesNothingElse_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("another layout")
            << QStringList{"input", "type:keyboard", "xkb_layout", "de"};
        QTest::newRow("configuration reloaded") << QStringList{"reload"};
    }
    void keymapReplacedWhileTypingTypesNothingElse()
    {
        QFETCH(QStringList, command);
        QString text;
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ,.-");
        for (int i = 0; i < 200; ++i)
            text += letters[(i * 7) % letters.size()];
        TInterruptedKeyboard keyboard(*m_keyboard, 60, command);
        QString error;
        const bool typed = SendKeySequence(keyboard, text, true, error, TUntypable::Stop);
        QCOMPARE(keyboard.commandResult, 0);
        const QStringList fields = m_echo.FieldsAfterMark(*m_keyboard);
        QCOMPARE(TOwnSway::Message({"input", "type:keyboard", "xkb_layout", "us"}), 0);
        QCOMPARE(fields.size(), 2);
        if (typed)
            QCOMPARE(fields[0], text);
        else
            QVERIFY2(text.startsWith(fields[0]) && !error.isEmpty(), qPrintable(fields[0]));
        QCOMPARE(fields[1], QString());
        QCOMPARE(m_echo.Enters(), 0);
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
