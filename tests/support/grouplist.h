#pragma once

#include <QAbstractItemModel>
#include <QListView>
#include <QStringList>

// The group list as a user sees it: its rows, but not the hidden first one
// ("All groups", which only the toolbar's selector shows).
inline QList<QModelIndex> ShownRows(const QListView* list)
{
    QList<QModelIndex> rows;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (!list->isRowHidden(row))
            rows << list->model()->index(row, 0);
    }
    return rows;
}

inline QStringList ShownTexts(const QListView* list)
{
    QStringList texts;
    for (const QModelIndex& row : ShownRows(list))
        texts << row.data().toString();
    return texts;
}

// The shown row `row` made current, as a click does.
inline void ChooseShownRow(QListView* list, int row)
{
    list->setCurrentIndex(ShownRows(list).value(row));
}

// The shown row that is current, or -1.
inline int CurrentShownRow(const QListView* list)
{
    return int(ShownRows(list).indexOf(list->currentIndex()));
}
