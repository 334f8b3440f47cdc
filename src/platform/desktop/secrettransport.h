#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// How secrets travel over one Secret Service session: as they are
// ("plain"), or encrypted under a key agreed with the client
// ("dh-ietf1024-sha256-aes128-cbc-pkcs7": Diffie-Hellman in the 1024-bit
// MODP group of RFC 2409, HKDF-SHA256 to an AES-128 key, CBC with PKCS#7
// padding and a fresh IV in the parameters).
class TSecretTransport
{
public:
    static constexpr char kPlain[] = "plain";
    static constexpr char kAgreed[] = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

    ~TSecretTransport();

    // The transport the client asked for, given its input (the client's
    // public key for the agreed one); `output` is what goes back (our
    // public key). None for an unknown algorithm or a key that is no key.
    static std::unique_ptr<TSecretTransport> Open(const QString& algorithm, const QByteArray& input,
                                                  QByteArray& output);

    bool IsEncrypted() const { return !m_key.isEmpty(); }
    // A secret as the Secret structure carries it.
    bool Encode(const QByteArray& plain, QByteArray& parameters, QByteArray& value) const;
    // False for what does not decrypt under the session's key.
    bool Decode(const QByteArray& parameters, const QByteArray& value, QByteArray& plain) const;

private:
    TSecretTransport() = default;
    QByteArray m_key;
};
