#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class TAttachedFiles;
class TItemObject;

// An item's OpenSSH private key and the passphrase it may need, for the
// time they are handed on; both are wiped when it goes.
class TItemSshKey
{
public:
    TItemSshKey(QByteArray text, QByteArray passphrase, QString source);
    ~TItemSshKey();
    TItemSshKey(const TItemSshKey&) = delete;
    TItemSshKey& operator=(const TItemSshKey&) = delete;
    TItemSshKey(TItemSshKey&& other) noexcept;
    TItemSshKey& operator=(TItemSshKey&&) = delete;

    const QByteArray& Text() const { return m_text; }
    const QByteArray& Passphrase() const { return m_passphrase; }
    // The field or attached file it came from, for messages.
    QString Source() const { return m_source; }

    // The names a field holding a key has: "SSH key", "Private key".
    static QStringList FieldWords();

    // The item's key: the first text field named as one that holds one,
    // else the first attached file that is one (written under
    // `databasePassword`). Its passphrase is the item's first secret value
    // (by `secretWords`). Nothing when the item has none; an attached file
    // that cannot be read is passed over.
    static std::optional<TItemSshKey> Find(const TItemObject& item, const TAttachedFiles& files,
                                           const QByteArray& databasePassword,
                                           const QStringList& secretWords);

private:
    QByteArray m_text;
    QByteArray m_passphrase;
    QString m_source;
};
