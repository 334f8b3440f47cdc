#pragma once

#include <QStringList>

// What a shell offers for the word being typed on a strova-cli command
// line, for the Bash, zsh and fish completions alike: `words` are the
// words after the program's name, the last the one being typed. One
// candidate a line; "@files" asks the shell for file names too. Item and
// group names come from a database only when it needs no password.
QStringList Completions(const QStringList& words);
