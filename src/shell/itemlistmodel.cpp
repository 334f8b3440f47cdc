/*
 * Offers items as table rows: those of one group, of all groups in turn, or the matches of a
 * search. Rows are numbered twice, in the natural (stored) order found from m_group, m_starts or
 * m_matches, and as shown; m_order leads from shown to natural and m_rank back, and while they are
 * empty the two agree. Counts are read from the live groups, so whoever changes those must call
 * the AboutToBe method first, then make the change, then call its partner. Changes to the sorting
 * go through Reorder, which keeps views' indexes on their items.
 */
#include "itemlistmodel.h"

#include "datetext.h"
#include "daycount.h"
#include "fieldroles.h"
#include "icons.h"
#include "itemfilter.h"
#include "model.h"

#include <QCollator>
#include <QFont>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace {

// An item of a group without fields has nothing to be called by.
bool IsUnnamed(const TItemObject& item)
{
    return item.Values.Count() == 0;
}

} // namespace

TItemListModel::TItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

// A null group means the items of all groups; with null groups as well the list is empty.
void TItemListModel::ShowItems(const TGroupContainer* groups, TGroupObject* group)
{
    beginResetModel();
    // A field's column of one group is another field in the next.
    if (m_sortColumn >= colFirstField && (group != m_group || !group))
        m_sortColumn = -1;
    m_groups = groups;
    m_group = group;
    // The answers are kept by item address, so those of the former list are dropped with it.
    m_hasFiles.clear();
    m_starts.clear();
    m_filtered = false;
    m_matches.clear();
    if (groups && !group) {
        // Holds the first row of each group and then the total: groups of 3, 0 and 2 items give 0,
        // 3, 3, 5. The total at the end serves rowCount and spares the last group a special case.
        m_starts.reserve(std::size_t(groups->Count()) + 1);
        int row = 0;
        for (const auto& each : *groups) {
            m_starts.push_back(row);
            row += each->Items.Count();
        }
        m_starts.push_back(row);
    }
    // Comes after the new source is set, as it counts and reads its rows. No layout signals are
    // needed inside a reset.
    Order();
    endResetModel();
}

int TItemListModel::ShowMatches(const TGroupContainer* groups, const QString& text,
                                bool matchCase)
{
    beginResetModel();
    // Matches come from several groups and have no field columns, so a sort by one of those cannot
    // stay.
    if (m_sortColumn >= colFirstField)
        m_sortColumn = -1;
    m_groups = groups;
    m_group = nullptr;
    m_hasFiles.clear();
    m_starts.clear();
    m_filtered = true;
    m_matches = groups ? FilterItems(*groups, TItemMatcher(text, matchCase))
                       : std::vector<TItemPlace>();
    Order();
    endResetModel();
    return int(m_matches.size());
}

void TItemListModel::SetSecretWords(const QStringList& words)
{
    m_secretWords = words;
    // With no rows the last index would be -1, hence the test. Only names and field values can
    // turn into dots, so the fixed columns between them are not reported.
    if (rowCount() > 0) {
        emit dataChanged(index(0, colName), index(rowCount() - 1, colName));
        if (columnCount() > colFirstField)
            emit dataChanged(index(0, colFirstField), index(rowCount() - 1, columnCount() - 1));
    }
}

void TItemListModel::SetFilesTest(std::function<bool(const TItemObject&)> test)
{
    m_filesTest = std::move(test);
    // Emptied before the signal, since views answer it by asking for the data again.
    m_hasFiles.clear();
    if (rowCount() > 0)
        emit dataChanged(index(0, colFiles), index(rowCount() - 1, colFiles));
}

void TItemListModel::FilesChanged(const TItemObject* item)
{
    const auto seen = m_hasFiles.constFind(item);
    if (seen == m_hasFiles.constEnd())
        return; // not asked yet: it is looked at when it is
    // Copied out first: removing the entry ends the iterator's use.
    const bool before = *seen;
    // With the entry gone, HasFiles below asks the test again and keeps the new answer.
    m_hasFiles.remove(item);
    const int row = RowOf(item);
    if (row >= 0 && HasFiles(*item) != before)
        emit dataChanged(index(row, colFiles), index(row, colFiles));
}

// Asks the test once per item and keeps the answer, because views ask for several roles of a cell
// whenever they draw it. FilesChanged or a new test makes it ask again.
bool TItemListModel::HasFiles(const TItemObject& item) const
{
    if (!m_filesTest)
        return false;
    const auto seen = m_hasFiles.constFind(&item);
    if (seen != m_hasFiles.constEnd())
        return *seen;
    const bool has = m_filesTest(item);
    m_hasFiles.insert(&item, has);
    return has;
}

// Field 0 is the name and has its own column, so the first field column stands for field 1 and the
// one two further on for field 3. Any other column gives -1.
int TItemListModel::FieldOf(int column) const
{
    return column >= colFirstField && column < columnCount() ? column - colFirstField + 1 : -1;
}

// Takes a row as shown; one out of range gives null, which data relies on.
TItemObject* TItemListModel::ItemAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return NaturalItem(m_order.empty() ? row : m_order[std::size_t(row)]);
}

// Takes a natural row that must be in range, as there is no check here.
TItemObject* TItemListModel::NaturalItem(int row) const
{
    if (m_filtered) {
        const TItemPlace& place = m_matches[std::size_t(row)];
        return m_groups->At(place.group)->Items.At(place.item);
    }
    if (m_group)
        return m_group->Items.At(row);
    // The group whose rows hold this one: the last start not after it.
    const auto start = std::upper_bound(m_starts.begin(), m_starts.end() - 1, row) - 1;
    // With starts 0, 3, 3, 5, row 3 finds the last 3 and so group 2, item 0: the empty group 1 is
    // passed over. Row 2 gives group 0, item 2.
    const int group = int(start - m_starts.begin());
    return m_groups->At(group)->Items.At(row - *start);
}

QStringList TItemListModel::LongestNames(int count) const
{
    // Walked in the stored order, not row by row: a row's item is looked up.
    std::vector<std::pair<qsizetype, const TItemObject*>> items; // stored length, item
    items.reserve(std::size_t(rowCount()));
    auto take = [&items](const TItemObject* item) {
        // The length is that of the stored text, even where the name is then shown as dots. An
        // item without values counts as 0.
        items.emplace_back(item->Values.Count() > 0 ? item->Values[0]->TextView().size() : 0, item);
    };
    if (m_filtered) {
        for (const TItemPlace& place : m_matches)
            take(m_groups->At(place.group)->Items.At(place.item));
    } else if (m_group) {
        for (const auto& item : m_group->Items)
            take(item.get());
    } else if (m_groups) {
        for (const auto& group : *m_groups)
            for (const auto& item : group->Items)
                take(item.get());
    }
    if (items.size() > std::size_t(std::max(count, 0))) {
        // Brings the longest to the front without sorting the rest, so the names come back in no
        // particular order.
        std::nth_element(items.begin(), items.begin() + count, items.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        items.resize(std::size_t(count));
    }
    QStringList names;
    names.reserve(qsizetype(items.size()));
    for (const auto& each : items)
        names << NameOf(*each.second);
    return names;
}

// The reverse of ItemAt; -1 for an item the list does not hold.
int TItemListModel::RowOf(const TItemObject* item) const
{
    const int natural = NaturalRowOf(item);
    return natural < 0 || m_rank.empty() ? natural : m_rank[std::size_t(natural)];
}

int TItemListModel::NaturalRowOf(const TItemObject* item) const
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
        // The binary search needs the matches ordered by group and then by item, which the
        // removals below preserve.
        const TItemPlace wanted{group, item->Index};
        const auto before = [](const TItemPlace& a, const TItemPlace& b) {
            return a.group != b.group ? a.group < b.group : a.item < b.item;
        };
        const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), wanted, before);
        // The place found is the first not before the wanted one, so it is a match only if the
        // wanted one is not before it either.
        return at != m_matches.end() && !before(wanted, *at) ? int(at - m_matches.begin()) : -1;
    }
    // With starts 0, 3, 3, 5, item 1 of group 2 is row 3 + 1 = 4.
    return m_starts[std::size_t(group)] + item->Index;
}

void TItemListModel::ItemChanged(const TItemObject* item)
{
    const int row = RowOf(item);
    if (row < 0)
        return;
    // Sent while the item is still in its old row. A list of matches is not searched again, so an
    // item that no longer fits stays in it.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // A new name may belong elsewhere in a list sorted by names.
    if (m_sortColumn == colName || m_sortColumn == colModified || FieldOf(m_sortColumn) > 0)
        Reorder();
}

void TItemListModel::ItemAboutToBeAdded(const TGroupObject* group)
{
    // -1 tells ItemAdded that no insertion was begun, as when the list shows matches or another
    // group.
    m_adding = -1;
    if (!m_groups || m_filtered || !group)
        return;
    int natural = -1;
    if (m_group) {
        if (group != m_group)
            return;
        // Must run before the item is in the group: the count is then the index the new last item
        // will get.
        natural = group->Items.Count();
    } else {
        m_addingGroup = m_groups->IndexOfId(group->Id);
        if (m_addingGroup < 0)
            return;
        // The next group's start is the end of this one: with starts 0, 3, 3, 5, an item for group
        // 1 becomes natural row 3.
        natural = m_starts[std::size_t(m_addingGroup) + 1];
    }
    // In a sorted list it comes last for now, and then to its place.
    const int row = m_order.empty() ? natural : rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_adding = natural;
}

void TItemListModel::ItemAdded()
{
    const int natural = std::exchange(m_adding, -1);
    if (natural < 0)
        return;
    // The total at the end moves too: one more item in group 1 turns 0, 3, 3, 5 into 0, 3, 4, 6.
    if (!m_group) {
        // The groups after its own start a row later.
        for (std::size_t i = std::size_t(m_addingGroup) + 1; i < m_starts.size(); ++i)
            ++m_starts[i];
    }
    // Natural rows from the new one on move down first. With the order 2, 0, 1 and a new natural
    // row 1, the order becomes 3, 0, 2, 1 and the ranks 1, 3, 2, 0.
    if (!m_order.empty()) {
        for (int& each : m_order)
            each += each >= natural ? 1 : 0;
        m_order.push_back(natural);
        m_rank.assign(m_order.size(), 0);
        for (std::size_t i = 0; i < m_order.size(); ++i)
            m_rank[std::size_t(m_order[i])] = int(i);
    }
    // Views read rows as soon as this is called, so the starts, order and ranks have to be right
    // by now.
    endInsertRows();
    if (!m_order.empty())
        Reorder(); // to its place in the sorted list
}

// Repeating the total stands for an empty group at the end: 0, 3, 5 becomes 0, 3, 5, 5. The rows
// stay as they are, so nothing is signalled.
void TItemListModel::GroupAdded()
{
    if (m_groups && !m_group && !m_filtered && !m_starts.empty())
        m_starts.push_back(m_starts.back()); // it has no rows yet
}

void TItemListModel::GroupRemoved(int position)
{
    if (!m_groups || m_group)
        return;
    // Matches hold group positions, and those after the removed group move up by one.
    if (m_filtered) {
        for (TItemPlace& place : m_matches)
            place.group -= place.group > position ? 1 : 0;
    } else if (std::size_t(position) < m_starts.size()) {
        // An empty group's start equals the next one, so 0, 3, 3, 5 without group 1 is 0, 3, 5 and
        // no row changes its number.
        m_starts.erase(m_starts.begin() + position); // it had no rows
    }
}

void TItemListModel::ItemAboutToBeRemoved(const TItemObject* item)
{
    m_removing = false;
    // Another item could later get the same address and would be given this one's answer.
    m_hasFiles.remove(item);
    const int row = RowOf(item);
    if (row < 0)
        return;
    // Found before anything below is changed, since the item is looked up through those same
    // tables.
    const int natural = NaturalRowOf(item);
    beginRemoveRows(QModelIndex(), row, row);
    m_removing = true;
    // With the order 3, 0, 2, 1 and natural row 2 leaving, 3, 0, 1 is left and then becomes 2, 0,
    // 1; the ranks are built anew from that.
    if (!m_order.empty()) {
        // The natural rows after it move up a place.
        m_order.erase(m_order.begin() + row);
        for (int& each : m_order)
            each -= each > natural ? 1 : 0;
        m_rank.assign(m_order.size(), 0);
        for (std::size_t i = 0; i < m_order.size(); ++i)
            m_rank[std::size_t(m_order[i])] = int(i);
    }
    // Removing the first of the matches (0, 2), (0, 5), (1, 1) leaves (0, 4), (1, 1): items of
    // other groups keep their index.
    if (m_filtered) {
        // The matches after it in its group move up a place.
        const auto removed = m_matches.begin() + natural;
        for (auto after = removed + 1;
             after != m_matches.end() && after->group == removed->group; ++after)
            --after->item;
        m_matches.erase(removed);
    } else if (!m_group) {
        // The groups after this one start a row earlier.
        const int position = m_groups->IndexOfId(item->Group->Id);
        for (std::size_t i = std::size_t(position) + 1; i < m_starts.size(); ++i)
            --m_starts[i];
    }
}

void TItemListModel::ItemRemoved()
{
    // Ends the removal only if one was begun; the flag is cleared in the same step, so a second
    // call does nothing.
    if (std::exchange(m_removing, false))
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

void TItemListModel::SetNarrowDates(bool narrow)
{
    if (narrow == m_narrowDates)
        return;
    // Set before the signal, because the texts asked for in answer depend on it. Both roles are
    // named, as data gives the same date text for either.
    m_narrowDates = narrow;
    if (rowCount() > 0)
        emit dataChanged(index(0, colCreated), index(rowCount() - 1, colModified),
                         {Qt::DisplayRole, Qt::AccessibleTextRole});
}

QString TItemListModel::DateText(const QDate& date) const
{
    return QLocale().toString(date, m_narrowDates ? NarrowDateFormat() : ShortDateFormat());
}

QString TItemListModel::NarrowDateFormat()
{
    // The locale's order and marks with a two-digit year, a month's name
    // abbreviated and no weekday.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // "dd.MM.yyyy" becomes "dd.MM.yy"; a pattern with a two-digit year does not hold the longer
    // form and stays as it is.
    format.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    // Three or four d's are a weekday, one or two the day of the month: "ddd, d MMM yy" becomes "d
    // MMM yy". Trimming takes off the space left by a weekday at the end.
    format.remove(weekday);
    return format.trimmed();
}

// A valid parent has no rows, which makes this a flat table. The total for all groups is the last
// of m_starts.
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

// A group with 4 fields adds 3 columns, one without fields adds none. Lists over several groups
// have the fixed columns alone, as their fields differ.
int TItemListModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The name is the first field; the others follow the fixed columns.
    return colFirstField + (m_group && !m_filtered ? std::max(0, m_group->Fields.Count() - 1) : 0);
}

QVariant TItemListModel::data(const QModelIndex& index, int role) const
{
    const TItemObject* item = ItemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (index.column() == colName)
            return NameOf(*item);
        if (index.column() == colCreated) {
            const QDateTime created = daycount::ToDateTime(item->Created);
            return created.isValid() ? DateText(created.date()) : QString();
        }
        if (index.column() == colGroup && item->Group)
            return FromStored(item->Group->Name);
        if (index.column() == colModified) {
            const QDateTime modified = daycount::ToDateTime(item->Modified);
            // A Modified of 0 is left blank even though it may convert to a valid date.
            return modified.isValid() && item->Modified != 0 ? DateText(modified.date())
                                                             : QString();
        }
        // The cell shows an icon, so its display text is empty and the words go to screen readers
        // alone.
        if (index.column() == colFiles)
            return role == Qt::AccessibleTextRole && HasFiles(*item) ? tr("has attached files")
                                                                     : QVariant();
        if (const int field = FieldOf(index.column()); field > 0)
            return FieldText(*item, field);
        return {};
    case Qt::FontRole:
        if (index.column() == colName && IsUnnamed(*item)) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == colName && item->Group)
            return GroupImage(item->Group->IconIndex, m_largeImages ? 32 : 16,
                              item->Group->ReadOnly);
        if (index.column() == colFiles && HasFiles(*item))
            return ThemeIcon(QStringLiteral("status/mail-attachment"));
        return {};
    case Qt::ToolTipRole:
        if (index.column() == colFiles && HasFiles(*item))
            return tr("Has attached files");
        return item->Group && item->Group->ReadOnly ? tr("The group is read-only") : QVariant();
    default:
        return {};
    }
}

QVariant TItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The paperclip's column has a picture for a caption, and a name.
    if (section == colFiles) {
        if (role == Qt::DecorationRole)
            return ThemeIcon(QStringLiteral("status/mail-attachment"));
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return tr("Attached files");
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // m_group is set here: columnCount gives field columns to a single group's list only, and
    // FieldOf goes by that count.
    if (const int field = FieldOf(section); field > 0)
        return FromStored(m_group->Fields[field]->Name);
    switch (section) {
    case colName:
        return tr("Name");
    case colCreated:
        return tr("Created");
    case colGroup:
        return tr("Group");
    case colModified:
        return tr("Modified");
    default:
        return {};
    }
}

QString TItemListModel::NameOf(const TItemObject& item) const
{
    if (IsUnnamed(item))
        return tr("(no name)");
    return IsSecretField(item, 0, m_secretWords) ? SecretDots() : item.Values[0]->GetAsText();
}

QString TItemListModel::FieldText(const TItemObject& item, int field) const
{
    // An item may hold fewer values than its group has fields; those missing show as empty.
    if (field >= item.Values.Count())
        return QString();
    // A note's lines run on in one line of the list.
    return IsSecretField(item, field, m_secretWords) ? SecretDots()
                                                     : item.Values[field]->GetAsText().simplified();
}

void TItemListModel::sort(int column, Qt::SortOrder order)
{
    // The paperclip column and columns out of range mean no sorting, which brings back the stored
    // order.
    const int sortColumn =
        column >= 0 && column < columnCount() && column != colFiles ? column : -1;
    if (sortColumn == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = sortColumn;
    m_sortOrder = order;
    Reorder();
}

// Keeps selections on their items. The items behind the persistent indexes are looked up under the
// old order, the rows are sorted, and each item's new row then replaces the old one. The first
// signal has to go out before the indexes are read, as views may make more of them in answer.
void TItemListModel::Reorder()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TItemObject*> items;
    items.reserve(std::size_t(before.size()));
    for (const QModelIndex& each : before)
        items.push_back(ItemAt(each.row()));
    Order();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int row = RowOf(items[std::size_t(i)]);
        after << (row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TItemListModel::Order()
{
    // Left empty when there is no sort column or no row, and shown and natural rows are then the
    // same.
    m_order.clear();
    m_rank.clear();
    const int count = rowCount();
    if (m_sortColumn < 0 || count == 0)
        return;
    m_order.resize(std::size_t(count));
    std::iota(m_order.begin(), m_order.end(), 0);
    // Ties keep their stored order, in both directions.
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const int field = FieldOf(m_sortColumn);
    // m_group is read only for a field above 0, which exists only when one group is shown.
    const bool dates = m_sortColumn == colCreated || m_sortColumn == colModified ||
                       (field > 0 && m_group->Fields[field]->FieldType == ftDate);
    if (dates) {
        // Keys are gathered once per row, so that a comparison does not have to look up items. A
        // missing date value counts as 0.
        std::vector<double> keys(m_order.size());
        for (int row = 0; row < count; ++row) {
            const TItemObject* item = NaturalItem(row);
            keys[std::size_t(row)] = m_sortColumn == colCreated     ? item->Created
                                     : m_sortColumn == colModified  ? item->Modified
                                     : field < item->Values.Count() ? item->Values[field]->Date()
                                                                    : 0;
        }
        // Descending swaps the two sides rather than reversing the result, which would reverse
        // ties as well. Keys 5, 7, 5 sorted downwards give rows 1, 0, 2.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            return descending ? keys[std::size_t(b)] < keys[std::size_t(a)]
                              : keys[std::size_t(a)] < keys[std::size_t(b)];
        });
    } else {
        // Texts as people sort them: by the locale, any case, numbers by value.
        // The C locale's collator compares code points only.
        const QLocale locale;
        QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // "Item 9" comes before "Item 10", which a comparison by characters would turn round.
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_order.size());
        for (int row = 0; row < count; ++row) {
            // An unnamed item sorts as empty text, not by its "(no name)" caption. Secret names
            // all give the same dots and so stay in their stored order among themselves.
            const TItemObject* item = NaturalItem(row);
            // A secret field's values keep their stored order: the order
            // would tell of them.
            keys.push_back(collator.sortKey(
                m_sortColumn == colGroup ? FromStored(item->Group->Name)
                : field > 0              ? (IsSecretField(*item, field, m_secretWords) ? QString()
                                                                                       : FieldText(*item, field))
                : IsUnnamed(*item)       ? QString()
                                         : NameOf(*item)));
        }
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            return descending ? keys[std::size_t(b)].compare(keys[std::size_t(a)]) < 0
                              : keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0;
        });
    }
    // The order turned inside out: where m_order is 1, 2, 0, m_rank is 2, 0, 1, so natural row 0
    // is shown as row 2.
    m_rank.resize(m_order.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_rank[std::size_t(m_order[i])] = int(i);
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex& index) const
{
    // Read-only captions: the list only selects.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
