#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// The image chooser: every group image, numbered from 1, with a preview.
class TfrmIcons : public QDialog
{
    Q_OBJECT

public:
    // `current` is selected and focused at first.
    explicit TfrmIcons(int current, QWidget* parent = nullptr);
    // The chosen image, or -1 when none is selected.
    int Chosen() const;

    QListWidget* ListView1;
    QLabel* imgPreview;
    QPushButton* btnOK;
};
