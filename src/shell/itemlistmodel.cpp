#include "itemlistmodel.h"

#include "datetext.h"
#include "daycount.h"
#include "fieldroles.h"
#include "icons.h"
#include "itemfilter.h"
#include "model.h"

#include <QLocale>

#include <algorithm>

TItemListModel::TItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TItemListModel::ShowItems(const TGroupContainer* groups, TGroupObject* group)
{
    beginResetModel();
    m_groups = groups;
    m_group = group;
    m_starts.clear();
    m_filtered = false;
    m_matches.clear();
    if (groups && !group) {
        m_starts.reserve(std::size_t(groups->Count()) + 1);
        int row = 0;
        for (const auto& each : *groups) {
            m_starts.push_back(row);
            row += each->Items.Count();
        }
        m_starts.push_back(row);
    }
    endResetModel();
}

int TItemListModel::ShowMatches(const TGroupContainer* groups, const QString& text,
                                bool matchCase)
{
    beginResetModel();
    m_groups = groups;
    m_group = nullptr;
    m_starts.clear();
    m_filtered = true;
    m_matches = groups ? FilterItems(*groups, TItemMatcher(text, matchCase))
                       : std::vector<TItemPlace>();
    endResetModel();
    return int(m_matches.size());
}

void TItemListModel::SetSecretWords(const QStringList& words)
{
    m_secretWords = words;
    if (rowCount() > 0)
        emit dataChanged(index(0, colName), index(rowCount() - 1, colName));
}

TItemObject* TItemListModel::ItemAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (m_filtered) {
        const TItemPlace& place = m_matches[std::size_t(row)];
        return m_groups->At(place.group)->Items.At(place.item);
    }
    if (m_group)
        return m_group->Items.At(row);
    // The group whose rows hold this one: the last start not after it.
    const auto start = std::upper_bound(m_starts.begin(), m_starts.end() - 1, row) - 1;
    const int group = int(start - m_starts.begin());
    return m_groups->At(group)->Items.At(row - *start);
}

int TItemListModel::RowOf(const TItemObject* item) const
{
    if (!item || !item->Group)
        return -1;
    if (m_group)
        return item->Group == m_group ? item->Index : -1;
    if (!m_groups)
        return -1;
    const int group = m_groups->IndexOfId(item->Group->Id);
    if (group < 0)
        return -1;
    if (m_filtered) {
        const TItemPlace wanted{group, item->Index};
        const auto before = [](const TItemPlace& a, const TItemPlace& b) {
            return a.group != b.group ? a.group < b.group : a.item < b.item;
        };
        const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), wanted, before);
        return at != m_matches.end() && !before(wanted, *at) ? int(at - m_matches.begin()) : -1;
    }
    return m_starts[std::size_t(group)] + item->Index;
}

void TItemListModel::ItemChanged(const TItemObject* item)
{
    const int row = RowOf(item);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, colCount - 1));
}

void TItemListModel::DeleteItem(TItemObject* item)
{
    const int row = RowOf(item);
    TGroupObject* group = item->Group;
    if (row < 0) {
        group->Items.Delete(item->Index);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    group->Items.Delete(item->Index);
    if (m_filtered) {
        // The matches after it in its group move up a place.
        const auto removed = m_matches.begin() + row;
        for (auto after = removed + 1;
             after != m_matches.end() && after->group == removed->group; ++after)
            --after->item;
        m_matches.erase(removed);
    } else if (!m_group) {
        // The groups after this one start a row earlier.
        const int position = m_groups->IndexOfId(group->Id);
        for (std::size_t i = std::size_t(position) + 1; i < m_starts.size(); ++i)
            --m_starts[i];
    }
    endRemoveRows();
}

void TItemListModel::SetLargeImages(bool large)
{
    if (large == m_largeImages)
        return;
    m_largeImages = large;
    if (rowCount() > 0)
        emit dataChanged(index(0, colName), index(rowCount() - 1, colName), {Qt::DecorationRole});
}

int TItemListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (m_filtered)
        return int(m_matches.size());
    if (m_group)
        return m_group->Items.Count();
    return m_starts.empty() ? 0 : m_starts.back();
}

int TItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TItemListModel::data(const QModelIndex& index, int role) const
{
    const TItemObject* item = ItemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (index.column() == colName) {
            if (item->Values.Count() == 0)
                return QString();
            return IsSecretField(*item, 0, m_secretWords) ? SecretDots()
                                                          : item->Values[0]->GetAsText();
        }
        if (index.column() == colCreated) {
            const QDateTime created = daycount::ToDateTime(item->Created);
            return created.isValid() ? QLocale().toString(created.date(), ShortDateFormat())
                                     : QString();
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == colName && item->Group)
            return GroupImage(item->Group->IconIndex, m_largeImages ? 32 : 16,
                              item->Group->ReadOnly);
        return {};
    case Qt::ToolTipRole:
        return item->Group && item->Group->ReadOnly ? tr("The group is read-only") : QVariant();
    default:
        return {};
    }
}

QVariant TItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == colName ? tr("Name") : section == colCreated ? tr("Created") : QVariant();
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex& index) const
{
    // Read-only captions: the list only selects.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
