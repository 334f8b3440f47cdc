// A window of another program for the typing tests: two fields, the first
// focused. It prints "ready WINDOW" once it has the focus ("focused" and
// "unfocused" as it gets it back and loses it), "enter" when
// Return is pressed in a field, "mark" for F12 (which reaches no field),
// "key COMBINATION" for a key pressed with Ctrl, Alt or Meta, and on "dump"
// from its input the fields' texts as "fields BASE64 BASE64"; "clear"
// empties both and focuses the first.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Sees each key before the field it goes to.
class TKeyReport : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once, where it goes first: it may climb on to the window.
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Everything typed before it has reached the fields.
        if (key->key() == Qt::Key_F12) {
            Say("mark");
            return true;
        }
        const bool modifier = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                              key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta ||
                              key->key() == Qt::Key_AltGr;
        if (!modifier &&
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            Say("key " + QKeySequence(key->keyCombination())
                             .toString(QKeySequence::PortableText)
                             .toUtf8());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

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
    TKeyReport report;
    application.installEventFilter(&report);
    for (QLineEdit* field : {first, second})
        QObject::connect(field, &QLineEdit::returnPressed, [&] { Say("enter"); });
    window.resize(400, 120);
    window.show();
    bool ready = false;
    bool focused = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready && window.isActiveWindow() && first->hasFocus()) {
            ready = true;
            Say("ready " + QByteArray::number(window.winId()));
        }
        // Keys reach a field only while the window is active here: a key
        // pressed before this process has seen the focus come back is lost.
        const bool now = window.isActiveWindow() && (first->hasFocus() || second->hasFocus());
        if (ready && now != focused) {
            focused = now;
            Say(focused ? "focused" : "unfocused");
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
                Say("fields " + first->text().toUtf8().toBase64() + ' ' +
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
