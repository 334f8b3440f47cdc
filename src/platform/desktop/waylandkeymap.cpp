/*
 * Builds an XKB keymap from a growing list of keys, turns it into text to upload, and checks
 * whether another keymap text means the same. A key's keycode is its place in m_keys plus
 * kFirstKeycode, so the order of the list is part of the keymap. The order of use is Find, Add
 * where that finds nothing, then Compile: Text and ModifierMask reflect the last Compile, not keys
 * added since. Reset cuts the list back to the base keys laid down by the constructor, whose
 * keycodes therefore stay put.
 */
#include "waylandkeymap.h"

#include "keyboard.h"
#include "securebuffer.h"
#include "virtualkeysym.h"

#include <QChar>

#include <xkbcommon/xkbcommon.h>

#include <cstring>

namespace {

QByteArray KeysymName(uint32_t keysym)
{
    char name[64];
    // A keysym without a name is written as a hexadecimal number, which keymap text accepts in its
    // place.
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return QByteArray("0x") + QByteArray::number(keysym, 16);
    return name;
}

} // namespace

TWaylandKeymap::TWaylandKeymap()
{
    for (int virtualKey = 0; virtualKey < 256; ++virtualKey) {
        const uint32_t keysym = VirtualKeySym(virtualKey);
        if (keysym != XKB_KEY_NoSymbol && !Find(keysym))
            Add(keysym);
    }
    // Adding 'A' makes one key for both cases, so 'a' is found later and gets no second key.
    for (char32_t character = U' '; character <= U'~'; ++character) {
        const uint32_t keysym = xkb_utf32_to_keysym(character);
        if (!Find(keysym))
            Add(keysym);
    }
    // Until this line the count is 0, so the base keys must fit the available keycodes: a Reset
    // inside Add would empty the list midway.
    m_baseCount = m_keys.size();
}

TWaylandKeymap::~TWaylandKeymap()
{
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::optional<TWaylandKeymap::TStroke> TWaylandKeymap::Find(uint32_t keysym) const
{
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt; // one-level keys hold it as their second level
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const TKey& key = m_keys[i];
        // With a key a/A at index 0, 'a' gives keycode 9 without shift and 'A' keycode 9 with it.
        if (key.base == keysym || key.shifted == keysym)
            return TStroke{kFirstKeycode + uint32_t(i), key.base != keysym};
    }
    return std::nullopt;
}

bool TWaylandKeymap::Add(uint32_t keysym)
{
    if (keysym == XKB_KEY_NoSymbol)
        return false;
    // Strokes found earlier for the dropped keys no longer hold, as their keycodes are given out
    // anew.
    if (Full())
        Reset();
    // A letter with a capital is one key of two levels, so that Shift held
    // by the sequence gives the capital, as on a real keyboard. Cases as
    // Unicode pairs them: XKB's pairs ß with ẞ, no case of each other.
    const char32_t character = xkb_keysym_to_utf32(keysym);
    uint32_t lower = keysym;
    uint32_t upper = keysym;
    if (character != 0 && HasCaseCounterpart(character)) {
        lower = CharacterKeySym(QChar::toLower(character));
        upper = CharacterKeySym(QChar::toUpper(character));
    }
    // A pair is made only when neither case has a key yet; otherwise the symbol gets a one-level
    // key, so the case already present is not doubled.
    if (keysym == XKB_KEY_Alt_L)
        m_keys.append(TKey{keysym, XKB_KEY_Meta_L}); // as on a PC keyboard
    else if (lower != upper && !Find(lower) && !Find(upper))
        m_keys.append(TKey{lower, upper});
    else
        m_keys.append(TKey{keysym, 0});
    return true;
}

bool TWaylandKeymap::Full() const
{
    // Keycodes 9 to 255 make 247 keys: with 246 in the list one more fits, at 255; with 247 none
    // does.
    return m_keys.size() > qsizetype(kLastKeycode - kFirstKeycode);
}

void TWaylandKeymap::Reset()
{
    m_keys.resize(m_baseCount);
}

QByteArray TWaylandKeymap::Source() const
{
    QByteArray keycodes = "xkb_keycodes \"strova\" {\n  minimum = 8;\n  maximum = 255;\n";
    QByteArray symbols = "xkb_symbols \"strova\" {\n";
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const QByteArray code = QByteArray::number(kFirstKeycode + uint32_t(i));
        keycodes += "  <K" + code + "> = " + code + ";\n";
        const TKey& key = m_keys[i];
        symbols += "  key <K" + code + "> { ";
        // ALPHABETIC lets Caps Lock as well as Shift reach the second level, TWO_LEVEL only Shift,
        // so Caps Lock leaves the Alt key alone.
        if (key.shifted == XKB_KEY_Meta_L)
            symbols += "type = \"TWO_LEVEL\", [ " + KeysymName(key.base) + ", " +
                       KeysymName(key.shifted) + " ]";
        else if (key.shifted != 0)
            symbols += "type = \"ALPHABETIC\", [ " + KeysymName(key.base) + ", " +
                       KeysymName(key.shifted) + " ]";
        else
            symbols += "[ " + KeysymName(key.base) + " ]";
        symbols += " };\n";
    }
    // These lines name symbols, not keycodes, so they hold wherever those keys stand in the list.
    symbols += "  modifier_map Shift { Shift_L };\n  modifier_map Lock { Caps_Lock };\n"
               "  modifier_map Control { Control_L };\n  modifier_map Mod1 { Alt_L, Meta_L };\n"
               "  modifier_map Mod2 { Num_Lock };\n";
    keycodes += "};\n";
    symbols += "};\n";
    return "xkb_keymap {\n" + keycodes +
           "xkb_types \"strova\" { include \"complete\" };\n"
           "xkb_compatibility \"strova\" { include \"complete\" };\n" +
           symbols + "};\n";
}

bool TWaylandKeymap::Compile()
{
    WipeOwned(m_text); // it named the characters of the last sequence
    m_text.clear();
    // The old text and keymap go before any step that can fail, so after a false Text is empty
    // rather than out of date.
    xkb_keymap_unref(m_keymap);
    m_keymap = nullptr;
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return false;
    m_keymap = xkb_keymap_new_from_string(m_context, Source().constData(),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!m_keymap)
        return false;
    char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return false;
    m_text = text;
    // m_text has its own copy by now; the library's string names the same characters, and it is
    // ours to free.
    explicit_bzero(text, std::strlen(text));
    free(text);
    return true;
}

uint32_t TWaylandKeymap::ModifierMask(const char* name) const
{
    if (!m_keymap)
        return 0;
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(m_keymap, name);
    // An index of 2 gives the mask 1 << 2 = 4.
    return index == XKB_MOD_INVALID ? 0 : 1u << index;
}

bool TWaylandKeymap::Matches(const QByteArray& text) const
{
    if (text == m_text)
        return true;
    if (!m_keymap || !m_context)
        return false;
    // The same keymap can be written out in different ways, so text that differs is compiled and
    // compared by meaning.
    xkb_keymap* other = xkb_keymap_new_from_buffer(m_context, text.constData(), size_t(text.size()),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1,
                                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!other)
        return false;
    // Looks at the first layout only; a level with no symbol or several counts as having none.
    const auto symbol = [](xkb_keymap* keymap, uint32_t keycode, uint32_t level) {
        const xkb_keysym_t* symbols = nullptr;
        return xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &symbols) == 1
                   ? symbols[0]
                   : XKB_KEY_NoSymbol;
    };
    bool same = true;
    // Goes by the list as it stands, so a key added since the last Compile has to be in the other
    // keymap too.
    for (qsizetype i = 0; same && i < m_keys.size(); ++i) {
        const uint32_t keycode = kFirstKeycode + uint32_t(i);
        same = symbol(other, keycode, 0) == m_keys[i].base &&
               (m_keys[i].shifted == 0 || symbol(other, keycode, 1) == m_keys[i].shifted);
    }
    // ModifierMask takes its bits from our keymap's indices; at another index the same bit would
    // switch a different modifier.
    for (const char* name : {XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS, XKB_MOD_NAME_CTRL,
                             XKB_MOD_NAME_ALT, XKB_MOD_NAME_NUM})
        same = same && xkb_keymap_mod_get_index(other, name) == xkb_keymap_mod_get_index(m_keymap, name);
    xkb_keymap_unref(other);
    return same;
}
