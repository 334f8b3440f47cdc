#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class TGroupObject;
class TItemObject;

// What another program keeps in an item of a group of the kind "Secret
// Service": the label it shows, the attributes it finds the item by, and
// the secret with its content type.
struct TSecretRecord
{
    QString label;
    QMap<QString, QString> attributes;
    QByteArray secret;
    QString contentType = QStringLiteral("text/plain");
};

// The names of the fields the record lives in.
namespace secretfields {
inline constexpr char Label[] = "Label";
inline constexpr char Attributes[] = "Attributes";
inline constexpr char Secret[] = "Secret";
inline constexpr char ContentType[] = "Content type";
} // namespace secretfields

// The record an item holds; its secret only when `withSecret`.
TSecretRecord ReadSecretRecord(const TItemObject& item, bool withSecret);
// Puts the record into the item's values (the item's group says where);
// false, with nothing changed, when a value would break the file's limit
// or the group lacks a field for it.
bool WriteSecretRecord(TItemObject& item, const TSecretRecord& record);
// Whether the group has the four fields a record needs.
bool HoldsSecretRecords(const TGroupObject& group);

// The attributes as the field shows them: one "name=value" a line, a
// backslash, a line break and (in a name) an equals sign written with a
// backslash before them.
QString AttributesText(const QMap<QString, QString>& attributes);
QMap<QString, QString> AttributesFromText(const QString& text);
// Every wanted attribute is there with that value.
bool AttributesMatch(const QMap<QString, QString>& attributes,
                     const QMap<QString, QString>& wanted);

// The last element of the item's object path: a name D-Bus takes, the same
// for as long as the item lives, since its key does not change.
QString SecretItemId(const QByteArray& key);
