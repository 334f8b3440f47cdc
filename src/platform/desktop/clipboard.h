#pragma once

#include <QString>

#include <chrono>

// Empties the clipboard and the selection when they hold text; anything
// else (a picture) stays.
void ClearClipboard();

// Puts text on the clipboard and the selection, marked as a secret so that
// clipboard managers do not keep it in their history.
void CopySecretText(const QString& text);

// Clears what CopySecretText put there this long after it did, unless
// something else has replaced it meanwhile; zero never clears.
void SetClipboardClearDelay(std::chrono::milliseconds delay);
