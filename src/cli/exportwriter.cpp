#include "exportwriter.h"

#include <QIODevice>

#include <nlohmann/json.hpp>

#include <charconv>

TExportWriter::TExportWriter(QIODevice& device) : m_device(device)
{
    m_buffer.reserve(kFlushAt + 4096);
}

TExportWriter::~TExportWriter()
{
    Flush();
}

void TExportWriter::AppendNumber(qint64 number)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    Append(QByteArrayView(text, end - text));
}

void TExportWriter::AppendFiniteDouble(double number)
{
    // The JSON library's own number form, which reading back depends on.
    Append(QByteArrayView(nlohmann::json(number).dump()));
}

bool TExportWriter::Flush()
{
    if (!m_failed && !m_buffer.empty()) {
        const qint64 size = qint64(m_buffer.size());
        m_failed = m_device.write(m_buffer.data(), size) != size;
    }
    m_buffer.clear();
    return !m_failed;
}

bool IsWellFormedUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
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
