/*
 * Makes passwords in bulk, shows them one a line and saves them. Generate turns the settings into
 * a request and gives it to RunGenerator, which the generator dialog calls as well; the text that
 * comes back replaces the content of PswMemo. The strength bar follows the caret's line there, and
 * Save as writes the whole text. Changes of type or classes reach the buttons through the Changed
 * signal, but changes of PswMemo do not, so code that alters the results must call UpdateButtons
 * afterwards.
 */
#include "generatorpage.h"

#include "errors.h"
#include "filesystem.h"
#include "generatorsettings.h"
#include "msgdialog.h"
#include "strengthbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

// An empty optional means the run was refused or failed and the user has been told; a filled one
// may still hold an empty text. CheckFeasible comes first, so a request it refuses does not start
// the generator.
std::optional<QString> RunGenerator(TGeneratorSettings* settings, const TGeneratorRequest& request)
{
    if (!settings->CheckFeasible(request))
        return std::nullopt;
    // Override cursors form a stack, so each way out below restores this one once, and does so
    // before a message box opens, or the hourglass would stay over it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<QString> result;
    try {
        result = GeneratePasswords(request);
    } catch (const TGeneratorError& e) {
        QApplication::restoreOverrideCursor();
        ErrorDialog(QObject::tr("No passwords were made: %1.").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    } catch (const TStorageError& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(settings->window(), QApplication::applicationName(),
                              QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    QApplication::restoreOverrideCursor();
    // Request sets the dictionary path for good-looking passwords only, so an empty text here
    // means that the dictionary gave no words. The empty result is still returned, and the caller
    // shows it.
    if (result->isEmpty() && !request.dictionaryFile.isEmpty())
        WarningDialog(QObject::tr("The dictionary holds no words."), settings->rgPSWType, 60, -15);
    return result;
}

TPasswordGeneratorPage::TPasswordGeneratorPage(const QString& dictionaryFile, QWidget* parent)
    : QWidget(parent), m_dictionaryFile(dictionaryFile)
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    Settings = new TGeneratorSettings(true, this);
    left->addWidget(Settings);
    auto* buttons = new QHBoxLayout;
    btnGenerate = new QPushButton(tr("&Generate"), this);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    btnClear = new QPushButton(tr("Clea&r"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnSavePswAs = new QPushButton(tr("Save &as..."), this);
    btnSavePswAs->setObjectName(QStringLiteral("btnSavePswAs"));
    Button6 = new QPushButton(tr("&Default"), this);
    Button6->setObjectName(QStringLiteral("Button6"));
    for (QPushButton* button : {btnGenerate, btnClear, btnSavePswAs, Button6})
        buttons->addWidget(button);
    left->addLayout(buttons);
    left->addStretch(1);
    layout->addLayout(left);
    auto* right = new QVBoxLayout;
    auto* results = new QLabel(tr("Re&sults:"), this);
    right->addWidget(results);
    PswMemo = new QPlainTextEdit(this);
    PswMemo->setObjectName(QStringLiteral("PswMemo"));
    PswMemo->setReadOnly(true);
    PswMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    PswMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One password a line, however long.
    PswMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    results->setBuddy(PswMemo);
    right->addWidget(PswMemo, 1);
    layout->addLayout(right, 1);

    connect(btnGenerate, &QPushButton::clicked, this, &TPasswordGeneratorPage::btnGenerateClick);
    connect(btnClear, &QPushButton::clicked, this, &TPasswordGeneratorPage::btnClearClick);
    connect(btnSavePswAs, &QPushButton::clicked, this, &TPasswordGeneratorPage::btnSavePswAsClick);
    connect(Button6, &QPushButton::clicked, this, [this] { Settings->SetDefaults(); });
    connect(Settings, &TGeneratorSettings::Changed, this, &TPasswordGeneratorPage::UpdateButtons);
    // The bar speaks of the password on the caret's line, the one a reader
    // is looking at.
    auto estimate = [this] { Settings->ShowStrength(PswMemo->textCursor().block().text()); };
    connect(PswMemo, &QPlainTextEdit::cursorPositionChanged, this, estimate);
    // The text can change while the caret stays where it was, so the text's own signal is needed
    // too.
    connect(PswMemo, &QPlainTextEdit::textChanged, this, estimate);
    // A passphrase's figure is its type's: another type speaks again of the line.
    connect(Settings, &TGeneratorSettings::Changed, this, estimate);
    connect(PswMemo, &QPlainTextEdit::selectionChanged, this,
            [this] { emit SelectionChanged(PswMemo->textCursor().hasSelection()); });
    UpdateButtons();
}

// A casual password needs at least one ticked class, Symbols included; the other types do not
// depend on the boxes. As Generate is off without one, btnGenerateClick has no check for it.
void TPasswordGeneratorPage::UpdateButtons()
{
    if (Settings->Type() == TGeneratorSettings::ptCasual)
        btnGenerate->setEnabled(
            Settings->CheckBox1->isChecked() || Settings->CheckBox2->isChecked() ||
            Settings->CheckBox3->isChecked() || Settings->CheckBox4->isChecked());
    else
        btnGenerate->setEnabled(true);
    const bool results = !PswMemo->toPlainText().isEmpty();
    btnSavePswAs->setEnabled(results);
    btnClear->setEnabled(results);
}

void TPasswordGeneratorPage::btnGenerateClick()
{
    if (Settings->Type() == TGeneratorSettings::ptTemplate &&
        Settings->edTemplate->text().size() < 4) {
        QApplication::beep();
        WarningDialog(tr("The length of a template should be not less than 4 symbols"),
                      Settings->edTemplate, 20, -5);
        Settings->edTemplate->setFocus();
        return;
    }
    // No count is passed, so Request takes the one in edCount. After a failed run the earlier
    // results stay.
    if (const auto result = RunGenerator(Settings, Settings->Request(m_dictionaryFile)))
        PswMemo->setPlainText(*result);
    UpdateButtons();
}

void TPasswordGeneratorPage::btnClearClick()
{
    // Clearing also resets the strength bar, through textChanged.
    PswMemo->clear();
    UpdateButtons();
}

bool TPasswordGeneratorPage::SaveResults(const QString& path, QString& error) const
{
    // Passwords in the clear: the file is the user's alone.
    QString lines = PswMemo->toPlainText();
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The last password gets a line end too: "ab" is saved as "ab" and LF, while an empty text
    // stays an empty file.
    if (!lines.isEmpty() && !lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    std::unique_ptr<QFile> handle;
    try {
        // Failure can come as false with `error` or as a TStorageError; both leave here as false
        // with `error`, so the caller needs one check.
        return FileSystem().ReplaceContent(path, lines.toUtf8(), handle, error);
    } catch (const TStorageError& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}

void TPasswordGeneratorPage::btnSavePswAsClick()
{
    QFileDialog dialog(this, tr("Save passwords"), QString(), tr("Text files (*.txt)"));
    dialog.setObjectName(QStringLiteral("SaveDialog2"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "list" becomes "list.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("passwords.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!SaveResults(dialog.selectedFiles().constFirst(), error))
        ErrorDialog(error);
}
