#pragma once

#include "keyboard.h"
#include "x11connection.h"

#include <QElapsedTimer>
#include <QList>

#include <array>
#include <optional>

struct xkb_context;
struct xkb_keymap;

// The keyboard of the X server: key events through XTest, characters found
// in the current XKB keymap and layout group, each typed with the modifiers
// of its level. A character no key gives is typed by lending it a spare
// keycode; once every spare one is lent, the one typed longest ago is lent
// again, after its key has been taken. All go back at the end.
class TX11Keyboard : public TKeyboard
{
public:
    explicit TX11Keyboard(TX11Connection x11);
    ~TX11Keyboard() override;
    // The program's X11 keyboard; nothing when it does not run on X11.
    static std::unique_ptr<TX11Keyboard> ForApplication();

    void Begin(std::u32string_view text) override;
    void End() override;
    void SendKey(int virtualKey, bool down, bool extended) override;
    bool TypeCharacter(char32_t character, int count) override;
    bool IsToggled(int virtualKey) override;
    void SetToggled(int virtualKey, bool on) override;
    void Settle() override;
    void Pause(int milliseconds) override;

private:
    struct TStroke
    {
        unsigned keycode = 0;
        unsigned modifiers = 0; // the real modifier mask the level needs
    };
    void LoadKeymap();
    std::optional<TStroke> Find(unsigned long keysym, char32_t character) const;
    std::optional<TStroke> StrokeFor(unsigned long keysym, char32_t character);
    // A keycode that nothing is on and that is not lent; 0 when none is.
    unsigned FreeKeycode() const;
    // A free keycode, or the one lent longest ago, taken back; 0 when there
    // is none at all.
    unsigned SpareKeycode();
    // With `settle`, waits for the programs to take the changed keymap.
    void Lend(unsigned keycode, unsigned long keysym, bool settle);
    void Used(unsigned keycode);
    bool CapsLocked() const;
    // The key of each real modifier, read once per sequence.
    void LoadModifierKeys();
    void Press(unsigned keycode, bool down);
    unsigned ModifiersOf(unsigned long keysym) const;

    TX11Connection m_x11;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    unsigned m_layout = 0;
    std::array<unsigned, 8> m_modifierKeys{};
    // Keysyms lent spare keycodes in the sequence under way, the one typed
    // longest ago first.
    struct TLent
    {
        unsigned keycode = 0;
        unsigned long keysym = 0;
        QElapsedTimer used;
    };
    QList<TLent> m_lent;
};
