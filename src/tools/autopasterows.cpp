#include "autopasterows.h"

#include "autopaste.h"
#include "fieldroles.h"
#include "icons.h"
#include "model.h"

#include <algorithm>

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

namespace {

// The parts of a name or address that say which site a window shows.
bool Names(const QString& title, const TItemObject& item)
{
    constexpr int kShortest = 3; // shorter words are in every title
    const QString name = item.Values.Count() > 0 ? item.Values[0]->GetAsText().trimmed() : QString();
    if (name.size() >= kShortest && title.contains(name, Qt::CaseInsensitive))
        return true;
    const int address = FindQuickValues(item, DefaultSecretWords()).address;
    if (address < 0)
        return false;
    const QString host = WebAddressOf(item.Values[address]->GetAsText()).host();
    if (host.size() >= kShortest && title.contains(host, Qt::CaseInsensitive))
        return true;
    // "accounts.example.org" is "example" in a title; the last label and
    // "www" name no site.
    QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!labels.isEmpty())
        labels.removeLast();
    for (const QString& label : labels) {
        if (label.size() >= kShortest && label.compare(QLatin1String("www"), Qt::CaseInsensitive) &&
            title.contains(label, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

int TAutoPasteRows::PutFirst(const QString& title)
{
    if (title.trimmed().isEmpty())
        return 0;
    beginResetModel();
    const auto named = std::stable_partition(m_items.begin(), m_items.end(),
                                              [&](const TItemObject* item) {
                                                  return Names(title, *item);
                                              });
    endResetModel();
    return int(named - m_items.begin());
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
