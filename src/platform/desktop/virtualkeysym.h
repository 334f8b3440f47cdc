#pragma once

#include <cstdint>

// The keysym a virtual-key code of the key-sequence language stands for
// (the same number in X11 and XKB); 0 for a code it does not name.
uint32_t VirtualKeySym(int virtualKey);
// The keysym that types `character`; a line break is Return, as typed.
uint32_t CharacterKeySym(char32_t character);
