#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The layouts of other managers' files that Strova reads.
enum class TImportSource
{
    Strova, // Strova's own JSON or CSV
    Kdbx,
    KeePassXml,
    KeePassXcCsv,
    BitwardenJson,
    BitwardenCsv,
    OnePasswordCsv,
    ChromeCsv,
    FirefoxCsv,
    LastPassCsv,
};

// The name given after --from ("kdbx", "bitwarden-json"...), and back.
QString ImportSourceName(TImportSource source);
std::optional<TImportSource> ImportSourceNamed(const QString& name);
QStringList ImportSourceNames();
