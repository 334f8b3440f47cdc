/*
 * Runs a modal password prompt and returns the typed text together with an accepted flag, which
 * lets a caller tell an empty password that was confirmed from a cancelled prompt.
 */
#include "filepassworddialog.h"

#include "passwordbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmFilePassword::TfrmFilePassword(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Enter password"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("This file is password protected! Enter a password to continue..."), this));
    Edit1 = AddPasswordPrompt(this, layout);
}

TFilePasswordAnswer AskFilePassword(QWidget* parent)
{
    TfrmFilePassword dialog(parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, dialog.Edit1->text()};
}
