#pragma once

#include <QString>

// strova-cli's help: the whole (`strova-cli --help`, which the manual page
// and the shell completions are made from) and one command's, with what
// each of its options does and an example.
QString GeneralHelp();
// Empty for a command strova-cli does not have.
QString CommandHelp(const QString& command);
