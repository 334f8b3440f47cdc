#include "bytestream.h"

#include "errors.h"

QByteArray TByteReader::ReadText(int32_t length)
{
    if (length <= 0)
        return QByteArray();
    Require(length);
    // No copy: a database body holds half a million of these.
    QByteArray text = QByteArray::fromRawData(m_data + m_pos, length);
    m_pos += length;
    return text;
}

void TByteReader::MakeReady(qsizetype bytes)
{
    if (bytes > m_size - m_pos)
        throw TStorageError("Stream read error: the data end early at byte " +
                            std::to_string(m_pos));
    m_ready = m_more(m_pos + bytes);
}
