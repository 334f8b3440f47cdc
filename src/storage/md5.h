#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// A password is recognised by the MD5 digest of its bytes, never stored.
using TDigest = std::array<uint8_t, 16>;

TDigest DigestOfBuffer(const void* bytes, qsizetype length);
TDigest DigestOfText(const QByteArray& text);
bool SameDigest(const TDigest& a, const TDigest& b);
// The digest of `bytes` as 32 hexadecimal digits: a short file name that
// stands for a long one.
QString DigestName(const QByteArray& bytes);
