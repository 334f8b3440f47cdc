#include "bytestream.h"

#include "errors.h"

QByteArray TByteReader::ReadText(int32_t length)
{
    if (length <= 0)
        return QByteArray();
    // No copy: a database body holds half a million of these.
    return QByteArray::fromRawData(ReadBytes(length), length);
}

void TByteReader::MakeReady(qsizetype bytes)
{
    if (bytes > m_size - m_pos)
        throw TStorageError("Stream read error: the data end early at byte " +
                            std::to_string(m_pos));
    m_ready = m_more(m_pos + bytes);
}
