#pragma once

#include <QString>

// Asks on the controlling terminal with echo switched off. False when there
// is no terminal to ask on.
bool ReadSecretFromTerminal(const QString& prompt, QString& secret);

// Asks a question on the controlling terminal, the answer echoed. False when
// there is no terminal to ask on.
bool AskOnTerminal(const QString& question, QString& answer);

// Asks for lines up to one that is a single "." or the end of input (Ctrl+D),
// with echo or without. False when there is no terminal to ask on.
bool ReadLinesFromTerminal(const QString& prompt, QString& text, bool echo);

// Whether standard input is a terminal (then `--password-file -` is typed
// there, and asked for without echo).
bool StandardInputIsTerminal();
