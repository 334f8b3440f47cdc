#include "databaseeditor.h"

#include "attachedfiles.h"
#include "databasesession.h"
#include "model.h"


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

bool TDatabaseEditor::RemoveGroup(TGroupObject& group)
{
    TRepository* repository = Writable();
    if (!repository || group.ReadOnly || group.Items.Count() > 0)
        return false;
    const int position = repository->Groups()->IndexOfId(group.Id);
    if (position < 0)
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
    item.Assign(edited);
    emit ItemChanged(&item);
    Save();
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
    emit Imported();
    return report;
}
