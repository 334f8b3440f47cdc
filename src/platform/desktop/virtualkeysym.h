#pragma once

#include <cstdint>
#include <functional>

// The keysym a virtual-key code of the key-sequence language stands for
// (the same number in X11 and XKB); 0 for a code it does not name.
uint32_t VirtualKeySym(int virtualKey);

// Whether the user's layout has a key for a keysym.
using TLayoutHolds = std::function<bool(uint32_t keysym)>;

// The keysym that types `character`, one that every toolkit reads back as
// that very character: from U+0100 on the Unicode keysym (0x1000000 plus
// the code point), below it the Latin-1 one (the same number). A legacy
// keysym is sent only where `layoutHolds` says the user's layout has it:
// there it is the character's own key, and a desktop that finds keys by
// keysym knows no other. A line break is Return and a tab Tab, as typed;
// 0 for any other control character, a surrogate or a non-character.
uint32_t CharacterKeySym(char32_t character, const TLayoutHolds& layoutHolds = {});

// Whether `character` is a letter that Shift and Caps Lock turn into its
// other case and back, as on a real keyboard. Not so ß, whose capital is
// no simple upper case, nor a character without a case.
bool HasCaseCounterpart(char32_t character);
