#pragma once

#include "fieldroles.h"

#include <QDialog>
#include <QKeySequence>

#include <functional>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TSecretServiceOptionsBox;

// Keeping other programs' passwords (the desktop's Secret Service).
struct TSecretServiceOptions
{
    bool enabled = false;
    // Empty: the database that is open.
    QString database;
    QString group = QStringLiteral("Secret Service");
    // The plain session is refused.
    bool encryptedOnly = false;
    // Programs read without a question, as most keyrings let them.
    bool askNothing = false;
};

// The program-wide preferences the options dialog edits.
struct TProgramOptions
{
    int openMode = 0; // 0 the recent file, 1 none, 2 the custom file
    QString customFile;
    QKeySequence autoPasteKey{QStringLiteral("Ctrl+Alt+V")};
    bool confirmationAtExit = true;
    bool clearClipboardAtExit = true;
    bool clearClipboardAtLock = true;
    int clearClipboardAfter = 30; // seconds; 0 never
    int lockAfterIdle = 0;        // minutes without input; 0 never
    bool lockWhenLeft = true;     // screen saver, session locked, sleep
    // Fields whose names hold one of these words show their values as dots.
    QStringList secretWords = DefaultSecretWords();
    int colourScheme = 0; // 0 follow the desktop, 1 light, 2 dark (TColourChoice)
    // Delete alone in the item list deletes the item as Ctrl+Del does; off,
    // it does nothing there.
    bool deleteKeyDeletes = false;
    TSecretServiceOptions secretService;
    // What a database keeps beside itself of what changed or was deleted.
    int historyVersions = 10;     // versions of each item; 0 none
    int historyVersionDays = 365; // none older than so many days; 0 no limit
    int deletedDays = 30;         // deleted items and groups; 0 none
};

// "Options": edits a copy of the options; Values() holds them after OK.
class TfrmOptions : public QDialog
{
    Q_OBJECT

public:
    TfrmOptions(const TProgramOptions& options, const QString& documentsFolder,
                QWidget* parent = nullptr);

    TProgramOptions Values() const;

    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnBrowse = nullptr;
    QKeySequenceEdit* RzHotKeyEdit1 = nullptr;
    QPushButton* btnDefault = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QSpinBox* edClearClipboardAfter = nullptr;
    QSpinBox* edLockAfterIdle = nullptr;
    QCheckBox* cbLockWhenLeft = nullptr;
    QCheckBox* cbDeleteKey = nullptr;
    QLineEdit* edSecretWords = nullptr;
    QComboBox* cbColourScheme = nullptr;
    TSecretServiceOptionsBox* SecretService = nullptr;
    QPushButton* btnHistory = nullptr; // the history figures' own dialog
    QPushButton* btnOK = nullptr;

signals:
    // The hot key differs from the one the dialog was opened with: it takes
    // effect at once, even when the dialog then stays open.
    void HotKeyChanged(const QKeySequence& key);

public slots:
    void accept() override;

private:
    void Browse();
    void ShowCustomFile();

    QKeySequence m_hotKey;
    int m_historyVersions = 10;
    int m_historyVersionDays = 365;
    int m_deletedDays = 30;
    QString m_documentsFolder;
};

// One combination of a single key with Shift, Ctrl and Alt: what a hot key
// can be. Keypad and Meta modifiers are dropped.
QKeySequence HotKeyOf(const QKeySequence& typed);
