/*
 * Ties each import layout to the name a user types for it, through one table that all three
 * functions walk in order. A new layout needs a row here, and the array's size raised with it, or
 * it has no name and cannot be asked for.
 */
#include "importsource.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TImportSource, const char*>, 10> kNames{{
    {TImportSource::Strova, "strova"},
    {TImportSource::Kdbx, "kdbx"},
    {TImportSource::KeePassXml, "keepass-xml"},
    {TImportSource::KeePassXcCsv, "keepassxc-csv"},
    {TImportSource::BitwardenJson, "bitwarden-json"},
    {TImportSource::BitwardenCsv, "bitwarden-csv"},
    {TImportSource::OnePasswordCsv, "1password-csv"},
    {TImportSource::ChromeCsv, "chrome-csv"},
    {TImportSource::FirefoxCsv, "firefox-csv"},
    {TImportSource::LastPassCsv, "lastpass-csv"},
}};

} // namespace

QString ImportSourceName(TImportSource source)
{
    for (const auto& [kind, name] : kNames)
        if (kind == source)
            return QString::fromLatin1(name);
    // A value without a row ends here and gets the empty string.
    return {};
}

std::optional<TImportSource> ImportSourceNamed(const QString& name)
{
    // Case is ignored, so "KDBX" also finds "kdbx".
    for (const auto& [kind, known] : kNames)
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

QStringList ImportSourceNames()
{
    QStringList names;
    for (const auto& [kind, name] : kNames)
        names << QString::fromLatin1(name);
    return names;
}
