/*
 * Asks for the title, file name and password of a new database in a modal dialog. The Create
 * button leads to accept, which checks the fields and then hands the record to the caller's
 * TCreateFile while the dialog is still open, so a failure there costs none of the typed text.
 * ExecuteCreateDialog wraps the exchange in one call and returns the record, or an empty one after
 * a cancel.
 */
#include "createdialog.h"

#include "helptopic.h"
#include "msgdialog.h"
#include "strengthbar.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmCreate::TfrmCreate(const QString& documentsFolder, QWidget* parent, TCreateFile create)
    : QDialog(parent), m_documentsFolder(documentsFolder), m_create(std::move(create))
{
    setWindowTitle(tr("Create database"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    pages->addTab(general, tr("&General"));
    auto* form = new QFormLayout(general);

    Edit1 = new QLineEdit(tr("My database"), general);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    form->addRow(tr("&Title:"), Edit1);

    Edit2 = new QLineEdit(general);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button1 = new QPushButton(tr("&Browse..."), general);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Edit2);
    fileRow->addWidget(Button1);
    form->addRow(tr("&File name:"), fileRow);
    // QFormLayout gives a label its buddy when the field is a widget, but not when it is a layout.
    // Without this the label's Alt key would not reach Edit2.
    static_cast<QLabel*>(form->labelForField(fileRow))->setBuddy(Edit2);
    connect(Button1, &QPushButton::clicked, this, &TfrmCreate::Browse);

    Edit3 = new QLineEdit(general);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setEchoMode(QLineEdit::Password);
    form->addRow(tr("&Password:"), Edit3);
    Strength = new TStrengthBar(general);
    // The empty label puts the bar in the field column, right below the password it rates.
    form->addRow(QString(), Strength);
    connect(Edit3, &QLineEdit::textChanged, Strength, &TStrengthBar::SetPassword);
    Edit4 = new QLineEdit(general);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setEchoMode(QLineEdit::Password);
    form->addRow(tr("C&onfirmation:"), Edit4);
    layout->addWidget(pages);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* createButton = buttons->addButton(tr("&Create"), QDialogButtonBox::AcceptRole);
    createButton->setObjectName(QStringLiteral("Create"));
    createButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    ConnectHelp(this, buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole),
                [] { return 180; });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmCreate::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmCreate::reject);
    layout->addWidget(buttons);
    // The title comes first; typing replaces the proposed one.
    Edit1->setFocus();
    Edit1->selectAll();
}

// Takes the fields as they are, untrimmed. The confirmation is left out, so accept has to compare
// it before the record is used.
TDatabaseRec TfrmCreate::Record() const
{
    return {Edit1->text(), Edit2->text(), Edit3->text()};
}

void TfrmCreate::Browse()
{
    QFileDialog dialog(this, tr("Create database"), m_documentsFolder,
                       QApplication::applicationName() + tr(" database (*.svd)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name picked as "notes" comes back as "notes.svd". A name typed straight into Edit2 does
    // not pass through here and gets no suffix.
    dialog.setDefaultSuffix(QStringLiteral("svd"));
    dialog.selectFile(QString());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit2->setText(dialog.selectedFiles().constFirst());
}

// Returning without QDialog::accept keeps the dialog open. The title check also keeps a promise to
// the caller: since an accepted record has a title, an empty one can stand for a cancel.
void TfrmCreate::accept()
{
    if (Edit1->text().isEmpty()) {
        WarningDialog(tr("Incorrect database title!"), Edit1, 20, -5);
        Edit1->setFocus();
        return;
    }
    if (Edit2->text().isEmpty()) {
        WarningDialog(tr("Wrong database file name!"), Edit2, 100, -5);
        Edit2->setFocus();
        return;
    }
    // Two empty fields are equal and pass, which gives a database without a password.
    if (Edit3->text() != Edit4->text()) {
        ErrorDialog(tr("Password and Confirmation not equal!"));
        Edit3->setFocus();
        return;
    }
    // This comes after the checks because it creates the file. With no callback the dialog just
    // closes and leaves the creating to its caller.
    if (m_create && !m_create(Record())) {
        Edit2->setFocus();
        return;
    }
    QDialog::accept();
}

TDatabaseRec ExecuteCreateDialog(const QString& documentsFolder, QWidget* parent,
                                 TCreateFile create)
{
    TfrmCreate dialog(documentsFolder, parent, std::move(create));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.Record();
}
