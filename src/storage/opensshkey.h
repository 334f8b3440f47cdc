#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An OpenSSH private key as its file holds it (the "openssh-key-v1" form
// between its BEGIN and END lines). The public half is always readable; the
// private half only when the key has no passphrase, since its cipher and
// key derivation are left to OpenSSH's own ssh-add.
class TOpenSshKey
{
public:
    ~TOpenSshKey();
    TOpenSshKey(const TOpenSshKey&) = delete;
    TOpenSshKey& operator=(const TOpenSshKey&) = delete;
    TOpenSshKey(TOpenSshKey&& other) noexcept;
    TOpenSshKey& operator=(TOpenSshKey&&) = delete;

    // Reads a key file's text; nothing, with the reason in `why`, when it
    // is no OpenSSH private key, is damaged or of a kind the agent is not
    // handed here.
    static std::optional<TOpenSshKey> Read(const QByteArray& text, QString& why);
    // Whether the text holds the first line of such a key.
    static bool LooksLikeKey(QByteArrayView text);

    // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256"...
    QByteArray Type() const { return m_type; }
    // The public key in its wire form: what the agent lists and removes by.
    QByteArray PublicBlob() const { return m_publicBlob; }
    bool IsEncrypted() const { return m_encrypted; }
    // Of a key without a passphrase: the key's type, its fields and its
    // comment, in the order the agent's add request carries them.
    // Empty for an encrypted key.
    const QByteArray& PrivateRecord() const { return m_private; }
    // Empty for an encrypted key (it is kept with the private half).
    QString Comment() const { return m_comment; }

private:
    TOpenSshKey() = default;

    QByteArray m_type;
    QByteArray m_publicBlob;
    bool m_encrypted = false;
    QByteArray m_private;
    QString m_comment;
};
