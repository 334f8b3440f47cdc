/*
 * Appends a masked edit and an OK/Cancel row to the caller's layout; the buttons reach the dialog
 * through its virtual accept and reject, so a subclass that overrides accept still gets its check
 * on OK.
 */
#include "passwordbox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

QLineEdit* AddPasswordPrompt(QDialog* dialog, QVBoxLayout* layout)
{
    auto* form = new QFormLayout;
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->setEchoMode(QLineEdit::Password);
    form->addRow(QDialog::tr("&Password:"), edit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return edit;
}
