#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <string>

class QIODevice;

// Output of an export, gathered in a small buffer and written out as it
// fills, so that the whole text never sits in memory. A failed write stops
// the rest; the device keeps its reason.
class TExportWriter
{
public:
    explicit TExportWriter(QIODevice& device);
    ~TExportWriter();
    TExportWriter(const TExportWriter&) = delete;
    TExportWriter& operator=(const TExportWriter&) = delete;

    void Append(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        if (bytes.size() > kSize - m_used) {
            Flush();
            if (bytes.size() > kSize) {
                Write(bytes.data(), bytes.size());
                return;
            }
        }
        std::memcpy(m_buffer + m_used, bytes.data(), std::size_t(bytes.size()));
        m_used += bytes.size();
    }
    void Append(char c)
    {
        if (m_used == kSize)
            Flush();
        m_buffer[m_used++] = c;
    }
    void AppendNumber(qint64 number);
    // A date as the JSON writer gives a number (shortest form that reads
    // back the same, "-0.0" keeping its sign); not for NaN or infinities.
    void AppendFiniteDouble(double number);
    // Writes out what is gathered; false once any write failed.
    bool Flush();

private:
    void Write(const char* data, qsizetype size);

    static constexpr qsizetype kSize = 64 * 1024;
    QIODevice& m_device;
    char m_buffer[kSize];
    qsizetype m_used = 0;
    bool m_failed = false;
    // The last date written, and its text: dates repeat (created, modified).
    double m_lastDate = 0;
    std::string m_lastDateText;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF), as the JSON writer requires of a string.
bool IsWellFormedUtf8(QByteArrayView bytes);
