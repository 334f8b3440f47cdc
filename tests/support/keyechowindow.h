#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

// Drives the "keyecho" program: a window of another process that shows what
// reaches it from the keyboard.
class TKeyEchoWindow
{
public:
    ~TKeyEchoWindow()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // Starts it and waits until it has the focus; its window, or 0.
    unsigned long Start()
    {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keyecho"), {});
        const QByteArray line = WaitFor("ready ");
        return line.isEmpty() ? 0 : line.mid(6).trimmed().toULong();
    }

    // The texts of its two fields once they have stopped changing.
    QStringList Fields()
    {
        QStringList fields;
        for (int same = 0, round = 0; same < 3 && round < 100; ++round) {
            m_process.write("dump\n");
            const QList<QByteArray> parts = WaitFor("fields").trimmed().split(' ');
            QStringList now;
            for (int i = 1; i < 3; ++i)
                now << QString::fromUtf8(QByteArray::fromBase64(parts.value(i)));
            same = now == fields ? same + 1 : 0;
            fields = now;
            m_process.waitForReadyRead(50);
        }
        return fields;
    }
    void Clear()
    {
        m_process.write("clear\n");
        Fields();
    }
    int Enters() const { return m_enters; }

private:
    // The next line that starts with `start`, or empty after five seconds.
    QByteArray WaitFor(const QByteArray& start)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine();
                if (line.startsWith("enter"))
                    ++m_enters;
                if (line.startsWith(start))
                    return line;
            }
            m_process.waitForReadyRead(50);
        }
        return {};
    }

    QProcess m_process;
    int m_enters = 0;
};
