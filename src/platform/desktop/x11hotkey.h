#pragma once

#include "x11connection.h"

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>

#include <memory>

// A key combination taken for the whole display: grabbed on the root window
// with every state of Caps Lock and Num Lock, its presses read from the
// program's own event stream.
class TX11HotKey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TX11HotKey(TX11Connection x11);
    ~TX11HotKey() override;
    // The program's hot key; nothing when it does not run on X11.
    static std::unique_ptr<TX11HotKey> ForApplication();

    // Takes the first combination of `key` (Shift, Ctrl and Alt count);
    // false when it names no key of the keyboard or another program holds it.
    bool Register(const QKeySequence& key);
    void Unregister();
    bool IsRegistered() const { return m_keycode != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Pressed();

private:
    QList<unsigned> LockCombinations() const;

    TX11Connection m_x11;
    unsigned m_keycode = 0;
    unsigned m_modifiers = 0;
};
