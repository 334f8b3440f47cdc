/*
 * Presents a group container as a flat list without copying it: data() reads the groups at each
 * request, so the container must stay alive until SetGroups() replaces it. A change to the
 * container has to be wrapped: the AboutToBe call first, then the change, then GroupAdded() or
 * GroupRemoved(). Between the two, m_pending remembers which kind of notice was opened.
 */
#include "grouplistmodel.h"

#include "icons.h"
#include "model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>

TGroupListModel::TGroupListModel(QObject* parent) : QAbstractListModel(parent) {}

void TGroupListModel::SetGroups(const TGroupContainer* groups)
{
    beginResetModel();
    m_groups = groups;
    endResetModel();
}

bool TGroupListModel::HasPlaceholder() const
{
    return m_groups && m_groups->Count() == 0;
}

int TGroupListModel::RowOf(int32_t id) const
{
    if (!m_groups)
        return -1;
    const int position = m_groups->IndexOfId(id);
    // Position 0 is row 1, below the "All groups" row; data() goes back with row - 1.
    return position < 0 ? -1 : position + 1;
}

void TGroupListModel::GroupChanged(int32_t id)
{
    const int row = RowOf(id);
    if (row > 0)
        emit dataChanged(index(row), index(row));
}

// Expects the new group at the end: with 3 groups, rows 0 to 3 exist and the new one is row 4. In
// an empty container the group takes over the placeholder's row and the count stays 2, so a reset
// is announced instead of an insertion.
void TGroupListModel::GroupAboutToBeAdded()
{
    if (!m_groups)
        return;
    const int count = m_groups->Count();
    if (count == 0) {
        m_pending = TPending::Reset;
        beginResetModel();
    } else {
        m_pending = TPending::Rows;
        beginInsertRows(QModelIndex(), count + 1, count + 1);
    }
}

void TGroupListModel::GroupAdded()
{
    EndPending(true);
}

void TGroupListModel::GroupAboutToBeRemoved(int position)
{
    if (!m_groups)
        return;
    // The last group gives its row to the placeholder, so the count stays 2 and a reset is
    // announced. Otherwise position 1 means row 2.
    if (m_groups->Count() == 1) {
        m_pending = TPending::Reset;
        beginResetModel();
    } else {
        m_pending = TPending::Rows;
        beginRemoveRows(QModelIndex(), position + 1, position + 1);
    }
}

void TGroupListModel::GroupRemoved()
{
    EndPending(false);
}

void TGroupListModel::EndPending(bool inserted)
{
    // Cleared as it is read, so an end call with nothing opened, as when no container is set, does
    // nothing.
    const TPending pending = std::exchange(m_pending, TPending::None);
    if (pending == TPending::Reset)
        endResetModel();
    else if (pending == TPending::Rows && inserted)
        endInsertRows();
    else if (pending == TPending::Rows)
        endRemoveRows();
}

void TGroupListModel::SetPlaceholderWidth(int width)
{
    if (width == m_placeholderWidth)
        return;
    // Stored before the signal, since a view may ask for the size while handling it.
    m_placeholderWidth = width;
    if (HasPlaceholder())
        emit dataChanged(index(1), index(1), {Qt::SizeHintRole});
}

int TGroupListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_groups)
        return 0;
    // An empty container gives 2 rows, three groups give 4.
    return 1 + std::max(m_groups->Count(), 1);
}

QVariant TGroupListModel::data(const QModelIndex& index, int role) const
{
    if (!m_groups || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    if (row == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return tr("All groups");
        case Qt::DecorationRole:
            return QIcon(GroupImage(0, 16));
        case IdRole:
            return 0;
        default:
            return QVariant();
        }
    }
    if (HasPlaceholder()) {
        const QString text = tr("There no groups in this database...");
        switch (role) {
        case Qt::DisplayRole:
            return text;
        case IdRole:
            return kPlaceholder;
        case Qt::SizeHintRole: {
            // A list measures a row on one line; this one wraps to the list's
            // width instead of scrolling sideways.
            if (m_placeholderWidth <= 0)
                return QVariant();
            // Only the height is taken from this measurement; the 1000 is room for the text to
            // wrap into.
            const QRect shown = QFontMetrics(QApplication::font())
                                    .boundingRect(QRect(0, 0, m_placeholderWidth, 1000),
                                                  Qt::TextWordWrap, text);
            return QSize(m_placeholderWidth, shown.height() + 6);
        }
        default:
            return QVariant();
        }
    }
    // The row is at least 1 here and the container is not empty, so row - 1 is a valid position.
    const TGroupObject* group = m_groups->At(row - 1);
    switch (role) {
    case Qt::DisplayRole:
        return FromStored(group->Name);
    case Qt::DecorationRole:
        return QIcon(GroupImage(group->IconIndex, 16));
    case IdRole:
        return group->Id;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TGroupListModel::flags(const QModelIndex& index) const
{
    if (HasPlaceholder() && index.row() == 1)
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}
