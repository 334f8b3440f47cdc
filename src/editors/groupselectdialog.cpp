/*
 * Shows the groups in a list and hands back the one the user picks. ChooseGroup is the entry
 * point: it runs the dialog, reads the id stored with the selected entry and looks the group up in
 * the same container. The constructor fills the list once, so the container must stay as it is
 * while the dialog is open. SetStyle only changes how the entries are laid out, and the context
 * menu calls it.
 */
#include "groupselectdialog.h"

#include "icons.h"
#include "model.h"

#include <QActionGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGroupSelect::TfrmGroupSelect(const TGroupContainer& groups, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Select a group"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(tr("&Group Name"), this);
    layout->addWidget(caption);
    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(tr("Groups"));
    ListView1->setMinimumSize(273, 200);
    caption->setBuddy(ListView1);
    for (const auto& group : groups) {
        // Giving the list as the parent both adds the entry and makes the list its owner.
        auto* entry = new QListWidgetItem(QIcon(GroupImage(group->IconIndex, 32)),
                                          FromStored(group->Name), ListView1);
        // The id, not the row, leads ChooseGroup back to the group.
        entry->setData(Qt::UserRole, group->Id);
    }
    layout->addWidget(ListView1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("OK"));
    btnOK->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // OK only with a choice; a double click on one chooses it.
    connect(ListView1, &QListWidget::itemSelectionChanged, this,
            [this] { btnOK->setEnabled(!ListView1->selectedItems().isEmpty()); });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this] {
        if (!ListView1->selectedItems().isEmpty())
            accept();
    });

    // The context menu chooses how the list shows the groups.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    auto* styles = new QActionGroup(menu);
    const QList<QPair<QString, TStyle>> entries{
        {tr("&Icons"), vsIcons}, {tr("&List"), vsList}, {tr("&Report"), vsReport}};
    for (const auto& [text, style] : entries) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        styles->addAction(action);
        connect(action, &QAction::triggered, this, [this, style = style] { SetStyle(style); });
    }
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
        // The actions stand in the order of TStyle, so the style's value is its place in the menu:
        // vsReport is 2 and ticks the third action. A new style must go into both in the same
        // place.
        menu->actions().at(int(m_style))->setChecked(true);
        menu->exec(ListView1->viewport()->mapToGlobal(at));
    });
    SetStyle(vsReport);
    ListView1->setFocus();
}

void TfrmGroupSelect::SetStyle(TStyle style)
{
    m_style = style;
    const bool icons = style == vsIcons;
    ListView1->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    ListView1->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
    // Flow and wrapping work together. vsList fills a column downwards and goes on in the next
    // one, vsIcons fills rows from the left, and vsReport, without wrapping, stays a single
    // column.
    ListView1->setFlow(style == vsList ? QListView::TopToBottom
                                       : icons ? QListView::LeftToRight : QListView::TopToBottom);
    ListView1->setWrapping(style != vsReport);
    ListView1->setResizeMode(QListView::Adjust);
}

TGroupObject* ChooseGroup(const TGroupContainer& groups, int* position)
{
    TfrmGroupSelect dialog(groups);
    if (dialog.exec() != QDialog::Accepted || dialog.ListView1->selectedItems().isEmpty())
        return nullptr;
    const int32_t id = dialog.ListView1->selectedItems().first()->data(Qt::UserRole).toInt();
    // Written only after a choice; on cancel the caller's variable keeps its old value.
    if (position)
        *position = groups.IndexOfId(id);
    return groups.FindById(id);
}
