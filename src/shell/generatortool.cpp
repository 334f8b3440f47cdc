/*
 * Ties one generator page to the users of its settings: the settings file, the separate dialog and
 * the item editor's password commands. ReadSettings() fills the page's controls and
 * WriteSettings() reads them back, so the controls hold the current options; only the type hidden
 * behind a passphrase is kept here, in m_storedType. The commands are closures that read the same
 * controls when they run.
 */
#include "generatortool.h"

#include "generatordialog.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "itemdialog.h"
#include "passphrase.h"
#include "settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

// programFolder must end in a slash, as the file name is appended directly: /opt/app/ gives
// /opt/app/strova.dic. The sheet must already have a QVBoxLayout, because the static cast does not
// check it.
TGeneratorTool::TGeneratorTool(const QString& programFolder, QWidget* sheet)
    : QObject(sheet), m_dictionaryFile(programFolder + QStringLiteral("strova.dic"))
{
    Page = new TPasswordGeneratorPage(m_dictionaryFile, sheet);
    Page->setObjectName(QStringLiteral("GeneratorPage"));
    // Under the page's title strip, taking the rest of its height.
    static_cast<QVBoxLayout*>(sheet->layout())->addWidget(Page, 1);
    connect(Page, &TPasswordGeneratorPage::SelectionChanged, this,
            &TGeneratorTool::SelectionChanged);
}

void TGeneratorTool::ReadSettings(const TSettingsFile& settings)
{
    TGeneratorOptions options;
    options.type = settings.ReadInteger(ini::GenPasswordType);
    // Remembered before the passphrase flag can replace it. With type 2 and the flag set, the page
    // gets ptPassphrase, while WriteSettings() still writes 2 and true. Settings must therefore be
    // read before they are written.
    m_storedType = options.type;
    options.length = settings.ReadInteger(ini::GenLength);
    options.count = settings.ReadInteger(ini::GenCount);
    options.pattern = settings.ReadString(ini::GenTemplate);
    options.exclude = settings.ReadString(ini::GenExclude);
    if (settings.ReadBool(ini::GenPassphrase))
        options.type = TGeneratorSettings::ptPassphrase;
    options.symbols = settings.ReadBool(ini::GenSymbols);
    // Values from the file are brought into range: 0 words become 1 and 50 become 20, and the
    // separator keeps at most 8 characters.
    options.words = std::clamp(settings.ReadInteger(ini::GenPassphraseWords), 1, 20);
    options.separator = settings.ReadString(ini::GenPassphraseSeparator).left(8);
    options.capitals = settings.ReadBool(ini::GenPassphraseCapitals);
    Page->Settings->SetOptions(options);
}

void TGeneratorTool::WriteSettings(TSettingsFile& settings) const
{
    const TGeneratorOptions options = Page->Settings->Options();
    settings.Write(ini::GenLength, options.length);
    settings.Write(ini::GenCount, options.count);
    settings.Write(ini::GenTemplate, options.pattern);
    settings.Write(ini::GenExclude, options.exclude);
    const bool passphrase = options.type == TGeneratorSettings::ptPassphrase;
    settings.Write(ini::GenPasswordType, passphrase ? m_storedType : options.type);
    settings.Write(ini::GenPassphrase, passphrase);
    settings.Write(ini::GenSymbols, options.symbols);
    settings.Write(ini::GenPassphraseWords, options.words);
    settings.Write(ini::GenPassphraseSeparator, options.separator);
    settings.Write(ini::GenPassphraseCapitals, options.capitals);
}

void TGeneratorTool::ShowDialog()
{
    ShowGeneratorDialog(*Page->Settings, m_dictionaryFile);
}

bool TGeneratorTool::HasSelection() const
{
    return Page->PswMemo->textCursor().hasSelection();
}

QString TGeneratorTool::FocusedSelection() const
{
    if (!Page->PswMemo->hasFocus())
        return QString();
    // The fragment's plain text has ordinary line breaks between lines, where selectedText() would
    // give Unicode paragraph separators.
    return Page->PswMemo->textCursor().selection().toPlainText();
}

// The closures keep this and the raw settings pointer, so they must not be run after the tool or
// its page is gone. The page's controls are read only when a command runs.
TPasswordCommands TGeneratorTool::ItemPasswordCommands()
{
    TGeneratorSettings* settings = Page->Settings;
    // One password, or a null text after the generator said why not.
    auto one = [settings](TGeneratorRequest request) {
        request.count = 1;
        const auto made = RunGenerator(settings, request);
        return made ? *made : QString();
    };
    TPasswordCommands commands;
    commands.asSet = [this, settings, one] {
        return one(settings->Request(m_dictionaryFile, 1));
    };
    commands.fromDialog = [this, settings] {
        const QString password = ShowGeneratorDialog(*settings, m_dictionaryFile);
        // An empty answer becomes a null string, the same sign of no password that the other
        // commands give.
        return password.isEmpty() ? QString() : password;
    };
    commands.casual = [settings, one] {
        TGeneratorRequest request;
        request.exclude = settings->edExclude->text();
        request.length = settings->edBit->value();
        return one(request);
    };
    commands.goodLooking = [this, one] {
        TGeneratorRequest request;
        request.length = 0;
        request.dictionaryFile = m_dictionaryFile;
        return one(request);
    };
    // The passphrase settings as they stand, whatever type is chosen.
    commands.passphrase = [this, settings, one] {
        TGeneratorRequest request;
        request.passphraseWords = settings->edWords->value();
        // The word list is looked for beside the dictionary: /opt/app/strova.dic leads to
        // /opt/app/ followed by kPassphraseListName.
        request.wordListFile = QFileInfo(m_dictionaryFile).absolutePath() + QLatin1Char('/') +
                               QLatin1String(kPassphraseListName);
        request.separator = settings->edSeparator->text();
        request.capitalise = settings->cbCapitals->isChecked();
        return one(request);
    };
    commands.fromTemplate = [settings, one] {
        TGeneratorRequest request;
        // Upper case, lower case and digits are switched off and the length is 0, so from the page
        // only the template and the exclusions enter the request.
        request.useUpper = request.useLower = request.useDigits = false;
        request.templateText = settings->edTemplate->text();
        request.exclude = settings->edExclude->text();
        request.length = 0;
        return one(request);
    };
    return commands;
}
