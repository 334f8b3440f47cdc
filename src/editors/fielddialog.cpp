/*
 * Asks for a field's name and type in a modal dialog. RunFieldDialog fills the boxes, runs the
 * dialog and copies the values back after OK. accept() keeps the dialog open until the name is
 * filled in and the caller's isUnique agrees, so what counts as a duplicate is the caller's rule.
 */
#include "fielddialog.h"

#include "bytelimit.h"
#include "fieldtypes.h"
#include "model.h"
#include "msgdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmFieldProp::TfrmFieldProp(std::function<bool(const QString&)> isUnique, QWidget* parent)
    : QDialog(parent), m_isUnique(std::move(isUnique))
{
    setWindowTitle(tr("Field property"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    pages->addTab(general, tr("&General"));
    auto* form = new QFormLayout(general);
    Edit1 = new QLineEdit(general);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    LimitBytes(Edit1, kMaxNameLength);
    form->addRow(tr("&Name:"), Edit1);
    cbTypes = new QComboBox(general);
    cbTypes->setObjectName(QStringLiteral("cbTypes"));
    // Added in the order of the type numbers, so the index in the box is the type itself;
    // RunFieldDialog relies on that in both directions.
    for (int type = 0; type < kFieldTypes; ++type)
        cbTypes->addItem(FieldTypeIcon(type), FieldTypeName(type));
    form->addRow(tr("&Type:"), cbTypes);
    layout->addWidget(pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFieldProp::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Edit1->setFocus();
}

void TfrmFieldProp::accept()
{
    const QString name = Edit1->text();
    if (name.isEmpty()) {
        WarningDialog(tr("Enter a field name!"), Edit1, 30, -15);
        Edit1->setFocus();
        return;
    }
    // An empty function means no check for duplicates. The name is passed as typed; upper case is
    // only for the message.
    if (m_isUnique && !m_isUnique(name)) {
        WarningDialog(tr("Field name ") + QStringLiteral("'%1'").arg(name.toUpper()) +
                      tr(" already exists!"));
        Edit1->setFocus();
        return;
    }
    QDialog::accept();
}

bool RunFieldDialog(QString& name, int& type, std::function<bool(const QString&)> isUnique,
                    QWidget* parent)
{
    TfrmFieldProp dialog(std::move(isUnique), parent);
    dialog.Edit1->setText(name);
    // A type outside the list, such as 7, starts at the first entry, since the box has none to
    // show for it.
    dialog.cbTypes->setCurrentIndex(type >= 0 && type < kFieldTypes ? type : 0);
    // Cancel leaves the caller's name and type as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.Edit1->text();
    type = dialog.cbTypes->currentIndex();
    return true;
}
