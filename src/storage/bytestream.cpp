#include "bytestream.h"

#include "errors.h"

void TByteWriter::WriteText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    WriteInt32(static_cast<int32_t>(bytes.size()));
    WriteRaw(bytes.constData(), bytes.size());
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
        throw TStorageError("Stream read error: the data end early at byte " + std::to_string(m_pos));
}
