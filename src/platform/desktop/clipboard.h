#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QObject;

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

// How long until what CopySecretText put on the clipboard is cleared; zero
// when no clearing is due.
std::chrono::milliseconds ClipboardClearsIn();

// `heard` learns when a clearing that was due is over, while `context`
// lives: true when the clipboard was emptied (by the time or by one of the
// clearing calls above), false when something else had replaced the copy.
// One listener at a time; a new one takes the place of the last.
void ListenToClipboardClearing(QObject* context, std::function<void(bool cleared)> heard);
