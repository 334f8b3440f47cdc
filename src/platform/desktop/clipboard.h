#pragma once

#include <QString>

#include <chrono>

// Empties the clipboard and the selection when they hold text; anything
// else (a picture) stays.
void ClearClipboard();

// Empties the clipboard when it still holds what CopySecretText put there,
// and the selection when one of our widgets holds it.
void ClearOwnClipboard();

// Puts text on the clipboard (never the primary selection), marked as a
// secret so that clipboard managers do not keep it in their history.
void CopySecretText(const QString& text);

// Takes back the primary selection when one of our widgets holds it (a
// secret a box selected).
void ClearOwnSelection();

// Clears what CopySecretText put there this long after it did, unless
// something else has replaced it meanwhile, and the same for text our
// widgets put into the primary selection; zero never clears.
void SetClipboardClearDelay(std::chrono::milliseconds delay);
