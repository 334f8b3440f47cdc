/*
 * Shows the one-password generator as a modal dialog. The constructor copies the page's type and
 * field values into a TGeneratorSettings of its own, so the page stays as it is while the dialog
 * is used. Generate checks those settings and puts the result of RunGenerator into edPSW, whose
 * text alone decides whether OK and Copy can be pressed. On OK, ShowGeneratorDialog copies the
 * settings back to the page and returns the text; on Cancel both are dropped.
 */
#include "generatordialog.h"

#include "clipboard.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "helptopic.h"
#include "icons.h"
#include "msgdialog.h"
#include "strengthbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The dialog while its exec() runs, else null; a second call finds the first one through it.
QPointer<TfrmGenPsw> shown;

} // namespace

TfrmGenPsw::TfrmGenPsw(const TGeneratorSettings& page, const QString& dictionaryFile,
                       QWidget* parent)
    : QDialog(parent, Qt::Tool), m_dictionaryFile(dictionaryFile)
{
    setWindowTitle(tr("Generator"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Password generator "), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    Settings = new TGeneratorSettings(false, this);
    Settings->SetType(page.Type());
    Settings->edBit->setValue(page.edBit->value());
    Settings->edTemplate->setText(page.edTemplate->text());
    // The dialog's field is limited to 16 characters and the page's is not: of 20 excluded
    // characters the first 16 arrive here.
    Settings->edExclude->setText(page.edExclude->text().left(16));
    Settings->edWords->setValue(page.edWords->value());
    Settings->edSeparator->setText(page.edSeparator->text());
    Settings->cbCapitals->setChecked(page.cbCapitals->isChecked());
    layout->addWidget(Settings);

    auto* resultRow = new QHBoxLayout;
    auto* resultLabel = new QLabel(tr("Passwo&rd:"), this);
    edPSW = new QLineEdit(this);
    edPSW->setObjectName(QStringLiteral("edPSW"));
    resultLabel->setBuddy(edPSW);
    btnCopy = new QToolButton(this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setIcon(ThemeIcon(QStringLiteral("actions/edit-copy")));
    btnCopy->setToolTip(tr("Copy to clipboard"));
    btnCopy->setAccessibleName(tr("Copy to clipboard"));
    resultRow->addWidget(resultLabel);
    resultRow->addWidget(edPSW, 1);
    resultRow->addWidget(btnCopy);
    layout->addLayout(resultRow);

    auto* buttons = new QDialogButtonBox(this);
    btnGenerate = buttons->addButton(tr("&Generate"), QDialogButtonBox::ActionRole);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    ConnectHelp(this, nullptr, [] { return 340; });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnGenerate, &QPushButton::clicked, this, &TfrmGenPsw::btnGenerateClick);
    connect(btnCopy, &QToolButton::clicked, this, &TfrmGenPsw::btnCopyClick);
    // OK and Copy need some text, so an accepted dialog does not return an empty password. Typed
    // text counts as well, since edPSW can be edited.
    auto update = [this] {
        btnCopy->setEnabled(!edPSW->text().isEmpty());
        btnOK->setEnabled(!edPSW->text().isEmpty());
    };
    connect(edPSW, &QLineEdit::textChanged, this, update);
    connect(edPSW, &QLineEdit::textChanged, Settings, &TGeneratorSettings::ShowStrength);
    update();
    // Enter makes another password instead of closing the dialog; with no default set, the button
    // box would give that role to OK.
    btnGenerate->setDefault(true);
}

void TfrmGenPsw::CopySettingsTo(TGeneratorSettings& page) const
{
    page.SetType(Settings->Type());
    page.edBit->setValue(Settings->edBit->value());
    page.edTemplate->setText(Settings->edTemplate->text());
    page.edExclude->setText(Settings->edExclude->text());
    page.edWords->setValue(Settings->edWords->value());
    page.edSeparator->setText(Settings->edSeparator->text());
    page.cbCapitals->setChecked(Settings->cbCapitals->isChecked());
}

void TfrmGenPsw::btnGenerateClick()
{
    const int type = Settings->Type();
    if (type == TGeneratorSettings::ptCasual && !Settings->CheckBox1->isChecked() &&
        !Settings->CheckBox2->isChecked() && !Settings->CheckBox3->isChecked() &&
        !Settings->CheckBox4->isChecked()) {
        QApplication::beep();
        WarningDialog(tr("Impossible combination!"), Settings->gbContain, 60, -15);
        return;
    }
    // Checked for the template type only, as the field keeps its text while disabled: "AA0" is
    // refused, "AA09" passes.
    if (type == TGeneratorSettings::ptTemplate && Settings->edTemplate->text().size() < 4) {
        QApplication::beep();
        WarningDialog(tr("Length of template must 4 characters or more!"), Settings->edTemplate,
                      20, -5);
        Settings->edTemplate->setFocus();
        return;
    }
    // The test is on the optional, not on the text: a failed run keeps the earlier password, while
    // an empty result clears the field and so turns OK off.
    if (const auto result = RunGenerator(Settings, Settings->Request(m_dictionaryFile, 1)))
        edPSW->setText(*result);
}

void TfrmGenPsw::btnCopyClick()
{
    // The caret is noted first and put back last, so copying a selection only removes the
    // highlight.
    const int caret = edPSW->cursorPosition();
    CopySecretText(edPSW->hasSelectedText() ? edPSW->selectedText() : edPSW->text());
    edPSW->deselect();
    edPSW->setCursorPosition(caret);
}

QString ShowGeneratorDialog(TGeneratorSettings& page, const QString& dictionaryFile)
{
    // exec() below runs its own event loop, so this function can be entered again while a dialog
    // is open. The second caller gets the same empty text as after Cancel.
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return {};
    }
    // Centred on the screen.
    TfrmGenPsw dialog(page, dictionaryFile);
    shown = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    shown = nullptr;
    if (!accepted)
        return {};
    // After exec() the dialog is hidden but still alive, so its fields can be read until this
    // function returns.
    dialog.CopySettingsTo(page);
    return dialog.edPSW->text();
}
