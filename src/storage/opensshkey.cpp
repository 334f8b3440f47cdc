#include "opensshkey.h"

#include "securebuffer.h"

#include <QCoreApplication>

#include <utility>

namespace {

constexpr char kBeginLine[] = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr char kEndLine[] = "-----END OPENSSH PRIVATE KEY-----";
// The magic that opens the decoded key, with its terminating zero.
constexpr char kMagic[] = "openssh-key-v1";

QString Tr(const char* text)
{
    return QCoreApplication::translate("TOpenSshKey", text);
}

// Reads the big-endian fields of the key's wire form; a read past the end
// leaves it failed, and every later read gives nothing.
class TWireReader
{
public:
    explicit TWireReader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool Failed() const { return m_failed; }
    bool AtEnd() const { return m_position == m_bytes.size(); }
    qsizetype Position() const { return m_position; }
    QByteArray Rest() const { return m_failed ? QByteArray() : m_bytes.mid(m_position); }

    quint32 Uint32()
    {
        if (m_failed || m_bytes.size() - m_position < 4) {
            m_failed = true;
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(m_bytes[m_position + i]);
        m_position += 4;
        return value;
    }
    // A length-prefixed string (an mpint has the same shape).
    QByteArray String()
    {
        const qsizetype start = SkipString();
        return m_failed ? QByteArray() : m_bytes.mid(start, m_position - start);
    }
    // Passes over strings without copying them (they may be secret).
    void Skip(int strings)
    {
        for (int i = 0; i < strings; ++i)
            SkipString();
    }

private:
    // Where the string's bytes start.
    qsizetype SkipString()
    {
        const quint32 length = Uint32();
        if (m_failed || quint64(m_bytes.size() - m_position) < length) {
            m_failed = true;
            return m_position;
        }
        const qsizetype start = m_position;
        m_position += qsizetype(length);
        return start;
    }

    const QByteArray& m_bytes;
    qsizetype m_position = 0;
    bool m_failed = false;
};

// How many fields follow the type in the private record of a key the
// agent is handed here; 0 for a kind it is not.
int PrivateFieldCount(const QByteArray& type)
{
    if (type == "ssh-ed25519")
        return 2; // public point, private key
    if (type == "ssh-rsa")
        return 6; // n, e, d, iqmp, p, q
    if (type == "ecdsa-sha2-nistp256" || type == "ecdsa-sha2-nistp384" ||
        type == "ecdsa-sha2-nistp521")
        return 3; // curve, public point, private scalar
    return 0;
}

// The base64 between the key's first and last line, decoded; empty when
// there is no such block or it is not base64.
QByteArray DecodeArmour(const QByteArray& text)
{
    const qsizetype begin = text.indexOf(kBeginLine);
    if (begin < 0)
        return QByteArray();
    const qsizetype start = begin + qsizetype(sizeof kBeginLine - 1);
    const qsizetype end = text.indexOf(kEndLine, start);
    if (end < 0)
        return QByteArray();
    QByteArray body;
    body.reserve(end - start);
    for (qsizetype i = start; i < end; ++i)
        if (const char c = text[i]; c != '\n' && c != '\r' && c != ' ' && c != '\t')
            body += c;
    const TWipeOnExit wipeBody(body);
    auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::move(*decoded) : QByteArray();
}

} // namespace

TOpenSshKey::~TOpenSshKey()
{
    WipeOwned(m_private);
}

TOpenSshKey::TOpenSshKey(TOpenSshKey&& other) noexcept
    : m_type(std::move(other.m_type)), m_publicBlob(std::move(other.m_publicBlob)),
      m_encrypted(other.m_encrypted), m_private(std::move(other.m_private)),
      m_comment(std::move(other.m_comment))
{}

bool TOpenSshKey::LooksLikeKey(QByteArrayView text)
{
    return text.contains(QByteArrayView(kBeginLine));
}

std::optional<TOpenSshKey> TOpenSshKey::Read(const QByteArray& text, QString& why)
{
    QByteArray bytes = DecodeArmour(text);
    const TWipeOnExit wipeBytes(bytes);
    if (bytes.isEmpty()) {
        why = Tr("it is no OpenSSH private key");
        return std::nullopt;
    }
    if (!bytes.startsWith(QByteArray(kMagic, sizeof kMagic))) {
        why = Tr("it is no OpenSSH private key of a known version");
        return std::nullopt;
    }
    QByteArray rest = bytes.mid(qsizetype(sizeof kMagic));
    const TWipeOnExit wipeRest(rest);
    TWireReader reader(rest);
    const QByteArray cipher = reader.String();
    const QByteArray kdf = reader.String();
    reader.String(); // the derivation's salt and rounds: ssh-add's business
    const quint32 keys = reader.Uint32();
    const QByteArray publicBlob = reader.String();
    QByteArray sealed = reader.String();
    const TWipeOnExit wipeSealed(sealed);
    const QString damaged = Tr("the key is damaged");
    // An authenticated cipher's tag follows the sealed part.
    if (reader.Failed() || (cipher == "none" && !reader.AtEnd())) {
        why = damaged;
        return std::nullopt;
    }
    if (keys != 1) {
        why = Tr("the file holds %1 keys, not one").arg(keys);
        return std::nullopt;
    }
    TWireReader publicReader(publicBlob);
    const QByteArray type = publicReader.String();
    if (publicReader.Failed()) {
        why = damaged;
        return std::nullopt;
    }
    const int fields = PrivateFieldCount(type);
    if (fields == 0) {
        why = Tr("the key type '%1' is not supported").arg(QString::fromLatin1(type));
        return std::nullopt;
    }

    TOpenSshKey key;
    key.m_type = type;
    key.m_publicBlob = publicBlob;
    if (cipher != "none" || kdf != "none") {
        if (cipher == "none" || kdf == "none") {
            why = damaged;
            return std::nullopt;
        }
        key.m_encrypted = true;
        return key;
    }

    // Two equal check words, the key, its comment, then padding 1, 2, 3...
    TWireReader secret(sealed);
    const quint32 check1 = secret.Uint32();
    const quint32 check2 = secret.Uint32();
    const qsizetype recordStart = secret.Position();
    const QByteArray privateType = secret.String();
    secret.Skip(fields);
    const QByteArray comment = secret.String();
    const qsizetype recordEnd = secret.Position();
    QByteArray padding = secret.Rest();
    const TWipeOnExit wipePadding(padding);
    if (secret.Failed() || check1 != check2 || privateType != type) {
        why = damaged;
        return std::nullopt;
    }
    for (qsizetype i = 0; i < padding.size(); ++i)
        if (quint8(padding[i]) != quint8(i + 1)) {
            why = damaged;
            return std::nullopt;
        }
    if (type == "ssh-ed25519") {
        // The public point stands in both halves: they must be one key.
        TWireReader half(sealed);
        half.Uint32();
        half.Uint32();
        half.Skip(1);
        if (half.String() != publicReader.String() || publicReader.Failed()) {
            why = damaged;
            return std::nullopt;
        }
    }
    key.m_private = sealed.mid(recordStart, recordEnd - recordStart);
    key.m_comment = QString::fromUtf8(comment);
    return key;
}
