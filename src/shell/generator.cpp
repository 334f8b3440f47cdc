// The main window's password generator: its page, the tray's dialog and the
// item editor's password commands, all with the page's settings.
#include "main.h"

#include "clipboard.h"
#include "generatordialog.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "itemdialog.h"
#include "labels.h"
#include "tray.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

QString TfrmStrova::DictionaryFile() const
{
    // The name is appended directly, so ProgramFolder has to end with a separator.
    return ProgramFolder + QStringLiteral("strova.dic");
}

void TfrmStrova::BuildGeneratorPage()
{
    // ApplyGeneratorSettings and ItemPasswordCommands reach the settings through this page, so it
    // must be built before either is called.
    GeneratorPage = new TPasswordGeneratorPage(DictionaryFile(), PSWGeneratorSheet);
    GeneratorPage->setObjectName(QStringLiteral("GeneratorPage"));
    FillToolPage(PSWGeneratorSheet, GeneratorPage);
    connect(GeneratorPage, &TPasswordGeneratorPage::SelectionChanged, this,
            &TfrmStrova::UpdateCommandStates);
    Commands->Bind(TCommand::PasswordGenerator, this, [this] { ShowGeneratorPage(); });
    // The browser's commands rest while a tool page is on view.
    connect(PageControl, &QStackedWidget::currentChanged, this, &TfrmStrova::UpdateCommandStates);
    Tray->pmiPasswordgenerator->setEnabled(true);
    // The settings are looked up when the action fires, so the dialog works with the page's
    // settings of that moment.
    connect(Tray->pmiPasswordgenerator, &QAction::triggered, this,
            [this] { ShowGeneratorDialog(*GeneratorPage->Settings, DictionaryFile()); });
}

void TfrmStrova::ShowGeneratorPage()
{
    ShowToolPage(PSWGeneratorSheet);
}

void TfrmStrova::ApplyGeneratorSettings(int type, int length, int count, const QString& pattern,
                                        const QString& exclude)
{
    TGeneratorSettings* settings = GeneratorPage->Settings;
    settings->SetType(type);
    // A spin box clamps what it is given to its range, so a length outside it ends up as the
    // nearest limit.
    settings->edBit->setValue(length);
    settings->edCount->setValue(count);
    settings->edTemplate->setText(pattern);
    settings->edExclude->setText(exclude);
}

// The commands hold pointers to the window and the settings, so they must not outlive either. They
// read the fields when they run, not when they are built here.
TPasswordCommands TfrmStrova::ItemPasswordCommands()
{
    TGeneratorSettings* settings = GeneratorPage->Settings;
    // One password, or a null text after the generator said why not.
    auto one = [settings](TGeneratorRequest request) {
        // The request is taken by value, so forcing the count to one leaves the caller's request
        // alone.
        request.count = 1;
        const auto made = RunGenerator(settings, request);
        return made ? *made : QString();
    };
    TPasswordCommands commands;
    commands.asSet = [this, settings, one] {
        return one(settings->Request(DictionaryFile(), 1));
    };
    commands.fromDialog = [this, settings] {
        const QString password = ShowGeneratorDialog(*settings, DictionaryFile());
        // An empty result becomes a null string, the same answer a failed run gives, so the editor
        // has one case to test.
        return password.isEmpty() ? QString() : password;
    };
    commands.casual = [settings, one] {
        // Only the length and the excluded characters come from the page; its type and template
        // are ignored, and the other fields keep the request's defaults.
        TGeneratorRequest request;
        request.exclude = settings->edExclude->text();
        request.length = settings->edBit->value();
        return one(request);
    };
    commands.goodLooking = [this, one] {
        TGeneratorRequest request;
        // The page's length and exclusions play no part here; the dictionary file is the input.
        request.length = 0;
        request.dictionaryFile = DictionaryFile();
        return one(request);
    };
    commands.fromTemplate = [settings, one] {
        TGeneratorRequest request;
        // With the three character classes off, the template and the exclusions drive the result.
        // A page set to length 12 still sends 0 here.
        request.useUpper = request.useLower = request.useDigits = false;
        request.templateText = settings->edTemplate->text();
        request.exclude = settings->edExclude->text();
        request.length = 0;
        return one(request);
    };
    return commands;
}
