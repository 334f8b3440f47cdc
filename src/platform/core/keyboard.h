#pragma once

#include <QString>

#include <memory>
#include <string_view>

// Windows virtual-key codes: the key-sequence language names keys by them.
namespace vk {
constexpr int kBreak = 3;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kClear = 12;
constexpr int kReturn = 13;
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kMenu = 18; // Alt
constexpr int kCapsLock = 20;
constexpr int kEscape = 27;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kPrint = 42;
constexpr int kSnapshot = 44;
constexpr int kInsert = 45;
constexpr int kDelete = 46;
constexpr int kHelp = 47;
constexpr int kF1 = 112; // F1 to F24 follow on
constexpr int kF24 = 135;
constexpr int kNumLock = 144;
constexpr int kScrollLock = 145;
} // namespace vk

// The keyboard as the keystroke sender drives it: keys pressed and released
// by virtual-key code, characters typed through the current layout, and the
// lock toggles. Key events go to whatever window has the focus.
class TKeyboard
{
public:
    virtual ~TKeyboard() = default;

    // Around one sequence: what Begin sets up for it (a key bound for a
    // character the layout lacks) End undoes; End runs on every way out.
    // `text` is the whole sequence, for a keyboard that readies every
    // character it may type at once.
    virtual void Begin(std::u32string_view /*text*/) {}
    virtual void End() {}

    // Presses (down) or releases a key; `extended` marks the keys of the
    // extended set (the cursor block, Insert and Delete).
    virtual void SendKey(int virtualKey, bool down, bool extended) = 0;
    // Types the character `count` times with the modifiers its place in the
    // layout needs; false, typing nothing, when it cannot be typed at all.
    virtual bool TypeCharacter(char32_t character, int count) = 0;

    // The toggles of Caps Lock, Num Lock, Scroll Lock and Insert.
    virtual bool IsToggled(int virtualKey) = 0;
    // Sets a toggle without a key event (Num Lock).
    virtual void SetToggled(int virtualKey, bool on) = 0;

    // Why the keyboard can type no further (its compositor has gone, the
    // keymap it types with is no longer its own); empty while it can. The
    // sender stops there.
    virtual QString Broken() const { return QString(); }

    // Lets the events sent so far reach their window before the next.
    virtual void Settle() = 0;
    virtual void Pause(int milliseconds) = 0;
};
