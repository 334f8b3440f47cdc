#pragma once

#include "importsource.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Which layout a file is in, from its first bytes, its JSON members or its
// CSV header; the file's name decides only where the content cannot (an
// empty or damaged file named .kdbx or .xml). None when it is no layout
// Strova reads.
std::optional<TImportSource> DetectImportSource(const QByteArray& content, const QString& fileName);
