#pragma once

#include "importinto.h"

#include <QObject>

#include <memory>

class TDatabaseSession;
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

private:
    TRepository* Writable() const;
    // Saves the change just made; a refusal is the session's to report.
    void Save(const QString& lostChange = QString());

    TDatabaseSession& m_session;
};
