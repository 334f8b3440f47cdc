#include "databaseeditor.h"

#include "attachedfiles.h"
#include "databasesession.h"
#include "keptrecords.h"
#include "model.h"

#include <QSet>

TDatabaseEditor::TDatabaseEditor(TDatabaseSession& session) : QObject(&session), m_session(session)
{}

TRepository* TDatabaseEditor::Writable() const
{
    TRepository* repository = m_session.Repository();
    return repository && !repository->ReadOnly ? repository : nullptr;
}

void TDatabaseEditor::Save(const QString& lostChange)
{
    if (!m_session.Repository()->Save())
        m_session.ReportSaveFailure(lostChange);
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
    Save();
    return added;
}

bool TDatabaseEditor::ChangeGroup(TGroupObject& group, const TGroupObject& edited)
{
    if (!Writable() || edited.Fields.Count() > kMaxListCount)
        return false;
    group.Assign(edited);
    // The items follow the edited fields; then everything is written.
    group.Items.RemapValues();
    emit GroupChanged(&group);
    Save();
    return true;
}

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
    emit GroupAboutToBeRemoved(&group, position);
    repository->Groups()->Delete(position);
    emit GroupRemoved(position);
    Save();
    return true;
}

TItemObject* TDatabaseEditor::AddItem(TGroupObject& group, std::unique_ptr<TItemObject> item)
{
    if (!Writable() || !item || group.ReadOnly || group.Fields.Count() == 0 ||
        group.Items.Count() >= kMaxListCount)
        return nullptr;
    emit ItemAboutToBeAdded(&group);
    TItemObject* added = group.Items.Add(std::move(item));
    emit ItemAdded(added);
    Save();
    return added;
}

bool TDatabaseEditor::ChangeItem(TItemObject& item, const TItemObject& edited)
{
    if (!Writable() || (item.Group && item.Group->ReadOnly))
        return false;
    const TKeptItem former = TKeptItem::Of(item);
    item.Assign(edited);
    emit ItemChanged(&item);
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
    if (!dataFolder.isEmpty() && !files.Names(item.Key).isEmpty())
        return false;
    TDeletedRecord record;
    record.group = TKeptGroup::Of(*item.Group);
    record.items.push_back(TKeptItem::Of(item));
    if (!KeepDeleted(record))
        return false;
    // The key's bytes go with the item.
    const QByteArray key = OwnedCopy(item.Key);
    emit ItemAboutToBeRemoved(&item);
    item.Group->Items.Delete(item.Index);
    emit ItemRemoved();
    // The folder holds no file; it goes once the file no longer names the
    // item, unless another database owns it (this one may be its copy).
    if (!repository.Save())
        m_session.ReportSaveFailure();
    else if (!dataFolder.isEmpty())
        files.RemoveItemFolder(key);
    return true;
}

TGroupObject* TDatabaseEditor::RestoreDeleted(const TDeletedRecord& record)
{
    TRepository* repository = Writable();
    if (!repository)
        return nullptr;
    TGroupContainer& groups = *repository->Groups();
    TGroupObject* group = record.wholeGroup ? nullptr : groups.FindById(record.group.id);
    if (group && (group->ReadOnly || group->Fields.Count() == 0))
        group = nullptr; // it takes no items now: a group of its own again
    if (group && group->Items.Count() + int(record.items.size()) > kMaxListCount)
        return nullptr;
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
    if (!repository->Save()) {
        m_session.ReportSaveFailure(tr("The deleted item was not restored: restore it again."));
        return group;
    }
    if (const std::optional<TKeptRecords> kept = m_session.Kept())
        kept->Forget(record.id);
    return group;
}
