#include "commands.h"

#include "commandsupport.h"
#include "daycount.h"
#include "fieldroles.h"
#include "shellfolders.h"
#include "standardoutput.h"
#include "terminal.h"

#include <QCoreApplication>

namespace cli {

namespace {

// A value typed for `field`: without echo only where the field is secret;
// with `multiline`, lines up to one that is a single "." or the end of the
// input. From standard input where there is no terminal.
QString PromptedValue(const QString& field, const QString& asked, bool multiline)
{
    const bool secret = IsSecretFieldName(field, SecretWords());
    QString typed;
    if (multiline ? ReadLinesFromTerminal(field + QStringLiteral(" (end with a line '.' or Ctrl+D):\n"),
                                          typed, !secret)
                  : secret ? ReadSecretFromTerminal(field + QStringLiteral(": "), typed)
                           : AskOnTerminal(field + QStringLiteral(": "), typed))
        return typed;
    QStringList lines;
    for (;;) {
        const std::optional<QByteArray> read = ReadStandardInputLine();
        if (!read && lines.isEmpty() && !multiline)
            Fail(exUsage,
                 QStringLiteral("no value for '%1' on standard input").arg(Printable(asked)), false);
        if (!read || (multiline && *read == "."))
            break;
        lines << QString::fromUtf8(*read);
        if (!multiline)
            break;
    }
    return lines.join(QLatin1Char('\n'));
}

// The values the options give, by field position, checked against the
// group's fields and the editors' limits before anything is changed.
QList<QPair<int, TValue>> AssignedValues(const TOptions& options, const TGroupObject& group)
{
    QList<QPair<int, TValue>> values;
    for (const TOptions::TAssignment& assignment : options.assignments) {
        int field = -1;
        for (int i = 0; i < group.Fields.Count() && field < 0; ++i) {
            if (SameName(assignment.field, group.Fields[i]->Name))
                field = i;
        }
        if (field < 0)
            Fail(exBroken,
                 QStringLiteral("the group '%1' has no field '%2'")
                     .arg(Printable(FromStored(group.Name)), Printable(assignment.field)),
                 false);
        QString text = assignment.value;
        if (assignment.from == TOptions::TAssignment::Prompted) {
            text = PromptedValue(FromStored(group.Fields[field]->Name), assignment.field,
                                 options.multiline);
        } else if (assignment.from == TOptions::TAssignment::Generated) {
            text = GeneratedPasswords(options, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        TValue value(group.Fields[field]->FieldType);
        if (value.IsDate()) {
            const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
            // A value typed at a prompt may be a secret: it is not repeated.
            if (!text.trimmed().isEmpty() && !date.isValid())
                Fail(exBroken,
                     assignment.from == TOptions::TAssignment::Given
                         ? QStringLiteral("'%1' is no date (yyyy-mm-dd) for '%2'")
                               .arg(Printable(text), Printable(assignment.field))
                         : QStringLiteral("the value for '%1' is no date (yyyy-mm-dd)")
                               .arg(Printable(assignment.field)),
                     false);
            value.SetDate(date.isValid() ? daycount::FromDateTime(QDateTime(date, QTime(0, 0)))
                                         : 0);
        } else {
            value.SetText(ToStored(text));
            if (value.TextView().size() > kMaxValueLength)
                Fail(exBroken,
                     QStringLiteral("the value for '%1' is longer than %2 bytes")
                         .arg(Printable(assignment.field))
                         .arg(kMaxValueLength),
                     false);
        }
        values.append({field, value});
    }
    return values;
}

// Refuses a first value another item of the group has (in any case, as
// names are found), unless --allow-duplicate: two such items could then be
// told apart only by their keys.
void RequireFreeName(const TOptions& options, const TGroupObject& group, const TItemObject* item,
                     const QList<QPair<int, TValue>>& values)
{
    if (options.allowDuplicate)
        return;
    QString name;
    bool named = false;
    for (const auto& [field, value] : values) {
        if (field == 0 && !value.IsDate()) {
            name = value.GetAsText();
            named = true;
        }
    }
    if (!named || name.isEmpty())
        return;
    for (const auto& other : group.Items) {
        if (other.get() != item && other->Values.Count() > 0 &&
            other->Values[0]->GetAsText().compare(name, Qt::CaseInsensitive) == 0)
            Fail(exBroken,
                 QStringLiteral("the group '%1' has an item named '%2' already (key %3); give "
                                "--allow-duplicate to have two")
                     .arg(Printable(FromStored(group.Name)), Printable(other->Values[0]->GetAsText()),
                          Printable(QString::fromUtf8(other->Key))),
                 false);
    }
}

} // namespace

int Add(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    TGroupObject* group = FindGroup(*repository, options.positional[1]);
    RequireWritableGroup(*group);
    if (group->Fields.Count() == 0)
        Fail(exBroken,
             QStringLiteral("the group '%1' has no fields").arg(Printable(FromStored(group->Name))),
             false);
    if (group->Items.Count() >= kMaxListCount)
        Fail(exBroken, QStringLiteral("a group holds at most %1 items").arg(kMaxListCount), false);
    const QList<QPair<int, TValue>> values = AssignedValues(options, *group);
    RequireFreeName(options, *group, nullptr, values);
    // A key no item and no folder of attached files has, as the window gives.
    const QDateTime now = QDateTime::currentDateTime();
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    auto item = std::make_unique<TItemObject>(group, now);
    // Nor an item of another group: mv keeps an item's key.
    const QList<QByteArray> keys = repository->Groups()->ItemKeys();
    item->Key = TAttachedFiles(data.isEmpty() ? QString() : data + kFilesFolder)
                    .FreeKey(now, *group, [&](const QByteArray& key) { return keys.contains(key); });
    for (int i = 0; i < group->Fields.Count(); ++i)
        item->Values.Add(TValue(group->Fields[i]->FieldType));
    for (const auto& [field, value] : values)
        *item->Values[field] = value;
    const QByteArray key = item->Key;
    group->Items.Add(std::move(item));
    SaveChanges(*repository);
    QTextStream(&Output()) << Printable(QString::fromUtf8(key)) << '\n';
    return exDone;
}

int Edit(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    if (options.assignments.isEmpty())
        Fail(exUsage, QStringLiteral("edit needs --set, --prompt or --generate"));
    TItemObject& item = FindItem(*repository, options.positional[1]);
    RequireWritableGroup(*item.Group);
    const QList<QPair<int, TValue>> values = AssignedValues(options, *item.Group);
    RequireFreeName(options, *item.Group, &item, values);
    while (item.Values.Count() < item.Group->Fields.Count())
        item.Values.Add(TValue(item.Group->Fields[item.Values.Count()]->FieldType));
    const TKeptItem former = TKeptItem::Of(item);
    for (const auto& [field, value] : values)
        *item.Values[field] = value;
    item.Modified = daycount::Now();
    SaveChanges(*repository);
    KeepVersion(*repository, former, item);
    return exDone;
}

int Remove(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    TItemObject& item = FindItem(*repository, options.positional[1]);
    RequireWritableGroup(*item.Group);
    const QString name = Printable(FirstValue(item));
    const TKeepingLimits limits = KeepingLimits();
    const bool keeps = KeptRecords(*repository) && limits.deletedDays > 0;
    if (!Confirmed(options,
                   keeps ? QStringLiteral("Remove '%1'? It is kept with its attached files for %2 "
                                          "days ('undelete' brings it back).")
                               .arg(name)
                               .arg(limits.deletedDays)
                         : QStringLiteral("Remove '%1' and its attached files?").arg(name),
                   QStringLiteral("'%1'").arg(name)))
        return exDone;
    TDeletedRecord removed;
    removed.group = TKeptGroup::Of(*item.Group);
    removed.items.push_back(TKeptItem::Of(item));
    const std::optional<TDeletedRecord> kept = KeepRemoved(*repository, removed);
    const QByteArray key = OwnedCopy(item.Key);
    item.Group->Items.Delete(item.Index);
    try {
        SaveChanges(*repository);
    } catch (...) {
        if (kept)
            KeptRecords(*repository)->Forget(kept->id); // the item is still there
        throw;
    }
    // Kept, its files stay with it until it is restored or expires.
    if (kept)
        return exDone;
    // Its files go only once the database no longer names them.
    const QStringList left = RemoveItemFolders(*repository, {key});
    if (!left.isEmpty())
        Fail(exIoError,
             QStringLiteral("the item is removed, but not its folder '%1'").arg(left.first()),
             false);
    return exDone;
}

int MakeGroup(const TOptions& options)
{
    RequirePositional(options, 2);
    const QString name = options.positional[1];
    if (name.trimmed().isEmpty() || ToStored(name).size() > kMaxNameLength)
        Fail(exBroken, QStringLiteral("a group's name takes 1 to %1 bytes").arg(kMaxNameLength),
             false);
    if (options.fields.isEmpty())
        Fail(exUsage, QStringLiteral("mkgroup needs at least one --field"));
    if (options.fields.size() > kMaxListCount)
        Fail(exBroken, QStringLiteral("a group holds at most %1 fields").arg(kMaxListCount), false);
    auto group = std::make_unique<TGroupObject>(ToStored(name));
    for (const QString& given : options.fields) {
        const qsizetype colon = given.lastIndexOf(QLatin1Char(':'));
        const QString kind = colon < 0 ? QStringLiteral("text") : given.mid(colon + 1).toLower();
        const QString fieldName = colon < 0 ? given : given.left(colon);
        const uint8_t type = kind == QLatin1String("text")   ? ftString
                             : kind == QLatin1String("memo") ? ftMemo
                             : kind == QLatin1String("date") ? ftDate
                                                             : 0xFF;
        if (type == 0xFF)
            Fail(exUsage,
                 QStringLiteral("'%1': a field is text, memo or date").arg(Printable(given)));
        if (fieldName.trimmed().isEmpty() || ToStored(fieldName).size() > kMaxNameLength)
            Fail(exBroken, QStringLiteral("a field's name takes 1 to %1 bytes").arg(kMaxNameLength),
                 false);
        for (const auto& field : group->Fields) {
            if (SameName(fieldName, field->Name))
                Fail(exBroken,
                     QStringLiteral("the field '%1' is there twice").arg(Printable(fieldName)),
                     false);
        }
        group->Fields.Add(std::make_unique<TField>(ToStored(fieldName), type));
    }
    const auto repository = LoadForChanging(options);
    if (repository->Groups()->Count() >= kMaxGroups)
        Fail(exBroken, QStringLiteral("a database holds at most %1 groups").arg(kMaxGroups), false);
    if (!repository->Groups()->IsNameUnique(name, 0))
        Fail(exBroken, QStringLiteral("there is a group '%1' already").arg(Printable(name)), false);
    TGroupObject* added = repository->Groups()->Add(std::move(group));
    SaveChanges(*repository);
    QTextStream(&Output()) << added->Id << '\n';
    return exDone;
}

int RemoveGroup(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    TGroupObject* group = FindGroup(*repository, options.positional[1]);
    RequireWritableGroup(*group);
    const QString name = Printable(FromStored(group->Name));
    if (!Confirmed(options,
                   QStringLiteral("Remove the group '%1', its %2 items and their attached files?")
                       .arg(name)
                       .arg(group->Items.Count()),
                   QStringLiteral("the group '%1'").arg(name)))
        return exDone;
    QList<QByteArray> keys;
    TDeletedRecord removed;
    removed.wholeGroup = true;
    removed.group = TKeptGroup::Of(*group);
    for (const auto& item : group->Items) {
        keys << OwnedCopy(item->Key);
        removed.items.push_back(TKeptItem::Of(*item));
    }
    const std::optional<TDeletedRecord> kept = KeepRemoved(*repository, removed);
    repository->Groups()->Delete(repository->Groups()->IndexOfId(group->Id));
    try {
        SaveChanges(*repository);
    } catch (...) {
        if (kept)
            KeptRecords(*repository)->Forget(kept->id);
        throw;
    }
    if (kept)
        return exDone;
    // Their files go only once the database no longer names them.
    const QStringList left = RemoveItemFolders(*repository, keys);
    if (!left.isEmpty())
        Fail(exIoError,
             QStringLiteral("the group is removed, but not these files: %1")
                 .arg(left.join(QStringLiteral(", "))),
             false);
    return exDone;
}

// Moves an item to another group, each value into the field of the same
// name there; refused, with nothing written, when a value would find no
// place. The key stays, and with it the item's attached files.
int Move(const TOptions& options)
{
    RequirePositional(options, 3);
    const auto repository = LoadForChanging(options);
    TItemObject& item = FindItem(*repository, options.positional[1]);
    TGroupObject& from = *item.Group;
    TGroupObject* to = FindGroup(*repository, options.positional[2]);
    if (to == &from)
        Fail(exBroken,
             QStringLiteral("the item is in '%1' already").arg(Printable(FromStored(from.Name))),
             false);
    RequireWritableGroup(from);
    RequireWritableGroup(*to);
    if (to->Items.Count() >= kMaxListCount)
        Fail(exBroken, QStringLiteral("a group holds at most %1 items").arg(kMaxListCount), false);
    auto moved = std::make_unique<TItemObject>(to);
    for (int j = 0; j < to->Fields.Count(); ++j)
        moved->Values.Add(TValue(to->Fields[j]->FieldType));
    QStringList dropped;
    QList<int> taken; // two fields of one name have but one place
    for (int i = 0; i < from.Fields.Count() && i < item.Values.Count(); ++i) {
        const TValue& value = *item.Values[i];
        const bool empty = value.IsDate() ? value.Date() == 0 : value.TextView().isEmpty();
        if (empty)
            continue;
        const int j = to->Fields.IndexOfName(FromStored(from.Fields[i]->Name));
        const bool dated = j >= 0 && to->Fields[j]->FieldType == ftDate;
        // A text of several lines fits a memo field only.
        const bool fits = j >= 0 && !taken.contains(j) && dated == value.IsDate() &&
                          (dated || to->Fields[j]->FieldType == ftMemo ||
                           !value.TextView().contains('\n'));
        if (!fits) {
            dropped << Printable(FromStored(from.Fields[i]->Name));
            continue;
        }
        taken << j;
        TValue copy(to->Fields[j]->FieldType);
        if (dated)
            copy.SetDate(value.Date());
        else
            copy.SetText(OwnedCopy(value.Text()));
        *moved->Values[j] = copy;
    }
    if (!dropped.isEmpty())
        Fail(exBroken,
             QStringLiteral("nothing moved: '%1' has no field to take the value of %2")
                 .arg(Printable(FromStored(to->Name)), dropped.join(QStringLiteral(", "))),
             false);
    QList<QPair<int, TValue>> name;
    if (moved->Values.Count() > 0)
        name.append({0, *moved->Values[0]});
    RequireFreeName(options, *to, nullptr, name);
    moved->Created = item.Created;
    moved->Modified = daycount::Now();
    moved->Reserved = item.Reserved;
    moved->Key = OwnedCopy(item.Key);
    from.Items.Delete(item.Index);
    to->Items.Add(std::move(moved));
    SaveChanges(*repository);
    return exDone;
}

} // namespace cli
