#pragma once

#include "importinto.h"
#include "edithistory.h"

#include <QObject>

#include <memory>

class TDatabaseSession;
struct TDeletedRecord;
class TGroupObject;
class TItemObject;
class TRepository;

// The one writer of the open database's groups and items: every change is
// checked here, applied, saved at once and signalled, finely enough that a
// view updates what changed. A refused save is reported by the session.
// Nothing else adds, changes or removes a group or an item.
class TDatabaseEditor : public QObject
{
    Q_OBJECT

public:
    explicit TDatabaseEditor(TDatabaseSession& session);

    // Each returns what it added, or false/nullptr when the database (or
    // the group) takes no such change now; nothing is changed then.
    TGroupObject* AddGroup(std::unique_ptr<TGroupObject> group);
    // The group takes the name, picture, template and fields of `edited`;
    // its items follow the fields.
    bool ChangeGroup(TGroupObject& group, const TGroupObject& edited);
    // Only an empty group that is not read-only goes.
    bool RemoveGroup(TGroupObject& group);
    TItemObject* AddItem(TGroupObject& group, std::unique_ptr<TItemObject> item);
    // The item takes the values of `edited`.
    bool ChangeItem(TItemObject& item, const TItemObject& edited);
    // The item goes with its (empty) folder of attached files under
    // `dataFolder` (unless another database owns it); one that still has
    // files stays.
    bool RemoveItem(TItemObject& item, const QString& dataFolder);
    // Adds what another manager's file held beside what is there (groups of
    // its kinds, items not there yet, their attached files; a backup copy
    // first, one save at the end; see ImportInto). The views start again
    // from the database: AboutToImport before, Imported after. A database
    // that takes no change gets nothing, said in the report's error.
    TImportReport Import(const TImportedData& data, const TImportPlace& place);
    // Files just attached to `item` (from the Files panel), to be taken
    // back and made again as a change of their own.
    void FilesAttached(const TItemObject& item, std::shared_ptr<class TAttachUndo> files);
    // An attached file `name` just moved to the trash, to be brought back.
    void FileDeleted(const QString& name, std::shared_ptr<class TFileChange> change);

    // What Undo takes back and Redo makes again ("Delete Item 'anna'");
    // empty: nothing.
    QString UndoCaption() const;
    QString RedoCaption() const;
    // Each puts the group the step touched back as it was before it (or
    // after it) and saves; an empty text when done, else why not (nothing
    // was changed then). An item that would go while it has attached files
    // stays, as a deleted one would.
    QString Undo();
    QString Redo();
    // The changes so far can no longer be taken back (the database closed,
    // locked, or read again after another program changed it).
    void ClearHistory();
    // A deleted item back in its group (the group of its Id), or in a new
    // group of its definition when that is gone; a deleted group back as a
    // new group with its items. Items keep their keys where no item has
    // them. The record then leaves the kept ones. The group they are in
    // now; null when nothing came back (the database takes no change, or
    // no more groups or items).
    TGroupObject* RestoreDeleted(const TDeletedRecord& record);

signals:
    // Before a group is appended, and after.
    void GroupAboutToBeAdded();
    void GroupAdded(TGroupObject* group);
    void GroupChanged(TGroupObject* group);
    // Before the group goes (at `position` among the groups), and after.
    void GroupAboutToBeRemoved(TGroupObject* group, int position);
    void GroupRemoved(int position);
    // Before an item is appended to `group`'s items, and after.
    void ItemAboutToBeAdded(TGroupObject* group);
    void ItemAdded(TItemObject* item);
    void ItemChanged(TItemObject* item);
    void ItemAboutToBeRemoved(TItemObject* item);
    void ItemRemoved();
    void AboutToImport();
    void Imported();
    // Undo or Redo replaces the groups the views show, and has; `groupId`
    // names the group it changed.
    void AboutToRestore();
    void Restored(int32_t groupId);
    // What Undo and Redo offer changed.
    void HistoryChanged();
    // Undo or Redo took files back, or attached them again, in the folder
    // of the item with `key`.
    void FilesRestored(const QByteArray& key);

private:
    TRepository* Writable() const;
    // Keeps the change just made to the group at `position`, whose former
    // state is `before` (none: it was added).
    void Record(const QString& caption, int position, std::shared_ptr<const TGroupObject> before);
    // Puts `state` (none: no group) at `position`, in place of `present`
    // (none: no group there).
    QString Restore(int position, const TGroupObject* present, const TGroupObject* state);
    // Undoes (`back`) or redoes the step at hand; why not, or empty.
    QString TakeStep(bool back);
    // Saves the change just made; a refusal is the session's to report.
    void Save(const QString& lostChange = QString());
    // Keeps what is about to be deleted among the deleted items; false,
    // after the session said why, when it could not be kept.
    bool KeepDeleted(const TDeletedRecord& record);

    TDatabaseSession& m_session;
    TEditHistory m_history;
};
