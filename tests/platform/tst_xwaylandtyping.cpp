#include "../support/ownsway.h"
#include "../support/xtermwindow.h"
#include "sendkeys.h"
#include "waylandkeyboard.h"

#include <QApplication>
#include <QTest>

namespace {

// sway with XWayland, for X programs on the Wayland session.
class TOwnXwaylandSway : public TOwnSway
{
public:
    TOwnXwaylandSway() : TOwnSway(true) {}
};

} // namespace

class TestXwaylandTyping : public QObject
{
    Q_OBJECT

    std::unique_ptr<TWaylandKeyboard> m_keyboard;
    std::unique_ptr<TWaylandKeyboard> m_seatKeyboard;
    TXTermWindow m_terminal;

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
        const QString folder = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).path();
        QCOMPARE(TOwnSway::Message({"exec", m_terminal.Command(folder, "C")}), 0);
        QVERIFY2(m_terminal.WaitStarted(), "xterm did not start");
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("XTerm"), 30000);
    }

    // Modifiers held by the sequence reach an X program as a real keyboard's
    // would: xterm's Meta is the modifier that has Meta_L on it.
    void modifiersReachAnXProgram_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Alt sets the eighth bit") << "a%db" << QByteArray("a\xe4" "b");
        QTest::newRow("Alt held over a group") << "%(xy)" << QByteArray("\xf8\xf9");
        QTest::newRow("Ctrl gives a control character") << "^c^d" << QByteArray("\x03\x04");
        QTest::newRow("Shift gives the capital") << "+ab" << QByteArray("Ab");
        QTest::newRow("plain text and Enter") << "pw 1~" << QByteArray("pw 1\r");
    }
    void modifiersReachAnXProgram()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        m_terminal.BytesAfterMark(*m_keyboard); // what earlier rows left
        QVERIFY(SendKeySequence(*m_keyboard, text, true));
        QCOMPARE(m_terminal.BytesAfterMark(*m_keyboard), bytes);
    }
};

STROVA_ENVIRONMENT_MAIN(TOwnXwaylandSway, TestXwaylandTyping, QApplication)
#include "tst_xwaylandtyping.moc"
