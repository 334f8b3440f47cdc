#pragma once

#include <QString>

// Asks on the controlling terminal with echo switched off. False when there
// is no terminal to ask on.
bool ReadSecretFromTerminal(const QString& prompt, QString& secret);

// Asks a question on the controlling terminal, the answer echoed. False when
// there is no terminal to ask on.
bool AskOnTerminal(const QString& question, QString& answer);

// Whether standard input is a terminal (then `--password-file -` is typed
// there, and asked for without echo).
bool StandardInputIsTerminal();
