/*
 * Turns the database's groups and items into the neutral entries that the export writers take.
 * Fields carry free names here, so RolesOf first decides for a whole group which position holds
 * the title, the password and so on; the values of each item are then read by those positions, and
 * what has no part becomes an extra field. Attached files are unpacked into memory on request, and
 * a file that fails is noted in the result without stopping the export.
 */
#include "exportedentries.h"

#include "attachedfiles.h"
#include "attachment.h"
#include "daycount.h"
#include "errors.h"
#include "fieldroles.h"
#include "model.h"

#include <QBuffer>

namespace {

// The names that give a field its part in other managers' entries, in any
// case; the first field of a group with such a name takes the part.
const QStringList kTitleNames{QStringLiteral("Name"), QStringLiteral("Title")};
const QStringList kUserNames{QStringLiteral("User name"), QStringLiteral("Username"),
                             QStringLiteral("Login"), QStringLiteral("E-mail"),
                             QStringLiteral("Email")};
const QStringList kPasswordNames{QStringLiteral("Password"),     QStringLiteral("Passwort"),
                                 QStringLiteral("Mot de passe"), QStringLiteral("Contraseña"),
                                 QStringLiteral("Kennwort"),     QStringLiteral("Passphrase")};
const QStringList kAddressNames{QStringLiteral("Address"), QStringLiteral("URL"),
                                QStringLiteral("Web site"), QStringLiteral("Website")};
const QStringList kNotesNames{QStringLiteral("Notes"), QStringLiteral("Note"),
                              QStringLiteral("Text"), QStringLiteral("Comments")};
const QStringList kTotpNames{QStringLiteral("TOTP"), QStringLiteral("OTP"),
                             QStringLiteral("One-time password"), QStringLiteral("OTPAuth")};

// A field's name without a word in brackets after it: an import names a
// secret value's field "TOTP (secret)" so that the secret words find it.
QString PlainName(const QString& name)
{
    // The last " (" counts, so "PIN (old) (2)" becomes "PIN (old)". A name that is nothing but a
    // bracketed word after a space stays whole, since cutting at 0 would leave it empty.
    const qsizetype open = name.lastIndexOf(QStringLiteral(" ("));
    return open > 0 && name.endsWith(QLatin1Char(')')) ? name.left(open) : name;
}

// Returns the position of the field that fits best, or -1. The names are the outer loop, so their
// order in the list outranks the order of the fields: with "Email" at position 0 and "Login" at 2
// the user name is 2, because "Login" stands earlier in kUserNames. Positions in `taken` are
// passed over, so that no field plays two parts.
int FieldNamed(const TGroupObject& group, const QStringList& names, const QList<int>& taken)
{
    for (const QString& name : names)
        for (int i = 0; i < group.Fields.Count(); ++i)
            if (!taken.contains(i) &&
                PlainName(FromStored(group.Fields[i]->Name)).compare(name, Qt::CaseInsensitive) ==
                    0)
                return i;
    return -1;
}

// Which field plays which part in the items of a group.
struct TRoles
{
    int title = -1;
    int userName = -1;
    int password = -1;
    int address = -1;
    int notes = -1;
    int totp = -1;

    // Parts without a field put -1 in the list, which is harmless because field positions start at
    // 0.
    QList<int> Taken() const { return {title, userName, password, address, notes, totp}; }
};

TRoles RolesOf(const TGroupObject& group)
{
    TRoles roles;
    roles.totp = FieldNamed(group, kTotpNames, roles.Taken());
    roles.title = FieldNamed(group, kTitleNames, roles.Taken());
    roles.userName = FieldNamed(group, kUserNames, roles.Taken());
    // Only a password is one: a card's CVC or PIN stays a field of its own
    // (protected), not the entry's password.
    roles.password = FieldNamed(group, kPasswordNames, roles.Taken());
    roles.address = FieldNamed(group, kAddressNames, roles.Taken());
    roles.notes = FieldNamed(group, kNotesNames, roles.Taken());
    // Without a field named like notes, the first memo field that has no other part serves. A memo
    // already taken as the title, say, is passed over.
    if (roles.notes < 0) {
        for (int i = 0; i < group.Fields.Count() && roles.notes < 0; ++i)
            if (!roles.Taken().contains(i) && group.Fields[i]->FieldType == ftMemo)
                roles.notes = i;
    }
    return roles;
}

// Dates become ISO text such as 2024-03-31, without the time of day. A day count of 0 stands for
// no date and gives an empty text, as does a count that makes no valid moment.
QString ValueText(const TValue& value)
{
    if (!value.IsDate())
        return FromStored(value.Text());
    if (value.Date() == 0)
        return {};
    const QDateTime moment = daycount::ToDateTime(value.Date());
    return moment.isValid() ? moment.date().toString(Qt::ISODate) : QString();
}

QDateTime MomentOf(double days)
{
    // An invalid moment becomes a null one, which leaves it to the writers what to put in its
    // place.
    const QDateTime moment = daycount::ToDateTime(days);
    return moment.isValid() ? moment.toUTC() : QDateTime();
}

// Adds the item's files to `entry`. A false result from UnpackAttachment is reported as another
// password and an exception as an unreadable file; either way the loop goes on with the next name.
void ReadFiles(const TItemObject& item, const TAttachedFiles& files, const QByteArray& password,
               TImportedEntry& entry, QStringList& notCarried)
{
    const QString folder = files.FolderOf(item.Key);
    if (folder.isEmpty())
        return;
    for (const QString& name : files.Names(item.Key)) {
        // A fresh buffer for each file: its content is taken over after success alone, so a partly
        // unpacked file never gets into the entry.
        QBuffer content;
        content.open(QIODevice::WriteOnly);
        try {
            if (UnpackAttachment(folder + name, content, name, password)) {
                entry.files.append({name, content.data()});
                continue;
            }
            notCarried << QStringLiteral("'%1': the file '%2' was packed under another password")
                              .arg(entry.title, name);
        } catch (const TStorageError& e) {
            notCarried << QStringLiteral("'%1': the file '%2' cannot be read (%3)")
                              .arg(entry.title, name, QString::fromStdString(e.what()));
        }
    }
}

} // namespace

// "Work / Mail" gives Work, Mail, while "Work/Mail" without the spaces stays one name. Blank parts
// are dropped, and a blank name gives an empty path, which means the top level.
QStringList GroupPathOf(const QString& groupName)
{
    QStringList path;
    for (const QString& part : groupName.split(QStringLiteral(" / ")))
        if (!part.trimmed().isEmpty())
            path << part.trimmed();
    return path;
}

QList<TExportedGroup> ExportedGroups(const TRepository& repository)
{
    QList<TExportedGroup> groups;
    for (const auto& group : *repository.Groups())
        groups.append({GroupPathOf(FromStored(group->Name)), MomentOf(group->Created)});
    return groups;
}

TImportedData ExportedEntries(const TRepository& repository, const QStringList& secretWords,
                              const TAttachedFiles* files, const QByteArray& password)
{
    TImportedData data;
    for (const auto& group : *repository.Groups()) {
        // Worked out once for the group, since its items share the fields' positions.
        const TRoles roles = RolesOf(*group);
        const QList<int> taken = roles.Taken();
        const QStringList path = GroupPathOf(FromStored(group->Name));
        for (const auto& item : group->Items) {
            TImportedEntry entry;
            entry.groupPath = path;
            // An item may hold fewer values than its group has fields, and a part may have no
            // field (-1); both read as empty.
            const auto value = [&](int position) {
                return position >= 0 && position < item->Values.Count()
                           ? ValueText(*item->Values[position])
                           : QString();
            };
            // Without a field for it, the item is named as Strova's lists
            // name it: by its first value.
            entry.title = value(roles.title >= 0 ? roles.title : 0);
            entry.userName = value(roles.userName);
            entry.password = value(roles.password);
            if (const QString address = value(roles.address); !address.isEmpty())
                entry.urls << address;
            entry.notes = value(roles.notes);
            entry.totp = value(roles.totp);
            // Stops at the shorter of the two lists, because a value needs its field for the name
            // and the type.
            for (int i = 0; i < group->Fields.Count() && i < item->Values.Count(); ++i) {
                if (taken.contains(i))
                    continue;
                const QString text = value(i);
                // When no field is the title, value 0 has already become it and must not appear
                // twice: with fields "Card" and "PIN" holding "Visa" and "1234", the title is
                // "Visa" and PIN is the one extra field.
                if (text.isEmpty() || (i == 0 && roles.title < 0))
                    continue;
                // The last flag marks text of several lines: any memo, and any other value with a
                // line break in it.
                entry.fields.append(
                    {FromStored(group->Fields[i]->Name), text, IsSecretField(*item, i, secretWords),
                     group->Fields[i]->FieldType == ftMemo || text.contains(QLatin1Char('\n'))});
            }
            entry.created = MomentOf(item->Created);
            entry.modified = MomentOf(item->Modified);
            if (files)
                ReadFiles(*item, *files, password, entry, data.notCarried);
            data.entries << entry;
        }
    }
    return data;
}
