/*
 * Reads a Chromium browser's password export by handing ReadCsvExport two callbacks, one that
 * accepts the header and one that turns a row into an entry; the size limit, the parsing and the
 * replacing of the caller's data happen there.
 */
#include "chromecsvreader.h"

#include "csvcolumns.h"

bool ReadChromeCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    const auto fits = [](const TCsvColumns& columns) {
        return columns.HasAll({"name", "url", "username", "password"});
    };
    const auto readRow = [](const TCsvColumns& columns, const TCsvRow& row, TImportedData& read) {
        TImportedEntry entry;
        entry.title = columns.Cell(row, {"name"});
        entry.userName = columns.Cell(row, {"username"});
        entry.password = columns.Cell(row, {"password"});
        // An empty address is not added, so urls holds no blank string.
        const QString url = columns.Cell(row, {"url"});
        if (!url.isEmpty())
            entry.urls << url;
        // Older versions have no note column; newer ones write "note".
        entry.notes = columns.Cell(row, {"note", "notes"});
        read.entries << entry;
    };
    return ReadCsvExport(
        content, fits,
        QStringLiteral("the header is not a Chromium browser's (name, url, username, "
                       "password, note)"),
        readRow, data, error);
}
