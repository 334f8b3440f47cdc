/*
 * Looks for an OpenSSH private key in an item and hands it out together with a possible
 * passphrase. Find tries the item's fields first and unpacks attachments only when no field holds
 * a key. Both secrets are copied into buffers of their own, which move into the TItemSshKey and
 * are wiped by its destructor. Keep that chain free of shared copies, or key bytes stay in memory
 * after the wipe.
 */
#include "itemsshkey.h"

#include "attachedfiles.h"
#include "attachment.h"
#include "fieldroles.h"
#include "model.h"
#include "opensshkey.h"
#include "securebuffer.h"

#include <QBuffer>

#include <exception>
#include <utility>

namespace {

// No private key file is near this size; larger attachments are not read.
constexpr qint64 kMaxKeyFile = 64 * 1024;

// The attached file's content when it is an OpenSSH private key.
std::optional<QByteArray> KeyFromFile(const QString& path, const QByteArray& password)
{
    const std::optional<qint64> size = AttachmentSourceSize(path, password);
    // The size is checked before unpacking, so a large attachment costs no memory; exactly 65536
    // bytes still pass.
    if (!size || *size > kMaxKeyFile)
        return std::nullopt;
    // Room for all of it at once, so that no copy is left behind unwiped.
    QByteArray content;
    content.reserve(qsizetype(*size) + 1);
    bool read = false;
    {
        // The inner scope ends the buffer before the content is examined, returned or wiped, as it
        // points into that array.
        QBuffer buffer(&content);
        buffer.open(QIODevice::WriteOnly);
        try {
            read = UnpackAttachment(path, buffer, path, password);
        } catch (const std::exception&) {
            // A failure counts as "no key here", so Find goes on to the next attachment.
            read = false;
        }
    }
    if (read && TOpenSshKey::LooksLikeKey(content))
        return content;
    // Whatever was unpacked is plain text of the user's file, even when it is no key or was cut
    // short, so it is wiped too.
    WipeOwned(content);
    return std::nullopt;
}

} // namespace

TItemSshKey::TItemSshKey(QByteArray text, QByteArray passphrase, QString source)
    : m_text(std::move(text)), m_passphrase(std::move(passphrase)), m_source(std::move(source))
{}

TItemSshKey::~TItemSshKey()
{
    WipeOwned(m_text);
    WipeOwned(m_passphrase);
}

// Moving takes the byte arrays over without copying, so the source's destructor finds nothing of
// the key left to wipe.
TItemSshKey::TItemSshKey(TItemSshKey&& other) noexcept
    : m_text(std::move(other.m_text)), m_passphrase(std::move(other.m_passphrase)),
      m_source(std::move(other.m_source))
{}

QStringList TItemSshKey::FieldWords()
{
    return {QStringLiteral("SSH key"), QStringLiteral("Private key")};
}

std::optional<TItemSshKey> TItemSshKey::Find(const TItemObject& item, const TAttachedFiles& files,
                                             const QByteArray& databasePassword,
                                             const QStringList& secretWords)
{
    const TGroupObject* group = item.Group;
    if (!group)
        return std::nullopt;
    const TQuickValues quick = FindQuickValues(item, secretWords);
    auto passphraseBesides = [&](int keyField) {
        // When the secret value is the key field itself, the key would be given as its own
        // passphrase; an empty one is returned instead. Attachments pass -1, which excludes no
        // field.
        if (quick.secret < 0 || quick.secret == keyField || quick.secret >= item.Values.Count())
            return QByteArray();
        // Its own bytes, not shared with the value's.
        const QByteArrayView value = item.Values[quick.secret]->TextView();
        return QByteArray(value.data(), value.size());
    };
    const QStringList words = FieldWords();
    // Bounded by both lists, since an item may have fewer values than its group has fields.
    for (int i = 0; i < group->Fields.Count() && i < item.Values.Count(); ++i) {
        const TField& field = *group->Fields[i];
        if (field.FieldType == ftDate || !IsSecretFieldName(QString::fromUtf8(field.Name), words))
            continue;
        // A copy of its own, which is wiped when it goes.
        const QByteArrayView value = item.Values[i]->TextView();
        if (TOpenSshKey::LooksLikeKey(value))
            return TItemSshKey(QByteArray(value.data(), value.size()), passphraseBesides(i),
                               QString::fromUtf8(field.Name));
    }
    const QString folder = files.DataFolder().isEmpty() ? QString() : files.FolderOf(item.Key);
    if (folder.isEmpty())
        return std::nullopt;
    for (const QString& name : files.Names(item.Key))
        if (std::optional<QByteArray> text = KeyFromFile(folder + name, databasePassword))
            return TItemSshKey(std::move(*text), passphraseBesides(-1), name);
    return std::nullopt;
}
