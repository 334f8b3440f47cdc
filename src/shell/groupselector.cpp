#include "groupselector.h"

#include "icons.h"
#include "model.h"

#include <QComboBox>
#include <QEvent>
#include <QListWidget>

namespace {

// The tag of the list's "no groups" line; other entries carry a group's Id.
constexpr int kPlaceholderTag = -1;

} // namespace

TGroupSelector::TGroupSelector(QListWidget& list, QComboBox& combo, QObject* parent)
    : QObject(parent), m_list(list), m_combo(combo), m_viewport(list.viewport())
{
    connect(&list, &QListWidget::currentItemChanged, this, &TGroupSelector::Clicked);
    connect(&combo, &QComboBox::currentIndexChanged, this, &TGroupSelector::ComboChanged);
    list.viewport()->installEventFilter(this);
}

void TGroupSelector::Fill(const TGroupContainer* groups)
{
    const QSignalBlocker quietList(m_list), quietCombo(m_combo);
    m_list.clear();
    m_combo.clear();
    if (!groups)
        return;
    m_combo.addItem(QIcon(GroupImage(0, 16)), tr("All groups"));
    for (const auto& group : *groups) {
        const QIcon image(GroupImage(group->IconIndex, 16));
        auto* entry = new QListWidgetItem(image, FromStored(group->Name), &m_list);
        entry->setData(Qt::UserRole, group->Id);
        m_combo.addItem(image, FromStored(group->Name), group->Id);
    }
    if (groups->Count() == 0) {
        auto* placeholder = new QListWidgetItem(tr("There no groups in this database..."), &m_list);
        placeholder->setFlags(Qt::NoItemFlags);
        placeholder->setData(Qt::UserRole, kPlaceholderTag);
        FitPlaceholder();
    }
}

bool TGroupSelector::HasEntries() const
{
    return m_list.count() > 0;
}

std::optional<int32_t> TGroupSelector::CurrentId(bool selected) const
{
    const QListWidgetItem* entry = m_list.currentItem();
    if (!entry || (selected && !entry->isSelected()))
        return std::nullopt;
    const int id = entry->data(Qt::UserRole).toInt();
    if (id == kPlaceholderTag)
        return std::nullopt;
    return id;
}

int TGroupSelector::EntryOf(int32_t id) const
{
    for (int i = 0; i < m_list.count(); ++i) {
        if (m_list.item(i)->data(Qt::UserRole).toInt() == id)
            return i;
    }
    return -1;
}

int TGroupSelector::CurrentIndex() const
{
    return m_combo.currentIndex();
}

int TGroupSelector::Count() const
{
    return m_combo.count();
}

void TGroupSelector::Select(const TGroupObject* group)
{
    SelectIndex(group ? EntryOf(group->Id) + 1 : 0);
}

void TGroupSelector::SelectIndex(int index)
{
    if (m_combo.currentIndex() == index)
        ComboChanged(index);
    else
        m_combo.setCurrentIndex(index);
}

void TGroupSelector::Mark(int32_t id)
{
    const int entry = EntryOf(id);
    if (entry >= 0) {
        const QSignalBlocker quiet(m_list);
        m_list.setCurrentRow(entry);
    }
    const QSignalBlocker quiet(m_combo);
    m_combo.setCurrentIndex(entry + 1);
}

void TGroupSelector::Rename(const TGroupObject& group)
{
    const QSignalBlocker quietList(m_list), quietCombo(m_combo);
    const int entry = EntryOf(group.Id);
    if (entry < 0)
        return;
    const QIcon image(GroupImage(group.IconIndex, 16));
    m_list.item(entry)->setText(FromStored(group.Name));
    m_list.item(entry)->setIcon(image);
    m_combo.setItemText(entry + 1, FromStored(group.Name));
    m_combo.setItemIcon(entry + 1, image);
}

void TGroupSelector::Clicked(QListWidgetItem* entry)
{
    if (!entry || entry->data(Qt::UserRole).toInt() == kPlaceholderTag)
        return;
    // The selector follows; its change shows the group.
    const int index = m_list.row(entry) + 1;
    if (m_combo.currentIndex() != index)
        m_combo.setCurrentIndex(index);
    else
        emit Reselected(entry->data(Qt::UserRole).toInt());
}

void TGroupSelector::ComboChanged(int index)
{
    if (m_list.count() == 0 || m_combo.count() == 0)
        return;
    if (index < 1) {
        const QSignalBlocker quiet(m_list);
        m_list.setCurrentItem(nullptr);
        m_list.clearSelection();
        emit AllChosen();
        return;
    }
    QListWidgetItem* entry = m_list.item(index - 1);
    if (!entry)
        return;
    {
        const QSignalBlocker quiet(m_list);
        m_list.setCurrentItem(entry);
    }
    emit GroupChosen(entry->data(Qt::UserRole).toInt());
}

bool TGroupSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        FitPlaceholder();
    return QObject::eventFilter(watched, event);
}

void TGroupSelector::FitPlaceholder()
{
    // A list measures an item on one line; the placeholder wraps to the
    // list's width instead of scrolling sideways.
    QListWidgetItem* first = m_list.item(0);
    if (!first || first->data(Qt::UserRole).toInt() != kPlaceholderTag)
        return;
    const int width = std::max(m_list.viewport()->width() - 8, 40);
    const QRect text = m_list.fontMetrics().boundingRect(QRect(0, 0, width, 1000),
                                                         Qt::TextWordWrap, first->text());
    first->setSizeHint(QSize(width, text.height() + 6));
}
