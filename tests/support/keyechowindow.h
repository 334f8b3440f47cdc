#pragma once

#include "sendkeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

// Drives the "keyecho" program: a window of another process that shows what
// reaches it from the keyboard. What it prints is read as it comes; a wait
// for it gives up only after 30 s, for a line that is coming.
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

    // Starts it (on the Qt platform `platform`, else on the test's own)
    // and waits until it has the focus; its window, or 0.
    unsigned long Start(const QString& platform = QString())
    {
        if (!platform.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
            m_process.setProcessEnvironment(environment);
        }
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keyecho"), {});
        if (!WaitUntil([this] { return m_window != 0; }))
            return 0;
        return m_window;
    }

    // The texts of its two fields now.
    QStringList Fields()
    {
        const int answers = m_answers;
        m_process.write("dump\n");
        if (!WaitUntil([&] { return m_answers > answers; }))
            return {};
        return m_fields;
    }
    // The texts of its two fields once everything `keyboard` typed has
    // reached them: it presses F12 after it, which reaches no field, and
    // waits until the window has seen that.
    QStringList FieldsAfterMark(TKeyboard& keyboard)
    {
        const int marks = Marks();
        // A key sent before the window has its focus back would be lost.
        if (!WaitUntil([&] { return m_focused; }) ||
            !SendKeySequence(keyboard, QStringLiteral("{F12}"), true) ||
            !WaitUntil([&] { return m_marks > marks; }))
            return {QStringLiteral("(no mark)")};
        return Fields();
    }
    void Clear()
    {
        m_process.write("clear\n");
        Fields();
    }
    int Enters() { return Read().m_enters; }
    int Marks() { return Read().m_marks; }
    // The keys pressed in it with Ctrl, Alt or Meta ("Ctrl+Alt+V").
    QStringList Combinations() { return Read().m_combinations; }

private:
    TKeyEchoWindow& Read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line == "enter")
                ++m_enters;
            else if (line == "mark")
                ++m_marks;
            else if (line.startsWith("key "))
                m_combinations << QString::fromUtf8(line.mid(4));
            else if (line.startsWith("ready ")) {
                m_window = line.mid(6).toULong();
                m_focused = true;
            } else if (line == "focused" || line == "unfocused")
                m_focused = line == "focused";
            else if (line.startsWith("fields")) {
                const QList<QByteArray> parts = line.split(' ');
                m_fields.clear();
                for (int i = 1; i < 3; ++i)
                    m_fields << QString::fromUtf8(QByteArray::fromBase64(parts.value(i)));
                ++m_answers;
            }
        }
        return *this;
    }
    bool WaitUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(30000);
        for (;;) {
            Read();
            if (done())
                return true;
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
    }

    QProcess m_process;
    bool m_focused = false;
    QStringList m_fields;
    QStringList m_combinations;
    unsigned long m_window = 0;
    int m_answers = 0;
    int m_enters = 0;
    int m_marks = 0;
};
