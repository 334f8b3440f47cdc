#pragma once

#include <QByteArray>
#include <QString>

// The largest file a reader of another manager's export takes: far beyond
// what a vault of tens of thousands of items exports to, small enough that
// a hostile file cannot make Strova hold gigabytes.
inline constexpr qsizetype kMaxImportFileBytes = qsizetype(64) * 1024 * 1024;

// False, with the reason, when `content` is over that limit.
inline bool WithinImportLimit(const QByteArray& content, QString& error)
{
    if (content.size() <= kMaxImportFileBytes)
        return true;
    error = QStringLiteral("the file is larger than %1 MiB, more than any export holds")
                .arg(kMaxImportFileBytes / (1024 * 1024));
    return false;
}
