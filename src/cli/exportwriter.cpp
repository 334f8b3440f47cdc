/*
 * Passes the bytes of an export through a fixed buffer to a device and checks texts for
 * well-formed UTF-8. The first failed write is remembered and stops later ones.
 */
#include "exportwriter.h"

#include <QIODevice>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>

TExportWriter::TExportWriter(QIODevice& device) : m_device(device) {}

TExportWriter::~TExportWriter()
{
    // A failure here can no longer be reported; a caller who needs to know calls Flush first.
    Flush();
}

void TExportWriter::AppendNumber(qint64 number)
{
    // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no terminating
    // zero, so the length comes from its end pointer.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    Append(QByteArrayView(text, end - text));
}

void TExportWriter::AppendFiniteDouble(double number)
{
    // The JSON library's own number form, which reading back depends on.
    // Compared bit for bit: -0.0 is not 0.0.
    if (m_lastDateText.empty() || std::memcmp(&number, &m_lastDate, sizeof number) != 0) {
        m_lastDate = number;
        m_lastDateText = nlohmann::json(number).dump();
    }
    Append(QByteArrayView(m_lastDateText));
}

void TExportWriter::Write(const char* data, qsizetype size)
{
    if (!m_failed && size > 0)
        m_failed = m_device.write(data, size) != size;
}

bool TExportWriter::Flush()
{
    Write(m_buffer, m_used);
    // Reset even after a failure, so that Append always finds room.
    m_used = 0;
    return !m_failed;
}

bool IsWellFormedUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // ASCII eight bytes at a time: most stored texts are nothing else.
        for (std::uint64_t eight; end - p >= 8; p += 8) {
            std::memcpy(&eight, p, 8);
            // A set high bit means a byte outside ASCII; p stays put and the block is walked byte
            // by byte.
            if (eight & 0x8080808080808080u)
                break;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        // The range of the second byte only; later ones are always 80 to BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0; // no overlong form
            else if (c == 0xED)
                high = 0x9F; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        // E2 82 AC has 3 bytes left and needs 2 more, so it passes; E2 82 at the end is cut short.
        if (end - p <= more)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += more + 1;
    }
    return true;
}
