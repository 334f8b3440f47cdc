/*
 * Computes MD5 digests, as a TDigest for comparing or as hex text for file names.
 */
#include "md5.h"

#include <QCryptographicHash>

#include <algorithm>

TDigest DigestOfBuffer(const void* bytes, qsizetype length)
{
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(static_cast<const char*>(bytes), length), QCryptographicHash::Md5);
    TDigest digest;
    // The copy checks no bounds: TDigest must have room for the sixteen bytes MD5 yields.
    std::copy(hash.cbegin(), hash.cend(), digest.begin());
    return digest;
}

TDigest DigestOfText(const QByteArray& text)
{
    return DigestOfBuffer(text.constData(), text.size());
}

bool SameDigest(const TDigest& a, const TDigest& b)
{
    return a == b;
}

QString DigestName(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
