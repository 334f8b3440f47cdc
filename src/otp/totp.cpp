/*
 * Computes one-time codes from settings and a moment in time. The moment becomes a count of whole
 * periods, the count an 8-byte message, the message a keyed hash, and four bytes of the hash the
 * decimal code. The code and its remaining time rest on the same period count, so they change
 * together.
 */
#include "totp.h"

#include <QDateTime>

#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

namespace totp {

namespace {

template <class THash> QByteArray Mac(const QByteArray& key, const QByteArray& message)
{
    CryptoPP::HMAC<THash> hmac(reinterpret_cast<const CryptoPP::byte*>(key.constData()),
                               std::size_t(key.size()));
    // Left uninitialized because CalculateDigest fills the whole digest.
    QByteArray mac(qsizetype(hmac.DigestSize()), Qt::Uninitialized);
    hmac.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(mac.data()),
                         reinterpret_cast<const CryptoPP::byte*>(message.constData()),
                         std::size_t(message.size()));
    return mac;
}

QByteArray MacOf(TOtpSettings::TAlgorithm algorithm, const QByteArray& key,
                 const QByteArray& message)
{
    switch (algorithm) {
    case TOtpSettings::TAlgorithm::Sha256:
        return Mac<CryptoPP::SHA256>(key, message);
    case TOtpSettings::TAlgorithm::Sha512:
        return Mac<CryptoPP::SHA512>(key, message);
    case TOtpSettings::TAlgorithm::Sha1:
        break;
    }
    return Mac<CryptoPP::SHA1>(key, message);
}

// Whole periods since 1970; a moment before counts down, not towards zero.
qint64 Steps(const TOtpSettings& settings, qint64 unixTime)
{
    // The fallback avoids a division by zero and must stay equal to the one in SecondsLeft.
    const qint64 period = settings.period > 0 ? settings.period : 30;
    qint64 steps = unixTime / period;
    // Division in C++ drops the fraction: -1 / 30 is 0, and the correction makes it -1.
    if (unixTime % period != 0 && unixTime < 0)
        --steps;
    return steps;
}

} // namespace

QString Code(const TOtpSettings& settings, qint64 unixTime)
{
    const quint64 counter = quint64(Steps(settings, unixTime));
    QByteArray message(8, '\0');
    // The counter goes in with its highest byte first, so counter 1 is seven zero bytes and then a
    // 1.
    for (int i = 0; i < 8; ++i)
        message[7 - i] = char((counter >> (8 * i)) & 0xff);
    const QByteArray mac =
        MacOf(settings.algorithm, settings.key, message);
    // Dynamic truncation (RFC 4226, 5.3): four bytes from where the last
    // byte's low half says, the top bit dropped.
    const int offset = quint8(mac.back()) & 0x0f;
    // The offset is at most 15, so the last byte read is at most 18, inside even SHA-1's 20 bytes.
    // The quint8 casts keep a negative char from spreading its sign into the higher bits.
    const quint32 binary =
        (quint32(quint8(mac[offset]) & 0x7f) << 24) | (quint32(quint8(mac[offset + 1])) << 16) |
        (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    const int digits = std::clamp(settings.digits, 6, 8);
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    // With 6 digits, 1200034567 leaves 34567 and is shown as "034567".
    return QStringLiteral("%1").arg(binary % modulus, digits, 10, QLatin1Char('0'));
}

int SecondsLeft(const TOtpSettings& settings, qint64 unixTime)
{
    const qint64 period = settings.period > 0 ? settings.period : 30;
    // With a period of 30, second 59 gives 2 * 30 - 59 = 1 and second 60 gives 30.
    return int((Steps(settings, unixTime) + 1) * period - unixTime);
}

QString Grouped(const QString& code)
{
    // Two halves, the longer second.
    const qsizetype first = code.size() / 2;
    return code.left(first) + QLatin1Char(' ') + code.mid(first);
}

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace totp
