#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Base32 of RFC 4648 (the alphabet A-Z, 2-7), the form one-time code seeds
// are handed out in.
namespace base32 {

// The text of `bytes`, padded with "=" to whole groups of eight.
QString Encode(const QByteArray& bytes);

// The bytes `text` stands for. Letters may be of either case, and spaces,
// hyphens and the padding may be there or not, since sites show seeds in
// groups; none when any other character is there or the length cannot be
// one of base32.
std::optional<QByteArray> Decode(const QString& text);

} // namespace base32
