#include "virtualkeysym.h"

#include "keyboard.h"

#include <QChar>

#include <xkbcommon/xkbcommon.h>

uint32_t VirtualKeySym(int virtualKey)
{
    // Relies on both ranges running in order: kF1 + 4 gives XKB_KEY_F1 + 4, which is F5.
    if (virtualKey >= vk::kF1 && virtualKey <= vk::kF24)
        return XKB_KEY_F1 + uint32_t(virtualKey - vk::kF1);
    switch (virtualKey) {
    case vk::kBreak:
        return XKB_KEY_Break;
    case vk::kBackspace:
        return XKB_KEY_BackSpace;
    case vk::kTab:
        return XKB_KEY_Tab;
    case vk::kClear:
        return XKB_KEY_Clear;
    case vk::kReturn:
        return XKB_KEY_Return;
    // Shift, Control and Menu all map to the left-hand key.
    case vk::kShift:
        return XKB_KEY_Shift_L;
    case vk::kControl:
        return XKB_KEY_Control_L;
    case vk::kMenu:
        return XKB_KEY_Alt_L;
    case vk::kCapsLock:
        return XKB_KEY_Caps_Lock;
    case vk::kEscape:
        return XKB_KEY_Escape;
    case vk::kPageUp:
        return XKB_KEY_Prior;
    case vk::kPageDown:
        return XKB_KEY_Next;
    case vk::kEnd:
        return XKB_KEY_End;
    case vk::kHome:
        return XKB_KEY_Home;
    case vk::kLeft:
        return XKB_KEY_Left;
    case vk::kUp:
        return XKB_KEY_Up;
    case vk::kRight:
        return XKB_KEY_Right;
    case vk::kDown:
        return XKB_KEY_Down;
    case vk::kPrint:
    case vk::kSnapshot:
        return XKB_KEY_Print;
    case vk::kInsert:
        return XKB_KEY_Insert;
    case vk::kDelete:
        return XKB_KEY_Delete;
    case vk::kHelp:
        return XKB_KEY_Help;
    case vk::kNumLock:
        return XKB_KEY_Num_Lock;
    case vk::kScrollLock:
        return XKB_KEY_Scroll_Lock;
    default:
        return XKB_KEY_NoSymbol;
    }
}

uint32_t CharacterKeySym(char32_t character, const TLayoutHolds& layoutHolds)
{
    if (character == U'\n' || character == U'\r')
        return XKB_KEY_Return;
    if (character == U'\t')
        return XKB_KEY_Tab;
    // Other control characters are no text a key gives (Escape or
    // Backspace from a stored value would act in the window), nor are the
    // halves of a surrogate pair.
    if (character < 0x20 || (character >= 0x7F && character < 0xA0) ||
        (character >= 0xD800 && character <= 0xDFFF))
        return XKB_KEY_NoSymbol;
    const uint32_t legacy = xkb_utf32_to_keysym(uint32_t(character));
    if (character < 0x100 || legacy == XKB_KEY_NoSymbol)
        return legacy; // Latin-1; nothing for a non-character
    // GTK, Xlib and XKB read many legacy keysyms as different characters
    // (permille is lost, similarequal is not U+223C): the Unicode keysym
    // means the character itself.
    const uint32_t unicode = 0x1000000 + uint32_t(character);
    if (legacy != unicode && layoutHolds && layoutHolds(legacy))
        return legacy;
    return unicode;
}

bool HasCaseCounterpart(char32_t character)
{
    const char32_t upper = QChar::toUpper(character);
    const char32_t lower = QChar::toLower(character);
    if (upper != character)
        return QChar::toLower(upper) == character;
    if (lower != character)
        return QChar::toUpper(lower) == character;
    return false;
}
