#include "../support/ownsway.h"
#include "sendkeys.h"
#include "waylandkeyboard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

namespace {

// sway with XWayland, for X programs on the Wayland session.
class TOwnXwaylandSway : public TOwnSway
{
public:
    TOwnXwaylandSway() : TOwnSway(true) {}
};

// The bytes an X terminal (xterm) sends its program, here one that writes
// them to a file: what a terminal program would read.
class TXTerm
{
public:
    bool Start()
    {
        m_file = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).dir().filePath("typed");
        QFile::remove(m_file);
        // xterm's own defaults, said out loud: Meta sets a character's
        // eighth bit, in the C locale one byte.
        const QString command =
            QStringLiteral("env LC_ALL=C xterm -fa Monospace -xrm 'XTerm*eightBitInput: true' "
                           "-xrm 'XTerm*metaSendsEscape: false' -e sh -c "
                           "'stty raw -echo; exec cat > %1'")
                .arg(m_file);
        if (TOwnSway::Message({QStringLiteral("exec"), command}) != 0)
            return false;
        return QTest::qWaitFor([] { return TOwnSway::FocusedAppId() == "XTerm"; }, 30000) &&
               QTest::qWaitFor([this] { return QFile::exists(m_file); }, 30000);
    }
    // What it has been sent once the F12 typed after it has arrived.
    QByteArray BytesAfterMark(TKeyboard& keyboard)
    {
        const QByteArray mark = "\x1b[24~";
        if (!SendKeySequence(keyboard, QStringLiteral("{F12}"), true))
            return "(no mark)";
        QByteArray bytes;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QFile file(m_file);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            if (bytes.endsWith(mark))
                return bytes.chopped(mark.size());
            QTest::qWait(20);
        }
        return "(no mark) " + bytes.toHex(' ');
    }

private:
    QString m_file;
};

} // namespace

class TestXwaylandTyping : public QObject
{
    Q_OBJECT

    std::unique_ptr<TWaylandKeyboard> m_keyboard;
    TXTerm m_terminal;

private slots:
    void initTestCase()
    {
        QString missing;
        m_keyboard = TWaylandKeyboard::Connect(missing);
        QVERIFY2(m_keyboard, qPrintable(missing));
        QVERIFY2(m_terminal.Start(), "xterm never got the focus");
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
        const QByteArray before = m_terminal.BytesAfterMark(*m_keyboard);
        QVERIFY(SendKeySequence(*m_keyboard, text, true));
        QCOMPARE(m_terminal.BytesAfterMark(*m_keyboard), before + "\x1b[24~" + bytes);
    }
};

STROVA_ENVIRONMENT_MAIN(TOwnXwaylandSway, TestXwaylandTyping, QApplication)
#include "tst_xwaylandtyping.moc"
