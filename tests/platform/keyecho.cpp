// A window of another program for the typing tests: two fields, the first
// focused. It prints "ready WINDOW" once it has the focus, "enter" when
// Return is pressed in a field, and on "dump" from its input the fields'
// texts as "fields BASE64 BASE64"; "clear" empties both and focuses the first.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Key echo"));
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    auto say = [](const QByteArray& line) {
        std::fputs((line + '\n').constData(), stdout);
        std::fflush(stdout);
    };
    for (QLineEdit* field : {first, second})
        QObject::connect(field, &QLineEdit::returnPressed, [&] { say("enter"); });
    window.resize(400, 120);
    window.show();
    bool ready = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready && window.isActiveWindow() && first->hasFocus()) {
            ready = true;
            say("ready " + QByteArray::number(window.winId()));
        }
    });
    poll.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            application.quit();
            return;
        }
        for (const QByteArray& command : QByteArray(buffer, got).split('\n')) {
            if (command == "dump")
                say("fields " + first->text().toUtf8().toBase64() + ' ' +
                    second->text().toUtf8().toBase64());
            else if (command == "clear") {
                first->clear();
                second->clear();
                first->setFocus();
            }
        }
    });
    return application.exec();
}
