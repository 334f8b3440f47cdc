/*
 * Flattens the participating groups into one read-only table with a row per item. The constructor
 * gathers item pointers once, and the cell texts and images are read from the items on each
 * request. Items added to or removed from a group later do not change the rows, so the groups must
 * outlive the model unchanged.
 */
#include "autopasterows.h"

#include "autopaste.h"
#include "icons.h"
#include "model.h"

TAutoPasteRows::TAutoPasteRows(const TGroupContainer& groups, QObject* parent)
    : QAbstractTableModel(parent)
{
    for (const auto& group : groups) {
        if (!TakesPartInAutoPaste(*group))
            continue;
        for (const auto& item : group->Items)
            m_items << item.get();
    }
}

const TItemObject* TAutoPasteRows::ItemAt(int row) const
{
    // Any row out of range gives null, including the -1 of an invalid index, and data then answers
    // with an empty variant.
    return row >= 0 && row < m_items.size() ? m_items[row] : nullptr;
}

int TAutoPasteRows::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent reports zero, as a flat table must.
    return parent.isValid() ? 0 : int(m_items.size());
}

int TAutoPasteRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TAutoPasteRows::data(const QModelIndex& index, int role) const
{
    const TItemObject* item = ItemAt(index.row());
    if (!item)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // The count is checked before the first value is read; an item without values shows an
        // empty cell.
        if (index.column() == colItem)
            return item->Values.Count() > 0 ? item->Values[0]->GetAsText() : QString();
        return FromStored(item->Group->Template);
    }
    if (role == Qt::DecorationRole && index.column() == colItem)
        return GroupImage(item->Group->IconIndex, 16);
    return {};
}

QVariant TAutoPasteRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == colItem ? tr("Item") : tr("Template");
}
