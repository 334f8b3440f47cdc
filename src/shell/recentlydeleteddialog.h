#pragma once

#include "keptrecord.h"

#include <QDialog>

#include <functional>
#include <vector>

class QPushButton;
class QTreeWidget;

// Edit > "Recently Deleted...": the items and groups deleted in the open
// database that are still kept, with the means to bring one back or to let
// it go for good. What it does to the database it asks of its owner.
class TfrmRecentlyDeleted : public QDialog
{
    Q_OBJECT

public:
    struct TActions
    {
        // The records as they are now, the last deleted first.
        std::function<std::vector<TDeletedRecord>()> list;
        // Each true when it was done; a refusal has been told already.
        std::function<bool(const TDeletedRecord&)> restore;
        std::function<bool(const TDeletedRecord&)> discard;
    };
    TfrmRecentlyDeleted(const TActions& actions, int keptDays, QWidget* parent = nullptr);

    QTreeWidget* DeletedList;
    QPushButton* btnRestore;
    QPushButton* btnDeleteNow;

    void Refill();

private:
    const TDeletedRecord* Selected() const;
    void Restore();
    void DeleteNow();

    TActions m_actions;
    std::vector<TDeletedRecord> m_records;
};
