/*
 * Holds the generator's settings as controls and turns them into requests for the generator.
 * Choosing a type runs ApplyType, which enables the controls that type uses, and sends Changed to
 * the owner. Options and SetOptions carry the storable values out and in, while Request also adds
 * the character classes and the dictionary. CheckFeasible takes the generator's verdict on a
 * request and shows it beside the control concerned. The strength bar is only placed here; the
 * owner feeds it.
 */
#include "generatorsettings.h"

#include "msgdialog.h"
#include "strengthbar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char kDefaultTemplate[] = "AAA09-AAA09-AAA09";
// Digits and letters that look alike in many fonts.
const char kDefaultExclude[] = "0OlI1";

} // namespace

// Without a count, edCount stays null, so each use of it here tests it first.
TGeneratorSettings::TGeneratorSettings(bool withCount, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rgPSWType = new QGroupBox(tr("Password type"), this);
    rgPSWType->setObjectName(QStringLiteral("rgPSWType"));
    auto* types = new QVBoxLayout(rgPSWType);
    Types = new QButtonGroup(this);
    // The order must match TType: the index becomes the button's id, and Type() returns that id.
    // The third caption has id 2, which is ptTemplate.
    const QStringList captions{tr("&Casual password"), tr("\"Good-loo&king\" password"),
                               tr("Use te&mplate")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], rgPSWType);
        radio->setObjectName(QStringLiteral("rbType%1").arg(i));
        Types->addButton(radio, i);
        types->addWidget(radio);
    }
    layout->addWidget(rgPSWType);

    auto* form = new QFormLayout;
    auto* lengthRow = new QHBoxLayout;
    edBit = new QSpinBox(this);
    edBit->setObjectName(QStringLiteral("edBit"));
    // The spin box also clamps values set by code: a stored length of 100 becomes 64.
    edBit->setRange(4, 64);
    lblBit = new QLabel(this);
    lblBit->setObjectName(QStringLiteral("lblBit"));
    lengthRow->addWidget(edBit);
    lengthRow->addWidget(lblBit);
    lengthRow->addStretch(1);
    form->addRow(tr("&Length:"), lengthRow);
    // addRow gives its label a buddy for a widget but not for a layout, so the shortcut of
    // "Length" would lead nowhere without this.
    static_cast<QLabel*>(form->labelForField(lengthRow))->setBuddy(edBit);
    // The estimate of the password made last, under the length's own figure.
    StrengthBar = new TStrengthBar(this);
    form->addRow(tr("Strength:"), StrengthBar);
    if (withCount) {
        edCount = new QSpinBox(this);
        edCount->setObjectName(QStringLiteral("edCount"));
        edCount->setRange(1, 1000);
        form->addRow(tr("C&ount:"), edCount);
    }
    edTemplate = new QLineEdit(this);
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    form->addRow(tr("Tem&plate:"), edTemplate);
    edExclude = new QLineEdit(this);
    edExclude->setObjectName(QStringLiteral("edExclude"));
    if (!withCount)
        edExclude->setMaxLength(16);
    form->addRow(tr("E&xclude:"), edExclude);
    layout->addLayout(form);

    gbContain = new QGroupBox(tr("Password contain"), this);
    gbContain->setObjectName(QStringLiteral("gbContain"));
    auto* classes = new QVBoxLayout(gbContain);
    CheckBox1 = new QCheckBox(tr("Upper case letters (A..&Z)"), gbContain);
    CheckBox2 = new QCheckBox(tr("Lo&wer case letters (a..z)"), gbContain);
    CheckBox3 = new QCheckBox(tr("&Numbers (0..9)"), gbContain);
    int box = 1;
    for (QCheckBox* check : {CheckBox1, CheckBox2, CheckBox3}) {
        check->setObjectName(QStringLiteral("CheckBox%1").arg(box++));
        check->setChecked(true);
        classes->addWidget(check);
        // Connected after the box is ticked, so building the controls sends no Changed from here.
        connect(check, &QCheckBox::toggled, this, &TGeneratorSettings::Changed);
    }
    layout->addWidget(gbContain);

    connect(Types, &QButtonGroup::idToggled, this, [this](int, bool on) {
        // A switch of type toggles two buttons, the old one off and the new one on. Acting on the
        // second alone sends Changed once.
        if (on) {
            ApplyType();
            emit Changed();
        }
    });
    connect(edBit, &QSpinBox::valueChanged, this,
            [this](int length) { lblBit->setText(QString::number(length * 8) + tr(" bit")); });
    // Must come last: it writes to controls created above and relies on the connections just made.
    SetDefaults();
}

int TGeneratorSettings::Type() const
{
    // checkedId() is -1 when no button is checked; that counts as type 0.
    return std::max(Types->checkedId(), 0);
}

void TGeneratorSettings::SetType(int type)
{
    // A type outside 0 to 2, such as 7 from a settings file, falls back to 0.
    QAbstractButton* button = Types->button(type >= 0 && type <= 2 ? type : 0);
    button->setChecked(true);
    // Checking a button that is already checked sends no signal, so the enabled states are set
    // here in any case.
    ApplyType();
}

TGeneratorOptions TGeneratorSettings::Options() const
{
    TGeneratorOptions options;
    options.type = Type();
    options.length = edBit->value();
    // Zero stands for "no count field". Given to SetOptions of settings that have one, it is
    // raised to 1, the field's minimum.
    options.count = edCount ? edCount->value() : 0;
    options.pattern = edTemplate->text();
    options.exclude = edExclude->text();
    return options;
}

void TGeneratorSettings::SetOptions(const TGeneratorOptions& options)
{
    SetType(options.type);
    edBit->setValue(options.length);
    if (edCount)
        edCount->setValue(options.count);
    edTemplate->setText(options.pattern);
    edExclude->setText(options.exclude);
}

// Casual uses length and classes, template uses the template, and both use the exclusions.
// Disabled controls keep their values, so switching back to a type restores what was entered.
void TGeneratorSettings::ApplyType()
{
    const int type = Type();
    edTemplate->setEnabled(type == ptTemplate);
    for (QWidget* control : {static_cast<QWidget*>(gbContain), static_cast<QWidget*>(edBit)})
        control->setEnabled(type == ptCasual);
    edExclude->setEnabled(type != ptGoodLooking);
}

void TGeneratorSettings::SetDefaults()
{
    SetType(ptCasual);
    edTemplate->setText(QString::fromLatin1(kDefaultTemplate));
    edExclude->setText(QString::fromLatin1(kDefaultExclude));
    edBit->setValue(10);
    // The same text the length handler makes, 10 * 8 = 80; change it together with the length
    // above.
    lblBit->setText(QString::number(80) + tr(" bit"));
    if (edCount)
        edCount->setValue(20);
    for (QCheckBox* check : {CheckBox1, CheckBox2, CheckBox3})
        check->setChecked(true);
}

TGeneratorRequest TGeneratorSettings::Request(const QString& dictionaryFile, int count) const
{
    TGeneratorRequest request;
    request.useUpper = CheckBox1->isChecked();
    request.useLower = CheckBox2->isChecked();
    request.useDigits = CheckBox3->isChecked();
    request.templateText = Type() == ptTemplate ? edTemplate->text() : QString();
    // Exclusions, length and classes go along whatever the type, even from disabled controls.
    request.exclude = edExclude->text();
    request.length = edBit->value();
    // A positive argument wins, then the count field, then 1. The dialog passes 1; the page passes
    // nothing and gets its field's value, 20 by default.
    request.count = count > 0 ? count : edCount ? edCount->value() : 1;
    request.dictionaryFile = Type() == ptGoodLooking ? dictionaryFile : QString();
    return request;
}

bool TGeneratorSettings::CheckFeasible(const TGeneratorRequest& request)
{
    const TGeneratorCheck check = CheckRequest(request);
    switch (check.problem) {
    case TGeneratorCheck::Fine:
        return true;
    case TGeneratorCheck::NoCharacters:
        QApplication::beep();
        WarningDialog(tr("The ticked characters, less the excluded ones, cannot make a password "
                         "of this length!"),
                      gbContain, 60, -15);
        return false;
    case TGeneratorCheck::TemplatePosition:
        QApplication::beep();
        // Positions count from 0 in the check and from 1 for the user: position 4 is shown as 5.
        WarningDialog(tr("Every character of template position %1 is excluded!")
                          .arg(check.position + 1),
                      edTemplate, 20, -5);
        edTemplate->setFocus();
        return false;
    case TGeneratorCheck::TooMany:
        QApplication::beep();
        // Format 'f' with no decimals writes a large number in full instead of with an exponent.
        WarningDialog(tr("These settings can make only %1 different passwords!")
                          .arg(QLocale().toString(check.possible, 'f', 0)),
                      edCount ? static_cast<QWidget*>(edCount) : edTemplate, 20, -5);
        return false;
    }
    // Reached only by a problem value that has no case above; it does not block generating.
    return true;
}
