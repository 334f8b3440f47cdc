#include "lastpasscsvreader.h"

#include "csvcolumns.h"
#include "importlimits.h"

namespace {

// The address LastPass gives its secure notes.
const QString kSecureNote = QStringLiteral("http://sn");

// LastPass parts nested folders with backslashes ("Work\Servers").
QStringList GroupingPath(const QString& grouping)
{
    QStringList path;
    for (const QString& part : grouping.split(QLatin1Char('\\')))
        if (!part.trimmed().isEmpty())
            path << part.trimmed();
    return path;
}

} // namespace

bool ReadLastPassCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    if (!WithinImportLimit(content, error))
        return false;
    std::vector<TCsvRow> rows;
    if (!CsvRowsWithHeader(content, rows, error))
        return false;
    const TCsvColumns columns(rows.front().cells);
    if (!columns.HasAll({"url", "username", "password", "extra", "name", "grouping"})) {
        error = QStringLiteral("the header is not LastPass's (url, username, password, totp, "
                               "extra, name, grouping, fav)");
        return false;
    }
    TImportedData read;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
        if (row.cells.join(QString()).isEmpty())
            continue;
        TImportedEntry entry;
        entry.title = columns.Cell(row, {"name"});
        entry.groupPath = GroupingPath(columns.Cell(row, {"grouping"}));
        entry.notes = columns.Cell(row, {"extra"});
        const QString url = columns.Cell(row, {"url"});
        if (url == kSecureNote) {
            entry.kind = TImportedKind::Note;
        } else {
            entry.userName = columns.Cell(row, {"username"});
            entry.password = columns.Cell(row, {"password"});
            entry.totp = columns.Cell(row, {"totp"});
            if (!url.isEmpty())
                entry.urls << url;
        }
        read.entries << entry;
    }
    data = read;
    return true;
}
