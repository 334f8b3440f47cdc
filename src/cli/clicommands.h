#pragma once

#include <QByteArray>
#include <QList>

// Exit codes of strova-cli.
enum TExitCode : int
{
    exDone = 0,
    exUsage = 1,
    exNothingFound = 1, // search, as grep
    exWrongPassword = 2,
    exBroken = 3, // not a database, or a broken file
    exIoError = 4,
};

// Runs one command line (without the program name), its arguments as the
// bytes given, and returns its exit code. Messages go to standard error and
// never hold a password or a stored value.
int RunCommand(const QList<QByteArray>& arguments);
