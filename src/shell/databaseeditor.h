#pragma once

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

private:
    TRepository* Writable() const;
    // Saves the change just made; a refusal is the session's to report.
    void Save(const QString& lostChange = QString());
    // Keeps what is about to be deleted among the deleted items; false,
    // after the session said why, when it could not be kept.
    bool KeepDeleted(const TDeletedRecord& record);

    TDatabaseSession& m_session;
};
