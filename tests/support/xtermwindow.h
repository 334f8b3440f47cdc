#pragma once

#include "sendkeys.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

// An X terminal (xterm) running a program that writes every byte it is
// sent to a file: what a terminal program would read from the keyboard.
// xterm's own defaults, said out loud: Meta sets a character's eighth bit.
class TXTermWindow
{
public:
    ~TXTermWindow()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
        }
    }

    // The command line that starts it, with its files in `folder` and the
    // locale `locale` ("C": one byte a character; "C.UTF-8").
    QString Command(const QString& folder, const QString& locale)
    {
        m_typed = QDir(folder).filePath(QStringLiteral("typed"));
        m_window = QDir(folder).filePath(QStringLiteral("window"));
        QFile::remove(m_typed);
        QFile::remove(m_window);
        return QStringLiteral("exec env LC_ALL=%1 xterm -fa Monospace -xrm 'XTerm*eightBitInput: true' "
                              "-xrm 'XTerm*metaSendsEscape: false' -e sh -c "
                              "'echo $WINDOWID > %2; stty raw -echo; exec cat > %3'")
            .arg(locale, m_window, m_typed);
    }
    // Starts it on the X display of the test's own.
    bool Start(const QString& folder, const QString& locale)
    {
        m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"), Command(folder, locale)});
        return m_process.waitForStarted() && WaitStarted();
    }
    // Until the program inside it runs.
    bool WaitStarted()
    {
        return QTest::qWaitFor([this] { return QFile::exists(m_typed) && Window() != 0; }, 30000);
    }
    unsigned long Window() const
    {
        QFile file(m_window);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toULong() : 0;
    }
    // What it has been sent once the F12 typed after it has arrived; F12
    // itself is not part of it.
    QByteArray BytesAfterMark(TKeyboard& keyboard)
    {
        const QByteArray mark = "\x1b[24~";
        if (!SendKeySequence(keyboard, QStringLiteral("{F12}"), true))
            return "(no mark)";
        QByteArray bytes;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QFile file(m_typed);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            // Past the mark read last time: this one.
            if (bytes.size() > m_seen && bytes.endsWith(mark)) {
                const QByteArray seen = bytes.mid(m_seen, bytes.size() - mark.size() - m_seen);
                m_seen = bytes.size();
                return seen;
            }
            QTest::qWait(20);
        }
        return "(no mark) " + bytes.toHex(' ');
    }

private:
    QProcess m_process;
    QString m_typed;
    QString m_window;
    qsizetype m_seen = 0;
};
