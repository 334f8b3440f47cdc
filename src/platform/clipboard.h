#pragma once

// Empties the clipboard and the selection when they hold text; anything
// else (a picture) stays.
void ClearClipboard();
