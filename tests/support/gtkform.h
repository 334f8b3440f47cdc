#pragma once

#include "foregroundwindow.h"
#include "ownsway.h"

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

// A GTK 3 form of another program: zenity's password dialog, a user name
// field (focused) and a password field. Enter submits it, and zenity prints
// the two fields joined by '|'. (zenity's --forms dialog is not submitted
// by Enter.)
class TGtkForm
{
public:
    enum class TBackend
    {
        X11,     // on the X display of the test's own
        Wayland, // native, on the compositor of the test's own
    };

    explicit TGtkForm(TBackend backend) : m_backend(backend) {}
    ~TGtkForm()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    // Starts it and waits until its window has the keyboard focus; false
    // when it never gets it.
    bool Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), m_backend == TBackend::Wayland
                                                              ? QStringLiteral("wayland")
                                                              : QStringLiteral("x11"));
        // The tests have no session bus: no accessibility bus, no dconf.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        // GLib prints in the locale's character set: one that has them all.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("zenity"),
                        {QStringLiteral("--password"), QStringLiteral("--username")});
        if (!m_process.waitForStarted())
            return false;
        const auto ended = [this] { return m_process.state() == QProcess::NotRunning; };
        return QTest::qWaitFor([&] { return ended() || HasFocus(); }, 30000) && !ended();
    }

    // What it printed once Enter submitted the form: the fields joined by
    // '|'. Otherwise what became of it instead, in brackets.
    QString Submitted()
    {
        if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 30000))
            return QStringLiteral("(still open)");
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return QStringLiteral("(ended with exit code %1: %2)")
                .arg(m_process.exitCode())
                .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        QString printed = QString::fromUtf8(m_process.readAllStandardOutput());
        if (printed.endsWith(QLatin1Char('\n')))
            printed.chop(1);
        return printed;
    }

private:
    bool HasFocus() const
    {
        if (m_backend == TBackend::Wayland)
            return TOwnSway::FocusedAppId() == QLatin1String("zenity");
        const unsigned long window = ForegroundWindow();
        return window != 0 &&
               WindowProcess(window) == static_cast<unsigned long>(m_process.processId());
    }

    TBackend m_backend;
    QProcess m_process;
};

// A record to type into the form, and what the form then prints, worked
// out by hand.
struct TGtkFormRecord
{
    const char* name; // what the chooser finds it by
    const char* user;
    const char* password;
    const char* printed;
};

// The records of the AutoPaste tests against the form: every character of
// the key language, characters off the us layout, and characters whose
// legacy X keysyms GTK reads as others.
inline const QList<TGtkFormRecord>& GtkFormRecords()
{
    static const QList<TGtkFormRecord> records{
        {"key language", "a+b^c%d~e(f)g{h}i", "P4ss+word^w%f(x)y{z}9~end",
         "a+b^c%d~e(f)g{h}i|P4ss+word^w%f(x)y{z}9~end"},
        {"lone braces", "a}b", "pa{ss", "a}b|pa{ss"},
        {"off the layout", "\u0416\u0430\u043d\u043d\u0430 \u0429\u0443\u043a\u0438\u043d\u0430",
         "\u2019\u201c\u201d\u00bf\u00a1\u00ab\u00bb",
         "\u0416\u0430\u043d\u043d\u0430 \u0429\u0443\u043a\u0438\u043d\u0430|"
         "\u2019\u201c\u201d\u00bf\u00a1\u00ab\u00bb"},
        {"legacy keysyms", "\u2030 \u2025 \u223c", "\u27e8\u27e9\u25ae",
         "\u2030 \u2025 \u223c|\u27e8\u27e9\u25ae"},
    };
    return records;
}

// The records above as the rows of a test's table: the name the chooser
// finds, and what the form prints.
inline void AddGtkFormRecordRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    for (const TGtkFormRecord& record : GtkFormRecords())
        QTest::newRow(record.name)
            << QString::fromUtf8(record.name) << QString::fromUtf8(record.printed);
}
