#include "x11keyboard.h"

#include "keyboardstate.h"
#include "virtualkeysym.h"

#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>

namespace {

// Time for the programs on the display to fetch a changed keymap before the
// first key of a sequence, and to take a key before it changes again.
constexpr int kKeymapSettle = 150;

bool IsKeypad(xkb_keysym_t keysym)
{
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

} // namespace

TX11Keyboard::TX11Keyboard(TX11Connection x11) : m_x11(x11) {}

TX11Keyboard::~TX11Keyboard()
{
    // Changed key mappings belong to the server and would outlive the program, so they are undone
    // here too.
    End();
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::unique_ptr<TX11Keyboard> TX11Keyboard::ForApplication()
{
    const TX11Connection x11 = ApplicationX11();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!x11 || !XTestQueryExtension(x11.display, &event, &error, &major, &minor))
        return nullptr;
    return std::make_unique<TX11Keyboard>(x11);
}

void TX11Keyboard::LoadKeymap()
{
    // Requests made through Xlib go out before those of XKB's own library.
    XFlush(m_x11.display);
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return;
    // The extension must be set up on this connection before the xkb_x11 calls below can be used.
    xkb_x11_setup_xkb_extension(m_x11.connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                nullptr, nullptr, nullptr, nullptr);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(m_x11.connection);
    xkb_keymap_unref(m_keymap);
    // A negative device id means failure. The keymap is then null, Find gives nothing and
    // SpareKeycode gives 0.
    m_keymap = device < 0 ? nullptr
                          : xkb_x11_keymap_new_from_device(m_context, m_x11.connection, device,
                                                           XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!m_keymap)
        return;
    m_layout = 0;
    if (xkb_state* state = xkb_x11_state_new_from_device(m_keymap, m_x11.connection, device)) {
        m_layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
}

void TX11Keyboard::Begin(std::u32string_view text)
{
    LoadKeymap();
    LoadModifierKeys();
    // The characters the layout lacks get their keys at once, while the
    // spare keycodes last: one wait for the programs to take the new
    // keymap instead of one for each.
    bool lent = false;
    for (char32_t character : text) {
        if (character == U'\n')
            character = U'\r'; // as TypeCharacter types it
        const unsigned long keysym = CharacterKeySym(character);
        const bool known = std::any_of(m_lent.cbegin(), m_lent.cend(),
                                       [keysym](const TLent& item) { return item.keysym == keysym; });
        if (keysym == NoSymbol || known || Find(NoSymbol, character))
            continue;
        const unsigned keycode = FreeKeycode();
        if (keycode == 0)
            break;
        Lend(keycode, keysym, false);
        lent = true;
    }
    if (lent) {
        XSync(m_x11.display, False);
        Pause(kKeymapSettle);
    }
}

void TX11Keyboard::End()
{
    if (m_lent.isEmpty())
        return;
    Pause(kKeymapSettle);
    for (const TLent& lent : std::as_const(m_lent)) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(m_x11.display, int(lent.keycode), 1, &none, 1);
    }
    XSync(m_x11.display, False);
    m_lent.clear();
}

unsigned TX11Keyboard::ModifiersOf(unsigned long keysym) const
{
    return XkbKeysymToModifiers(m_x11.display, keysym);
}

// Searches the active layout for the keysym or, when that is NoSymbol, for the character. Among
// the matches the one with the fewest modifiers wins, and a match without modifiers ends the
// search.
std::optional<TX11Keyboard::TStroke> TX11Keyboard::Find(unsigned long keysym,
                                                        char32_t character) const
{
    if (!m_keymap)
        return std::nullopt;
    // A level reached through a lock would change the lock's state.
    const unsigned avoided = (1u << 1) | ModifiersOf(XK_Num_Lock);
    std::optional<TStroke> best;
    const xkb_keycode_t last = xkb_keymap_max_keycode(m_keymap);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(m_keymap); keycode <= last; ++keycode) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, keycode);
        // Keycodes without a layout have no symbols, and the modulo below would divide by zero.
        if (layouts == 0)
            continue;
        // With group 1 active, a key that has a single layout gives 1 % 1 = 0.
        const xkb_layout_index_t layout = m_layout % layouts; // groups wrap
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            // Levels with no symbol or with several are passed over, as symbols[0] must be all
            // that the key gives.
            if (xkb_keymap_key_get_syms_by_level(m_keymap, keycode, layout, level, &symbols) != 1)
                continue;
            // A keysym must match exactly. A character may come from whichever keysym stands for
            // it, except on the keypad, so '1' is taken from the main keys.
            const bool fits = keysym != NoSymbol
                                  ? symbols[0] == keysym
                                  : !IsKeypad(symbols[0]) &&
                                        xkb_keysym_to_utf32(symbols[0]) == uint32_t(character);
            if (!fits)
                continue;
            xkb_mod_mask_t masks[16];
            std::size_t count =
                xkb_keymap_key_get_mods_for_level(m_keymap, keycode, layout, level, masks, 16);
            // The base level needs no modifiers, even if no mask is listed for it.
            if (count == 0 && level == 0) {
                masks[0] = 0;
                count = 1;
            }
            for (std::size_t i = 0; i < count; ++i) {
                // Keeps the eight real modifiers, the ones m_modifierKeys has room for.
                const unsigned mask = masks[i] & 0xFF;
                // With Num Lock on Mod2, avoided is 2 | 16 = 18: a Shift mask of 1 passes, a Caps
                // Lock mask of 2 does not.
                if (mask & avoided)
                    continue;
                // On a tie the earlier match stays, the one with the lower keycode or level.
                if (!best || std::popcount(mask) < std::popcount(best->modifiers))
                    best = TStroke{keycode, mask};
            }
            if (best && best->modifiers == 0)
                return best;
        }
    }
    return best;
}

unsigned TX11Keyboard::FreeKeycode() const
{
    if (!m_keymap)
        return 0;
    const auto lent = [this](xkb_keycode_t keycode) {
        return std::any_of(m_lent.cbegin(), m_lent.cend(),
                           [keycode](const TLent& item) { return item.keycode == keycode; });
    };
    const xkb_keycode_t last = xkb_keymap_max_keycode(m_keymap);
    // From the top: the low keycodes belong to keys a keyboard has.
    for (xkb_keycode_t keycode = last; keycode > xkb_keymap_min_keycode(m_keymap); --keycode) {
        if (xkb_keymap_num_layouts_for_key(m_keymap, keycode) == 0 && !lent(keycode))
            return keycode;
    }
    return 0;
}

unsigned TX11Keyboard::SpareKeycode()
{
    if (const unsigned keycode = FreeKeycode())
        return keycode;
    if (m_lent.isEmpty())
        return 0;
    // All lent: the window must have read the last key of the one typed
    // longest ago before that key means another character.
    const TLent oldest = m_lent.takeFirst();
    if (const qint64 since = oldest.used.elapsed(); since < kKeymapSettle)
        Pause(int(kKeymapSettle - since));
    return oldest.keycode;
}

void TX11Keyboard::Lend(unsigned keycode, unsigned long keysym, bool settle)
{
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_x11.display, int(keycode), 2, symbols, 1);
    TLent lent{keycode, keysym, {}};
    lent.used.start();
    m_lent.append(lent);
    if (settle) {
        XSync(m_x11.display, False);
        Pause(kKeymapSettle);
    }
}

void TX11Keyboard::Used(unsigned keycode)
{
    for (qsizetype i = 0; i < m_lent.size(); ++i) {
        if (m_lent[i].keycode == keycode) {
            TLent lent = m_lent.takeAt(i);
            lent.used.restart();
            m_lent.append(lent);
            return;
        }
    }
}

std::optional<TX11Keyboard::TStroke> TX11Keyboard::StrokeFor(unsigned long keysym,
                                                             char32_t character)
{
    if (const auto stroke = Find(keysym, character))
        return stroke;
    // Not on the keyboard: lend it a keycode that has nothing on it. The
    // keysym is one that every program reads as the character itself.
    const unsigned long wanted = keysym != NoSymbol ? keysym : CharacterKeySym(character);
    if (wanted == NoSymbol)
        return std::nullopt;
    for (const TLent& lent : std::as_const(m_lent)) {
        if (lent.keysym == wanted)
            return TStroke{lent.keycode, 0};
    }
    const unsigned keycode = SpareKeycode();
    if (keycode == 0)
        return std::nullopt;
    // Pressed at once: a program reads the change of the keymap before the
    // key that follows it; what it must have done before the key changes
    // again SpareKeycode waits for.
    Lend(keycode, wanted, false);
    XSync(m_x11.display, False);
    return TStroke{keycode, 0};
}

void TX11Keyboard::LoadModifierKeys()
{
    m_modifierKeys.fill(0);
    XModifierKeymap* map = XGetModifierMapping(m_x11.display);
    if (!map)
        return;
    // The map is eight rows of max_keypermod keycodes, with 0 for an empty slot. The first filled
    // slot of a row is taken: with 4 per row, Control, row 2, starts at index 8.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod && m_modifierKeys[modifier] == 0; ++i)
            m_modifierKeys[modifier] = map->modifiermap[modifier * map->max_keypermod + i];
    }
    XFreeModifiermap(map);
}

void TX11Keyboard::Press(unsigned keycode, bool down)
{
    // The last argument is a delay, and CurrentTime is 0, so there is none. The event may wait in
    // Xlib's buffer until the caller flushes.
    XTestFakeKeyEvent(m_x11.display, keycode, down ? True : False, CurrentTime);
}

void TX11Keyboard::SendKey(int virtualKey, bool down, bool /*extended: X names those keys apart*/)
{
    const unsigned long keysym = VirtualKeySym(virtualKey);
    if (keysym == NoSymbol)
        return;
    if (const auto stroke = StrokeFor(keysym, 0)) {
        Press(stroke->keycode, down);
        if (!down)
            Used(stroke->keycode);
    }
    XFlush(m_x11.display);
}

bool TX11Keyboard::TypeCharacter(char32_t character, int count)
{
    if (character == U'\n')
        character = U'\r'; // a line break is Return, as typed
    const auto stroke = StrokeFor(NoSymbol, character);
    if (!stroke)
        return false;
    // Caps Lock changes letters alone, as on a real keyboard: any other
    // character comes out as itself whatever the lock (ß is not ẞ).
    const unsigned lock = 1u << 1;
    const bool unlock = !HasCaseCounterpart(character) && CapsLocked();
    if (unlock)
        XkbLockModifiers(m_x11.display, XkbUseCoreKbd, lock, 0);
    QList<unsigned> modifiers;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (stroke->modifiers & (1u << modifier)) {
            if (const unsigned keycode = m_modifierKeys[modifier])
                modifiers << keycode;
        }
    }
    for (const unsigned keycode : modifiers)
        Press(keycode, true);
    for (int i = 0; i < count; ++i) {
        Press(stroke->keycode, true);
        Press(stroke->keycode, false);
    }
    for (const unsigned keycode : modifiers)
        Press(keycode, false);
    if (unlock)
        XkbLockModifiers(m_x11.display, XkbUseCoreKbd, lock, lock);
    Used(stroke->keycode);
    XFlush(m_x11.display);
    return true;
}

bool TX11Keyboard::CapsLocked() const
{
    XkbStateRec state{};
    if (XkbGetState(m_x11.display, XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & (1u << 1)) != 0;
}

bool TX11Keyboard::IsToggled(int virtualKey)
{
    // The state is read on a connection of its own: what was sent here
    // must have been done first.
    XSync(m_x11.display, False);
    const TKeyboardState state = ReadKeyboardState();
    switch (virtualKey) {
    case vk::kCapsLock:
        return state.capsLock;
    case vk::kNumLock:
        return state.numLock;
    case vk::kScrollLock:
        return state.scrollLock;
    default:
        return false; // X keeps no Insert toggle
    }
}

void TX11Keyboard::SetToggled(int virtualKey, bool on)
{
    unsigned mask = 0;
    if (virtualKey == vk::kNumLock)
        mask = ModifiersOf(XK_Num_Lock);
    else if (virtualKey == vk::kCapsLock)
        mask = ModifiersOf(XK_Caps_Lock);
    // Zero for other keys, and also when no modifier carries the lock; the state is then left
    // alone.
    if (mask == 0)
        return;
    // The first mask names the bits to change, the second their new values, so other locks keep
    // their state. Caps Lock passes 2 and 2 for on, 2 and 0 for off.
    XkbLockModifiers(m_x11.display, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(m_x11.display, False);
}

void TX11Keyboard::Settle()
{
    // Returns once the server has processed the requests, which does not mean that the programs
    // have read their events.
    XSync(m_x11.display, False);
}

void TX11Keyboard::Pause(int milliseconds)
{
    // Without the flush, queued keys would stay in the buffer during the sleep and arrive after
    // it.
    XFlush(m_x11.display);
    QThread::msleep(milliseconds);
}
