/*
 * Holds the generator's settings as controls and turns them into a TGeneratorRequest. The checked
 * radio button is the one record of the type: ApplyType derives from it which controls are enabled
 * and whether the class boxes or the passphrase fields are shown, and Changed then tells the
 * owner. Options and SetOptions carry the values to and from a plain struct, while Request fills
 * the template, dictionary and passphrase parts only for their own type. RunGenerator passes that
 * request to CheckFeasible before any password is made, and a refusal is shown at the control to
 * blame.
 */
#include "generatorsettings.h"

#include "msgdialog.h"
#include "passphrase.h"
#include "strengthbar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char kDefaultTemplate[] = "AAA09-AAA09-AAA09";
const char kDefaultExclude[] = "0OlI1";

} // namespace

// With `withCount` false there is no count field and edCount stays null, so code that uses it must
// test it first.
TGeneratorSettings::TGeneratorSettings(bool withCount, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rgPSWType = new QGroupBox(tr("Password type"), this);
    rgPSWType->setObjectName(QStringLiteral("rgPSWType"));
    auto* types = new QVBoxLayout(rgPSWType);
    Types = new QButtonGroup(this);
    const QStringList captions{tr("&Casual password"), tr("\"Good-loo&king\" password"),
                               tr("Use te&mplate"), tr("Passp&hrase")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], rgPSWType);
        radio->setObjectName(QStringLiteral("rbType%1").arg(i));
        // The id is the caption's index, so the captions must stay in the order of TType: index 3
        // is ptPassphrase.
        Types->addButton(radio, i);
        types->addWidget(radio);
    }
    layout->addWidget(rgPSWType);

    auto* form = new QFormLayout;
    auto* lengthRow = new QHBoxLayout;
    edBit = new QSpinBox(this);
    edBit->setObjectName(QStringLiteral("edBit"));
    edBit->setRange(4, 64);
    lblBit = new QLabel(this);
    lblBit->setObjectName(QStringLiteral("lblBit"));
    lengthRow->addWidget(edBit);
    lengthRow->addWidget(lblBit);
    lengthRow->addStretch(1);
    form->addRow(tr("&Length:"), lengthRow);
    // The row is a layout, for which the form sets no buddy; without this line the label's
    // shortcut would not reach edBit.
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
    // TfrmGenPsw cuts the page's list to the same 16 characters before it fills this field.
    if (!withCount)
        edExclude->setMaxLength(16);
    form->addRow(tr("E&xclude:"), edExclude);
    layout->addLayout(form);

    gbContain = new QGroupBox(tr("Password contain"), this);
    gbContain->setObjectName(QStringLiteral("gbContain"));
    // Two columns of classes, and the passphrase's settings in their place
    // when passphrases are chosen: the page keeps the size it had with three
    // classes.
    auto* classes = new QGridLayout(gbContain);
    CheckBox1 = new QCheckBox(tr("Upper case letters (A..&Z)"), gbContain);
    CheckBox2 = new QCheckBox(tr("Lo&wer case letters (a..z)"), gbContain);
    CheckBox3 = new QCheckBox(tr("&Numbers (0..9)"), gbContain);
    CheckBox4 = new QCheckBox(tr("S&ymbols (!#$%...)"), gbContain);
    CheckBox4->setToolTip(SymbolCharacters());
    int box = 1;
    for (QCheckBox* check : {CheckBox1, CheckBox2, CheckBox3, CheckBox4}) {
        check->setObjectName(QStringLiteral("CheckBox%1").arg(box));
        // Set before the signal is connected, so building the boxes emits no Changed.
        check->setChecked(check != CheckBox4);
        classes->addWidget(check, (box - 1) / 2, (box - 1) % 2);
        ++box;
        connect(check, &QCheckBox::toggled, this, &TGeneratorSettings::Changed);
    }
    m_classesOrPhrase = new QStackedWidget(this);
    m_classesOrPhrase->addWidget(gbContain);

    gbPassphrase = new QGroupBox(tr("Passphrase"), this);
    gbPassphrase->setObjectName(QStringLiteral("gbPassphrase"));
    auto* phrase = new QFormLayout(gbPassphrase);
    auto* wordsRow = new QHBoxLayout;
    edWords = new QSpinBox(gbPassphrase);
    edWords->setObjectName(QStringLiteral("edWords"));
    edWords->setRange(1, 20);
    lblWordBits = new QLabel(gbPassphrase);
    lblWordBits->setObjectName(QStringLiteral("lblWordBits"));
    wordsRow->addWidget(edWords);
    wordsRow->addWidget(lblWordBits);
    wordsRow->addStretch(1);
    phrase->addRow(tr("Word co&unt:"), wordsRow);
    static_cast<QLabel*>(phrase->labelForField(wordsRow))->setBuddy(edWords);
    edSeparator = new QLineEdit(gbPassphrase);
    edSeparator->setObjectName(QStringLiteral("edSeparator"));
    edSeparator->setMaxLength(8);
    edWords->setAccessibleName(tr("Word count"));
    edSeparator->setAccessibleName(tr("Between words"));
    phrase->addRow(tr("&Between words:"), edSeparator);
    // Its usual content, a space, cannot be seen: taken whole on entering,
    // what is typed replaces it.
    connect(qApp, &QApplication::focusChanged, edSeparator, [this](QWidget*, QWidget* now) {
        // Selecting at once could be undone by the rest of the event, such as a click that places
        // the caret, so it waits for the event loop. With edSeparator as context the connection
        // ends with the field, though qApp lives on.
        if (now == edSeparator)
            QTimer::singleShot(0, edSeparator, &QLineEdit::selectAll);
    });
    cbCapitals = new QCheckBox(tr("Cap&italise each word"), gbPassphrase);
    cbCapitals->setObjectName(QStringLiteral("cbCapitals"));
    phrase->addRow(cbCapitals);
    m_classesOrPhrase->addWidget(gbPassphrase);
    layout->addWidget(m_classesOrPhrase);
    connect(edWords, &QSpinBox::valueChanged, this, [this] {
        lblWordBits->setText(QString::number(PassphraseBits(), 'f', 1) + tr(" bit"));
    });

    // Moving the choice toggles two buttons, one off and one on; only the second counts, so
    // Changed comes once. ApplyType runs first, so listeners find the controls already matching
    // the type.
    connect(Types, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) {
            ApplyType();
            emit Changed();
        }
    });
    // Each character counts as 8 bits: a length of 12 shows "96 bit".
    connect(edBit, &QSpinBox::valueChanged, this,
            [this](int length) { lblBit->setText(QString::number(length * 8) + tr(" bit")); });
    SetDefaults();
}

int TGeneratorSettings::Type() const
{
    // checkedId() is -1 while no button is checked, which then reads as ptCasual.
    return std::max(Types->checkedId(), 0);
}

void TGeneratorSettings::SetType(int type)
{
    // A number outside the enum, such as 7 or -1, becomes ptCasual.
    QAbstractButton* button = Types->button(type >= 0 && type <= ptPassphrase ? type : 0);
    button->setChecked(true);
    // Checking a button that is checked already emits nothing, so ApplyType is called here as
    // well; on a real change it runs twice, to the same effect.
    ApplyType();
}

// Of the four class boxes only Symbols is kept. The count is 0 where there is no count field.
TGeneratorOptions TGeneratorSettings::Options() const
{
    TGeneratorOptions options;
    options.type = Type();
    options.length = edBit->value();
    options.count = edCount ? edCount->value() : 0;
    options.pattern = edTemplate->text();
    options.exclude = edExclude->text();
    options.symbols = CheckBox4->isChecked();
    options.words = edWords->value();
    options.separator = edSeparator->text();
    options.capitals = cbCapitals->isChecked();
    return options;
}

// The spin boxes bring values into their range: a length of 100 becomes 64, a count of 0 becomes
// 1.
void TGeneratorSettings::SetOptions(const TGeneratorOptions& options)
{
    SetType(options.type);
    edBit->setValue(options.length);
    if (edCount)
        edCount->setValue(options.count);
    edTemplate->setText(options.pattern);
    edExclude->setText(options.exclude);
    CheckBox4->setChecked(options.symbols);
    edWords->setValue(options.words);
    edSeparator->setText(options.separator);
    cbCapitals->setChecked(options.capitals);
}

// Controls are disabled, not emptied, so their values are still there when the type is chosen
// again.
void TGeneratorSettings::ApplyType()
{
    const int type = Type();
    edTemplate->setEnabled(type == ptTemplate);
    for (QWidget* control : {static_cast<QWidget*>(gbContain), static_cast<QWidget*>(edBit)})
        control->setEnabled(type == ptCasual);
    edExclude->setEnabled(type == ptCasual || type == ptTemplate);
    gbPassphrase->setEnabled(type == ptPassphrase);
    // A passphrase's strength is its words', shown beside their count.
    lblBit->setVisible(type != ptPassphrase);
    m_classesOrPhrase->setCurrentWidget(type == ptPassphrase ? gbPassphrase : gbContain);
}

double TGeneratorSettings::PassphraseBits() const
{
    // The `::` picks the free function; without it the name would find this method, which takes no
    // arguments. 6 words give about 77.5 bits, 6 x 12.925.
    return ::PassphraseBits(edWords->value(), kPassphraseListSize);
}

void TGeneratorSettings::ShowStrength(const QString& password)
{
    // An empty text goes to SetPassword even for passphrases, so a blank line is not credited with
    // the words' entropy.
    if (Type() == ptPassphrase && !password.isEmpty())
        StrengthBar->SetEntropy(PassphraseBits());
    else
        StrengthBar->SetPassword(password);
}

void TGeneratorSettings::SetDefaults()
{
    SetType(ptCasual);
    edTemplate->setText(QString::fromLatin1(kDefaultTemplate));
    edExclude->setText(QString::fromLatin1(kDefaultExclude));
    edBit->setValue(10);
    // The length set above times 8; the two numbers must change together.
    lblBit->setText(QString::number(80) + tr(" bit"));
    if (edCount)
        edCount->setValue(20);
    for (QCheckBox* check : {CheckBox1, CheckBox2, CheckBox3})
        check->setChecked(true);
    CheckBox4->setChecked(false);
    edWords->setValue(6);
    lblWordBits->setText(QString::number(PassphraseBits(), 'f', 1) + tr(" bit"));
    edSeparator->setText(QStringLiteral(" "));
    cbCapitals->setChecked(false);
}

TGeneratorRequest TGeneratorSettings::Request(const QString& dictionaryFile, int count) const
{
    TGeneratorRequest request;
    request.useUpper = CheckBox1->isChecked();
    request.useLower = CheckBox2->isChecked();
    request.useDigits = CheckBox3->isChecked();
    request.templateText = Type() == ptTemplate ? edTemplate->text() : QString();
    request.exclude = edExclude->text();
    request.length = edBit->value();
    // A count given by the caller wins, then the page's field, then 1: the dialog passes 1, while
    // the page passes nothing and gets edCount.
    request.count = count > 0 ? count : edCount ? edCount->value() : 1;
    // RunGenerator takes a path here as the sign of a good-looking request, so it must stay empty
    // for other types.
    request.dictionaryFile = Type() == ptGoodLooking ? dictionaryFile : QString();
    request.useSymbols = CheckBox4->isChecked();
    if (Type() == ptPassphrase) {
        // The word list lies beside the dictionary, in the program folder.
        request.passphraseWords = edWords->value();
        // For a dictionary at /a/b/strova.dic the list is looked for in /a/b.
        request.wordListFile = QFileInfo(dictionaryFile).absolutePath() + QLatin1Char('/') +
                               QLatin1String(kPassphraseListName);
        request.separator = edSeparator->text();
        request.capitalise = cbCapitals->isChecked();
    }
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
        // `position` counts from 0 and the message from 1, so position 0 is shown as 1.
        WarningDialog(tr("Every character of template position %1 is excluded!")
                          .arg(check.position + 1),
                      edTemplate, 20, -5);
        edTemplate->setFocus();
        return false;
    case TGeneratorCheck::TooMany:
        QApplication::beep();
        // The figure is written without decimals, in the locale's manner. The dialog has no count
        // field, so there the warning stands at the template.
        WarningDialog(tr("These settings can make only %1 different passwords!")
                          .arg(QLocale().toString(check.possible, 'f', 0)),
                      edCount ? static_cast<QWidget*>(edCount) : edTemplate, 20, -5);
        return false;
    }
    // Reached only by a problem value without a case above, which counts as feasible.
    return true;
}
