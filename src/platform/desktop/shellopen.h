#pragma once

#include <QString>

// Hands an address, a mail link, a file or a folder to the desktop's handler
// for its kind ("www.example.org" is taken as a web address). False when
// the desktop has no handler for it.
bool ShellOpen(const QString& target);

// Starts a mail to `address` in the desktop's mail program, the subject
// written as it is (not encoded).
bool SendMailTo(const QString& address, const QString& subject);
