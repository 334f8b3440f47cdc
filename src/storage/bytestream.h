#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

// The little-endian building blocks of the database body, over memory.
class TByteWriter
{
public:
    explicit TByteWriter(QByteArray& target) : m_target(target) {}

    void WriteInt32(int32_t value) { WriteRaw(&value, sizeof value); }
    void WriteDouble(double value) { WriteRaw(&value, sizeof value); }
    void WriteByte(uint8_t value) { m_target.append(static_cast<char>(value)); }
    // int32 byte length, then the bytes.
    void WriteText(const QByteArray& text)
    {
        WriteInt32(static_cast<int32_t>(text.size()));
        WriteRaw(text.constData(), text.size());
    }
    void WriteRaw(const void* data, qsizetype size)
    {
        // Grows by doubling: a database is written in a million small pieces.
        const qsizetype needed = m_target.size() + size;
        if (needed > m_target.capacity())
            m_target.reserve(std::max(needed, 2 * m_target.capacity()));
        m_target.append(static_cast<const char*>(data), size);
    }

private:
    static_assert(std::endian::native == std::endian::little, "the file format is little-endian");
    QByteArray& m_target;
};

// Reads from a byte range it does not own. Reading past the end throws
// TStorageError: the data ended early.
class TByteReader
{
public:
    TByteReader(const char* data, qsizetype size) : m_data(data), m_size(size), m_ready(size) {}
    // Over bytes made ready as the reading reaches them: `more(end)` makes
    // at least the bytes before `end` ready and returns how many are.
    TByteReader(const char* data, qsizetype size, std::function<qsizetype(qsizetype)> more)
        : m_data(data), m_size(size), m_more(std::move(more))
    {}

    bool AtEnd() const { return m_pos >= m_size; }
    qsizetype Position() const { return m_pos; }
    qsizetype Remaining() const { return m_size - m_pos; }

    int32_t ReadInt32() { return ReadValue<int32_t>(); }
    double ReadDouble() { return ReadValue<double>(); }
    uint8_t ReadByte() { return ReadValue<uint8_t>(); }
    // The text of `length` bytes that the caller has already checked against
    // its limit; a negative length is an empty text. The text borrows the
    // reader's bytes, which must outlive it.
    QByteArray ReadText(int32_t length);
    // The place of the next `length` bytes, which are then passed; the
    // caller has checked `length` against its limit and that it is positive.
    const char* ReadBytes(int32_t length)
    {
        Require(length);
        const char* bytes = m_data + m_pos;
        m_pos += length;
        return bytes;
    }

private:
    template <class T> T ReadValue()
    {
        Require(sizeof(T));
        T value;
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    void Require(qsizetype bytes)
    {
        if (bytes > m_ready - m_pos) [[unlikely]]
            MakeReady(bytes);
    }
    void MakeReady(qsizetype bytes);

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    qsizetype m_ready = 0;
    std::function<qsizetype(qsizetype)> m_more;
};
