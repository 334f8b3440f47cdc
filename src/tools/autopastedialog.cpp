#include "autopastedialog.h"

#include "autopasterows.h"
#include "foregroundwindow.h"
#include "screenplace.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

TfrmAutoPaste::TfrmAutoPaste(const TGroupContainer& groups, const TAutoPastePlace& place,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutoPaste"));
    setWindowTitle(tr("AutoPaste"));
    // It must come up over the window it will type into; it can grow, not hide.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(200, 100);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Select item and press 'OK' button to continue..."), this);
    layout->addWidget(label);
    auto* findRow = new QHBoxLayout;
    auto* findLabel = new QLabel(tr("&Find:"), this);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setAccessibleName(tr("Find an item"));
    edFind->setClearButtonEnabled(true);
    findLabel->setBuddy(edFind);
    findRow->addWidget(findLabel);
    findRow->addWidget(edFind, 1);
    layout->addLayout(findRow);

    m_stack = new QStackedWidget(this);
    m_rows = new TAutoPasteRows(groups, this);
    m_shown = new QSortFilterProxyModel(this);
    m_shown->setSourceModel(m_rows);
    m_shown->setFilterKeyColumn(TAutoPasteRows::colItem);
    m_shown->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ListView = new QTreeView(m_stack);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setAccessibleName(tr("Items"));
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setModel(m_shown);
    // Letters typed in the list go to the find box: the list keeps the focus.
    ListView->installEventFilter(this);
    connect(edFind, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_shown->setFilterFixedString(text);
        if (m_shown->rowCount() > 0)
            ListView->setCurrentIndex(m_shown->index(0, 0));
        UpdateOK();
    });
    ListView->header()->resizeSection(TAutoPasteRows::colItem, 150);
    ListView->header()->resizeSection(TAutoPasteRows::colTemplate, 203);
    label->setBuddy(ListView);
    lblEmpty = new QLabel(tr("There no \"AutoPaste\" items in this database file..."), m_stack);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setWordWrap(true);
    m_stack->addWidget(ListView);
    m_stack->addWidget(lblEmpty);
    layout->addWidget(m_stack, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ChosenItem())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmAutoPaste::UpdateOK);
    connect(ListView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (ListView->selectionModel()->isRowSelected(index.row(), {}))
            accept();
    });

    const bool empty = m_rows->rowCount() == 0;
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(lblEmpty) : ListView);
    UpdateOK();

    resize(400, 300);
    if (place.known && !place.maximised && place.normal.isValid()) {
        setGeometry(place.normal);
        KeepOnItsScreen(*this);
    } else if (!place.known) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    if (place.known && place.maximised)
        setWindowState(Qt::WindowMaximized);
}

void TfrmAutoPaste::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Called up from another program's window: it takes the focus itself.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
        SetForegroundWindow(winId());
    });
    if (m_shown->rowCount() > 0 && !ListView->currentIndex().isValid()) {
        ListView->setCurrentIndex(m_shown->index(0, 0));
        ListView->setFocus();
    }
}

bool TfrmAutoPaste::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typed || (key->key() == Qt::Key_Backspace && !edFind->text().isEmpty())) {
            if (typed)
                edFind->insert(text);
            else
                edFind->backspace();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAutoPaste::PutFirst(const QString& title)
{
    if (m_rows->PutFirst(title) > 0)
        ListView->setCurrentIndex(m_shown->index(0, 0));
}

void TfrmAutoPaste::UpdateOK()
{
    btnOK->setEnabled(ListView->selectionModel()->hasSelection());
}

const TItemObject* TfrmAutoPaste::ChosenItem() const
{
    const QModelIndexList rows = ListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_rows->ItemAt(m_shown->mapToSource(rows.first()).row());
}

TAutoPastePlace TfrmAutoPaste::Place() const
{
    TAutoPastePlace place;
    place.known = true;
    place.maximised = isMaximized();
    // For a maximised window this is the rectangle it returns to, not the full screen; the current
    // geometry stands in when there is none.
    place.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    return place;
}

// Returns only after the box is closed, since exec runs its own event loop.
void ShowAutoPasteError(const QString& error)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("AutoPaste"), error, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("NoCloseBox"));
    box.exec();
}
