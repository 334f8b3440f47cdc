#include "flatcsvexport.h"

#include "csvtext.h"

namespace {

// KeePassXC starts every group path with its root group's name, "Root" in a
// new database; its import and Bitwarden's take that first part away.
const QString kRoot = QStringLiteral("Root");

QString Moment(const QDateTime& moment)
{
    return moment.isValid() ? moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                            : QString();
}

// The notes, then a line per other field; the further lines of a value
// indented, so that each field's lines stay together.
QString NotesWithFields(const TImportedEntry& entry)
{
    QStringList lines;
    if (!entry.notes.isEmpty())
        lines << entry.notes;
    for (qsizetype i = 1; i < entry.urls.size(); ++i)
        lines << QStringLiteral("URL %1: %2").arg(i + 1).arg(entry.urls[i]);
    for (const TImportedField& field : entry.fields)
        lines << field.name + QStringLiteral(": ") +
                     QString(field.value).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QByteArray FlatCsvOf(const QList<TImportedEntry>& entries)
{
    QByteArray csv = CsvRecord(
        {QStringLiteral("Group"), QStringLiteral("Title"), QStringLiteral("Username"),
         QStringLiteral("Password"), QStringLiteral("URL"), QStringLiteral("Notes"),
         QStringLiteral("TOTP"), QStringLiteral("Created"), QStringLiteral("Last Modified")});
    for (const TImportedEntry& entry : entries)
        csv +=
            CsvRecord({(QStringList{kRoot} + entry.groupPath).join(QLatin1Char('/')), entry.title,
                       entry.userName, entry.password, entry.urls.value(0), NotesWithFields(entry),
                       entry.totp, Moment(entry.created), Moment(entry.modified)});
    return csv;
}
