/*
 * Reads Bitwarden's CSV export into neutral entries. ReadCsvExport is given two callbacks: one
 * accepts a header by its columns, the other turns a row into an entry or notes why it is left
 * out. Columns are looked up by name, so their order does not matter here.
 */
#include "bitwardencsvreader.h"

#include "csvcolumns.h"

namespace {

// "Work/Mail" gives Work, Mail; blank parts, as from a doubled or trailing slash, are dropped.
QStringList FolderPath(const QString& name)
{
    QStringList path;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (!part.trimmed().isEmpty())
            path << part.trimmed();
    return path;
}

// Custom fields come as one cell of "name: value" lines.
void ReadCustomFields(const QString& cell, TImportedEntry& entry)
{
    if (cell.isEmpty())
        return;
    for (const QString& line : cell.split(QLatin1Char('\n'))) {
        const QString trimmed = QString(line).remove(QLatin1Char('\r'));
        if (trimmed.isEmpty())
            continue;
        // The first ": " divides, so "PIN: 12: 34" is the field PIN with the value "12: 34". A
        // line without one is kept as a name with an empty value, so its text is not lost.
        const qsizetype colon = trimmed.indexOf(QStringLiteral(": "));
        if (colon < 0)
            entry.fields.append({trimmed, QString(), false, false});
        else
            entry.fields.append({trimmed.left(colon), trimmed.mid(colon + 2), false, false});
    }
}

} // namespace

bool ReadBitwardenCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    const auto fits = [](const TCsvColumns& columns) {
        return columns.HasAll({"type", "name", "login_username", "login_password", "login_uri"});
    };
    const auto readRow = [](const TCsvColumns& columns, const TCsvRow& row, TImportedData& read) {
        TImportedEntry entry;
        const QString type = columns.Cell(row, {"type"}).trimmed().toLower();
        if (type == QLatin1String("note")) {
            // A blank type passes as well and leaves the kind as TImportedEntry sets it; other
            // kinds are noted with their line and give no entry.
            entry.kind = TImportedKind::Note;
        } else if (type != QLatin1String("login") && !type.isEmpty()) {
            read.notCarried << QStringLiteral(
                                   "line %1: an item of the kind '%2', which Bitwarden's "
                                   "CSV does not carry")
                                   .arg(row.line)
                                   .arg(type);
            return;
        }
        entry.title = columns.Cell(row, {"name"});
        entry.notes = columns.Cell(row, {"notes"});
        // A personal vault's export names the folder, an organisation's the
        // collections (comma-separated; the first is taken).
        QString folder = columns.Cell(row, {"folder"});
        // "Team/A,Team/B" is cut to "Team/A", which becomes the path Team, A.
        if (folder.isEmpty())
            folder = columns.Cell(row, {"collections"}).section(QLatin1Char(','), 0, 0);
        entry.groupPath = FolderPath(folder);
        ReadCustomFields(columns.Cell(row, {"fields"}), entry);
        // A note has no use for the login columns, so they are not read for it.
        if (entry.kind == TImportedKind::Login) {
            entry.userName = columns.Cell(row, {"login_username"});
            entry.password = columns.Cell(row, {"login_password"});
            entry.totp = columns.Cell(row, {"login_totp"});
            // One cell can hold several addresses with commas between them; the first stays first,
            // which the writers use as the main one.
            for (const QString& uri : columns.Cell(row, {"login_uri"}).split(QLatin1Char(',')))
                if (!uri.trimmed().isEmpty())
                    entry.urls << uri.trimmed();
        }
        read.entries << entry;
    };
    return ReadCsvExport(content, fits,
                         QStringLiteral("the header is not Bitwarden's (type, name, login_uri, "
                                        "login_username, login_password...)"),
                         readRow, data, error);
}
