/*
 * Shows remembered answers as rows and passes the position of the one to forget to the callback it
 * was given, so storing them stays the business of the code that opens it.
 */
#include "secretaccesslistdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSecretAccessList::TfrmSecretAccessList(const QStringList& rows, std::function<void(int)> forget,
                                           QWidget* parent)
    : QDialog(parent), m_forget(std::move(forget))
{
    setObjectName(QStringLiteral("frmSecretAccessList"));
    setWindowTitle(tr("Programs always allowed"));
    auto* layout = new QVBoxLayout(this);
    auto* caption =
        new QLabel(tr("These programs read these passwords without being &asked:"), this);
    layout->addWidget(caption);
    lvAllowed = new QListWidget(this);
    lvAllowed->setObjectName(QStringLiteral("lvAllowed"));
    lvAllowed->setAccessibleName(tr("Programs always allowed"));
    lvAllowed->addItems(rows);
    caption->setBuddy(lvAllowed);
    layout->addWidget(lvAllowed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    btnForget = buttons->addButton(tr("&Forget"), QDialogButtonBox::ActionRole);
    btnForget->setObjectName(QStringLiteral("btnForget"));
    // No row is current yet. The button follows the current row from here on and goes off again at
    // -1, when the list has become empty.
    btnForget->setEnabled(false);
    layout->addWidget(buttons);
    connect(lvAllowed, &QListWidget::currentRowChanged, this,
            [this](int row) { btnForget->setEnabled(row >= 0); });
    connect(btnForget, &QPushButton::clicked, this, [this] {
        const int row = lvAllowed->currentRow();
        if (row < 0)
            return;
        m_forget(row);
        // takeItem only detaches the row, so it has to be deleted here. The rows below move up:
        // once row 0 is gone, the old row 1 is passed as 0.
        delete lvAllowed->takeItem(row);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
