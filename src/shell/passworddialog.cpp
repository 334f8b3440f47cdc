/*
 * Asks for a new password twice and, when one is already set, for the current one too. The checks
 * run in two stages: accept() compares the two new entries while the dialog is still open, and
 * ExecutePasswordDialog() compares the current password once it has closed. The record's
 * NewPassword is written only after both have passed.
 */
#include "passworddialog.h"

#include "helptopic.h"
#include "msgdialog.h"
#include "strengthbar.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* MaskedEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TfrmPassword::TfrmPassword(const QString& oldPassword, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Password dialog"));
    auto* layout = new QVBoxLayout(this);
    lblGroupName =
        new QLabel(oldPassword.isEmpty() ? tr("Set password") : tr("Change password"), this);
    lblGroupName->setObjectName(QStringLiteral("lblGroupName"));
    QFont heading = lblGroupName->font();
    heading.setBold(true);
    lblGroupName->setFont(heading);
    layout->addWidget(lblGroupName);

    auto* form = new QFormLayout;
    Edit1 = MaskedEdit("Edit1", this);
    Edit2 = MaskedEdit("Edit2", this);
    Edit3 = MaskedEdit("Edit3", this);
    CurrentLabel = new QLabel(tr("&Current password:"), this);
    // addRow() sets the buddy itself only for a caption given as text; a ready-made label needs it
    // set by hand, or its Alt key would not reach Edit1.
    CurrentLabel->setBuddy(Edit1);
    form->addRow(CurrentLabel, Edit1);
    form->addRow(tr("&New password:"), Edit2);
    Strength = new TStrengthBar(this);
    form->addRow(QString(), Strength);
    connect(Edit2, &QLineEdit::textChanged, Strength, &TStrengthBar::SetPassword);
    form->addRow(tr("C&onfirmation:"), Edit3);
    layout->addLayout(form);
    // With no password to confirm, Edit1 is disabled and stays empty, so the later comparison with
    // the empty OldPassword still succeeds. The button colour makes the box look inactive.
    if (oldPassword.isEmpty()) {
        CurrentLabel->setEnabled(false);
        Edit1->setEnabled(false);
        QPalette face = Edit1->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        Edit1->setPalette(face);
    }

    auto* note = new QLabel(
        tr("Remember the new password well! At its loss data will be impossible to restore. "
           "Remember -  the password is case-sensitive!"),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ConnectHelp(
        this, buttons->addButton(tr("&Help..."), QDialogButtonBox::HelpRole), [] { return 200; });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmPassword::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmPassword::reject);
    layout->addWidget(buttons);
    (oldPassword.isEmpty() ? Edit2 : Edit1)->setFocus();
}

// A mismatch keeps the dialog open with both entries intact for correction. Two empty boxes count
// as equal, so an empty new password gets through to the caller.
void TfrmPassword::accept()
{
    if (Edit2->text() != Edit3->text()) {
        QApplication::beep();
        ErrorDialog(tr("Password and confirmation not equal!"));
        Edit2->setFocus();
        return;
    }
    QDialog::accept();
}

// Returns false on Cancel and on a wrong current password, leaving NewPassword as it was. A wrong
// password is noticed after the dialog has closed, so the user has to open it again to retry.
bool ExecutePasswordDialog(TPSWRecord& record, QWidget* parent)
{
    TfrmPassword dialog(record.OldPassword, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.Edit1->text() != record.OldPassword) {
        QApplication::beep();
        ErrorDialog(QObject::tr("Wrong password!"));
        return false;
    }
    record.NewPassword = dialog.Edit2->text();
    return true;
}
