#pragma once

#include <QAbstractListModel>

class TGroupContainer;

// The groups as one model for both places a group is chosen: row 0 is "All
// groups" (the toolbar's selector shows it, the task bar's list hides it),
// then one row per group, read from the groups when a view asks. Without
// groups, row 1 is a line saying so, which cannot be chosen.
class TGroupListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The group's Id, or kPlaceholder for the "no groups" line.
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int kPlaceholder = -1;

    explicit TGroupListModel(QObject* parent = nullptr);

    // The groups as they are now; none: no rows.
    void SetGroups(const TGroupContainer* groups);
    bool HasPlaceholder() const;
    // The row of the group with this Id, or -1.
    int RowOf(int32_t id) const;
    // The group's name or picture changed.
    void GroupChanged(int32_t id);
    // A group is about to be appended, or has been; one is about to go from
    // `position`, or has gone. (The first group replaces the "no groups"
    // line; the last brings it back.)
    void GroupAboutToBeAdded();
    void GroupAdded();
    void GroupAboutToBeRemoved(int position);
    void GroupRemoved();
    // The width the "no groups" line wraps to.
    void SetPlaceholderWidth(int width);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    enum class TPending { None, Rows, Reset };
    void EndPending(bool inserted);

    const TGroupContainer* m_groups = nullptr;
    TPending m_pending = TPending::None;
    int m_placeholderWidth = 0;
};
