#include "recentlydeleteddialog.h"

#include "daycount.h"
#include "helptopic.h"
#include "model.h"
#include "msgdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Moment(double days)
{
    return QLocale().toString(daycount::ToDateTime(days), QLocale::ShortFormat);
}

} // namespace

TfrmRecentlyDeleted::TfrmRecentlyDeleted(const TActions& actions, int keptDays, QWidget* parent)
    : QDialog(parent), m_actions(actions)
{
    setObjectName(QStringLiteral("frmRecentlyDeleted"));
    setWindowTitle(tr("Recently Deleted"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        keptDays == 1
            ? tr("Deleted items and groups are kept for a day, with their attached files.")
            : tr("Deleted items and groups are kept for %1 days, with their attached files.")
                  .arg(keptDays),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* caption = new QLabel(tr("&Deleted:"), this);
    layout->addWidget(caption);
    DeletedList = new QTreeWidget(this);
    DeletedList->setObjectName(QStringLiteral("DeletedList"));
    DeletedList->setAccessibleName(tr("Deleted items"));
    DeletedList->setRootIsDecorated(false);
    DeletedList->setUniformRowHeights(true);
    DeletedList->setHeaderLabels({tr("Name"), tr("Group"), tr("Date deleted")});
    DeletedList->header()->setStretchLastSection(false);
    DeletedList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DeletedList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    DeletedList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    caption->setBuddy(DeletedList);
    layout->addWidget(DeletedList, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnRestore = buttons->addButton(tr("&Restore"), QDialogButtonBox::ActionRole);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnDeleteNow = buttons->addButton(tr("Delete &Now..."), QDialogButtonBox::ActionRole);
    btnDeleteNow->setObjectName(QStringLiteral("btnDeleteNow"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setAutoDefault(false);
    ConnectHelp(this, buttons->addButton(QDialogButtonBox::Help), [] { return 260; });
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnRestore, &QPushButton::clicked, this, &TfrmRecentlyDeleted::Restore);
    connect(btnDeleteNow, &QPushButton::clicked, this, &TfrmRecentlyDeleted::DeleteNow);
    connect(DeletedList, &QTreeWidget::itemDoubleClicked, this, &TfrmRecentlyDeleted::Restore);
    connect(DeletedList, &QTreeWidget::currentItemChanged, this, [this] {
        const bool chosen = Selected() != nullptr;
        btnRestore->setEnabled(chosen);
        btnDeleteNow->setEnabled(chosen);
    });
    Refill();
    resize(520, 340);
}

void TfrmRecentlyDeleted::Refill()
{
    m_records = m_actions.list ? m_actions.list() : std::vector<TDeletedRecord>();
    DeletedList->clear();
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const TDeletedRecord& record = m_records[i];
        const QString group = FromStored(record.group.name);
        QString name;
        if (record.wholeGroup)
            name = record.items.size() == 1
                       ? tr("Group '%1' with its item").arg(group)
                       : tr("Group '%1' with %2 items").arg(group).arg(record.items.size());
        else
            name = record.items.front().Name();
        auto* row = new QTreeWidgetItem(DeletedList, {name, group, Moment(record.deleted)});
        row->setData(0, Qt::UserRole, int(i));
    }
    if (DeletedList->topLevelItemCount() > 0)
        DeletedList->setCurrentItem(DeletedList->topLevelItem(0));
    const bool chosen = Selected() != nullptr;
    btnRestore->setEnabled(chosen);
    btnDeleteNow->setEnabled(chosen);
}

const TDeletedRecord* TfrmRecentlyDeleted::Selected() const
{
    const QTreeWidgetItem* row = DeletedList->currentItem();
    if (!row)
        return nullptr;
    const int index = row->data(0, Qt::UserRole).toInt();
    return index >= 0 && std::size_t(index) < m_records.size() ? &m_records[std::size_t(index)]
                                                               : nullptr;
}

void TfrmRecentlyDeleted::Restore()
{
    const TDeletedRecord* record = Selected();
    if (!record || !m_actions.restore)
        return;
    if (m_actions.restore(*record))
        Refill();
}

void TfrmRecentlyDeleted::DeleteNow()
{
    const TDeletedRecord* record = Selected();
    if (!record || !m_actions.discard)
        return;
    const QString name = DeletedList->currentItem()->text(0);
    if (!ConfirmDialog(tr("Delete '%1' for good, with its attached files and its history? It "
                          "cannot be restored then.")
                           .arg(name),
                       btnDeleteNow, 20, -5))
        return;
    if (m_actions.discard(*record))
        Refill();
}
