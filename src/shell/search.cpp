// The search panel and the walk that finds items by their values.
#include "main.h"

#include "groupbar.h"
#include "icons.h"
#include "itemlistmodel.h"
#include "model.h"
#include "msgdialog.h"
#include "urlview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

constexpr int kHistory = 11;

} // namespace

QWidget* TfrmStrova::BuildSearchPanel(QWidget* parent)
{
    pnlSearch = new QWidget(parent);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto* layout = new QHBoxLayout(pnlSearch);
    layout->setContentsMargins(2, 2, 2, 2);
    SearchSplitter = new QSplitter(Qt::Horizontal, pnlSearch);
    pnlSeachBox = new QWidget(SearchSplitter);
    pnlSeachBox->setObjectName(QStringLiteral("pnlSeachBox"));
    pnlSeachBox->setMinimumWidth(50);
    auto* box = new QHBoxLayout(pnlSeachBox);
    box->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel(QStringLiteral(">"), pnlSeachBox);
    box->addWidget(prompt);
    cbFind = new QComboBox(pnlSeachBox);
    cbFind->setObjectName(QStringLiteral("cbFind"));
    cbFind->setEditable(true);
    cbFind->setInsertPolicy(QComboBox::NoInsert); // the history is kept by the search
    cbFind->setAccessibleName(tr("Find what"));
    cbFind->lineEdit()->setAccessibleName(tr("Find what"));
    box->addWidget(cbFind, 1);
    prompt->setBuddy(cbFind);
    auto* rest = new QWidget(SearchSplitter);
    auto* controls = new QHBoxLayout(rest);
    controls->setContentsMargins(4, 0, 0, 0);
    btnSearch = new QToolButton(rest);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setText(tr("F&ind"));
    btnSearch->setIcon(ThemeIcon(QStringLiteral("actions/edit-find")));
    btnSearch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSearch->setAutoRaise(true);
    controls->addWidget(btnSearch);
    cbMatchCase = new QCheckBox(tr("&Match case"), rest);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    controls->addWidget(cbMatchCase);
    controls->addStretch(1);
    layout->addWidget(SearchSplitter);
    SearchSplitter->setSizes({SearchBoxWidth, 400});
    pnlSearch->setFixedHeight(cbFind->sizeHint().height() + 4 + 1);
    pnlSearch->hide();

    connect(btnSearch, &QToolButton::clicked, this, [this] { btnSearchClick(); });
    cbFind->lineEdit()->installEventFilter(this);
    connect(SearchSplitter, &QSplitter::splitterMoved, this,
            [this] { SearchBoxWidth = pnlSeachBox->width(); });
    return pnlSearch;
}

void TfrmStrova::btnFindClick()
{
    pnlSearch->setVisible(pnlSearch->isHidden());
    MarkedItem(QStringLiteral("btnFind"))->setChecked(!pnlSearch->isHidden());
    if (!pnlSearch->isHidden())
        cbFind->setFocus();
}

void TfrmStrova::miFindClick()
{
    if (!Repository || Repository->Groups->Count() == 0)
        return;
    PageControl->setCurrentWidget(GroupsSheet);
    btnFindClick();
}

void TfrmStrova::btnSearchClick()
{
    SearchItems(cbFind->currentText(), cbMatchCase->isChecked());
}

bool TfrmStrova::eventFilterSearch(QObject* watched, QEvent* event)
{
    if (!cbFind || watched != cbFind->lineEdit() || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    btnSearchClick();
    return true;
}

void TfrmStrova::AddToSearchHistory(const QString& text)
{
    for (int i = 0; i < cbFind->count(); ++i) {
        if (cbFind->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return;
    }
    while (cbFind->count() >= kHistory)
        cbFind->removeItem(cbFind->count() - 1);
    cbFind->insertItem(0, text);
    cbFind->setCurrentIndex(0);
}

void TfrmStrova::SetSearching(bool searching)
{
    // The walk lets the window work between items: nothing may change or
    // close the database meanwhile.
    Searching = searching;
    menuBar()->setEnabled(!searching);
    Standard->setEnabled(!searching);
    CommonPanel->setEnabled(!searching);
    pnlSearch->setEnabled(!searching);
    ItemViews->setEnabled(!searching);
}

void TfrmStrova::SearchItems(const QString& text, bool matchCase)
{
    if (text.isEmpty() || !Repository || Searching)
        return;
    SetSearching(true);
    ProgressBar->setRange(0, std::max(Repository->TotalItems(), 1));
    ProgressBar->setValue(0);
    ProgressBar->show();
    const QString pattern = matchCase ? text : text.toUpper();
    bool found = false;
    bool stop = false;
    // The walk reads the groups as they are at each step: they cannot change
    // while the commands are disabled.
    for (int g = 0; g < Repository->Groups->Count() && !stop; ++g) {
        TGroupObject* group = Repository->Groups->At(g);
        for (int i = 0; i < group->Items.Count() && !stop; ++i) {
            ProgressBar->setValue(ProgressBar->value() + 1);
            const TItemObject* item = group->Items.At(i);
            for (const TValue& value : item->Values) {
                const QString shown = value.GetAsText();
                if (!(matchCase ? shown : shown.toUpper()).contains(pattern))
                    continue;
                found = true;
                ShowSearchHit(*group, i, pattern, matchCase);
                AddToSearchHistory(text);
                stop = !ConfirmDialog(tr("Find next?"));
                break; // the next item: each is reported once
            }
            QCoreApplication::processEvents();
            if (!Repository || CloseRequested)
                stop = true;
        }
    }
    ProgressBar->hide();
    SetSearching(false);
    if (!found && Repository && !CloseRequested)
        WarningDialog(tr("Search string ") + QStringLiteral("'%1'").arg(text) + tr(" not found!"));
    if (CloseRequested)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmStrova::ShowSearchHit(TGroupObject& group, int position, const QString& pattern,
                               bool matchCase)
{
    const int entry = GroupEntryOf(group.Id);
    if (entry >= 0) {
        const QSignalBlocker quiet(GroupList);
        GroupList->setCurrentRow(entry);
    }
    {
        const QSignalBlocker quiet(GroupsComboBox);
        GroupsComboBox->setCurrentIndex(entry + 1);
    }
    ShowGroupItems(&group);
    SelectRow(position);
    if (ItemCardPanel->isHidden())
        return;
    // The first occurrence in the card's text, which may be an earlier line.
    reItemCard->setFocus();
    const QString body = reItemCard->toPlainText();
    const qsizetype at = (matchCase ? body : body.toUpper()).indexOf(pattern);
    if (at < 0)
        return;
    QTextCursor cursor(reItemCard->document());
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + pattern.size()), QTextCursor::KeepAnchor);
    reItemCard->setTextCursor(cursor);
}
