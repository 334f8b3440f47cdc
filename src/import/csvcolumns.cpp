/*
 * Carries the steps that the CSV readers share. ReadCsvExport checks the size, parses the text,
 * lets the caller judge the header, and passes each row that is not blank to the caller's function
 * together with the columns. Rows gather in a local result, so a failure at any step leaves the
 * caller's data alone.
 */
#include "csvcolumns.h"

#include "importlimits.h"

TCsvColumns::TCsvColumns(const QStringList& header)
{
    for (const QString& name : header)
        m_names << name.trimmed();
}

// Gives -1 when the name is absent. If the header repeats a name, the leftmost column is used.
int TCsvColumns::IndexOf(const char* name) const
{
    const QString wanted = QString::fromUtf8(name);
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TCsvColumns::Has(const char* name) const
{
    return IndexOf(name) >= 0;
}

bool TCsvColumns::HasAll(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (!Has(name))
            return false;
    return true;
}

// The names are alternatives in order of preference. The first one in the header decides, even if
// its cell is empty.
QString TCsvColumns::Cell(const TCsvRow& row, std::initializer_list<const char*> names) const
{
    for (const char* name : names) {
        const int index = IndexOf(name);
        if (index >= 0)
            return row.cells.value(index);
    }
    return {};
}

bool CsvRowsWithHeader(const QByteArray& content, std::vector<TCsvRow>& rows, QString& error)
{
    if (!ParseCsv(content, rows, error))
        return false;
    if (rows.empty()) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    // On success the header stays in rows as the first element, so callers start at index 1.
    // Shorter records pass, because Cell() gives an empty string for a missing cell.
    const qsizetype width = rows.front().cells.size();
    for (const TCsvRow& row : rows) {
        if (row.cells.size() > width) {
            error =
                QStringLiteral("line %1: the record has more fields than the header").arg(row.line);
            return false;
        }
    }
    return true;
}

bool ReadCsvExport(const QByteArray& content, const std::function<bool(const TCsvColumns&)>& fits,
                   const QString& notTheHeader,
                   const std::function<void(const TCsvColumns&, const TCsvRow&, TImportedData&)>& read,
                   TImportedData& data, QString& error)
{
    if (!WithinImportLimit(content, error))
        return false;
    std::vector<TCsvRow> rows;
    if (!CsvRowsWithHeader(content, rows, error))
        return false;
    const TCsvColumns columns(rows.front().cells);
    if (!fits(columns)) {
        error = notTheHeader;
        return false;
    }
    TImportedData readSoFar;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // A blank line parses as one empty cell; a row of nothing but commas is skipped too.
        if (!rows[r].cells.join(QString()).isEmpty()) // else a blank line
            read(columns, rows[r], readSoFar);
    }
    data = readSoFar;
    return true;
}
