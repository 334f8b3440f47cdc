#pragma once

#include <QByteArray>
#include <QByteArrayView>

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
        m_buffer.append(bytes.data(), std::size_t(bytes.size()));
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
    void Append(char c)
    {
        m_buffer.push_back(c);
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
    void AppendNumber(qint64 number);
    // A date as the JSON writer gives a number (shortest form that reads
    // back the same, "-0.0" keeping its sign); not for NaN or infinities.
    void AppendFiniteDouble(double number);
    // Writes out what is gathered; false once any write failed.
    bool Flush();

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    QIODevice& m_device;
    std::string m_buffer;
    bool m_failed = false;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF), as the JSON writer requires of a string.
bool IsWellFormedUtf8(QByteArrayView bytes);
