/*
 * Applies changes to the session's open database and keeps the history that takes them back. An
 * edit checks that the database is writable, copies the group as it was, makes the change and
 * signals it, records the old and new state as one step, and saves. Undo and Redo put such
 * whole-group copies back by position, so a change to the group list that bypasses this class
 * would leave the steps pointing wrongly. The deletes write a kept record before they remove
 * anything, and attached files have steps of their own that touch no group.
 */
#include "databaseeditor.h"

#include "attachedfiles.h"
#include "attachundo.h"
#include "databasesession.h"
#include "keptrecords.h"
#include "model.h"

#include <QSet>

namespace {

QString Quoted(const QByteArray& name)
{
    return QStringLiteral("'%1'").arg(FromStored(name));
}

QString ItemName(const TItemObject& item)
{
    return QStringLiteral("'%1'").arg(item.Values.Count() > 0 ? item.Values[0]->GetAsText()
                                                              : QString());
}

// The snapshot has to carry the Id and the item keys as well, since Restore recognises groups and
// items by them.
std::shared_ptr<const TGroupObject> Kept(const TGroupObject& group)
{
    return std::shared_ptr<const TGroupObject>(group.ExactCopy());
}

} // namespace

TDatabaseEditor::TDatabaseEditor(TDatabaseSession& session) : QObject(&session), m_session(session)
{}

// Null both with no database open and with a read-only one, so one test guards a change.
TRepository* TDatabaseEditor::Writable() const
{
    TRepository* repository = m_session.Repository();
    return repository && !repository->ReadOnly ? repository : nullptr;
}

// Call it only after Writable has passed, as the repository is not tested again. A failed save is
// reported but undoes nothing: the change stays in memory, and the caller is not told.
void TDatabaseEditor::Save(const QString& lostChange)
{
    if (!m_session.Repository()->Save())
        m_session.ReportSaveFailure(lostChange);
}

// Call it after the change and before the next one, since the state afterwards is read from the
// list at `position`. `before` is null for a group that was added.
void TDatabaseEditor::Record(const QString& caption, int position,
                             std::shared_ptr<const TGroupObject> before)
{
    const TGroupContainer& groups = *m_session.Repository()->Groups();
    TEditHistory::TStep step{caption, position, std::move(before), nullptr, nullptr};
    // The group the change left there.
    if (position >= 0 && position < groups.Count())
        step.after = Kept(*groups.At(position));
    m_history.Record(std::move(step));
    emit HistoryChanged();
}

TGroupObject* TDatabaseEditor::AddGroup(std::unique_ptr<TGroupObject> group)
{
    TRepository* repository = Writable();
    if (!repository || !group || repository->Groups()->Count() >= kMaxGroups)
        return nullptr;
    // Added, the group gets its Id (and the read-only mark of a read-only list).
    emit GroupAboutToBeAdded();
    TGroupObject* added = repository->Groups()->Add(std::move(group));
    emit GroupAdded(added);
    Record(tr("New Group %1").arg(Quoted(added->Name)), repository->Groups()->Count() - 1, nullptr);
    Save();
    return added;
}

bool TDatabaseEditor::ChangeGroup(TGroupObject& group, const TGroupObject& edited)
{
    TRepository* repository = Writable();
    if (!repository || edited.Fields.Count() > kMaxListCount)
        return false;
    // A negative position means a group outside the list: it is changed but gets no step, as Undo
    // could not find it.
    const int position = repository->Groups()->IndexOfId(group.Id);
    auto before = Kept(group);
    group.Assign(edited);
    // The items follow the edited fields; then everything is written.
    group.Items.RemapValues();
    emit GroupChanged(&group);
    if (position >= 0)
        Record(tr("Edit Group %1").arg(Quoted(group.Name)), position, std::move(before));
    Save();
    return true;
}

// False only when writing the record threw, which stops RemoveGroup and RemoveItem before they
// delete. Nothing to keep counts as success: with deletedDays at 0 the deletion goes ahead without
// a record.
bool TDatabaseEditor::KeepDeleted(const TDeletedRecord& record)
{
    const std::optional<TKeptRecords> kept = m_session.Kept();
    if (!kept || m_session.KeepingLimits.deletedDays <= 0)
        return true;
    try {
        kept->KeepDeleted(record);
        return true;
    } catch (const std::exception& e) {
        m_session.ReportKeepFailure(QString::fromStdString(e.what()));
        return false;
    }
}

bool TDatabaseEditor::RemoveGroup(TGroupObject& group)
{
    TRepository* repository = Writable();
    if (!repository || group.ReadOnly || group.Items.Count() > 0)
        return false;
    const int position = repository->Groups()->IndexOfId(group.Id);
    if (position < 0)
        return false;
    TDeletedRecord record;
    record.wholeGroup = true;
    record.group = TKeptGroup::Of(group);
    if (!KeepDeleted(record))
        return false;
    // Caption and copy are made now, because the group is gone after Delete.
    const QString caption = tr("Delete Group %1").arg(Quoted(group.Name));
    auto before = Kept(group);
    emit GroupAboutToBeRemoved(&group, position);
    repository->Groups()->Delete(position);
    emit GroupRemoved(position);
    // Not through Record: the position now holds the next group, if there is one, and Record would
    // take that for the state afterwards. With groups A, B, C and B deleted, At(1) is C.
    TEditHistory::TStep step{caption, position, std::move(before), nullptr, nullptr};
    m_history.Record(std::move(step));
    emit HistoryChanged();
    Save();
    return true;
}

TItemObject* TDatabaseEditor::AddItem(TGroupObject& group, std::unique_ptr<TItemObject> item)
{
    if (!Writable() || !item || group.ReadOnly || group.Fields.Count() == 0 ||
        group.Items.Count() >= kMaxListCount)
        return nullptr;
    const int position = m_session.Repository()->Groups()->IndexOfId(group.Id);
    auto before = position >= 0 ? Kept(group) : nullptr;
    emit ItemAboutToBeAdded(&group);
    TItemObject* added = group.Items.Add(std::move(item));
    emit ItemAdded(added);
    if (before)
        Record(tr("Add Item %1").arg(ItemName(*added)), position, std::move(before));
    Save();
    return added;
}

bool TDatabaseEditor::ChangeItem(TItemObject& item, const TItemObject& edited)
{
    if (!Writable() || (item.Group && item.Group->ReadOnly))
        return false;
    const int position =
        item.Group ? m_session.Repository()->Groups()->IndexOfId(item.Group->Id) : -1;
    auto before = position >= 0 ? Kept(*item.Group) : nullptr;
    // Taken before Assign overwrites the item, as KeepVersion below needs the old state beside the
    // new one.
    const TKeptItem former = TKeptItem::Of(item);
    item.Assign(edited);
    emit ItemChanged(&item);
    if (before)
        Record(tr("Edit Item %1").arg(ItemName(item)), position, std::move(before));
    // The former version is kept only for a saved change, since the file still holds it otherwise.
    // The result is true even so: the item in memory has changed.
    if (!m_session.Repository()->Save()) {
        m_session.ReportSaveFailure();
        return true;
    }
    // What the saved change replaced stays within reach.
    if (const std::optional<TKeptRecords> kept = m_session.Kept()) {
        try {
            kept->KeepVersion(former, TKeptItem::Of(item), m_session.KeepingLimits);
        } catch (const std::exception& e) {
            m_session.ReportKeepFailure(QString::fromStdString(e.what()));
        }
    }
    return true;
}

bool TDatabaseEditor::RemoveItem(TItemObject& item, const QString& dataFolder)
{
    if (!Writable() || !item.Group || item.Group->ReadOnly)
        return false;
    TRepository& repository = *m_session.Repository();
    const TAttachedFiles files(dataFolder, TFolderOwner::Of(repository));
    // Refused while files are attached, so the folder removed at the end holds none. An empty
    // `dataFolder` skips both the test and the removal.
    if (!dataFolder.isEmpty() && !files.Names(item.Key).isEmpty())
        return false;
    TDeletedRecord record;
    record.group = TKeptGroup::Of(*item.Group);
    record.items.push_back(TKeptItem::Of(item));
    if (!KeepDeleted(record))
        return false;
    TGroupObject& group = *item.Group;
    const int position = repository.Groups()->IndexOfId(group.Id);
    auto before = position >= 0 ? Kept(group) : nullptr;
    const QString caption = tr("Delete Item %1").arg(ItemName(item));
    // The key's bytes go with the item.
    const QByteArray key = OwnedCopy(item.Key);
    emit ItemAboutToBeRemoved(&item);
    group.Items.Delete(item.Index);
    emit ItemRemoved();
    if (before)
        Record(caption, position, std::move(before));
    // The folder holds no file; it goes once the file no longer names the
    // item, unless another database owns it (this one may be its copy).
    // Undone, the item comes back with its key, and its folder with the
    // next file attached.
    if (!repository.Save())
        m_session.ReportSaveFailure();
    else if (!dataFolder.isEmpty())
        files.RemoveItemFolder(key);
    return true;
}

// A read-only database gives a report with its error set, before any signal. After that Imported
// follows AboutToImport even when the report carries an error.
TImportReport TDatabaseEditor::Import(const TImportedData& data, const TImportPlace& place)
{
    TRepository* repository = Writable();
    if (!repository) {
        TImportReport refused;
        refused.error = tr("the database is read-only");
        return refused;
    }
    emit AboutToImport();
    // The import saves once itself, after its backup copy, and leaves the
    // database as it was when either fails.
    const TImportReport report = ImportInto(*repository, data, place);
    // A step taken back now would put a group back without what the
    // import added to it.
    if (report.error.isEmpty() && report.itemsAdded > 0)
        ClearHistory();
    emit Imported();
    return report;
}

// Only records a step: no group is touched and nothing is saved. Position 0 is a filler, since
// TakeStep goes by `files` and does not use the position of such a step.
void TDatabaseEditor::FilesAttached(const TItemObject& item, std::shared_ptr<TAttachUndo> files)
{
    if (!Writable() || !files || files->IsEmpty())
        return;
    const QStringList names = files->Names();
    files->KeepForUndo();
    const QString caption = names.size() == 1
                                ? tr("Attach File '%1'").arg(names.first())
                                : tr("Attach %1 Files to %2").arg(names.size()).arg(ItemName(item));
    TEditHistory::TStep step{caption, 0, nullptr, nullptr, std::move(files)};
    m_history.Record(std::move(step));
    emit HistoryChanged();
}

void TDatabaseEditor::FileDeleted(const QString& name, std::shared_ptr<TFileChange> change)
{
    if (!Writable() || !change)
        return;
    TEditHistory::TStep step{tr("Delete File '%1'").arg(name), 0, nullptr, nullptr,
                             std::move(change)};
    m_history.Record(std::move(step));
    emit HistoryChanged();
}

// ---- undo and redo ----------------------------------------------------------------

QString TDatabaseEditor::UndoCaption() const
{
    const TEditHistory::TStep* step = m_history.ToUndo();
    return step ? step->caption : QString();
}

QString TDatabaseEditor::RedoCaption() const
{
    const TEditHistory::TStep* step = m_history.ToRedo();
    return step ? step->caption : QString();
}

QString TDatabaseEditor::Undo()
{
    return TakeStep(true);
}

QString TDatabaseEditor::Redo()
{
    return TakeStep(false);
}

// Returns the reason when the step could not be taken, and an empty string both on success and
// when there is no step. After a refusal the history has not moved, so the same step can be tried
// again, unless Restore has cleared it.
QString TDatabaseEditor::TakeStep(bool back)
{
    const TEditHistory::TStep* step = back ? m_history.ToUndo() : m_history.ToRedo();
    if (!step)
        return QString();
    // The step's groups are shared: clearing the history leaves them here.
    const TEditHistory::TStep taken = *step;
    QString why;
    if (taken.files) {
        if (!Writable())
            return tr("The database takes no changes now.");
        why = back ? taken.files->TakeBack() : taken.files->MakeAgain();
    } else {
        // Restore gets the state that should be there now and the one to put in its place; redo
        // swaps the two. Undoing New Group passes its copy and null, which deletes the group.
        why = back ? Restore(taken.position, taken.after.get(), taken.before.get())
                   : Restore(taken.position, taken.before.get(), taken.after.get());
    }
    if (!why.isEmpty())
        return why;
    if (back)
        m_history.Undone();
    else
        m_history.Redone();
    if (taken.files)
        emit FilesRestored(taken.files->Key());
    emit HistoryChanged();
    return QString();
}

void TDatabaseEditor::ClearHistory()
{
    m_history.Clear();
    emit HistoryChanged();
}

// Turns the group at `position` from `present` into `state`. A null `present` means `state` is
// inserted there, a null `state` means the group goes, and with both it is replaced. The refusals
// come before the first change, so a reason returned means the groups are untouched.
QString TDatabaseEditor::Restore(int position, const TGroupObject* present,
                                 const TGroupObject* state)
{
    TRepository* repository = Writable();
    if (!repository)
        return tr("The database takes no changes now.");
    TGroupContainer& groups = *repository->Groups();
    // Every change goes through here, so the group is where the step left
    // it; anything else and the history is no guide any more.
    TGroupObject* there = present && position < groups.Count() ? groups.At(position) : nullptr;
    // To replace or delete, the same Id must be at that place; to insert, the place may be at most
    // one past the end: with 5 groups 5 is allowed, 6 is not.
    if (present ? !there || there->Id != present->Id : position > groups.Count()) {
        ClearHistory();
        return tr("The database no longer is as this change left it; the changes made before "
                  "cannot be undone.");
    }
    // An item that would go takes its folder of attached files along: only
    // an empty one goes, as with Delete Item.
    const TAttachedFiles files(m_session.DataFolder, TFolderOwner::Of(*repository));
    QList<QByteArray> leaving;
    std::vector<TDeletedRecord> gone;
    if (there) {
        // Items are matched by key. Undoing Add Item finds a key that `state` lacks, so that item
        // leaves; undoing Edit Item finds each key on both sides, so none leaves or returns.
        for (const auto& item : there->Items) {
            const bool stays =
                state && std::any_of(state->Items.begin(), state->Items.end(),
                                     [&](const auto& kept) { return kept->Key == item->Key; });
            if (stays)
                continue;
            if (!m_session.DataFolder.isEmpty() && !files.Names(item->Key).isEmpty())
                return tr("Item %1 has attached files: delete them first.").arg(ItemName(*item));
            leaving << OwnedCopy(item->Key);
            // What goes is kept among the deleted ones, as a delete keeps it.
            TDeletedRecord record;
            record.group = TKeptGroup::Of(*there);
            record.items.push_back(TKeptItem::Of(*item));
            gone.push_back(std::move(record));
        }
    }
    // An item that comes back is no deleted one any more.
    QList<QByteArray> returning;
    if (state) {
        // The reverse search: undoing Delete Item finds its key in `state` alone, and its deleted
        // record is forgotten below.
        for (const auto& item : state->Items) {
            const bool present =
                there && std::any_of(there->Items.begin(), there->Items.end(),
                                     [&](const auto& now) { return now->Key == item->Key; });
            if (!present)
                returning << OwnedCopy(item->Key);
        }
    }
    emit AboutToRestore();
    // A copy goes in, so the step's own snapshot stays as it is for the next undo or redo.
    // Pointers to the former group and its items are no use after this; Restored gives the Id to
    // find the group by, or 0 when it is gone.
    if (!state)
        groups.Delete(position);
    else if (!there)
        groups.Insert(position, state->ExactCopy());
    else
        groups.Replace(position, state->ExactCopy());
    emit Restored(state ? state->Id : 0);
    // Returns empty even so: the groups have changed in memory, so the step counts as taken.
    // Folders and kept records stay, since the new state did not reach the file.
    if (!repository->Save()) {
        m_session.ReportSaveFailure();
        return QString();
    }
    if (!m_session.DataFolder.isEmpty())
        for (const QByteArray& key : std::as_const(leaving))
            files.RemoveItemFolder(key);
    if (const std::optional<TKeptRecords> kept = m_session.Kept())
        for (const QByteArray& key : std::as_const(returning))
            kept->Forget(FromStored(key));
    // The result is ignored: the group has already changed, and KeepDeleted reports a failure
    // itself.
    for (const TDeletedRecord& record : gone)
        (void)KeepDeleted(record);
    return QString();
}

// Returns the group that took the items, also when saving failed; null means nothing was changed.
TGroupObject* TDatabaseEditor::RestoreDeleted(const TDeletedRecord& record)
{
    TRepository* repository = Writable();
    if (!repository)
        return nullptr;
    TGroupContainer& groups = *repository->Groups();
    // Null for a whole group, or when the item's former group is gone; a new group is then made
    // from the record.
    TGroupObject* group = record.wholeGroup ? nullptr : groups.FindById(record.group.id);
    const QString caption =
        record.wholeGroup
            ? tr("Restore Group %1").arg(Quoted(record.group.name))
            : tr("Restore Item '%1'")
                  .arg(record.items.empty() ? QString() : record.items.front().Name());
    if (group && (group->ReadOnly || group->Fields.Count() == 0))
        group = nullptr; // it takes no items now: a group of its own again
    if (group && group->Items.Count() + int(record.items.size()) > kMaxListCount)
        return nullptr;
    // Undo takes it out again as it came: into its group, or with the new one.
    const int position = group ? groups.IndexOfId(group->Id) : groups.Count();
    auto before = group ? Kept(*group) : nullptr;
    if (!group) {
        if (groups.Count() >= kMaxGroups)
            return nullptr;
        std::unique_ptr<TGroupObject> made = record.group.Make();
        // The same name where it is free, else one that says what it is.
        if (!groups.IsNameUnique(FromStored(made->Name), 0))
            made->Name = made->Name + ToStored(tr(" (restored)"));
        emit GroupAboutToBeAdded();
        group = groups.Add(std::move(made));
        emit GroupAdded(group);
    }
    const QList<QByteArray> keys = groups.ItemKeys();
    // Grows with each item added, so two items of one record cannot end up with the same key.
    QSet<QByteArray> taken(keys.begin(), keys.end());
    const TAttachedFiles files(m_session.DataFolder, TFolderOwner::Of(*repository));
    for (const TKeptItem& kept : record.items) {
        std::unique_ptr<TItemObject> item = kept.Make(*group);
        // Its key (and with it its folder of files) where no item has it.
        if (taken.contains(item->Key))
            item->Key = files.FreeKey(QDateTime::currentDateTime(), *group,
                                      [&](const QByteArray& key) { return taken.contains(key); });
        taken.insert(item->Key);
        emit ItemAboutToBeAdded(group);
        TItemObject* added = group->Items.Add(std::move(item));
        emit ItemAdded(added);
    }
    Record(caption, position, std::move(before));
    if (!repository->Save()) {
        m_session.ReportSaveFailure(tr("The deleted item was not restored: restore it again."));
        return group;
    }
    // Forgotten only once the save has succeeded; until then the record is what a second try
    // starts from.
    if (const std::optional<TKeptRecords> kept = m_session.Kept())
        kept->Forget(record.id);
    return group;
}
