#pragma once

#include <QAbstractTableModel>

class TGroupContainer;
class TItemObject;

// The chooser's rows: every item of every group that takes part in
// AutoPaste, in order, with the group's image, the item's first value and
// the group's template.
class TAutoPasteRows : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum
    {
        colItem,
        colTemplate,
        colCount
    };

    explicit TAutoPasteRows(const TGroupContainer& groups, QObject* parent = nullptr);

    const TItemObject* ItemAt(int row) const;
    // The items of the window titled `title` come first, each group's in
    // their order: those whose name, or the site of whose web address, the
    // title holds (in any case). How many there are.
    int PutFirst(const QString& title);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<const TItemObject*> m_items;
};
