/*
 * Keeps a list view and a combo box on the same group by giving both one model, so a list row, a
 * combo index and a model row are the same number. The combo leads: a new choice in the list moves
 * it, its change runs ComboChanged(), and that sets the list and emits AllChosen or GroupChosen.
 * Changes made from here must not come back as the user's, so m_following mutes Clicked() and a
 * signal blocker mutes the combo.
 */
#include "groupselector.h"

#include "grouplistmodel.h"
#include "model.h"

#include <QComboBox>
#include <QEvent>
#include <QListView>
#include <QScopedValueRollback>

TGroupSelector::TGroupSelector(QListView& list, QComboBox& combo, QObject* parent)
    : QObject(parent), m_list(list), m_combo(combo), m_model(new TGroupListModel(this)),
      m_viewport(list.viewport())
{
    // The model goes in before the connections: setModel() gives the list a new selection model,
    // and a connection to the earlier one would miss its changes.
    list.setModel(m_model);
    combo.setModel(m_model);
    connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TGroupSelector::Clicked);
    connect(&combo, &QComboBox::currentIndexChanged, this, &TGroupSelector::ComboChanged);
    // Choosing the entry that is already chosen changes nothing, yet it
    // should bring a tool page's user back to the group.
    connect(&list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() == m_combo.currentIndex() &&
            index.data(TGroupListModel::IdRole).toInt() != TGroupListModel::kPlaceholder)
            emit Reselected(index.data(TGroupListModel::IdRole).toInt());
    });
    // activated comes from the user's choice, changed or not, and not from setCurrentIndex(). A
    // newly chosen group gives GroupChosen first and Reselected after it.
    connect(&combo, &QComboBox::activated, this, [this](int row) {
        const QModelIndex index = m_model->index(row, 0);
        if (row == 0)
            emit AllReselected();
        else if (index.data(TGroupListModel::IdRole).toInt() != TGroupListModel::kPlaceholder)
            emit Reselected(index.data(TGroupListModel::IdRole).toInt());
    });
    list.viewport()->installEventFilter(this);
}

void TGroupSelector::Fill(const TGroupContainer* groups)
{
    // The blocker stops what the combo emits, not what it receives, so it still follows the
    // model's reset.
    const QSignalBlocker quietCombo(m_combo);
    const QScopedValueRollback following(m_following, true);
    m_model->SetGroups(groups);
    HideRows();
    m_combo.setCurrentIndex(groups ? 0 : -1);
    FitPlaceholder();
}

void TGroupSelector::HideRows()
{
    // "All groups" is the selector's; the "no groups" line the list's.
    m_list.setRowHidden(0, true);
    // Hiding is the view's own state and a model reset drops it, so it is set again after each
    // change. Passing false matters too: it shows row 1 once that is a real group.
    if (auto* popup = qobject_cast<QListView*>(m_combo.view()))
        popup->setRowHidden(1, m_model->HasPlaceholder());
}

void TGroupSelector::GroupAboutToBeAdded()
{
    const QSignalBlocker quietCombo(m_combo);
    const QScopedValueRollback following(m_following, true);
    m_model->GroupAboutToBeAdded();
}

void TGroupSelector::GroupAdded()
{
    const QSignalBlocker quietCombo(m_combo);
    const QScopedValueRollback following(m_following, true);
    m_model->GroupAdded();
    Settle();
}

void TGroupSelector::Settle()
{
    HideRows();
    // The first group, or the last one gone, replaced the whole list.
    if (m_combo.currentIndex() < 0)
        m_combo.setCurrentIndex(0);
    FitPlaceholder();
}

void TGroupSelector::GroupAboutToBeRemoved(int position)
{
    // The list can move its current entry as soon as a row is about to go, so this half needs the
    // guards as much as GroupRemoved() does.
    const QSignalBlocker quietCombo(m_combo);
    const QScopedValueRollback following(m_following, true);
    m_model->GroupAboutToBeRemoved(position);
}

void TGroupSelector::GroupRemoved()
{
    const QSignalBlocker quietCombo(m_combo);
    const QScopedValueRollback following(m_following, true);
    m_model->GroupRemoved();
    Settle();
}

bool TGroupSelector::HasEntries() const
{
    return m_model->rowCount() > 1;
}

std::optional<int32_t> TGroupSelector::CurrentId(bool selected) const
{
    const QModelIndex current = m_list.currentIndex();
    if (!current.isValid() || current.row() == 0 ||
        (selected && !m_list.selectionModel()->isSelected(current)))
        return std::nullopt;
    const int id = current.data(TGroupListModel::IdRole).toInt();
    if (id == TGroupListModel::kPlaceholder)
        return std::nullopt;
    return id;
}

int TGroupSelector::CurrentIndex() const
{
    return m_combo.currentIndex();
}

int TGroupSelector::Count() const
{
    // Leaves out the placeholder: 2 - 1 = 1 for a container without groups, 4 for three groups, 0
    // without a container.
    return m_model->rowCount() - (m_model->HasPlaceholder() ? 1 : 0);
}

void TGroupSelector::Select(const TGroupObject* group)
{
    // A group the model does not find has row -1, which is raised to 0, "All groups".
    SelectIndex(group ? std::max(m_model->RowOf(group->Id), 0) : 0);
}

void TGroupSelector::SelectIndex(int index)
{
    // setCurrentIndex() emits nothing for the index already current, so ComboChanged() is called
    // directly to signal the choice again.
    if (m_combo.currentIndex() == index)
        ComboChanged(index);
    else
        m_combo.setCurrentIndex(index);
}

void TGroupSelector::Mark(int32_t id)
{
    // An Id that is not found leaves the list as it is and sets the combo to "All groups".
    const int row = m_model->RowOf(id);
    if (row > 0) {
        const QScopedValueRollback following(m_following, true);
        m_list.setCurrentIndex(m_model->index(row));
    }
    const QSignalBlocker quiet(m_combo);
    m_combo.setCurrentIndex(std::max(row, 0));
}

void TGroupSelector::Rename(const TGroupObject& group)
{
    m_model->GroupChanged(group.Id);
}

void TGroupSelector::Clicked(const QModelIndex& index)
{
    if (m_following || !index.isValid() || index.row() == 0 ||
        index.data(TGroupListModel::IdRole).toInt() == TGroupListModel::kPlaceholder)
        return;
    // The selector follows; its change shows the group.
    if (m_combo.currentIndex() != index.row())
        m_combo.setCurrentIndex(index.row());
    else
        emit Reselected(index.data(TGroupListModel::IdRole).toInt());
}

void TGroupSelector::ComboChanged(int index)
{
    if (m_model->rowCount() == 0)
        return;
    // Takes in -1, no current entry, as well as 0. Clearing both the current index and the
    // selection leaves no group marked in the list.
    if (index < 1) {
        const QScopedValueRollback following(m_following, true);
        m_list.selectionModel()->clearCurrentIndex();
        m_list.clearSelection();
        emit AllChosen();
        return;
    }
    const QModelIndex entry = m_model->index(index);
    const int id = entry.data(TGroupListModel::IdRole).toInt();
    if (!entry.isValid() || id == TGroupListModel::kPlaceholder)
        return;
    {
        // The guard ends with this block, so if a receiver of GroupChosen moves the list, that
        // counts as a choice again.
        const QScopedValueRollback following(m_following, true);
        m_list.setCurrentIndex(entry);
    }
    emit GroupChosen(id);
}

bool TGroupSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        FitPlaceholder();
    return QObject::eventFilter(watched, event);
}

void TGroupSelector::FitPlaceholder()
{
    // A viewport 200 wide gives 192, and one 30 wide gives the floor of 40. The model ignores an
    // unchanged width, so resizes in height alone signal nothing.
    m_model->SetPlaceholderWidth(std::max(m_list.viewport()->width() - 8, 40));
}
