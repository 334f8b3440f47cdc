#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;
class TGradientLabel;
class TGroupContainer;
class TGroupObject;
class TItemListModel;
class TItemObject;

// The item list: a caption strip, the items of one group (or of all) in
// one of three view styles over one model and one selection, and a line
// that speaks when a group has no items.
class TItemListPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TItemListPanel(QWidget* parent = nullptr);

    // The items of `group`, or of every group when it is null, under
    // `caption`; the first is selected.
    void ShowItems(const TGroupContainer* groups, TGroupObject* group, const QString& caption);
    // The items of all groups holding `text`, under `caption`; the first is
    // selected. The number of them.
    int ShowMatches(const TGroupContainer* groups, const QString& text, bool matchCase,
                    const QString& caption);
    // Nothing on view: the views let go of the groups.
    void Clear();
    // An item has been added, or removed (then nothing stays selected).
    void ItemAdded();
    void ItemRemoved();
    void SetCaption(const QString& caption);

    TItemObject* SelectedItem() const;
    // The selected item, else the one with the focus mark.
    TItemObject* CurrentItem() const;
    void SelectRow(int row);
    QAbstractItemView* CurrentItemView() const;

    // 0 icons, 1 small icons, 2 list, 3 details.
    int ViewStyle() const { return m_viewStyle; }
    // Whether Delete alone asks for the item to be deleted; off, it does nothing.
    void SetDeleteKeyDeletes(bool deletes) { m_deleteKeyDeletes = deletes; }
    void SetViewStyle(int style);
    void StepViewStyle();
    // Entries choosing the view style, checked as it is when `menu` opens.
    void AddViewStyleEntries(QMenu* menu);

    // Sorts by a column of TItemListModel, or -1 for the stored order; the
    // header shows it.
    void SortBy(int column, Qt::SortOrder order);
    // A header click: up, then down, then the stored order again.
    void SortClicked(int column);
    // Entries choosing the order, for keyboard users.
    void AddSortEntries(QMenu* menu);

    // Where the columns chosen for a list are kept: the group's name, or
    // empty for the lists of all groups; a list begins with "Name", then
    // "Created", "Modified", "Files" and "#" and a field's name as chosen.
    using TReadColumns = std::function<QStringList(const QString& key)>;
    using TWriteColumns = std::function<void(const QString& key, const QStringList& columns)>;
    void SetColumnStore(TReadColumns read, TWriteColumns write);
    // Shows or hides a column of the list on view, and keeps the choice.
    void ShowColumn(int column, bool shown);
    // Entries choosing the columns, checked as they are when `menu` opens
    // (the header's menu; the View menu's, for keyboard users).
    void AddColumnEntries(QMenu* menu);

    // The panel's width at which every column of the details view shows
    // whole (a name up to 40 characters).
    int FittingWidth() const;
    // The room the name column is never given less of: 20 characters.
    int NameMinimum() const { return m_nameMinimum; }

    TGradientLabel* lblHeader = nullptr;
    QLabel* lblEmpty = nullptr;
    QStackedWidget* ItemViews = nullptr;
    QTreeView* ListView1 = nullptr;
    QListView* IconView = nullptr;
    TItemListModel* ItemList = nullptr;

signals:
    void SelectionChanged();
    // Enter or a double click on an item.
    void OpenRequested();
    // Delete alone, when it deletes (SetDeleteKeyDeletes).
    void DeleteRequested();
    void ContextMenuRequested(const QPoint& globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowEmptyLabel(bool shown);
    void ShowGroupColumn();
    // Measures what the columns need for the rows shown, and then lays
    // them out.
    void FitColumns();
    void MeasureNames();
    // The name keeps its room; the date takes its narrow form and the
    // group gives up room before it does.
    void LayOutColumns();
    void SelectFirst();
    QString ColumnsKey() const;
    QString ColumnToken(int column) const;
    QStringList ChosenColumns() const;

    int m_viewStyle = 3;
    bool m_deleteKeyDeletes = false;
    // Widths of the details view's columns, margins included.
    int m_nameMinimum = 0;
    int m_nameBeside = 0; // the icon and the margins
    int m_nameWhole = 0;  // the widest name, up to 40 characters
    int m_created = 0;
    int m_createdNarrow = 0;
    int m_group = 0;
    int m_groupMinimum = 0;
    int m_files = 0;
    QHash<int, int> m_fieldWidths; // by column
    TReadColumns m_readColumns;
    TWriteColumns m_writeColumns;
};
