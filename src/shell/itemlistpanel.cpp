#include "itemlistpanel.h"

#include "datetext.h"
#include "itemlistmodel.h"
#include "labels.h"
#include "model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A view keeps showing its selection when it loses the focus.
void KeepSelectionVisible(QAbstractItemView* view)
{
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);
}

} // namespace

TItemListPanel::TItemListPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ItemsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lblHeader = new TGradientLabel(this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->SetBeginColor(kHeaderBeginColor);
    lblHeader->SetEndColor(kHeaderEndColor);
    lblHeader->SetMargine(6);
    lblHeader->setFixedHeight(22);
    QPalette white = lblHeader->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblHeader->setPalette(white);
    layout->addWidget(lblHeader);

    lblEmpty = new QLabel(
        QStringLiteral("\r\n") +
            tr("There no items in this group. Press 'Insert' key to add new item..."),
        this);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setWordWrap(true);
    lblEmpty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblEmpty->setContentsMargins(8, 4, 8, 4);
    lblEmpty->hide();
    layout->addWidget(lblEmpty);

    ItemList = new TItemListModel(this);
    ItemViews = new QStackedWidget(this);
    ListView1 = new QTreeView(ItemViews);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(ItemList);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    // Sorting is ours (SortClicked), so a third click can bring the stored
    // order back.
    ListView1->setSortingEnabled(false);
    QHeaderView* header = ListView1->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    // The name takes the room the others leave: no scroll bar for nothing.
    // The others are measured once per showing (FitColumns), not per row.
    header->setSectionResizeMode(TItemListModel::colName, QHeaderView::Stretch);
    ListView1->setColumnHidden(TItemListModel::colGroup, true);
    connect(header, &QHeaderView::sectionClicked, this, &TItemListPanel::SortClicked);
    IconView = new QListView(ItemViews);
    IconView->setObjectName(QStringLiteral("IconView"));
    IconView->setModel(ItemList);
    IconView->setUniformItemSizes(true);
    IconView->setResizeMode(QListView::Adjust);
    // One selection for both, so a change of view keeps the chosen item.
    IconView->setSelectionModel(ListView1->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView1),
                                    static_cast<QAbstractItemView*>(IconView)}) {
        view->setAccessibleName(tr("Items"));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        KeepSelectionVisible(view);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &TItemListPanel::OpenRequested);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            emit ContextMenuRequested(view->viewport()->mapToGlobal(at));
        });
    }
    ItemViews->addWidget(ListView1);
    ItemViews->addWidget(IconView);
    layout->addWidget(ItemViews, 1);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TItemListPanel::SelectionChanged);
    // A name edited may be longer than the others.
    connect(ItemList, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                if (from.column() == TItemListModel::colName &&
                    (roles.isEmpty() || roles.contains(Qt::DisplayRole))) {
                    MeasureNames();
                    LayOutColumns();
                }
            });
}

void TItemListPanel::SetCaption(const QString& caption)
{
    lblHeader->SetCaption(caption);
}

void TItemListPanel::ShowItems(const TGroupContainer* groups, TGroupObject* group,
                               const QString& caption)
{
    SetCaption(caption);
    ItemList->ShowItems(groups, group);
    ShowGroupColumn();
    const bool groupsThere = groups && groups->Count() > 0;
    ShowEmptyLabel(groupsThere && ItemList->rowCount() == 0);
    SelectFirst();
}

int TItemListPanel::ShowMatches(const TGroupContainer* groups, const QString& text,
                                bool matchCase, const QString& caption)
{
    SetCaption(caption);
    const int count = ItemList->ShowMatches(groups, text, matchCase);
    ShowGroupColumn();
    ShowEmptyLabel(false); // the search bar says there is none
    SelectFirst();
    return count;
}

void TItemListPanel::SelectFirst()
{
    if (ItemList->rowCount() > 0)
        SelectRow(0);
    else
        emit SelectionChanged();
}

void TItemListPanel::Clear()
{
    ItemList->Clear();
    ShowEmptyLabel(false);
}

void TItemListPanel::ItemAdded()
{
    ItemList->ItemAdded();
    MeasureNames();
    LayOutColumns();
    ShowEmptyLabel(ItemList->rowCount() == 0);
}

void TItemListPanel::ItemRemoved()
{
    ItemList->ItemRemoved();
    ListView1->selectionModel()->clearSelection();
    ShowEmptyLabel(ItemList->rowCount() == 0);
}

void TItemListPanel::ShowGroupColumn()
{
    const bool shown = ItemList->AllGroups();
    if (ListView1->isColumnHidden(TItemListModel::colGroup) == shown)
        ListView1->setColumnHidden(TItemListModel::colGroup, !shown);
    FitColumns();
}

void TItemListPanel::FitColumns()
{
    const QFontMetrics metrics(ListView1->font());
    QStyle* style = ListView1->style();
    // The margins item views keep on both sides of a cell's text and of its
    // icon, and a pixel or two to spare.
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1;
    const int margin = 2 * textMargin + 4;
    const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, ListView1);
    // Twenty digits: as wide as most names of twenty characters.
    m_nameBeside = icon + 4 * textMargin + 2;
    m_nameMinimum = 20 * metrics.horizontalAdvance(QLatin1Char('0')) + m_nameBeside;
    MeasureNames();
    // Wide enough for the widest date of the format (every month's name,
    // two-digit days) and the longest group name, within reason.
    m_created = metrics.horizontalAdvance(
        ItemList->headerData(TItemListModel::colCreated, Qt::Horizontal, Qt::DisplayRole)
            .toString());
    m_createdNarrow = 0;
    const QLocale locale;
    for (int month = 1; month <= 12; ++month) {
        const QDate date(2000, month, 28);
        m_created = std::max(m_created,
                             metrics.horizontalAdvance(locale.toString(date, ShortDateFormat())));
        m_createdNarrow =
            std::max(m_createdNarrow, metrics.horizontalAdvance(locale.toString(
                                          date, TItemListModel::NarrowDateFormat())));
    }
    m_created += margin;
    m_createdNarrow += margin;
    int group = metrics.horizontalAdvance(
        ItemList->headerData(TItemListModel::colGroup, Qt::Horizontal, Qt::DisplayRole).toString());
    if (ItemList->AllGroups() && ItemList->Groups())
        for (const auto& each : *ItemList->Groups())
            group = std::max(group, metrics.horizontalAdvance(FromStored(each->Name)));
    m_group = std::min(group + margin, 160);
    // Two letters and the ellipsis.
    m_groupMinimum = std::min(m_group, 3 * metrics.averageCharWidth() + margin);
    // Narrower than this the name would lose its room.
    const int chrome = 2 * ListView1->frameWidth() +
                       style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
    setMinimumWidth(m_nameMinimum + m_createdNarrow + m_groupMinimum + chrome);
    LayOutColumns();
}

void TItemListPanel::MeasureNames()
{
    if (m_nameMinimum == 0)
        return; // not measured yet
    const QFontMetrics metrics(ListView1->font());
    int widest = 0;
    for (int row = 0, rows = ItemList->rowCount(); row < rows; ++row)
        widest = std::max(widest, metrics.horizontalAdvance(
                                      ItemList->index(row, TItemListModel::colName)
                                          .data(Qt::DisplayRole)
                                          .toString()));
    m_nameWhole = std::clamp(widest + m_nameBeside, m_nameMinimum, 2 * m_nameMinimum - m_nameBeside);
}

void TItemListPanel::LayOutColumns()
{
    if (m_nameMinimum == 0)
        return;
    const bool group = !ListView1->isColumnHidden(TItemListModel::colGroup);
    const int room = ListView1->viewport()->width() - m_nameWhole;
    const bool narrow = room < m_created + (group ? m_group : 0);
    ItemList->SetNarrowDates(narrow);
    const int created = narrow ? m_createdNarrow : m_created;
    QHeaderView* header = ListView1->header();
    header->resizeSection(TItemListModel::colCreated, created);
    if (group)
        header->resizeSection(TItemListModel::colGroup,
                              std::clamp(room - created, m_groupMinimum, m_group));
}

int TItemListPanel::FittingWidth() const
{
    const bool group = !ListView1->isColumnHidden(TItemListModel::colGroup);
    const int chrome =
        2 * ListView1->frameWidth() +
        ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
    return m_nameWhole + m_created + (group ? m_group : 0) + chrome;
}

void TItemListPanel::ShowEmptyLabel(bool shown)
{
    lblEmpty->setVisible(shown);
    // While the label speaks, the column headers are put away.
    ListView1->setHeaderHidden(shown);
}

void TItemListPanel::SelectRow(int row)
{
    const QModelIndex index = ItemList->index(row, 0);
    ListView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    CurrentItemView()->scrollTo(index);
}

QAbstractItemView* TItemListPanel::CurrentItemView() const
{
    return ItemViews->currentWidget() == ListView1 ? static_cast<QAbstractItemView*>(ListView1)
                                                   : static_cast<QAbstractItemView*>(IconView);
}

TItemObject* TItemListPanel::SelectedItem() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : ItemList->ItemAt(rows.first().row());
}

TItemObject* TItemListPanel::CurrentItem() const
{
    if (TItemObject* item = SelectedItem())
        return item;
    const QModelIndex current = ListView1->currentIndex();
    return current.isValid() ? ItemList->ItemAt(current.row()) : nullptr;
}

bool TItemListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize)
        LayOutColumns();
    if ((watched == ListView1 || watched == IconView) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter opens the item; Delete alone does nothing here (Ctrl+Del deletes).
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            emit OpenRequested();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- view styles ------------------------------------------------------------------

void TItemListPanel::SetViewStyle(int style)
{
    m_viewStyle = style;
    if (style == 3) {
        ItemViews->setCurrentWidget(ListView1);
        ItemList->SetLargeImages(false);
        return;
    }
    ItemViews->setCurrentWidget(IconView);
    const bool icons = style == 0;
    ItemList->SetLargeImages(icons);
    IconView->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    IconView->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
    IconView->setFlow(style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    IconView->setWrapping(true);
    IconView->setWordWrap(icons);
    IconView->setGridSize(icons ? QSize(96, 64) : QSize());
    IconView->setResizeMode(QListView::Adjust);
    if (TItemObject* item = SelectedItem())
        IconView->scrollTo(ItemList->index(ItemList->RowOf(item), 0));
}

void TItemListPanel::StepViewStyle()
{
    // Icons to list, list to details, anything else to icons.
    SetViewStyle(m_viewStyle == 0 ? 2 : m_viewStyle == 2 ? 3 : 0);
}

void TItemListPanel::AddViewStyleEntries(QMenu* menu)
{
    const QList<QPair<QString, int>> styles{
        {tr("&Icons"), 0}, {tr("&List"), 2}, {tr("&Details"), 3}};
    for (const auto& [caption, style] : styles) {
        QAction* entry = menu->addAction(caption);
        entry->setCheckable(true);
        entry->setData(style);
        connect(entry, &QAction::triggered, this, [this, style = style] { SetViewStyle(style); });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* entry : menu->actions()) {
            if (entry->isCheckable())
                entry->setChecked(entry->data().toInt() == m_viewStyle);
        }
    });
}

// ---- sorting ----------------------------------------------------------------------

void TItemListPanel::SortBy(int column, Qt::SortOrder order)
{
    ItemList->sort(column, order);
    QHeaderView* header = ListView1->header();
    header->setSortIndicatorShown(ItemList->SortColumn() >= 0);
    if (ItemList->SortColumn() >= 0)
        header->setSortIndicator(ItemList->SortColumn(), ItemList->SortOrder());
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid())
        CurrentItemView()->scrollTo(current);
}

void TItemListPanel::SortClicked(int column)
{
    if (ItemList->SortColumn() != column)
        SortBy(column, Qt::AscendingOrder);
    else if (ItemList->SortOrder() == Qt::AscendingOrder)
        SortBy(column, Qt::DescendingOrder);
    else
        SortBy(-1, Qt::AscendingOrder);
}

void TItemListPanel::AddSortEntries(QMenu* menu)
{
    const QList<QPair<QString, int>> columns{{tr("&Stored order"), -1},
                                             {tr("&Name"), TItemListModel::colName},
                                             {tr("&Created"), TItemListModel::colCreated},
                                             {tr("&Group"), TItemListModel::colGroup}};
    for (const auto& [caption, column] : columns) {
        QAction* entry = menu->addAction(caption);
        entry->setCheckable(true);
        entry->setData(column);
        connect(entry, &QAction::triggered, this, [this, column = column] {
            SortBy(column, column < 0 ? Qt::AscendingOrder : ItemList->SortOrder());
        });
    }
    menu->addSeparator();
    QAction* descending = menu->addAction(tr("&Descending"));
    descending->setCheckable(true);
    connect(descending, &QAction::triggered, this, [this](bool down) {
        SortBy(ItemList->SortColumn(), down ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(menu, &QMenu::aboutToShow, this, [this, menu, descending] {
        for (QAction* entry : menu->actions()) {
            if (entry->isCheckable() && entry != descending)
                entry->setChecked(entry->data().toInt() == ItemList->SortColumn());
        }
        descending->setChecked(ItemList->SortOrder() == Qt::DescendingOrder);
        descending->setEnabled(ItemList->SortColumn() >= 0);
    });
}
