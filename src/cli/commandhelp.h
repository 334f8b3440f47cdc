#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// strova-cli's help: the whole (`strova-cli --help`, which the manual page
// and the shell completions are made from) and one command's, with what
// each of its options does and an example.
QString GeneralHelp();
// Empty for a command strova-cli does not have.
QString CommandHelp(const QString& command);

// The commands, in the help's order.
QStringList CommandNames();
// The options a command's usage names, each with the value it takes
// ("F", "text|json"; empty for a flag).
QList<QPair<QString, QString>> CommandOptions(const QString& command);
// The arguments a command's usage names, in order ("DB", "ITEM", "FILE...").
QStringList CommandArguments(const QString& command);
