/*
 * Maps the rows of a 1Password CSV export to login entries. ReadCsvExport gets a header test and a
 * function that fills one entry from each row it is given; cells are found by column name, so
 * their order does not matter here.
 */
#include "onepasswordcsvreader.h"

#include "csvcolumns.h"

bool ReadOnePasswordCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    const auto fits = [](const TCsvColumns& columns) {
        // Holds when title, username and password are all there, along with at least one of the
        // two address columns.
        return !(!columns.HasAll({"title", "username", "password"}) ||
                 !(columns.Has("url") || columns.Has("website")));
    };
    const auto readRow = [](const TCsvColumns& columns, const TCsvRow& row, TImportedData& read) {
        TImportedEntry entry;
        entry.title = columns.Cell(row, {"title"});
        entry.userName = columns.Cell(row, {"username"});
        entry.password = columns.Cell(row, {"password"});
        // Several addresses come as one cell, a line each.
        for (const QString& url : columns.Cell(row, {"url", "website"}).split(QLatin1Char('\n')))
            if (!url.trimmed().isEmpty())
                entry.urls << url.trimmed();
        entry.totp = columns.Cell(row, {"otpauth", "one-time password"});
        entry.notes = columns.Cell(row, {"notes"});
        // Kept as one field with the cell's text unsplit; an empty cell adds none.
        const QString tags = columns.Cell(row, {"tags"});
        if (!tags.isEmpty())
            entry.fields.append({QStringLiteral("Tags"), tags, false, false});
        // Only "true", in whatever case, is carried, so entries in use get no such field.
        if (columns.Cell(row, {"archived"}).compare(QLatin1String("true"), Qt::CaseInsensitive) ==
            0)
            entry.fields.append({QStringLiteral("Archived"), QStringLiteral("true"), false, false});
        read.entries << entry;
    };
    return ReadCsvExport(
        content, fits,
        QStringLiteral("the header is not 1Password's (Title, Url, Username, Password, "
                       "OTPAuth, Favorite, Archived, Tags, Notes)"),
        readRow, data, error);
}
