#pragma once

#include "itemsearch.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QStringList>

#include <functional>

#include <vector>

class TGroupContainer;
class TGroupObject;
class TItemObject;

// The item list as a model over the database: the items of one group, or of
// every group in database order, or those of all groups that hold a text.
// Nothing is copied: a row is found from the groups' item counts (or the
// places of the matches) and its texts are read when a view asks, so that
// all groups of a large database show at once. Rows come in stored order
// unless the list is sorted by a column; sorting keeps only the order of the
// rows, and it stays while other groups are shown.
class TItemListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        colName,
        colCreated,
        colGroup, // the item's group, for lists of all groups
        colFiles, // a paperclip when the item has attached files
        colModified,
        // The fields of the group on view after its first (the name), one
        // column each; only while one group is shown.
        colFirstField,
        colCount = colFirstField
    };

    explicit TItemListModel(QObject* parent = nullptr);

    // The items of `group`, or of all `groups` when `group` is null; no
    // groups shows nothing.
    void ShowItems(const TGroupContainer* groups, TGroupObject* group);
    // The items of all `groups` one of whose values holds `text` (see
    // TItemMatcher); the number of them.
    int ShowMatches(const TGroupContainer* groups, const QString& text, bool matchCase);
    void Clear() { ShowItems(nullptr, nullptr); }
    TGroupObject* Group() const { return m_group; }
    const TGroupContainer* Groups() const { return m_groups; }
    bool AllGroups() const { return m_groups && !m_group; }
    bool Filtered() const { return m_filtered; }
    // Fields whose names hold one of these words show dots for their values.
    void SetSecretWords(const QStringList& words);
    // Says whether an item has attached files; asked once per item shown.
    void SetFilesTest(std::function<bool(const TItemObject&)> test);
    // The item's attached files may have come or gone.
    void FilesChanged(const TItemObject* item);
    // The field a column shows, or -1 for the fixed columns.
    int FieldOf(int column) const;

    TItemObject* ItemAt(int row) const;
    // The names as shown of the `count` items listed whose stored names take
    // the most bytes (of all of them in a shorter list), in no order.
    QStringList LongestNames(int count) const;
    // The row of `item`, or -1 when the list does not show it.
    int RowOf(const TItemObject* item) const;
    // The item's texts changed: its row is drawn again.
    void ItemChanged(const TItemObject* item);
    // As the writer appends an item to `group`: before, and after. A list
    // filtered by a search leaves the new item out until searched again.
    void ItemAboutToBeAdded(const TGroupObject* group);
    void ItemAdded();
    // A group was appended, or an empty one removed from `position`.
    void GroupAdded();
    void GroupRemoved(int position);
    // As the writer removes an item: its row goes.
    void ItemAboutToBeRemoved(const TItemObject* item);
    void ItemRemoved();
    // Pictures of 32 pixels (the icons view) or of 16.
    void SetLargeImages(bool large);
    // Dates in the narrow form (two-digit year, month as a number), for a
    // list short of room, or in the short form with the whole year.
    void SetNarrowDates(bool narrow);
    bool NarrowDates() const { return m_narrowDates; }
    // A date as the list shows it now, or in the narrow form.
    QString DateText(const QDate& date) const;
    static QString NarrowDateFormat();

    // Sorts by `column`; a column of -1 returns to the stored order. The
    // selection and the current item stay on their items.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Rows before sorting ("natural" rows) and the items they show.
    TItemObject* NaturalItem(int natural) const;
    int NaturalRowOf(const TItemObject* item) const;
    QString NameOf(const TItemObject& item) const;
    QString FieldText(const TItemObject& item, int field) const;
    bool HasFiles(const TItemObject& item) const;
    // Fills m_order and m_rank for the rows shown now; no signals.
    void Order();
    // Orders the rows again, the views' selections kept on their items.
    void Reorder();

    const TGroupContainer* m_groups = nullptr;
    TGroupObject* m_group = nullptr;
    // For all groups: the first row of each group, and the total at the end.
    std::vector<int> m_starts;
    // While filtered: the places of the items shown.
    bool m_filtered = false;
    std::vector<TItemPlace> m_matches;
    QStringList m_secretWords;
    std::function<bool(const TItemObject&)> m_filesTest;
    mutable QHash<const TItemObject*, bool> m_hasFiles;
    bool m_largeImages = false;
    bool m_narrowDates = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // While sorted: the natural row of each row, and the row of each natural row.
    std::vector<int> m_order;
    std::vector<int> m_rank;
    // The natural row of the item being added, and the group it goes in
    // (among all groups); -1: none, or not shown.
    int m_adding = -1;
    int m_addingGroup = -1;
    bool m_removing = false;
};
