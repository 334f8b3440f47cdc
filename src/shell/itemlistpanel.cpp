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

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A view keeps showing its selection when it loses the focus.
void KeepSelectionVisible(QAbstractItemView* view)
{
    // Palettes keep separate colours for active and inactive windows. The two highlight roles are
    // copied from Active to Inactive, so the selected row looks the same in both states.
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
    // The name takes the room the others leave (LayOutColumns), and keeps
    // twenty characters' worth; the others are measured once per showing
    // (FitColumns), not per row.
    ListView1->setColumnHidden(TItemListModel::colGroup, true);
    ListView1->setColumnHidden(TItemListModel::colModified, true);
    // The columns are chosen from the header's menu.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* columnsMenu = new QMenu(header);
    columnsMenu->setObjectName(QStringLiteral("ColumnsMenu"));
    columnsMenu->setTitle(tr("Columns"));
    AddColumnEntries(columnsMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [header, columnsMenu](const QPoint& at) {
                columnsMenu->popup(header->viewport()->mapToGlobal(at));
            });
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

// The model is filled before anything else looks at it: the column, the label and the selection
// all depend on its new rows.
void TItemListPanel::ShowItems(const TGroupContainer* groups, TGroupObject* group,
                               const QString& caption)
{
    SetCaption(caption);
    ItemList->ShowItems(groups, group);
    ShowGroupColumn();
    // The label tells the user to add an item, so it needs at least one group to add to. With null
    // or empty `groups` the list is just blank.
    const bool groupsThere = groups && groups->Count() > 0;
    ShowEmptyLabel(groupsThere && ItemList->rowCount() == 0);
    SelectFirst();
}

// Works as ShowItems does, but the caller gets the count, which is 0 when nothing matches. The
// label is put away even then.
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

// Listeners are told in both cases. With rows, SelectRow changes the selection and that sends the
// signal; an empty list has nothing to select, so the signal is sent by hand and listeners can
// drop the item they showed before.
void TItemListPanel::SelectFirst()
{
    if (ItemList->rowCount() > 0)
        SelectRow(0);
    else
        emit SelectionChanged();
}

// Leaves the caption as it is and sends no SelectionChanged of its own; the caller resets whatever
// else showed the old item.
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
    // The group's column shows with the items of all groups; the others as
    // the user chose them for the list on view.
    const QStringList chosen = ChosenColumns();
    for (int column = TItemListModel::colCreated; column < ItemList->columnCount(); ++column) {
        const bool shown = column == TItemListModel::colGroup
                               ? ItemList->AllGroups()
                               : chosen.contains(ColumnToken(column));
        if (ListView1->isColumnHidden(column) == shown)
            ListView1->setColumnHidden(column, !shown);
    }
    // A field's column sorted in another group is not this group's.
    QHeaderView* header = ListView1->header();
    header->setSortIndicatorShown(ItemList->SortColumn() >= 0);
    if (ItemList->SortColumn() >= 0)
        header->setSortIndicator(ItemList->SortColumn(), ItemList->SortOrder());
    FitColumns();
}

QString TItemListPanel::ColumnsKey() const
{
    const TGroupObject* group = ItemList->Group();
    return group ? FromStored(group->Name) : QString();
}

QString TItemListPanel::ColumnToken(int column) const
{
    switch (column) {
    case TItemListModel::colCreated:
        return QStringLiteral("Created");
    case TItemListModel::colModified:
        return QStringLiteral("Modified");
    case TItemListModel::colFiles:
        return QStringLiteral("Files");
    default:
        break;
    }
    const int field = ItemList->FieldOf(column);
    return field > 0 ? QStringLiteral("#") + FromStored(ItemList->Group()->Fields[field]->Name)
                     : QString();
}

QStringList TItemListPanel::ChosenColumns() const
{
    QStringList chosen = m_readColumns ? m_readColumns(ColumnsKey()) : QStringList();
    // Stored lists begin with the name; none stored: the list as it was.
    if (chosen.value(0) != QLatin1String("Name"))
        chosen = {QStringLiteral("Name"), QStringLiteral("Created"), QStringLiteral("Files")};
    return chosen;
}

void TItemListPanel::SetColumnStore(TReadColumns read, TWriteColumns write)
{
    m_readColumns = std::move(read);
    m_writeColumns = std::move(write);
}

void TItemListPanel::ShowColumn(int column, bool shown)
{
    if (column <= TItemListModel::colName || column == TItemListModel::colGroup ||
        column >= ItemList->columnCount())
        return;
    ListView1->setColumnHidden(column, !shown);
    QStringList chosen{QStringLiteral("Name")};
    for (int each = TItemListModel::colCreated; each < ItemList->columnCount(); ++each)
        if (each != TItemListModel::colGroup && !ListView1->isColumnHidden(each))
            chosen << ColumnToken(each);
    if (m_writeColumns)
        m_writeColumns(ColumnsKey(), chosen);
    FitColumns();
}

void TItemListPanel::AddColumnEntries(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        // Each entry takes the first letter of its caption no other took.
        QString used;
        auto mnemonic = [&used](QString caption) {
            caption.replace(QLatin1Char('&'), QLatin1String("&&"));
            for (int i = 0; i < caption.size(); ++i) {
                const QChar letter = caption[i].toLower();
                if (letter.isLetterOrNumber() && !used.contains(letter) &&
                    (i == 0 || caption[i - 1] != QLatin1Char('&'))) {
                    used += letter;
                    return caption.insert(i, QLatin1Char('&'));
                }
            }
            return caption;
        };
        used += QLatin1Char('n'); // the name's, which always shows
        for (int column = TItemListModel::colCreated; column < ItemList->columnCount(); ++column) {
            if (column == TItemListModel::colGroup)
                continue;
            const QString caption =
                column == TItemListModel::colFiles
                    ? tr("Attached files")
                    : ItemList->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            QAction* entry = menu->addAction(mnemonic(caption));
            entry->setCheckable(true);
            entry->setChecked(!ListView1->isColumnHidden(column));
            connect(entry, &QAction::toggled, this,
                    [this, column](bool shown) { ShowColumn(column, shown); });
        }
    });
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
        m_createdNarrow = std::max(m_createdNarrow, metrics.horizontalAdvance(locale.toString(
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
    m_files = icon + margin;
    // The fields shown: their caption and their widest value, within reason.
    m_fieldWidths.clear();
    for (int column = TItemListModel::colFirstField; column < ItemList->columnCount(); ++column) {
        if (ListView1->isColumnHidden(column))
            continue;
        int widest = metrics.horizontalAdvance(
            ItemList->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        // Past the cap no row can widen it: measuring stops there.
        constexpr int kWidest = 200;
        for (int row = 0, rows = ItemList->rowCount(); row < rows && widest + margin < kWidest;
             ++row)
            widest = std::max(
                widest, metrics.horizontalAdvance(ItemList->index(row, column).data().toString()));
        m_fieldWidths.insert(column, std::min(widest + margin, kWidest));
    }
    // Narrower than this the name would lose its room.
    const int chrome = 2 * ListView1->frameWidth() +
                       style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
    setMinimumWidth(m_nameMinimum + m_createdNarrow + m_files + m_groupMinimum + chrome);
    LayOutColumns();
}

void TItemListPanel::MeasureNames()
{
    if (m_nameMinimum == 0)
        return; // not measured yet
    const QFontMetrics metrics(ListView1->font());
    // Shaping every name of a long list took most of opening it (300 ms for
    // 100,000): a long list is measured by its names of the most bytes,
    // among which the widest nearly always is.
    constexpr int kMeasured = 1000;
    // Shaping even those took 6 ms: an ASCII name is first reckoned by the
    // advances of its letters, and only the widest by that are shaped, down
    // to where the reckoning (give or take kerning) falls short of the widest
    // shaped. Other names are always shaped.
    std::array<int, 128> advances{};
    for (int c = 32; c < 128; ++c)
        advances[std::size_t(c)] = metrics.horizontalAdvance(QLatin1Char(char(c)));
    constexpr int kUnknown = std::numeric_limits<int>::max();
    std::vector<std::pair<int, QString>> names; // reckoned width, name
    for (QString& name : ItemList->LongestNames(kMeasured)) {
        int reckoned = 0;
        for (const QChar c : std::as_const(name)) {
            if (c.unicode() < 32 || c.unicode() >= 128) {
                reckoned = kUnknown;
                break;
            }
            reckoned += advances[c.unicode()];
        }
        names.emplace_back(reckoned, std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    const int kerning = metrics.averageCharWidth();
    int widest = 0;
    // Past the widest a name may take no row can widen it: measuring stops there.
    const int cap = 2 * m_nameMinimum - 2 * m_nameBeside;
    for (const auto& [reckoned, name] : names) {
        if (widest >= cap || (reckoned != kUnknown && reckoned + kerning < widest))
            break;
        widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    m_nameWhole =
        std::clamp(widest + m_nameBeside, m_nameMinimum, 2 * m_nameMinimum - m_nameBeside);
}

void TItemListPanel::LayOutColumns()
{
    if (m_nameMinimum == 0)
        return;
    // Each column shown but the name: its whole width, and the least it
    // gives way to (dates by their narrow form).
    struct TColumnRoom
    {
        int column;
        int whole;
        int least;
    };
    std::vector<TColumnRoom> columns;
    bool dates = false;
    for (int column = TItemListModel::colCreated; column < ItemList->columnCount(); ++column) {
        if (ListView1->isColumnHidden(column))
            continue;
        if (column == TItemListModel::colCreated || column == TItemListModel::colModified) {
            columns.push_back({column, m_created, m_created});
            dates = true;
        } else if (column == TItemListModel::colFiles) {
            columns.push_back({column, m_files, m_files});
        } else {
            const int whole =
                column == TItemListModel::colGroup ? m_group : m_fieldWidths.value(column, m_group);
            columns.push_back({column, whole, std::min(whole, m_groupMinimum)});
        }
    }
    const int available = ListView1->viewport()->width();
    const int room = available - m_nameWhole;
    auto total = [&](bool least) {
        int sum = 0;
        for (const TColumnRoom& each : columns)
            sum += least ? each.least : each.whole;
        return sum;
    };
    // First the dates take their narrow form, then the others give way
    // alike, each down to its least.
    const bool narrow = dates && total(false) > room;
    ItemList->SetNarrowDates(narrow);
    for (TColumnRoom& each : columns)
        if (narrow && (each.column == TItemListModel::colCreated ||
                       each.column == TItemListModel::colModified))
            each.whole = each.least = m_createdNarrow;
    int excess = total(false) - room;
    const int yielding = total(false) - total(true);
    QHeaderView* header = ListView1->header();
    int others = 0;
    // What the columns every list has need at least.
    int usual = 0;
    for (const TColumnRoom& each : columns) {
        int width = each.whole;
        if (excess > 0 && yielding > 0)
            width -= int(qint64(each.whole - each.least) * std::min(excess, yielding) / yielding);
        header->resizeSection(each.column, width);
        others += width;
        if (each.column == TItemListModel::colCreated || each.column == TItemListModel::colFiles ||
            each.column == TItemListModel::colGroup)
            usual += each.least;
    }
    // The name takes the rest, and not less than its room: columns chosen
    // beyond the usual ones scroll instead. Only a view narrower than the
    // panel can be (while the window is laid out) takes it from the name.
    const int floor = std::min(m_nameMinimum, std::max(available - usual, 0));
    header->resizeSection(TItemListModel::colName, std::max(floor, available - others));
}

int TItemListPanel::FittingWidth() const
{
    int others = 0;
    for (int column = TItemListModel::colCreated; column < ItemList->columnCount(); ++column) {
        if (ListView1->isColumnHidden(column))
            continue;
        others += column == TItemListModel::colCreated || column == TItemListModel::colModified
                      ? m_created
                  : column == TItemListModel::colFiles ? m_files
                  : column == TItemListModel::colGroup ? m_group
                                                       : m_fieldWidths.value(column, m_group);
    }
    const int chrome =
        2 * ListView1->frameWidth() +
        ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
    return m_nameWhole + others + chrome;
}

void TItemListPanel::ShowEmptyLabel(bool shown)
{
    lblEmpty->setVisible(shown);
    // While the label speaks, the column headers are put away.
    ListView1->setHeaderHidden(shown);
}

// `row` has to be one the list shows; SelectFirst checks the count beforehand. Setting the current
// index with these flags moves the focus mark and the selection together and takes in the whole
// row.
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

// selectedRows reports a row when all its columns are selected, which is why rows are selected
// whole. With single selection there is at most one, and null means none.
TItemObject* TItemListPanel::SelectedItem() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : ItemList->ItemAt(rows.first().row());
}

// Selection and focus mark are separate: clearSelection leaves the current index where it was.
// This still finds an item after the selection was cleared, and returns null when there is no
// focus mark either.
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
    // What was measured before the list was first shown (fonts, the style's
    // margins, rows' heights) is measured again as it is shown.
    if (watched == ListView1 && event->type() == QEvent::Show) {
        FitColumns();
        ListView1->doItemsLayout();
    }
    if ((watched == ListView1 || watched == IconView) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter opens the item; Delete alone does nothing here (Ctrl+Del
        // deletes) unless the options make it delete too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            emit OpenRequested();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (m_deleteKeyDeletes)
                emit DeleteRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- view styles ------------------------------------------------------------------

void TItemListPanel::SetViewStyle(int style)
{
    // Remembered first, because StepViewStyle and the menu's check marks read it. Style 3 uses the
    // tree and returns early; the other styles share IconView and differ in its settings.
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
    // Set after the view mode, each one outright, so nothing is left over from the style before.
    // Style 2 fills columns downwards, while 0 and 1 fill rows from the left.
    IconView->setFlow(style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    IconView->setWrapping(true);
    IconView->setWordWrap(icons);
    // An empty size switches the grid off, so small entries take their natural size. Icons get
    // cells of 96 by 64, room for a 32 pixel picture and its wrapped name.
    IconView->setGridSize(icons ? QSize(96, 64) : QSize());
    IconView->setResizeMode(QListView::Adjust);
    // The view just brought up may be scrolled elsewhere, so the selected item is looked up by its
    // row and brought into sight.
    if (TItemObject* item = SelectedItem())
        IconView->scrollTo(ItemList->index(ItemList->RowOf(item), 0));
}

// Repeated calls go 3, 0, 2, 3 and so on. Style 1 is not reached this way, and from 1 the next
// step is 0.
void TItemListPanel::StepViewStyle()
{
    // Icons to list, list to details, anything else to icons.
    SetViewStyle(m_viewStyle == 0 ? 2 : m_viewStyle == 2 ? 3 : 0);
}

void TItemListPanel::AddViewStyleEntries(QMenu* menu)
{
    const QList<QPair<QString, int>> styles{
        {tr("&Icons"), 0}, {tr("&List"), 2}, {tr("&Details"), 3}};
    // `style = style` makes a copy for the lambda, as a structured binding may not be captured by
    // its plain name before C++20. The same is done for `column` in AddSortEntries.
    for (const auto& [caption, style] : styles) {
        QAction* entry = menu->addAction(caption);
        entry->setCheckable(true);
        entry->setData(style);
        connect(entry, &QAction::triggered, this, [this, style = style] { SetViewStyle(style); });
    }
    // The marks are set as the menu opens, since the style can change by other ways. Any checkable
    // entry of `menu` is taken for a style entry and compared by its data.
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
    // The indicator follows what the model reports after sorting, not the arguments, so header and
    // rows agree. In stored order, column -1, there is no indicator.
    header->setSortIndicatorShown(ItemList->SortColumn() >= 0);
    if (ItemList->SortColumn() >= 0)
        header->setSortIndicator(ItemList->SortColumn(), ItemList->SortOrder());
    // Sorting keeps the current item but may move its row far away, so the view follows it.
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid())
        CurrentItemView()->scrollTo(current);
}

// Three clicks on one header give ascending, descending, then column -1. A click on another header
// starts ascending, whatever the direction was.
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
            // A new column keeps the direction in use: descending by name becomes descending by
            // date. Stored order goes back to ascending, so the next column chosen starts upwards.
            SortBy(column, column < 0 ? Qt::AscendingOrder : ItemList->SortOrder());
        });
    }
    menu->addSeparator();
    QAction* descending = menu->addAction(tr("&Descending"));
    descending->setCheckable(true);
    connect(descending, &QAction::triggered, this, [this](bool down) {
        SortBy(ItemList->SortColumn(), down ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    // `descending` is left out of the loop because it carries no data: its toInt() would be 0, the
    // number of colName, and it would be marked as if it stood for that column.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, descending] {
        for (QAction* entry : menu->actions()) {
            if (entry->isCheckable() && entry != descending)
                entry->setChecked(entry->data().toInt() == ItemList->SortColumn());
        }
        descending->setChecked(ItemList->SortOrder() == Qt::DescendingOrder);
        // Stored order has no direction to turn, so the entry rests until a column is chosen.
        descending->setEnabled(ItemList->SortColumn() >= 0);
    });
}
