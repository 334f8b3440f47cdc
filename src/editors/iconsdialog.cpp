/*
 * Lets the user pick one of the kGroupImages group images from a grid and shows the pick in a
 * preview. The row in the list is the image index, and Chosen depends on that. A change of
 * selection drives both the OK button and the preview.
 */
#include "iconsdialog.h"

#include "icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmIcons::TfrmIcons(int current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Select Image"));
    setMinimumSize(280, 280);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(tr("Images"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setGridSize(QSize(52, 56));
    // The caption is one more than the index: image 4 reads "5" but stands in row 4. Sorting the
    // list would break this match.
    for (int i = 0; i < kGroupImages; ++i)
        new QListWidgetItem(QIcon(GroupImage(i, 32)), QString::number(i + 1), ListView1);
    layout->addWidget(ListView1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setFixedSize(48, 48);
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setFrameShape(QFrame::StyledPanel);
    bottom->addWidget(imgPreview);
    bottom->addWidget(new QLabel(tr("<- Selected Image"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("OK"));
    btnOK->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] {
        const int chosen = Chosen();
        btnOK->setEnabled(chosen >= 0);
        // An empty pixmap clears the preview when the selection goes.
        imgPreview->setPixmap(chosen >= 0 ? GroupImage(chosen, 32) : QPixmap());
    });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this] {
        if (Chosen() >= 0)
            accept();
    });
    // Done after the connections above, so that selecting the row also fills the preview and
    // enables OK. An index out of range selects nothing and leaves OK disabled.
    if (current >= 0 && current < kGroupImages) {
        ListView1->setCurrentRow(current);
        ListView1->scrollToItem(ListView1->item(current));
    }
    ListView1->setFocus();
}

int TfrmIcons::Chosen() const
{
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    // Takes the row, not the number in the caption, so the result can go straight to GroupImage.
    return selected.isEmpty() ? -1 : ListView1->row(selected.first());
}
