// strova-clip: puts the value read from standard input on the clipboard and
// the primary selection, marked as a secret, for --timeout seconds, then
// clears whichever still holds it. SIGINT, SIGTERM or SIGHUP clears at once.
#include "displayprobe.h"
#include "processsetup.h"
#include "securebuffer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

constexpr qsizetype kLongestValue = 64 * 1024;
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

QMimeData* SecretData(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    // Clipboard managers keep no history of what carries this mark.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    return data;
}

int Fail(const char* message, int code)
{
    std::fprintf(stderr, "strova-clip: %s\n", message);
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareProcess();
    StartNoSessionBus();
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--timeout" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else
            return Fail("usage: strova-clip [--timeout SECONDS] < value", 1);
    }
    if (seconds < 0)
        return Fail("--timeout cannot be negative", 1);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return Fail("no desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set)", 4);
    if (const QString why = UnreachableDisplay(); !why.isEmpty())
        return Fail(qPrintable(QStringLiteral("no display to put the value on: ") + why), 4);

    QByteArray value;
    const TWipeOnExit wipeValue(value);
    char buffer[4096];
    for (ssize_t got; (got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
        value.append(buffer, got);
        WipeBytes(buffer, sizeof buffer);
        if (value.size() > kLongestValue)
            return Fail("the value is too long", 3);
    }

    // The desktop's clipboard, whatever platform the environment names for
    // other programs (an offscreen one has a clipboard of its own): X11
    // where there is a display (a Wayland desktop shares it through
    // XWayland), else Wayland.
    qputenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "wayland");
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = QString::fromUtf8(value);
    clipboard->setMimeData(SecretData(text), QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setMimeData(SecretData(text), QClipboard::Selection);
    // strova-cli says "Copied" only once the desktop has the value.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    if (::pipe(signalPipe) != 0)
        return Fail("no pipe for signals", 4);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        ::sigaction(signal, &action, nullptr);
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    if (seconds > 0)
        QTimer::singleShot(std::chrono::seconds(seconds), &app, &QCoreApplication::quit);
    // Once something else holds both, there is nothing left to clear.
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard] {
        if (!clipboard->ownsClipboard() && !clipboard->ownsSelection())
            QCoreApplication::quit();
    });
    app.exec();

    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        const bool ours = mode == QClipboard::Clipboard ? clipboard->ownsClipboard()
                                                        : clipboard->ownsSelection();
        if (ours && clipboard->text(mode) == text)
            clipboard->clear(mode);
    }
    // The desktop hears of the clearing before we go.
    QCoreApplication::processEvents();
    return 0;
}
