/*
 * Builds a password prompt with a masked field, runs it modally and returns the outcome as a
 * value.
 */
#include "fpsw.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmFilePassword::TfrmFilePassword(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Enter password"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("This file is password protected! Enter a password to continue..."), this));
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), Edit1);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button box only emits signals, so these two connections are what end exec() and set its
    // result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TFilePasswordAnswer AskFilePassword(QWidget* parent)
{
    TfrmFilePassword dialog(parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The text is read while the dialog still exists, and after a cancel too, so callers must
    // check accepted first.
    return {accepted, dialog.Edit1->text()};
}
