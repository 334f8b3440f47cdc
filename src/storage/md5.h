#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// A password is recognised by the MD5 digest of its bytes, never stored.
using TDigest = std::array<uint8_t, 16>;

TDigest DigestOfBuffer(const void* bytes, qsizetype length);
TDigest DigestOfText(const QByteArray& text);
bool SameDigest(const TDigest& a, const TDigest& b);
