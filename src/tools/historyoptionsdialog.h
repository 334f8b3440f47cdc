#pragma once

#include <QDialog>

class QSpinBox;

// Options > "History...": how much a database keeps beside itself of its
// items' former versions and of deleted items.
class TfrmHistoryOptions : public QDialog
{
    Q_OBJECT

public:
    TfrmHistoryOptions(int versions, int versionDays, int deletedDays, QWidget* parent = nullptr);

    QSpinBox* edHistoryVersions = nullptr;
    QSpinBox* edHistoryDays = nullptr;
    QSpinBox* edDeletedDays = nullptr;
};
