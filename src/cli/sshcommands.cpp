/*
 * Hands an item's SSH key to the running agent or takes it out again. Both commands load the
 * database, find the item by the second positional argument and get its key through ItemKey, which
 * ends the command when there is none. Adding needs the key text, its passphrase and the
 * constraints; removing needs only the public part.
 */
#include "commands.h"

#include "commandsupport.h"
#include "itemsshkey.h"
#include "opensshkey.h"
#include "sshagentkeys.h"
#include "standardoutput.h"

#include <QCryptographicHash>
#include <QTextStream>

namespace cli {

namespace {

// A year: the longest lifetime asked for here.
constexpr int kMaxLifetime = 365 * 24 * 60 * 60;

// The key's fingerprint as OpenSSH prints it.
QString Fingerprint(const QByteArray& blob)
{
    // A SHA-256 digest has 32 bytes, which make 44 Base64 characters; without the closing "=" 43
    // are shown.
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

TItemSshKey ItemKey(const TRepository& repository, const TItemObject& item)
{
    std::optional<TItemSshKey> key = TItemSshKey::Find(
        item, AttachedFiles(TFolderOwner::Of(repository)), repository.GetPassword(), SecretWords());
    // Fail must not return, as the key is dereferenced right after.
    if (!key)
        Fail(exBroken,
             QStringLiteral("the item holds no SSH key (an OpenSSH private key in a field named "
                            "SSH key or Private key, or attached)"),
             false);
    return std::move(*key);
}

} // namespace

int SshAdd(const TOptions& options)
{
    RequirePositional(options, 2);
    // From 1 to 31,536,000 seconds; the 0 lies outside that range and so cannot be mistaken for a
    // lifetime asked for.
    const TAgentConstraints constraints{Number(options.lifetime, "lifetime", 1, kMaxLifetime, 0),
                                        options.confirm};
    const auto repository = LoadForLooking(options);
    const TItemSshKey key = ItemKey(*repository, FindItem(*repository, options.positional[1]));
    const TAgentAddition addition =
        AddKeyToAgent(TSshAgentClient(), key.Text(), key.Passphrase(), constraints);
    switch (addition.result) {
    case TAgentAddition::Added:
        QTextStream(&Output()) << "added " << Fingerprint(addition.blob) << '\n';
        return exDone;
    // Counts as success, but a script can tell it from a fresh addition by the word "held" on
    // standard output.
    case TAgentAddition::AlreadyHeld:
        QTextStream(stderr) << "strova-cli: the agent holds the key already; it is left as it is\n";
        QTextStream(&Output()) << "held " << Fingerprint(addition.blob) << '\n';
        return exDone;
    case TAgentAddition::Failed:
        break;
    }
    // The exit code is drawn from the wording of the reason, so rewording a message about the
    // passphrase changes it. Otherwise an empty blob means that no key was read, and a filled one
    // that the trouble came after that.
    const bool passphrase = addition.why.contains(QLatin1String("passphrase"));
    Fail(passphrase                ? exWrongPassword
         : addition.blob.isEmpty() ? exBroken
                                   : exIoError,
         QStringLiteral("the key was not added: ") + addition.why, false);
}

int SshRemove(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForLooking(options);
    const TItemSshKey key = ItemKey(*repository, FindItem(*repository, options.positional[1]));
    QString why;
    // No passphrase is passed: the public blob is read from the key text without it.
    const std::optional<TOpenSshKey> parsed = TOpenSshKey::Read(key.Text(), why);
    if (!parsed)
        Fail(exBroken, QStringLiteral("the item's SSH key cannot be read: ") + why, false);
    if (!RemoveKeyFromAgent(TSshAgentClient(), parsed->PublicBlob(), why))
        Fail(exIoError, QStringLiteral("the key was not removed: ") + why, false);
    QTextStream(&Output()) << "removed " << Fingerprint(parsed->PublicBlob()) << '\n';
    return exDone;
}

} // namespace cli
