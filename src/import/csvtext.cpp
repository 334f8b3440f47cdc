/*
 * Parses CSV text into records and writes single records back. ParseCsv first makes sure the bytes
 * are UTF-8, then gives the decoded text to a TCsvReader, which walks it once from start to end.
 * Its methods share one position and one line counter: Read asks for records, ReadRecord for
 * fields, and ReadField hands over to ReadQuoted at an opening quote. Each leaves the position
 * just after what it took, which the next step relies on.
 */
#include "csvtext.h"

#include <QStringDecoder>

namespace {

QString LineError(int line, const QString& what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

class TCsvReader
{
public:
    explicit TCsvReader(const QString& text) : m_text(text) {}

    bool Read(std::vector<TCsvRow>& rows, QString& error)
    {
        while (m_at < m_text.size()) {
            TCsvRow row;
            // Taken before the record is read, because quoted line breaks move m_line on.
            row.line = m_line;
            if (!ReadRecord(row.cells, error))
                return false;
            rows.push_back(std::move(row));
        }
        return true;
    }

private:
    bool ReadRecord(QStringList& cells, QString& error)
    {
        // Each turn reads one field and then the separator after it. For "a," the comma leads to
        // another turn, which finds the end of the text and adds an empty cell, giving two cells.
        // A line break at the very end adds no further record, since Read stops there.
        for (;;) {
            QString cell;
            if (!ReadField(cell, error))
                return false;
            cells << cell;
            if (m_at >= m_text.size())
                return true;
            const QChar next = m_text[m_at++];
            if (next == QLatin1Char(','))
                continue;
            // A record ends at LF or CRLF.
            if (next == QLatin1Char('\r') && m_at < m_text.size() &&
                m_text[m_at] == QLatin1Char('\n'))
                ++m_at;
            ++m_line;
            return true;
        }
    }

    bool ReadField(QString& cell, QString& error)
    {
        if (m_at < m_text.size() && m_text[m_at] == QLatin1Char('"'))
            return ReadQuoted(cell, error);
        // Stops at the separator without taking it; ReadRecord does that. Two separators in a row
        // therefore give an empty cell.
        const qsizetype start = m_at;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            // CRLF, LF, and a lone CR (older systems' files) end a record.
            if (c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                break;
            if (c == QLatin1Char('"')) {
                error = LineError(m_line, QStringLiteral("a quote inside a field that is not quoted"));
                return false;
            }
            ++m_at;
        }
        cell = m_text.mid(start, m_at - start);
        return true;
    }

    bool ReadQuoted(QString& cell, QString& error)
    {
        // Kept because m_line moves on with each line break inside the quotes, while the message
        // for an unclosed quote should name the line where it opened.
        const int opened = m_line;
        ++m_at;
        // Each turn copies the text up to the next quote. For "a""b" the first turn adds a and one
        // quote, the second adds b and finds the closing quote. Commas and line breaks inside are
        // copied as they are.
        for (;;) {
            const qsizetype quote = m_text.indexOf(QLatin1Char('"'), m_at);
            if (quote < 0) {
                error = LineError(opened, QStringLiteral("a quoted field is never closed"));
                return false;
            }
            const QStringView part = QStringView(m_text).mid(m_at, quote - m_at);
            m_line += int(part.count(QLatin1Char('\n')));
            cell += part;
            m_at = quote + 1;
            if (m_at < m_text.size() && m_text[m_at] == QLatin1Char('"')) {
                cell += QLatin1Char('"'); // a quote written twice
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] != QLatin1Char(',') &&
                m_text[m_at] != QLatin1Char('\n') && m_text[m_at] != QLatin1Char('\r')) {
                error = LineError(m_line, QStringLiteral("text after a closing quote"));
                return false;
            }
            return true;
        }
    }

    const QString m_text;
    qsizetype m_at = 0;
    int m_line = 1;
};

} // namespace

// Records are appended to rows without clearing it, and those read before an error stay there.
bool ParseCsv(const QByteArray& text, std::vector<TCsvRow>& rows, QString& error)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(text);
    // The text is decoded again line by line just to name the bad line. Cutting at LF is sound
    // because that byte never occurs inside a multi-byte UTF-8 character.
    if (decoder.hasError()) {
        // The line of the first byte that is not UTF-8.
        for (qsizetype end = 0, number = 1; end <= text.size(); ++number) {
            const qsizetype next = text.indexOf('\n', end);
            const QByteArray part = text.mid(end, next < 0 ? -1 : next - end);
            QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(check(part));
            if (check.hasError()) {
                error = LineError(int(number), QStringLiteral("the text is not UTF-8"));
                return false;
            }
            if (next < 0)
                break;
            end = next + 1;
        }
        error = QStringLiteral("the text is not UTF-8");
        return false;
    }
    // If left in, the mark would stand before an opening quote in the first field, which ReadField
    // would then refuse as a quote inside an unquoted field.
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1); // a byte order mark some programs write
    return TCsvReader(decoded).Read(rows, error);
}

// Quoting each cell means none has to be checked for commas or line breaks. The cell say "hi"
// becomes "say ""hi""", which ReadQuoted turns back.
QByteArray CsvRecord(const QStringList& cells)
{
    QByteArray record;
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0)
            record += ',';
        record += '"' + QString(cells[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8() +
                  '"';
    }
    return record + "\r\n";
}

