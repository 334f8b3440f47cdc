// The main window's commands on what a database keeps of deleted items:
// the Recently Deleted dialog and what the status bar says after a delete.
#include "main.h"

#include "databaseeditor.h"
#include "databasesession.h"
#include "groupselector.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "keptrecords.h"
#include "model.h"
#include "msgdialog.h"
#include "recentlydeleteddialog.h"

#include <QSet>

// Gives an empty string, so that no restore is promised, when the day limit is zero or negative or
// the session keeps no deleted records.
QString TfrmStrova::RestorableNote(const QString& name) const
{
    const int days = m_session->KeepingLimits.deletedDays;
    if (days <= 0 || !m_session->Kept())
        return QString();
    // One day has its own sentence without a number: a limit of 1 reads "for a day", a limit of 30
    // reads "for 30 days".
    return days == 1
               ? tr("'%1' was deleted: Edit > Recently Deleted restores it for a day.").arg(name)
               : tr("'%1' was deleted: Edit > Recently Deleted restores it for %2 days.")
                     .arg(name)
                     .arg(days);
}

void TfrmStrova::ShowRecentlyDeleted()
{
    if (!Repository() || Repository()->ReadOnly)
        return;
    if (!m_session->Kept()) {
        InfoDialog(tr("This database keeps no deleted items: it is read-only or on removable "
                      "media."));
        return;
    }
    TfrmRecentlyDeleted::TActions actions;
    actions.list = [this] {
        // Asked anew on each call instead of held from the check above, so a session that has
        // stopped keeping records gives an empty list.
        const std::optional<TKeptRecords> kept = m_session->Kept();
        return kept ? kept->Deleted() : std::vector<TDeletedRecord>();
    };
    actions.restore = [this](const TDeletedRecord& record) {
        // A null group means the record was refused. The warning names the group for a whole-group
        // record and the first item otherwise, so a record of the second kind must hold at least
        // one item.
        TGroupObject* group = m_session->Editor()->RestoreDeleted(record);
        if (!group) {
            WarningDialog(tr("'%1' cannot be restored: the database takes no more groups or "
                             "items there.")
                              .arg(record.wholeGroup ? FromStored(record.group.name)
                                                     : record.items.front().Name()));
            return false;
        }
        // The group comes first because the row is then looked up in the item list. The restored
        // item is taken to be the group's last: with 5 items that is index 4, and the count test
        // keeps an empty group from asking for index -1.
        Groups->Select(group);
        if (!record.wholeGroup && group->Items.Count() > 0)
            ItemsPanel->SelectRow(
                ItemsPanel->ItemList->RowOf(group->Items[group->Items.Count() - 1]));
        return true;
    };
    actions.discard = [this](const TDeletedRecord& record) {
        const std::optional<TKeptRecords> kept = m_session->Kept();
        if (!kept || !Repository())
            return false;
        // The keys go into a set so that each question from Discard is a quick lookup. The lambda
        // refers to this local set and is good only during the call.
        const QList<QByteArray> keys = Repository()->Groups()->ItemKeys();
        const QSet<QByteArray> live(keys.begin(), keys.end());
        return kept->Discard(record.id, [&](const QByteArray& key) { return live.contains(key); });
    };
    TfrmRecentlyDeleted dialog(actions, m_session->KeepingLimits.deletedDays, DialogParent());
    dialog.exec();
}
