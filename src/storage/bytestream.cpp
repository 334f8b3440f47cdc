#include "bytestream.h"

#include "errors.h"

void TByteWriter::WriteText(const QString& text)
{
    // Encoded straight into the target: no temporary per text.
    const qsizetype lengthAt = m_target.size();
    m_target.resize(lengthAt + 4 + 3 * text.size());
    char* start = m_target.data() + lengthAt + 4;
    const qsizetype length = m_encoder.appendToBuffer(start, text) - start;
    const int32_t length32 = static_cast<int32_t>(length);
    std::memcpy(m_target.data() + lengthAt, &length32, 4);
    m_target.resize(lengthAt + 4 + length);
}

QString TByteReader::ReadText(int32_t length)
{
    if (length < 0)
        throw TStorageError("Stream read error: negative text length " + std::to_string(length));
    Require(length);
    const QString text = QString::fromUtf8(m_data + m_pos, length);
    m_pos += length;
    return text;
}

void TByteReader::Require(qsizetype bytes) const
{
    if (bytes > m_size - m_pos)
        throw TStorageError("Stream read error: the data end early at byte " +
                            std::to_string(m_pos));
}
