#pragma once

#include <QString>

// Empties the clipboard and the selection when they hold text; anything
// else (a picture) stays.
void ClearClipboard();

// Puts text on the clipboard and the selection, marked as a secret so that
// clipboard managers do not keep it in their history.
void CopySecretText(const QString& text);
