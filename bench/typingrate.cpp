// How fast AutoPaste's keyboards type: a 200-character text sent with
// SendKeySequence (wait on, as AutoPaste sends) into the echo window of
// the typing tests, on an X server or a sway of its own. Prints characters
// per second from the start of the sequence to its return, once the echo
// window holds the text exactly. Usage: strova-typingrate x11|wayland
#include "../tests/support/keyechowindow.h"
#include "../tests/support/ownsway.h"
#include "../tests/support/ownxserver.h"
#include "foregroundwindow.h"
#include "sendkeys.h"
#include "waylandkeyboard.h"
#include "x11keyboard.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

namespace {

QString Text(const QString& characters)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += characters[(i * 7) % characters.size()];
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool wayland = argc > 1 && std::strcmp(argv[1], "wayland") == 0;
    TOwnXServer server;
    TOwnSway sway;
    QString error;
    if (!(wayland ? sway.Start(error) : server.Start(error))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QApplication application(argc, argv);
    std::unique_ptr<TKeyboard> keyboard;
    if (wayland)
        keyboard = TWaylandKeyboard::Connect(error);
    else
        keyboard = TX11Keyboard::ForApplication();
    TKeyEchoWindow echo;
    const unsigned long window = echo.Start();
    if (!keyboard || window == 0) {
        std::fprintf(stderr, "no keyboard or no echo window\n");
        return 1;
    }
    const QList<std::pair<const char*, QString>> texts{
        {"letters and digits of the layout",
         Text(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789"))},
        {"60 characters off the layout", Text(QString::fromUtf8(
                                             "абвгдежзийклмнопрстуфхцчшщъыьэюяαβγδεζηθικλμνξοπρστυφχψω’“”"))},
    };
    int result = 0;
    for (const auto& [name, text] : texts) {
        if (!wayland)
            SetForegroundWindow(window);
        echo.Clear();
        QElapsedTimer clock;
        clock.start();
        const bool sent = SendKeySequence(*keyboard, text, true);
        const qint64 elapsed = clock.elapsed();
        const bool exact = sent && echo.FieldsAfterMark(*keyboard).value(0) == text;
        std::printf("%s, %s: %lld characters in %lld ms, %.1f characters/s%s\n",
                    wayland ? "Wayland" : "X11", name, qlonglong(text.size()),
                    qlonglong(elapsed), text.size() * 1000.0 / double(std::max<qint64>(elapsed, 1)),
                    exact ? "" : " (NOT typed exactly)");
        result |= exact ? 0 : 1;
    }
    return result;
}
