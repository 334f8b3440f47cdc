#pragma once

#include "keyboard.h"

// Puts Caps Lock and Num Lock back as they were when it was made, however
// the scope is left: typing may turn them off first, and a sequence may
// flip them itself.
class TKeptLocks
{
public:
    explicit TKeptLocks(TKeyboard& keyboard)
        : m_keyboard(keyboard), m_capsLock(keyboard.IsToggled(vk::kCapsLock)),
          m_numLock(keyboard.IsToggled(vk::kNumLock))
    {
    }
    ~TKeptLocks()
    {
        Restore(vk::kCapsLock, m_capsLock);
        Restore(vk::kNumLock, m_numLock);
    }
    TKeptLocks(const TKeptLocks&) = delete;
    TKeptLocks& operator=(const TKeptLocks&) = delete;

private:
    void Restore(int virtualKey, bool on)
    {
        if (m_keyboard.IsToggled(virtualKey) != on)
            m_keyboard.SetToggled(virtualKey, on);
    }

    TKeyboard& m_keyboard;
    bool m_capsLock;
    bool m_numLock;
};
