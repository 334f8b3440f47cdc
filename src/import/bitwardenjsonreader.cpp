/*
 * Turns a Bitwarden JSON export into import entries. ReadBitwardenJson checks the size, the
 * syntax, the item list and the encryption flag, then maps folder and collection ids to paths and
 * builds one entry for each item it keeps. The item's type picks the helper that fills in its
 * special parts; custom fields follow, and the password history comes last because it copies the
 * finished entry. What cannot be brought over is noted as a sentence in notCarried. The result is
 * gathered in a local object that replaces the caller's data only at the end.
 */
#include "bitwardenjsonreader.h"

#include "importlimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>

#include <algorithm>

namespace {

// Bitwarden's item types and custom field types, as its export writes them.
enum TItemType
{
    // These must match the numbers in the file. A type that is missing or not a number reads as 0,
    // which is none of them, and so reaches the switch's default.
    itLogin = 1,
    itSecureNote = 2,
    itCard = 3,
    itIdentity = 4,
    itSshKey = 5,
};
enum TCustomFieldType
{
    // Also the fallback for a custom field without a type, which is then imported as plain text.
    cfText = 0,
    cfHidden = 1,
    cfBoolean = 2,
    cfLinked = 3,
};

// Numbers and booleans are accepted as well as strings, so an expiry year written as 2027 or
// "2027" gives the same text. A missing key, null, an array or an object gives an empty string,
// which AddField then drops.
QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    // Seventeen significant digits tell any two doubles apart, while a small whole number still
    // comes out plain: 4 gives "4".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Text that is missing or not an ISO date gives an invalid QDateTime and no error, so a bad date
// does not stop the import.
QDateTime Date(const QJsonObject& object, const char* key)
{
    return QDateTime::fromString(Text(object, key), Qt::ISODateWithMs);
}

// Bitwarden writes a nested folder as one name with slashes ("Work/Servers").
QStringList FolderPath(const QString& name)
{
    // Blank parts are dropped so that stray slashes make no nameless group: "Work//Servers/" gives
    // Work, Servers. A blank name gives an empty path.
    QStringList path;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (!part.trimmed().isEmpty())
            path << part.trimmed();
    return path;
}

// Drops empty values, so a caller can offer each key it knows without testing which ones the item
// has. The last value in the field records whether the text holds a line break.
void AddField(TImportedEntry& entry, const QString& name, const QString& value, bool secret = false)
{
    if (value.isEmpty())
        return;
    entry.fields.append({name, value, secret, value.contains(QLatin1Char('\n'))});
}

// The entry's title must be set before this call, since the passkey message quotes it. A missing
// list reads as an empty array and adds nothing.
void ReadLogin(const QJsonObject& login, TImportedEntry& entry, QStringList& notCarried)
{
    entry.userName = Text(login, "username");
    entry.password = Text(login, "password");
    entry.totp = Text(login, "totp");
    for (const QJsonValue& uri : login.value(QLatin1String("uris")).toArray()) {
        const QString address = Text(uri.toObject(), "uri");
        if (!address.isEmpty())
            entry.urls << address;
    }
    // One message is written per item, however many passkeys it holds.
    const qsizetype passkeys = login.value(QLatin1String("fido2Credentials")).toArray().size();
    if (passkeys > 0)
        notCarried << QStringLiteral("'%1': its passkey stays in Bitwarden (a passkey cannot be "
                                     "exported)")
                          .arg(entry.title);
}

void ReadCard(const QJsonObject& card, TImportedEntry& entry)
{
    AddField(entry, QStringLiteral("Name on card"), Text(card, "cardholderName"));
    AddField(entry, QStringLiteral("Brand"), Text(card, "brand"));
    AddField(entry, QStringLiteral("Card number"), Text(card, "number"), true);
    const QString month = Text(card, "expMonth");
    const QString year = Text(card, "expYear");
    if (!month.isEmpty() || !year.isEmpty()) {
        // With both parts the month is padded to two digits: 4 and 2027 give "04/2027". With only
        // one part, that part stands alone, without a slash.
        const QString expires =
            month.isEmpty()  ? year
            : year.isEmpty() ? month
                             : month.rightJustified(2, QLatin1Char('0')) + QLatin1Char('/') + year;
        AddField(entry, QStringLiteral("Expires"), expires);
    }
    AddField(entry, QStringLiteral("CVC"), Text(card, "code"), true);
}

void ReadIdentity(const QJsonObject& identity, TImportedEntry& entry)
{
    // Ties a JSON key to the field name the entry gets and to whether the value is secret, so
    // another field takes only one more table row.
    struct TPart
    {
        const char* key;
        const char* name;
        bool secret;
    };
    // Bitwarden's "title" is the form of address (Mr, Ms, Dr): the item's
    // own title is its name.
    static const TPart people[] = {
        {"title", "Salutation", false},
        {"firstName", "First name", false},
        {"middleName", "Middle name", false},
        {"lastName", "Last name", false},
        {"company", "Company", false},
        {"email", "E-mail", false},
        {"phone", "Phone", false},
    };
    static const TPart papers[] = {
        {"ssn", "Social security number", true},
        {"passportNumber", "Passport number", true},
        {"licenseNumber", "Licence number", true},
    };
    entry.userName = Text(identity, "username");
    for (const TPart& part : people)
        AddField(entry, QString::fromLatin1(part.name), Text(identity, part.key), part.secret);
    // The address as it is written on a letter, a line each.
    QStringList address;
    for (const char* line : {"address1", "address2", "address3"})
        address << Text(identity, line);
    // Postcode and city share a line. Trimming removes the joining space when one is missing:
    // "1010" without a city stays "1010", and with both missing the line is empty.
    address << QStringList{Text(identity, "postalCode"), Text(identity, "city")}.join(' ').trimmed()
            << Text(identity, "state") << Text(identity, "country");
    // Without this, each missing part would leave a blank line in the address. When all are
    // missing the joined text is empty and AddField drops it.
    address.removeAll(QString());
    AddField(entry, QStringLiteral("Postal address"), address.join(QLatin1Char('\n')));
    for (const TPart& part : papers)
        AddField(entry, QString::fromLatin1(part.name), Text(identity, part.key), part.secret);
}

void ReadSshKey(const QJsonObject& key, TImportedEntry& entry)
{
    // Of the three parts only the private key is marked secret.
    AddField(entry, QStringLiteral("Private key"), Text(key, "privateKey"), true);
    AddField(entry, QStringLiteral("Public key"), Text(key, "publicKey"));
    AddField(entry, QStringLiteral("Fingerprint"), Text(key, "keyFingerprint"));
}

// Appends to the fields directly and not through AddField, so a custom field with an empty value
// still keeps its name in the entry.
void ReadCustomFields(const QJsonArray& fields, TImportedEntry& entry, QStringList& notCarried)
{
    for (const QJsonValue& value : fields) {
        const QJsonObject field = value.toObject();
        const QString name = Text(field, "name");
        const int type = field.value(QLatin1String("type")).toInt(cfText);
        if (type == cfLinked) {
            // A linked field only points at another field of the item.
            notCarried << QStringLiteral("'%1': the linked field '%2' (it only repeats another "
                                         "field of the item)")
                              .arg(entry.title, name);
            continue;
        }
        const QString text = Text(field, "value");
        // Only the hidden type becomes secret; text, boolean and unknown types are stored as
        // ordinary text.
        entry.fields.append({name, text, type == cfHidden, text.contains(QLatin1Char('\n'))});
    }
}

// Former passwords become former versions of the item, oldest first, each
// as the item was then but for its password.
void ReadPasswordHistory(const QJsonArray& history, TImportedEntry& entry)
{
    QList<TImportedEntry> versions;
    for (const QJsonValue& value : history) {
        const QJsonObject former = value.toObject();
        // The copy carries the title, notes, user name and fields as they stand now, so these must
        // be filled in before this function runs.
        TImportedEntry version = entry;
        version.history.clear();
        version.password = Text(former, "password");
        version.modified = Date(former, "lastUsedDate");
        versions << version;
    }
    // The order in the file is not relied on: passwords last used in 2023 and 2021 come out as
    // 2021, 2023. Equal dates keep their order from the file.
    std::stable_sort(
        versions.begin(), versions.end(),
        [](const TImportedEntry& a, const TImportedEntry& b) { return a.modified < b.modified; });
    entry.history = versions;
}

} // namespace

bool ReadBitwardenJson(const QByteArray& content, TImportedData& data, QString& error)
{
    // Comes before parsing, so an oversized file is refused before a document is built from it in
    // memory.
    if (!WithinImportLimit(content, error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("the file is not JSON (%1 at byte %2)")
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    // A file whose top level is an array gives an empty object here, and so fails the test for
    // items as well.
    const QJsonObject root = document.object();
    if (!root.value(QLatin1String("items")).isArray()) {
        error = QStringLiteral("the file is not a Bitwarden export: it has no list of items");
        return false;
    }
    if (root.value(QLatin1String("encrypted")).toBool()) {
        error = QStringLiteral("the Bitwarden export is encrypted; export the vault again as "
                               "\"JSON\", not \"JSON (Encrypted)\"");
        return false;
    }

    QMap<QString, QStringList> folders; // id: path
    // Folders and collections share one map, since an item's id is looked up the same way for
    // both. A repeated id keeps the path inserted last.
    for (const char* list : {"folders", "collections"})
        for (const QJsonValue& value : root.value(QLatin1String(list)).toArray()) {
            const QJsonObject folder = value.toObject();
            folders.insert(Text(folder, "id"), FolderPath(Text(folder, "name")));
        }

    TImportedData read;
    int trashed = 0;
    for (const QJsonValue& value : root.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        // Both tests are needed: an absent key gives an undefined value, for which isNull() is
        // false. An item counts as trashed only when the key holds something.
        if (!item.value(QLatin1String("deletedDate")).isNull() &&
            !item.value(QLatin1String("deletedDate")).isUndefined()) {
            ++trashed;
            continue;
        }
        TImportedEntry entry;
        entry.title = Text(item, "name");
        entry.notes = Text(item, "notes");
        entry.created = Date(item, "creationDate");
        entry.modified = Date(item, "revisionDate");
        QString folder = Text(item, "folderId");
        // The folder wins. A collection counts only when the item has no folder, and then just the
        // first, because an entry has a single group path.
        if (folder.isEmpty()) {
            const QJsonArray collections = item.value(QLatin1String("collectionIds")).toArray();
            if (!collections.isEmpty())
                folder = collections.first().toString();
        }
        // An id the map does not hold gives an empty path, not an error.
        entry.groupPath = folders.value(folder);

        switch (item.value(QLatin1String("type")).toInt()) {
        case itLogin:
            entry.kind = TImportedKind::Login;
            ReadLogin(item.value(QLatin1String("login")).toObject(), entry, read.notCarried);
            break;
        case itSecureNote:
            entry.kind = TImportedKind::Note;
            break;
        case itCard:
            entry.kind = TImportedKind::Card;
            ReadCard(item.value(QLatin1String("card")).toObject(), entry);
            break;
        case itIdentity:
            entry.kind = TImportedKind::Identity;
            ReadIdentity(item.value(QLatin1String("identity")).toObject(), entry);
            break;
        case itSshKey:
            // An SSH key is imported as a note, with its key parts as fields.
            entry.kind = TImportedKind::Note;
            ReadSshKey(item.value(QLatin1String("sshKey")).toObject(), entry);
            break;
        default:
            read.notCarried << QStringLiteral(
                                   "'%1': an item of a kind Strova does not know (type %2)")
                                   .arg(entry.title)
                                   .arg(item.value(QLatin1String("type")).toInt());
            // This continues the loop over items, so the unknown item is left out and only its
            // message remains.
            continue;
        }
        ReadCustomFields(item.value(QLatin1String("fields")).toArray(), entry, read.notCarried);
        ReadPasswordHistory(item.value(QLatin1String("passwordHistory")).toArray(), entry);
        read.entries << entry;
    }
    if (trashed > 0)
        read.notCarried << QStringLiteral("%1 item(s) in Bitwarden's trash, left out").arg(trashed);
    data = read;
    return true;
}
