#pragma once

#include <QDialog>

class QLineEdit;

// The properties of one file: its name, kind, place, size, times and who
// may read and write it. It only shows; nothing here changes the file.
class TfrmFileProperties : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFileProperties(const QString& path, QWidget* parent = nullptr);

    QLineEdit* edName;
    QLineEdit* edType;
    QLineEdit* edLocation;
    QLineEdit* edSize;
    QLineEdit* edModified;
    QLineEdit* edAccess;
};

void ShowFileProperties(const QString& path, QWidget* parent);
