#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// What the page holds, as the settings file keeps it.
struct TBackupSettings
{
    bool enabled = true;
    int number = 30;
    QString folder;
};

// The Backup Manager page: its settings, the copies in the backup folder,
// and the commands over them. Restoring needs the open database closed
// first, so the page asks its owner to do it.
class TBackupManagerPage : public QWidget
{
    Q_OBJECT

public:
    explicit TBackupManagerPage(QWidget* parent = nullptr);

    // The folder the copies are in, with its delimiter.
    QString BackupFolder() const { return m_folder; }
    void SetBackupFolder(const QString& folder);
    // Enables the controls that only act while copies are made.
    void ShowEnabled(bool enabled);
    // The folder as typed (it is taken when editing ends).
    TBackupSettings Settings() const;
    void SetSettings(const TBackupSettings& settings);
    // Refills the list from the backup folder.
    void RefreshBackupList();
    // How many items a copy holds, when it can be read (the open
    // database's password); without it the column stays empty.
    void SetItemCounter(std::function<std::optional<int>(const QString& copy)> counter)
    {
        m_countItems = std::move(counter);
    }

    QCheckBox* cbBackup = nullptr;
    QLabel* lblBackupNumber = nullptr;
    QSpinBox* edBackupNumber = nullptr;
    QLabel* imgBackup = nullptr;
    QLineEdit* edBackupFolder = nullptr;
    QLabel* lblFolderMask = nullptr;
    QPushButton* btnBrowseBF = nullptr;
    QPushButton* btnOpenBF = nullptr;
    QPushButton* btnClearBF = nullptr;
    QTreeWidget* BackupListView = nullptr;
    // Names the files in the folder that are no readable copy; hidden
    // while there are none.
    QLabel* lblUnreadable = nullptr;
    QPushButton* btnRestoreFromBackup = nullptr;
    QPushButton* btnRestoreFromBackupAs = nullptr;
    QPushButton* btnBackupDelete = nullptr;

signals:
    void EnabledChanged(bool enabled);
    void NumberChanged(int number);
    void BackupFolderChanged(const QString& folder);
    // Restore `copy` into `target` (empty: where the copy came from).
    void RestoreRequested(const QString& copy, const QString& target);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString SelectedCopy() const;
    void TakeFolder(const QString& folder);
    void ShowFolderMask();
    void UpdateButtons();
    void Browse();
    void ClearFolder();
    void Restore();
    void RestoreAs();
    void DeleteCopy();

    QString m_folder;
    std::function<std::optional<int>(const QString&)> m_countItems;
};
