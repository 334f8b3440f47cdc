#include "chromecsvreader.h"

#include "csvcolumns.h"
#include "importlimits.h"

bool ReadChromeCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    if (!WithinImportLimit(content, error))
        return false;
    std::vector<TCsvRow> rows;
    if (!CsvRowsWithHeader(content, rows, error))
        return false;
    const TCsvColumns columns(rows.front().cells);
    if (!columns.HasAll({"name", "url", "username", "password"})) {
        error = QStringLiteral("the header is not a Chromium browser's (name, url, username, "
                               "password, note)");
        return false;
    }
    TImportedData read;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
        if (row.cells.join(QString()).isEmpty())
            continue;
        TImportedEntry entry;
        entry.title = columns.Cell(row, {"name"});
        entry.userName = columns.Cell(row, {"username"});
        entry.password = columns.Cell(row, {"password"});
        const QString url = columns.Cell(row, {"url"});
        if (!url.isEmpty())
            entry.urls << url;
        // Older versions have no note column; newer ones write "note".
        entry.notes = columns.Cell(row, {"note", "notes"});
        read.entries << entry;
    }
    data = read;
    return true;
}
