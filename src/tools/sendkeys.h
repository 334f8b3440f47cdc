#pragma once

#include <QString>

#include <stdexcept>

class TKeyboard;

// A repeat count that is not a whole number from 0 to 65535: the sending
// ends there, with every modifier it pressed released.
class TKeySequenceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the sender does with a character the keyboard cannot type.
enum class TUntypable {
    Skip, // the language's own rule: skipped without a word, the rest typed
    Stop, // nothing after it is typed, and `error` names it
};

// The error of a brace that is never closed.
inline constexpr char kNoClose[] = "No Close";

// Types `text`, written in the key-sequence language, into the window that
// has the focus: plain characters as they are, + ^ % as Shift, Ctrl and Alt
// for the next key or (group), ~ as Enter, {NAME n} for named keys and
// {c n} for a character, each n times. With `wait` every key event reaches
// its window before the next is sent. False for an empty text; for a brace
// that is never closed, with `error` set to what the caller says
// (kNoClose); where the keyboard can type no further (TKeyboard::Broken),
// with `error` saying why; and with TUntypable::Stop for a character the
// keyboard cannot type, with `error` naming it; each once every modifier
// is up.
// Throws TKeySequenceError for a bad repeat count.
bool SendKeySequence(TKeyboard& keyboard, const QString& text, bool wait, QString& error,
                     TUntypable untypable = TUntypable::Skip);
// The same, for a text whose braces are known to be closed.
bool SendKeySequence(TKeyboard& keyboard, const QString& text, bool wait);
