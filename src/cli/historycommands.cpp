/*
 * Shows the former values of an item, lists what was deleted and puts it back. The records lie
 * under the data folder, not in the database file, and TKeptRecords reads and writes them with the
 * database's password. KeepVersion and KeepRemoved write the records; History, Deleted and
 * Undelete read them, each by way of LoadSettled and then RequireStore. A database without a store
 * makes these three commands fail, while the two keeping calls simply keep nothing.
 */
#include "commands.h"

#include "commandsupport.h"

#include "daycount.h"
#include "fieldroles.h"
#include "filesystem.h"
#include "keptrecords.h"
#include "shellfolders.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

namespace cli {

namespace {

QString Moment(double days)
{
    return daycount::ToDateTime(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A date is kept as a number, so it goes through a TValue to read the same as ValueText gives it
// elsewhere; the other types are kept as text.
QString KeptValueText(const TKeptValue& value)
{
    if (value.type != ftDate)
        return FromStored(value.text);
    TValue date(ftDate);
    date.SetDate(value.date);
    return ValueText(date);
}

// Every line of a value indented under its field, as 'show' prints it.
QString Indented(const QString& value)
{
    // "a\r\nb" splits into "a\r" and "b" and comes out as "a", a line break, four spaces and "b".
    // Printable sees each piece by itself, so the breaks added here do not pass through it.
    QStringList lines = value.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = Printable(line);
    }
    return lines.join(QStringLiteral("\n    "));
}

// What the database keeps, for a command that has read it with its password.
std::optional<TKeptRecords> Store(const TRepository& repository, const QString& data)
{
    // It is the drive of the database file that counts, not that of the data folder.
    if (data.isEmpty() || FileSystem().DriveKind(repository.FileName) == TDriveKind::Removable)
        return std::nullopt;
    return TKeptRecords(data + kFilesFolder, TFolderOwner::Of(repository),
                        repository.GetPassword());
}

TKeptRecords RequireStore(const TRepository& repository)
{
    const std::optional<TKeptRecords> kept =
        Store(repository, DataHome(QCoreApplication::applicationDirPath()));
    if (!kept)
        Fail(exIoError,
             QStringLiteral("'%1' keeps no history: there is no data folder, or it is on "
                            "removable media")
                 .arg(repository.FileName),
             false);
    return *kept;
}

// The database read, and what a password change cut off left in passing
// settled first (the window holding the database does that itself), so
// that every record reads under the password the database has.
std::unique_ptr<TRepository> LoadSettled(const TOptions& options, TAccess access)
{
    const QString path = options.positional[0];
    // True when a window holds the database; settling is then left to that window.
    const bool held = RequireDatabase(path, access);
    const QByteArray password = ExistingPassword(path, options);
    auto repository = LoadDatabase(path, password, access == TAccess::Change);
    if (access == TAccess::Change && repository->ReadOnly)
        Fail(exIoError, QStringLiteral("'%1' is read-only").arg(path), false);
    if (const QString data = DataHome(QCoreApplication::applicationDirPath());
        !held && !data.isEmpty())
        SettleAttachedFiles(TAttachedFiles(data + kFilesFolder, TFolderOwner::Of(*repository)),
                            path, *repository, password);
    return repository;
}

} // namespace

// Settings outside their range are pulled to its nearest end: 250 versions become 100, and -5
// become 0. A deletedDays of 0 turns off the keeping of deleted items.
TKeepingLimits KeepingLimits()
{
    TKeepingLimits limits;
    limits.versions =
        std::clamp(WindowSetting(QStringLiteral("History/Versions"), 10).toInt(), 0, 100);
    limits.versionDays =
        std::clamp(WindowSetting(QStringLiteral("History/VersionDays"), 365).toInt(), 0, 3650);
    limits.deletedDays =
        std::clamp(WindowSetting(QStringLiteral("History/DeletedDays"), 30).toInt(), 0, 365);
    return limits;
}

std::optional<TKeptRecords> KeptRecords(const TRepository& repository)
{
    return Store(repository, DataHome(QCoreApplication::applicationDirPath()));
}

// To be called before the removal is saved: when keeping fails, the command ends here with the
// message that nothing was removed. An empty result is no error; it means that there is no store
// or that keeping is turned off.
std::optional<TDeletedRecord> KeepRemoved(const TRepository& repository, TDeletedRecord record)
{
    const std::optional<TKeptRecords> kept = KeptRecords(repository);
    if (!kept || KeepingLimits().deletedDays <= 0)
        return std::nullopt;
    try {
        return kept->KeepDeleted(std::move(record));
    } catch (const std::exception& e) {
        Fail(exIoError,
             QStringLiteral("nothing was removed: it cannot be kept for 'undelete' (%1)")
                 .arg(QString::fromStdString(e.what())),
             false);
    }
}

// `item` must already hold its new values, since they are set against `former` here. Unlike
// KeepRemoved, a failure gives only a note on stderr and the caller goes on.
void KeepVersion(const TRepository& repository, const TKeptItem& former, const TItemObject& item)
{
    const std::optional<TKeptRecords> kept = KeptRecords(repository);
    if (!kept)
        return;
    try {
        kept->KeepVersion(former, TKeptItem::Of(item), KeepingLimits());
    } catch (const std::exception& e) {
        QTextStream(stderr) << "strova-cli: note: the former values were not kept in the "
                               "item's history: "
                            << QString::fromStdString(e.what()) << '\n';
    }
}

// An item without versions prints nothing and still ends with exDone.
int History(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadSettled(options, TAccess::Look);
    const TItemObject& item = FindItem(*repository, options.positional[1]);
    const TKeptRecords kept = RequireStore(*repository);
    const QStringList secretWords = SecretWords();
    QTextStream out(&Output());
    for (const TItemVersion& version : kept.Versions(item.Key)) {
        out << Moment(version.replaced)
            << "  changed: " << Printable(version.changed.join(QStringLiteral(", "))) << '\n';
        for (const TKeptValue& value : version.item.values) {
            // Decided by the field's name, not by its value, so a former value is hidden under the
            // same words whatever it holds.
            const bool hidden =
                IsSecretFieldName(FromStored(value.field), secretWords) && !options.showSecrets;
            out << "  " << Printable(FromStored(value.field)) << ": "
                << (hidden ? QStringLiteral("PROTECTED") : Indented(KeptValueText(value))) << '\n';
        }
    }
    return exDone;
}

int Deleted(const TOptions& options)
{
    RequirePositional(options, 1);
    const auto repository = LoadSettled(options, TAccess::Look);
    const TKeptRecords kept = RequireStore(*repository);
    QTextStream out(&Output());
    // One line a record, with tabs between id, group, name and time; the id is what 'undelete'
    // takes.
    for (const TDeletedRecord& record : kept.Deleted()) {
        // A record that is not a whole group must hold at least one item, as front() needs one. A
        // whole group may have none.
        const QString name = record.wholeGroup
                                 ? QStringLiteral("(the group, %1 items)").arg(record.items.size())
                                 : record.items.front().Name();
        out << Printable(record.id) << '\t' << Printable(FromStored(record.group.name)) << '\t'
            << Printable(name) << '\t' << Moment(record.deleted) << '\n';
    }
    return exDone;
}

// Puts the items of one record back, saves, and prints the key of each. All changes stay in memory
// until SaveChanges, so a limit that is hit on the way leaves the database file as it was.
int Undelete(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadSettled(options, TAccess::Change);
    const TKeptRecords kept = RequireStore(*repository);
    const std::optional<TDeletedRecord> found = kept.FindDeleted(options.positional[1]);
    if (!found)
        Fail(exBroken,
             QStringLiteral("nothing deleted is kept as '%1' (see 'deleted')")
                 .arg(Printable(options.positional[1])),
             false);
    const TDeletedRecord& record = *found;
    TGroupContainer& groups = *repository->Groups();
    // Back into its group while it takes items; else a group of its own again.
    TGroupObject* group = record.wholeGroup ? nullptr : groups.FindById(record.group.id);
    if (group && (group->ReadOnly || group->Fields.Count() == 0))
        group = nullptr;
    if (!group) {
        // Only a new group counts against this limit; items going back into an existing group skip
        // it.
        if (groups.Count() >= kMaxGroups)
            Fail(exBroken, QStringLiteral("a database holds at most %1 groups").arg(kMaxGroups),
                 false);
        std::unique_ptr<TGroupObject> made = record.group.Make();
        // If "Mail" is in use again, the group comes back as "Mail (restored)".
        if (!groups.IsNameUnique(FromStored(made->Name), 0))
            made->Name += " (restored)";
        group = groups.Add(std::move(made));
    }
    // Tested for all the items at once, before the first is added: 3 items going into a group of 5
    // need room for 8.
    if (group->Items.Count() + int(record.items.size()) > kMaxListCount)
        Fail(exBroken, QStringLiteral("a group holds at most %1 items").arg(kMaxListCount), false);
    // The keys of all groups, not just the target's, because a key must not repeat anywhere in the
    // database.
    const QList<QByteArray> keys = groups.ItemKeys();
    QSet<QByteArray> taken(keys.begin(), keys.end());
    const TAttachedFiles files = AttachedFiles(TFolderOwner::Of(*repository));
    QStringList given;
    for (const TKeptItem& item : record.items) {
        std::unique_ptr<TItemObject> made = item.Make(*group);
        // An item keeps its old key while that is free; else it gets a new one made from the
        // present time and its group.
        if (taken.contains(made->Key))
            made->Key = files.FreeKey(QDateTime::currentDateTime(), *group,
                                      [&](const QByteArray& key) { return taken.contains(key); });
        // Noted at once, so that two items of the same record cannot end up with one key.
        taken.insert(made->Key);
        given << QString::fromUtf8(made->Key);
        group->Items.Add(std::move(made));
    }
    SaveChanges(*repository);
    // Only after the save: if the command stops between the two, the items are in the database and
    // the record is still there too. The other way round they could be lost.
    kept.Forget(record.id);
    QTextStream out(&Output());
    for (const QString& key : std::as_const(given))
        out << Printable(key) << '\n';
    return exDone;
}

} // namespace cli
