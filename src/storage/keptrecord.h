#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TGroupObject;
class TItemObject;

// One value as kept: the field it belonged to and what it held.
struct TKeptValue
{
    QByteArray field;
    uint8_t type = 0;
    QByteArray text; // a text field's bytes, as stored
    double date = 0; // a date field's day count
    bool operator==(const TKeptValue&) const = default;
};

// An item as kept beside the database: its stamps, key and values, each
// with the field it belonged to, so that it can come back after the
// group's fields changed.
struct TKeptItem
{
    QByteArray key;
    double created = 0;
    double modified = 0;
    int32_t reserved = 0;
    std::vector<TKeptValue> values;

    static TKeptItem Of(const TItemObject& item);
    // A new item of `group` holding these values: each goes to the field of
    // its name (the first one, any case), else to the field at its place
    // when that has its type. Its key and stamps are the kept ones.
    std::unique_ptr<TItemObject> Make(TGroupObject& group) const;
    // The names of the fields whose values differ between the two.
    static QStringList Changed(const TKeptItem& before, const TKeptItem& after);
    // The first value's text, as the item list names an item.
    QString Name() const;
};

// A group's definition as kept: what a new group of it takes.
struct TKeptGroup
{
    int32_t id = 0;
    QByteArray name;
    double created = 0;
    int32_t iconIndex = 0;
    bool readOnly = false;
    QByteArray autoPasteTemplate;
    bool autoPasteEnabled = true;
    std::vector<std::pair<QByteArray, uint8_t>> fields;

    static TKeptGroup Of(const TGroupObject& group);
    // A group of this definition, without items and without an Id (the
    // container gives it one).
    std::unique_ptr<TGroupObject> Make() const;
};

// A former version of an item: its values before a change, and when and
// what the change replaced.
struct TItemVersion
{
    QString id;          // the record's name in the store
    double replaced = 0; // when the change that replaced it was saved
    QStringList changed; // the fields that change gave other values
    TKeptItem item;
};

// A deleted item, or a deleted group with its items.
struct TDeletedRecord
{
    QString id; // the item's key, or the group's record name
    double deleted = 0;
    bool wholeGroup = false;
    TKeptGroup group;
    std::vector<TKeptItem> items;
};

// The JSON descriptions the store keeps (encrypted); the readers give
// nothing for a description they cannot read whole.
QByteArray VersionJson(const TItemVersion& version);
std::optional<TItemVersion> VersionFromJson(const QByteArray& json);
QByteArray DeletedJson(const TDeletedRecord& record);
std::optional<TDeletedRecord> DeletedFromJson(const QByteArray& json);
