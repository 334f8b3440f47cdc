#pragma once

#include <QObject>

#include <optional>

class QComboBox;
class QListView;
class QModelIndex;
class TGroupContainer;
class TGroupListModel;
class TGroupObject;

// The two places a group is chosen, over one model and kept in step: the
// "Groups" list of the task bar and the toolbar's selector (which also
// offers "All groups"). A database without groups shows a line saying so
// in the list.
class TGroupSelector : public QObject
{
    Q_OBJECT

public:
    TGroupSelector(QListView& list, QComboBox& combo, QObject* parent);

    // The groups as they are now (none: both empty).
    void Fill(const TGroupContainer* groups);
    // The list has entries (a group, or the line saying there is none).
    bool HasEntries() const;
    // The group current in the list, when it is a group (and, with
    // `selected`, also selected).
    std::optional<int32_t> CurrentId(bool selected = false) const;
    // Shows the group everywhere (none: all groups); the choice is
    // signalled even when it does not change.
    void Select(const TGroupObject* group);
    // Shows the group of the selector's `index` (0: all groups).
    void SelectIndex(int index);
    // Marks the group in both places without signalling.
    void Mark(int32_t id);
    // The group's name and picture changed.
    void Rename(const TGroupObject& group);
    // As the writer adds or removes a group: what is chosen stays chosen.
    void GroupAboutToBeAdded();
    void GroupAdded();
    void GroupAboutToBeRemoved(int position);
    void GroupRemoved();
    int CurrentIndex() const;
    // The selector's entries: all groups, then each group.
    int Count() const;

signals:
    void AllChosen();
    void GroupChosen(int32_t id);
    // The current group was clicked or chosen again.
    void Reselected(int32_t id);
    // "All groups" was chosen again in the selector.
    void AllReselected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clicked(const QModelIndex& index);
    void ComboChanged(int index);
    void FitPlaceholder();
    // The rows each place hides: "All groups" in the list, the "no groups"
    // line in the selector.
    void HideRows();
    // After a group came or went.
    void Settle();

    QListView& m_list;
    QComboBox& m_combo;
    TGroupListModel* m_model;
    // Set while the list follows the selector: its change is no click.
    bool m_following = false;
    // Compared with, never called: events still come while the list dies.
    const QObject* m_viewport;
};
