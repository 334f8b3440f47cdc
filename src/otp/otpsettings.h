#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a one-time code field holds, read: the seed and how codes are made
// from it (RFC 6238). The value is either a key URI
// ("otpauth://totp/Issuer:account?secret=...&issuer=...") or a bare base32
// seed, which means SHA-1, 6 digits, 30 seconds.
struct TOtpSettings
{
    enum class TAlgorithm
    {
        Sha1,
        Sha256,
        Sha512
    };

    QByteArray key;
    TAlgorithm algorithm = TAlgorithm::Sha1;
    int digits = 6;
    int period = 30;
    QString issuer;
    QString account;

    // The key URI of these settings, for moving them to another device.
    QString Uri() const;
};

// A field value read as one-time code settings, or why it cannot be: a
// sentence for a message ("The seed is not valid base32.").
struct TOtpReading
{
    std::optional<TOtpSettings> settings;
    QString error;
};

TOtpReading ReadOtpSettings(const QString& value);
