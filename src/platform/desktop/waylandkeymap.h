#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

struct xkb_context;
struct xkb_keymap;

// The keymap Strova's virtual keyboard types with on Wayland: a key of its
// own for every key the key-sequence language names and every printable
// ASCII character, a letter's capital on its shifted level, and room for
// the characters a sequence needs beyond those. Typing then never depends
// on the user's layout.
class TWaylandKeymap
{
public:
    TWaylandKeymap();
    ~TWaylandKeymap();
    TWaylandKeymap(const TWaylandKeymap&) = delete;
    TWaylandKeymap& operator=(const TWaylandKeymap&) = delete;

    // XKB keycodes given out; XWayland programs see no higher one.
    static constexpr uint32_t kFirstKeycode = 9;
    static constexpr uint32_t kLastKeycode = 255;

    struct TStroke
    {
        uint32_t keycode = 0;
        bool shift = false; // the keysym is on the shifted level
    };
    // The key that gives `keysym`, if the keymap has one.
    std::optional<TStroke> Find(uint32_t keysym) const;
    // Adds a key for `keysym`, dropping the keys added before when the
    // keycodes run out; false when it names no symbol.
    bool Add(uint32_t keysym);
    // Back to the base keys.
    void Reset();
    // Whether the next Add drops the keys added before.
    bool Full() const;

    // Compiles the keys; false when the XKB data cannot be read. Then Text
    // is the whole keymap, every include resolved, ready to upload.
    bool Compile();
    QByteArray Text() const { return m_text; }
    // Whether `text`, a keymap the compositor sent, gives every key of ours
    // its symbols and every modifier its bit.
    bool Matches(const QByteArray& text) const;
    // The mask of a modifier ("Shift", "Control", "Mod1", "Lock", "Mod2") in
    // the compiled keymap; 0 when it has none.
    uint32_t ModifierMask(const char* name) const;

private:
    struct TKey
    {
        uint32_t base = 0;
        uint32_t shifted = 0; // 0: one level
    };
    QByteArray Source() const;

    QList<TKey> m_keys;
    qsizetype m_baseCount = 0;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    QByteArray m_text;
};
