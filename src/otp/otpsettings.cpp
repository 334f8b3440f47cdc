/*
 * Turns the text of a one-time code field into settings, and settings back into a key URI. Reading
 * picks one of two paths by the text's start: a URI is taken apart item by item over the defaults,
 * a bare seed goes with the defaults alone. Both paths end in the same seed decoding, so a reading
 * with settings has a key that is not empty. The first thing that cannot be read ends the work
 * with a sentence for the user and no settings.
 */
#include "otpsettings.h"

#include "base32.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

const char* AlgorithmName(TOtpSettings::TAlgorithm algorithm)
{
    switch (algorithm) {
    case TOtpSettings::TAlgorithm::Sha256:
        return "SHA256";
    case TOtpSettings::TAlgorithm::Sha512:
        return "SHA512";
    case TOtpSettings::TAlgorithm::Sha1:
        break;
    }
    return "SHA1";
}

// Leaves `settings` empty, which is how a caller tells a refusal from a reading.
TOtpReading Refused(const QString& why)
{
    TOtpReading reading;
    reading.error = why;
    return reading;
}

TOtpReading FromSeed(const QString& seed, TOtpSettings settings)
{
    const std::optional<QByteArray> key = base32::Decode(seed);
    if (!key)
        return Refused(QStringLiteral("The seed is not valid base32: only the letters A to Z and "
                                      "the digits 2 to 7 may be in it."));
    // Text of nothing but spaces, hyphens or padding, such as "--==", decodes to an empty array
    // and not to none, so it needs its own check.
    if (key->isEmpty())
        return Refused(QStringLiteral("The one-time code holds no seed."));
    settings.key = *key;
    TOtpReading reading;
    reading.settings = std::move(settings);
    return reading;
}

// A whole number from `low` to `high`, or none.
std::optional<int> NumberIn(const QString& text, int low, int high)
{
    // toInt clears `ok` for empty text, for stray characters and for numbers too large for an int,
    // so these all end as none.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < low || number > high)
        return std::nullopt;
    return number;
}

TOtpReading FromUri(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return Refused(QStringLiteral("The one-time code's address is not a valid URI."));
    const QString type = url.host().toLower();
    if (type == QLatin1String("hotp"))
        return Refused(QStringLiteral("Only time-based one-time codes (TOTP) are supported, not "
                                      "counter-based ones (HOTP)."));
    if (type != QLatin1String("totp"))
        return Refused(QStringLiteral("The one-time code's URI is not of the kind "
                                      "otpauth://totp/..."));
    TOtpSettings settings;
    const QUrlQuery query(url);
    // Gives empty text both for an item that is missing and for one without a value. The
    // hasQueryItem checks below tell them apart: a missing item keeps its default, while an empty
    // "digits=" is refused.
    const auto value = [&query](const char* name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).trimmed();
    };
    if (query.hasQueryItem(QStringLiteral("algorithm"))) {
        const QString name = value("algorithm").toUpper();
        if (name == QLatin1String("SHA1"))
            settings.algorithm = TOtpSettings::TAlgorithm::Sha1;
        else if (name == QLatin1String("SHA256"))
            settings.algorithm = TOtpSettings::TAlgorithm::Sha256;
        else if (name == QLatin1String("SHA512"))
            settings.algorithm = TOtpSettings::TAlgorithm::Sha512;
        else
            return Refused(QStringLiteral("The one-time code's algorithm '%1' is not known: it "
                                          "may be SHA1, SHA256 or SHA512.")
                               .arg(value("algorithm")));
    }
    if (query.hasQueryItem(QStringLiteral("digits"))) {
        const std::optional<int> digits = NumberIn(value("digits"), 6, 8);
        if (!digits)
            return Refused(QStringLiteral("A one-time code has 6, 7 or 8 digits, not '%1'.")
                               .arg(value("digits")));
        settings.digits = *digits;
    }
    if (query.hasQueryItem(QStringLiteral("period"))) {
        // A day at most: longer is no time-based code anyone hands out.
        const std::optional<int> period = NumberIn(value("period"), 1, 86400);
        if (!period)
            return Refused(QStringLiteral("The one-time code's period '%1' is not a number of "
                                          "seconds from 1 to 86400.")
                               .arg(value("period")));
        settings.period = *period;
    }
    // The label is "Issuer:account" or the account alone.
    const QString label = url.path(QUrl::FullyDecoded).mid(1);
    // The path is decoded before the search, so a colon written as %3A splits the label too.
    // "/Example:ann" becomes "Example:ann" with the colon at 7, which gives the issuer "Example"
    // and the account "ann".
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    settings.account = (colon >= 0 ? label.mid(colon + 1) : label).trimmed();
    settings.issuer = value("issuer");
    // The issuer item wins; the label's prefix serves only when that item is missing or empty.
    if (settings.issuer.isEmpty() && colon >= 0)
        settings.issuer = label.left(colon).trimmed();
    if (!query.hasQueryItem(QStringLiteral("secret")) || value("secret").isEmpty())
        return Refused(QStringLiteral("The one-time code's URI holds no secret."));
    return FromSeed(value("secret"), std::move(settings));
}

} // namespace

QString TOtpSettings::Uri() const
{
    QString label = issuer.isEmpty() ? account : issuer + QLatin1Char(':') + account;
    QUrl url;
    url.setScheme(QStringLiteral("otpauth"));
    url.setHost(QStringLiteral("totp"));
    // The slash is the one FromUri cuts off again. setPath takes decoded text by default, so the
    // label needs no encoding by hand.
    url.setPath(QLatin1Char('/') + label);
    QUrlQuery query;
    // The seed without padding, as authenticator apps expect it.
    QString seed = base32::Encode(key);
    while (seed.endsWith(QLatin1Char('=')))
        seed.chop(1);
    query.addQueryItem(QStringLiteral("secret"), seed);
    // QUrlQuery reads percent sequences in a value as already encoded, so a plain "%" in the
    // issuer has to become "%25" first: "50% Club" goes in as "50%25%20Club".
    if (!issuer.isEmpty())
        query.addQueryItem(QStringLiteral("issuer"),
                           QString::fromUtf8(QUrl::toPercentEncoding(issuer)));
    query.addQueryItem(QStringLiteral("algorithm"), QLatin1String(AlgorithmName(algorithm)));
    query.addQueryItem(QStringLiteral("digits"), QString::number(digits));
    query.addQueryItem(QStringLiteral("period"), QString::number(period));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// A colon is no base32 character, so a valid bare seed cannot be mistaken for a URI by its start.
TOtpReading ReadOtpSettings(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return Refused(QStringLiteral("The one-time code holds no seed."));
    if (text.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive))
        return FromUri(text);
    return FromSeed(text, TOtpSettings());
}
