#include "../support/ownxserver.h"
#include "keyboardstate.h"

#include <QCoreApplication>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Presses and releases Caps Lock on the X server, as a user would.
void ToggleCapsLock(Display* display)
{
    const KeyCode code = XKeysymToKeycode(display, XK_Caps_Lock);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // The fake events may still sit in the client's buffer. XSync sends them and waits until the
    // server has handled them.
    XSync(display, False);
}

} // namespace

// The lock states of an X server of the test's own: pressing Caps Lock on a
// display other tests share would change what they see.
class TestKeyboardState : public QObject
{
    Q_OBJECT

private slots:
    void followsTheServersCapsLock()
    {
        const QByteArray name = qgetenv("DISPLAY");
        Display* display = XOpenDisplay(name.constData());
        QVERIFY(display);
        const bool before = IsCapsLockOn();
        ToggleCapsLock(display);
        QTRY_COMPARE(IsCapsLockOn(), !before);
        ToggleCapsLock(display);
        QTRY_COMPARE(IsCapsLockOn(), before);
        XCloseDisplay(display);
    }

    void withoutAServerEverythingIsOff()
    {
        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        const TKeyboardState state = ReadKeyboardState();
        // Restored before the check, since a failing QVERIFY returns at once and would skip the
        // restore.
        qputenv("DISPLAY", saved);
        QVERIFY(!state.capsLock && !state.numLock && !state.scrollLock);
    }
};

STROVA_ENVIRONMENT_MAIN(TOwnXServer, TestKeyboardState, QCoreApplication)
#include "tst_keyboardstate.moc"
