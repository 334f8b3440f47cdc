#pragma once

#include <QProcess>
#include <QTest>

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
