/*
 * Turns a KeePassXC CSV export into imported entries. The text is parsed into rows, the first row
 * is checked against the fixed opening columns, and later rows become entries unless they are
 * blank or in the recycle bin. Columns past the sixth are found by name, as a file may lack them.
 * Entries gather in a local result that replaces the caller's data after the last row passes, so a
 * failure part way leaves that data as it was.
 */
#include "keepassxccsv.h"

#include "csvtext.h"

#include <QDateTime>

namespace {

// Far beyond any real export, small enough that a hostile file cannot make
// Strova hold gigabytes.
constexpr qsizetype kMaxCsv = qsizetype(64) << 20;

int Column(const QStringList& header, const char* name)
{
    for (int i = 0; i < header.size(); ++i)
        if (header[i].trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QDateTime Moment(const QString& text)
{
    // Text that is no ISO date gives an empty time and does not fail the import. A time with no
    // offset is taken as local already.
    const QDateTime moment = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

} // namespace

bool IsKeePassXcCsvHeader(const QStringList& header)
{
    const QStringList first{QStringLiteral("Group"),    QStringLiteral("Title"),
                            QStringLiteral("Username"), QStringLiteral("Password"),
                            QStringLiteral("URL"),      QStringLiteral("Notes")};
    // Order and case must match exactly, because rows are read by the fixed positions 0 to 5;
    // further columns may follow.
    return header.size() >= first.size() && header.mid(0, first.size()) == first;
}

bool ReadKeePassXcCsv(const QByteArray& csv, TImportedData& data, QString& error)
{
    if (csv.size() > kMaxCsv) {
        error = QStringLiteral("it is larger than %1 MiB, more than any export holds")
                    .arg(kMaxCsv >> 20);
        return false;
    }
    std::vector<TCsvRow> rows;
    if (!ParseCsv(csv, rows, error))
        return false;
    if (rows.empty() || !IsKeePassXcCsvHeader(rows.front().cells)) {
        error = QStringLiteral("its first line is not the header of KeePassXC's CSV");
        return false;
    }
    const QStringList& header = rows.front().cells;
    const int totp = Column(header, "TOTP");
    const int modified = Column(header, "Last Modified");
    const int created = Column(header, "Created");
    TImportedData read;
    int binned = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const QStringList& cells = rows[r].cells;
        // Skipped before the count check, which would refuse the whole file over a blank line.
        if (cells.size() == 1 && cells[0].isEmpty())
            continue;
        // Equal counts make every index taken from the header valid in this row.
        if (cells.size() != header.size()) {
            error = QStringLiteral("line %1 has %2 fields where the header names %3")
                        .arg(rows[r].line)
                        .arg(cells.size())
                        .arg(header.size());
            return false;
        }
        TImportedEntry entry;
        // The root group's name starts every path: it is no folder of the user's.
        QStringList path = cells[0].split(QLatin1Char('/'));
        // "Root/Work/Mail" leaves Work and Mail. Splitting an empty cell still gives one empty
        // part, so there is something to remove.
        path.removeFirst();
        // KeePassXC's recycle bin, by the name it gives it.
        if (!path.isEmpty() && path.first() == QLatin1String("Recycle Bin")) {
            ++binned;
            continue;
        }
        entry.groupPath = path;
        entry.title = cells[1];
        entry.userName = cells[2];
        entry.password = cells[3];
        if (!cells[4].isEmpty())
            entry.urls << cells[4];
        entry.notes = cells[5];
        if (totp >= 0)
            entry.totp = cells[totp];
        if (created >= 0)
            entry.created = Moment(cells[created]);
        if (modified >= 0)
            entry.modified = Moment(cells[modified]);
        read.entries << entry;
    }
    if (binned > 0)
        read.notCarried
            << QStringLiteral("%1 entries in the recycle bin were left out").arg(binned);
    data = std::move(read);
    return true;
}
