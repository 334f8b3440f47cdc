/*
 * Builds the 32-byte composite key from a password, a key file or both. CompositeKey hashes the
 * password, has KeyFileKey reduce the key file to 32 bytes, joins the two in that order and hashes
 * the whole. KeyFileKey tries the XML form first and goes on to the raw, hex and hashed forms only
 * when XmlKey returns nothing and leaves the error empty, so these two outcomes must stay apart.
 */
#include "kdbxkey.h"

#include <QXmlStreamReader>

#include <cryptopp/sha.h>

namespace {

QByteArray Sha256(const QByteArray& data)
{
    QByteArray digest(CryptoPP::SHA256::DIGESTSIZE, Qt::Uninitialized);
    CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                       reinterpret_cast<const CryptoPP::byte*>(data.constData()),
                                       std::size_t(data.size()));
    return digest;
}

// True for empty text, so callers check the length first.
bool IsHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The key of an XML key file; nothing with `error` set for a damaged one,
// and nothing with `error` empty for a file that is no XML key file.
std::optional<QByteArray> XmlKey(const QByteArray& content, QString& error)
{
    QXmlStreamReader xml(content);
    // Binary or plain text content fails to parse and leaves here with no error, which sends the
    // caller on to the other forms.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("KeyFile"))
        return std::nullopt;
    QString version;
    QByteArray data;
    QString hash;
    bool sawData = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            error = QStringLiteral("the key file holds a document type declaration");
            return std::nullopt;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("Version")) {
            version = xml.readElementText().trimmed();
        } else if (xml.name() == QLatin1String("Data")) {
            hash = xml.attributes().value(QLatin1String("Hash")).toString();
            data = xml.readElementText().toLatin1();
            sawData = true;
        }
    }
    // readElementText raises a parse error when it meets a child element, so a malformed Version
    // or Data is caught here as well.
    if (xml.hasError() || !sawData) {
        error = QStringLiteral("the XML key file is damaged");
        return std::nullopt;
    }
    if (version.startsWith(QLatin1String("1."))) {
        // Only the outer whitespace is trimmed; with this option a stray character inside makes
        // the decoding fail instead of being skipped.
        const auto decoded =
            QByteArray::fromBase64Encoding(data.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != 32) {
            error = QStringLiteral("the key of the XML key file is no 32 bytes in base64");
            return std::nullopt;
        }
        return *decoded;
    }
    if (version.startsWith(QLatin1String("2."))) {
        // The digits may be split into groups and lines, so whitespace is dropped before they are
        // counted.
        QByteArray hex;
        for (const char c : data)
            if (!std::isspace(static_cast<unsigned char>(c)))
                hex += c;
        if (hex.size() != 64 || !IsHex(hex)) {
            error = QStringLiteral("the key of the XML key file is no 64 hex digits");
            return std::nullopt;
        }
        const QByteArray key = QByteArray::fromHex(hex);
        // The check is the first four bytes of the key's SHA-256.
        if (!hash.isEmpty() &&
            Sha256(key).left(4).toHex().compare(hash.toLatin1(), Qt::CaseInsensitive) != 0) {
            error = QStringLiteral("the key of the XML key file does not match its check");
            return std::nullopt;
        }
        return key;
    }
    error = QStringLiteral("the XML key file has a version Strova does not know (%1)").arg(version);
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> KeyFileKey(const QByteArray& content, QString& error)
{
    // A message left from an earlier call would otherwise be taken below for a damaged XML key
    // file.
    error.clear();
    if (std::optional<QByteArray> key = XmlKey(content, error))
        return key;
    if (!error.isEmpty())
        return std::nullopt;
    if (content.size() == 32)
        return content;
    // 64 bytes that are not all hex digits fall through and are hashed like any other file.
    if (content.size() == 64 && IsHex(content))
        return QByteArray::fromHex(content);
    return Sha256(content);
}

std::optional<QByteArray> CompositeKey(const TKdbxCredentials& credentials, QString& error)
{
    // A password that is given but empty still adds its 32-byte hash; only an absent one adds
    // nothing. The two therefore lead to different keys.
    QByteArray parts;
    if (credentials.password)
        parts += Sha256(*credentials.password);
    if (credentials.keyFile) {
        const std::optional<QByteArray> key = KeyFileKey(*credentials.keyFile, error);
        if (!key)
            return std::nullopt;
        parts += *key;
    }
    if (parts.isEmpty()) {
        error = QStringLiteral("neither a password nor a key file was given");
        return std::nullopt;
    }
    QByteArray composite = Sha256(parts);
    parts.fill('\0');
    return composite;
}
