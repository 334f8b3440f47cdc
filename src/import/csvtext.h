#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One record of a CSV text (RFC 4180) and the line it starts on.
struct TCsvRow
{
    int line = 0;
    QStringList cells;
};

// Splits UTF-8 CSV text into records: fields parted by commas, records by
// CRLF or LF, a quoted field may hold commas, quotes written twice and line
// breaks. False, with a message naming the line, on an unclosed quote, a
// quote inside an unquoted field, text after a closing quote, or bytes that
// are not UTF-8.
bool ParseCsv(const QByteArray& text, std::vector<TCsvRow>& rows, QString& error);

// One record, every field quoted, ended by CRLF.
QByteArray CsvRecord(const QStringList& cells);
