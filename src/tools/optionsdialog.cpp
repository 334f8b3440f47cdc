/*
 * Builds the options form from a TProgramOptions, keeps its parts in step while the user edits,
 * and turns it back into a TProgramOptions in Values(). The constructor makes the widgets, fills
 * them and then connects most handlers, so that filling sets none of those off. The hot key and
 * the three history figures live in members: accept() updates the key, and the nested history
 * dialog updates the figures when it is accepted. Values() joins these members with what the
 * widgets show, so a newly typed hot key is in it only after accept() has run.
 */
#include "optionsdialog.h"

#include "helptopic.h"
#include "historyoptionsdialog.h"
#include "msgdialog.h"
#include "secretserviceoptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kHelpTopic = 210;
// The same text is the default of autoPasteKey in TProgramOptions; the two are written separately
// and have to be changed together.
const char kDefaultHotKey[] = "Ctrl+Alt+V";

} // namespace

QKeySequence HotKeyOf(const QKeySequence& typed)
{
    // An empty sequence stays empty, which accept() takes as no new key.
    if (typed.isEmpty())
        return {};
    // Only the first combination counts: "Ctrl+K, Ctrl+C" becomes Ctrl+K.
    const QKeyCombination first = typed[0];
    // The mask turns Ctrl+Meta+V into Ctrl+V. Passing a result through again changes nothing, and
    // the keySequenceChanged handler relies on that to come to rest.
    const Qt::KeyboardModifiers kept =
        first.keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return QKeySequence(QKeyCombination(kept, first.key()));
}

// The widgets get a parent that deletes them, so the pointers kept in the members are not owning
// ones. `options` is only read here; edits reach the caller through Values() and HotKeyChanged.
TfrmOptions::TfrmOptions(const TProgramOptions& options, const QString& documentsFolder,
                         QWidget* parent)
    : QDialog(parent), m_hotKey(options.autoPasteKey), m_documentsFolder(documentsFolder)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(this);

    auto* startup = new QGroupBox(tr("Program startup"), this);
    auto* startupLayout = new QGridLayout(startup);
    // The three buttons exclude one another because they share the group box as parent; moving one
    // to another parent would let two be checked at once.
    RadioButton1 = new QRadioButton(tr("Open &recent used file"), startup);
    RadioButton2 = new QRadioButton(tr("Do &not open file"), startup);
    RadioButton3 = new QRadioButton(tr("Open c&ustom file ->"), startup);
    Edit1 = new QLineEdit(startup);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(tr("Custom file"));
    btnBrowse = new QPushButton(tr("&Browse..."), startup);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    startupLayout->addWidget(RadioButton1, 0, 0, 1, 3);
    startupLayout->addWidget(RadioButton2, 1, 0, 1, 3);
    startupLayout->addWidget(RadioButton3, 2, 0);
    startupLayout->addWidget(Edit1, 2, 1);
    startupLayout->addWidget(btnBrowse, 2, 2);
    startupLayout->setColumnStretch(1, 1);
    layout->addWidget(startup);

    auto* autoPaste = new QGroupBox(tr("\"AutoPaste\""), this);
    auto* pasteLayout = new QHBoxLayout(autoPaste);
    auto* hotKeyLabel = new QLabel(tr("'&Hot' key:"), autoPaste);
    // The key goes in as it was stored. The handler that trims sequences is connected further
    // down, so this first one is not trimmed until accept().
    RzHotKeyEdit1 = new QKeySequenceEdit(options.autoPasteKey, autoPaste);
    RzHotKeyEdit1->setObjectName(QStringLiteral("RzHotKeyEdit1"));
    RzHotKeyEdit1->setAccessibleName(tr("Hot key"));
    hotKeyLabel->setBuddy(RzHotKeyEdit1);
    btnDefault = new QPushButton(tr("De&fault"), autoPaste);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    pasteLayout->addWidget(hotKeyLabel);
    pasteLayout->addWidget(RzHotKeyEdit1, 1);
    pasteLayout->addWidget(btnDefault);
    layout->addWidget(autoPaste);

    auto* extra = new QGroupBox(tr("Extra"), this);
    auto* extraLayout = new QGridLayout(extra);
    CheckBox3 = new QCheckBox(tr("Confirmation at e&xit"), extra);
    CheckBox1 = new QCheckBox(tr("Clear clipboard &at exit"), extra);
    CheckBox2 = new QCheckBox(tr("Clear clipboard when &lock program"), extra);
    auto* clearLabel = new QLabel(tr("Clear clipboard after (&seconds, 0 never):"), extra);
    edClearClipboardAfter = new QSpinBox(extra);
    edClearClipboardAfter->setObjectName(QStringLiteral("edClearClipboardAfter"));
    // Without this the box would stop at 99. The range is set before the stored value is filled in
    // below, and a value outside it is drawn to the nearer end.
    edClearClipboardAfter->setRange(0, 3600);
    clearLabel->setBuddy(edClearClipboardAfter);
    auto* lockLabel = new QLabel(tr("Lock after i&dle (minutes, 0 never):"), extra);
    edLockAfterIdle = new QSpinBox(extra);
    edLockAfterIdle->setObjectName(QStringLiteral("edLockAfterIdle"));
    edLockAfterIdle->setRange(0, 1440);
    lockLabel->setBuddy(edLockAfterIdle);
    extraLayout->addWidget(CheckBox3, 0, 0, 1, 2);
    extraLayout->addWidget(CheckBox1, 1, 0, 1, 2);
    extraLayout->addWidget(CheckBox2, 2, 0, 1, 2);
    extraLayout->addWidget(clearLabel, 3, 0);
    extraLayout->addWidget(edClearClipboardAfter, 3, 1);
    extraLayout->addWidget(lockLabel, 4, 0);
    extraLayout->addWidget(edLockAfterIdle, 4, 1);
    cbLockWhenLeft =
        new QCheckBox(tr("Loc&k when the screen saver starts, the session locks or it sleeps"), extra);
    cbLockWhenLeft->setObjectName(QStringLiteral("cbLockWhenLeft"));
    extraLayout->addWidget(cbLockWhenLeft, 5, 0, 1, 2);
    auto* secretLabel = new QLabel(tr("Secret fields: names holding one of these &words"), extra);
    edSecretWords = new QLineEdit(extra);
    edSecretWords->setObjectName(QStringLiteral("edSecretWords"));
    edSecretWords->setAccessibleName(tr("Secret field words"));
    edSecretWords->setToolTip(tr("Separated by commas; their values show as dots"));
    secretLabel->setBuddy(edSecretWords);
    extraLayout->addWidget(secretLabel, 6, 0, 1, 2);
    extraLayout->addWidget(edSecretWords, 7, 0, 1, 2);
    auto* schemeLabel = new QLabel(tr("Colour sch&eme:"), extra);
    cbColourScheme = new QComboBox(extra);
    cbColourScheme->setObjectName(QStringLiteral("cbColourScheme"));
    // In the order of the stored numbers.
    cbColourScheme->addItems({tr("Follow the desktop"), tr("Light"), tr("Dark")});
    cbColourScheme->setAccessibleName(tr("Colour scheme"));
    schemeLabel->setBuddy(cbColourScheme);
    extraLayout->addWidget(schemeLabel, 8, 0);
    extraLayout->addWidget(cbColourScheme, 8, 1);
    cbDeleteKey = new QCheckBox(tr("Delete key deletes the selected &item (as Ctrl+Del)"), extra);
    cbDeleteKey->setObjectName(QStringLiteral("cbDeleteKey"));
    extraLayout->addWidget(cbDeleteKey, 9, 0, 1, 2);
    layout->addWidget(extra);

    // The box holds its own widgets for these settings; Values() gets them back through Fill().
    SecretService = new TSecretServiceOptionsBox(options.secretService, this);
    layout->addWidget(SecretService);
    // Kept in the data folder, beside the attached files; set in a dialog
    // of its own, where its figures have keys of their own.
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(
        new QLabel(tr("Former versions of items and deleted items are kept for a while."), this),
        1);
    btnHistory = new QPushButton(tr("History si&ze..."), this);
    btnHistory->setObjectName(QStringLiteral("btnHistory"));
    historyRow->addWidget(btnHistory);
    layout->addLayout(historyRow);
    // The dialog starts from the members and not from `options`, so opening it a second time shows
    // the figures accepted the first time. Cancel leaves them as they were. Nothing is passed on
    // from here: the figures wait in the members for Values().
    connect(btnHistory, &QPushButton::clicked, this, [this] {
        TfrmHistoryOptions dialog(m_historyVersions, m_historyVersionDays, m_deletedDays, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_historyVersions = dialog.edHistoryVersions->value();
        m_historyVersionDays = dialog.edHistoryDays->value();
        m_deletedDays = dialog.edDeletedDays->value();
    });

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnOK->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    ConnectHelp(
        this, buttons->addButton(QDialogButtonBox::Help), [] { return kHelpTopic; });
    layout->addWidget(buttons);
    // This goes to the override, which can keep the dialog open; Cancel goes straight to
    // QDialog::reject and skips the file check and the hot key.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A number other than 1 or 2 selects the recent file, and Values() then gives it back as 0.
    switch (options.openMode) {
    case 1:
        RadioButton2->setChecked(true);
        break;
    case 2:
        RadioButton3->setChecked(true);
        break;
    default:
        RadioButton1->setChecked(true);
        break;
    }
    Edit1->setText(options.customFile);
    CheckBox3->setChecked(options.confirmationAtExit);
    CheckBox1->setChecked(options.clearClipboardAtExit);
    CheckBox2->setChecked(options.clearClipboardAtLock);
    edClearClipboardAfter->setValue(options.clearClipboardAfter);
    edLockAfterIdle->setValue(options.lockAfterIdle);
    cbLockWhenLeft->setChecked(options.lockWhenLeft);
    cbDeleteKey->setChecked(options.deleteKeyDeletes);
    edSecretWords->setText(SecretWordsText(options.secretWords));
    // A stored number outside 0 to 2 is drawn to the nearer end, 7 to 2, so that an entry is
    // selected and Values() returns a valid index.
    cbColourScheme->setCurrentIndex(std::clamp(options.colourScheme, 0, 2));
    // Taken over unclamped: a figure beyond the spin boxes' ranges is cut only when the history
    // dialog is opened and accepted.
    m_historyVersions = options.historyVersions;
    m_historyVersionDays = options.historyVersionDays;
    m_deletedDays = options.deletedDays;
    // Called by hand because the radio buttons were set before their toggled signals are
    // connected; otherwise the file field could start in the wrong state.
    ShowCustomFile();

    // Changing the choice toggles two buttons, so the slot runs twice; it only reads the state of
    // RadioButton3, so the second run does no harm.
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
        connect(radio, &QRadioButton::toggled, this, &TfrmOptions::ShowCustomFile);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmOptions::Browse);
    connect(btnDefault, &QPushButton::clicked, this, [this] {
        RzHotKeyEdit1->setKeySequence(QKeySequence(QString::fromLatin1(kDefaultHotKey)));
    });
    // One key with Shift, Ctrl or Alt is all a hot key can be.
    connect(RzHotKeyEdit1, &QKeySequenceEdit::keySequenceChanged, this,
            [this](const QKeySequence& typed) {
                // Setting the trimmed sequence fires this signal again. The second time HotKeyOf
                // returns its argument unchanged, the comparison fails and the recursion ends.
                const QKeySequence kept = HotKeyOf(typed);
                if (kept != typed)
                    RzHotKeyEdit1->setKeySequence(kept);
            });
}

// The custom file's text is kept while the field is disabled, so switching away and back loses
// nothing, and Values() returns it in each mode.
void TfrmOptions::ShowCustomFile()
{
    const bool custom = RadioButton3->isChecked();
    Edit1->setEnabled(custom);
    btnBrowse->setEnabled(custom);
}

void TfrmOptions::Browse()
{
    // For an empty text this path would be the working directory, which exists; hence the separate
    // test for an empty text below. The documents folder serves when there is no text or its
    // folder is gone.
    const QString folder = QFileInfo(Edit1->text()).absolutePath();
    QFileDialog dialog(this, tr("Select file"),
                       !Edit1->text().isEmpty() && QFileInfo(folder).isDir() ? folder
                                                                             : m_documentsFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("svd"));
    dialog.setNameFilter(QApplication::applicationName() + tr(" database (*.svd)"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit1->setText(dialog.selectedFiles().first());
}

// Checks the file and takes over the hot key independently of each other: a bad file name keeps
// the dialog open, yet a new key is still announced.
void TfrmOptions::accept()
{
    bool stay = false;
    if (RadioButton3->isChecked()) {
        QString problem;
        // The file matters only in custom mode. A folder of that name also counts as not found,
        // since isFile() is false for it.
        if (Edit1->text().isEmpty())
            problem = tr("Enter a custom file name here");
        else if (!QFileInfo(Edit1->text()).isFile())
            problem = tr("Custom file not found!");
        if (!problem.isEmpty()) {
            QApplication::beep();
            ErrorDialog(problem, Edit1, 20, -5);
            Edit1->setFocus();
            stay = true;
        }
    }
    // Trimmed again because the sequence set in the constructor never went through the handler.
    const QKeySequence key = HotKeyOf(RzHotKeyEdit1->keySequence());
    // A cleared field keeps the former key. Storing the new key before the signal means a second
    // OK, after a wrong file name was corrected, does not announce the same key again.
    if (!key.isEmpty() && key != m_hotKey) {
        m_hotKey = key;
        emit HotKeyChanged(key);
    }
    if (!stay)
        QDialog::accept();
}

TProgramOptions TfrmOptions::Values() const
{
    TProgramOptions values;
    // The reverse of the switch in the constructor; the two mappings have to agree.
    values.openMode = RadioButton3->isChecked() ? 2 : RadioButton2->isChecked() ? 1 : 0;
    values.customFile = Edit1->text();
    // The member and not the field: text typed but not yet accepted is left out.
    values.autoPasteKey = m_hotKey;
    values.confirmationAtExit = CheckBox3->isChecked();
    values.clearClipboardAtExit = CheckBox1->isChecked();
    values.clearClipboardAtLock = CheckBox2->isChecked();
    values.clearClipboardAfter = edClearClipboardAfter->value();
    values.lockAfterIdle = edLockAfterIdle->value();
    values.lockWhenLeft = cbLockWhenLeft->isChecked();
    values.deleteKeyDeletes = cbDeleteKey->isChecked();
    values.secretWords = SecretWordsFromText(edSecretWords->text());
    values.colourScheme = cbColourScheme->currentIndex();
    SecretService->Fill(values.secretService);
    values.historyVersions = m_historyVersions;
    values.historyVersionDays = m_historyVersionDays;
    values.deletedDays = m_deletedDays;
    return values;
}
