#pragma once

#include "autopastedialog.h"
#include "modalscript.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <QTest>

// A record the Wayland tests type: letters beyond ASCII, a currency sign
// and an ideograph, none of them on the seat's layout.
inline const QString kTypedUser = QString::fromUtf8("J\u00f6rg \u00c6r\u00f8");
inline const QString kTypedPassword = QString::fromUtf8("Pa55 w\u00f6rd\u20ac \u65e5!");

// What the desktop's own shortcut runs; its exit code. The running Strova
// answers it from this process's event loop.
inline int RequestAutoPaste()
{
    QProcess request;
    request.start(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova", {"--autopaste"});
    (void)QTest::qWaitFor([&] { return request.state() == QProcess::NotRunning; }, 30000);
    if (request.state() != QProcess::NotRunning || request.exitCode() != 0)
        qWarning("strova --autopaste: %s", request.readAllStandardError().constData());
    return request.state() == QProcess::NotRunning ? request.exitCode() : -1;
}

// Answers the next chooser once it has the keyboard focus: finds `name`,
// when given, and takes what it offers.
inline void ChooseWhenFocused(TModalScript& script, const QString& name = QString())
{
    script.On<TfrmAutoPaste>([name](QWidget* widget) {
        auto* chooser = static_cast<TfrmAutoPaste*>(widget);
        QTRY_VERIFY_WITH_TIMEOUT(chooser->isActiveWindow(), 30000);
        if (!name.isEmpty())
            chooser->edFind->setText(name);
        QTRY_VERIFY(chooser->btnOK->isEnabled());
        chooser->btnOK->click();
    });
}
