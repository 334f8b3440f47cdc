#pragma once

#include <QString>
#include <QStringList>

// Every argument followed by a blank, then trimmed: an unquoted path with
// blanks arrives whole.
QString JoinArguments(const QStringList& arguments);
// True when "strova.dic" and "svdlib.so" are in `folder`; else `missing`
// names the first one that is not.
bool CheckRequiredFiles(const QString& folder, QString& missing);
// The folder the Files panel shows for an item without files: made private
// and read-only when it is missing.
void EnsureEmptyFolder(const QString& folder);
