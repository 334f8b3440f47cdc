#pragma once

#include "keptrecords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TDatabaseEditor;
class TDatabaseFileWatcher;
class TRepository;
class TSessionUser;
struct TDatabaseRec;

// The open database and the commands on it: open, new, save, save as,
// close, password, properties, lock and unlock, and reading the file again
// when another program changed it. It owns the repository and its one
// writer (Editor); the window shows what they signal and never changes the
// file itself. What it needs from the user it asks through TSessionUser.
class TDatabaseSession : public QObject
{
    Q_OBJECT

public:
    explicit TDatabaseSession(TSessionUser& user, QObject* parent = nullptr);
    ~TDatabaseSession() override;

    TRepository* Repository() const { return m_repository.get(); }
    // The one writer of the groups and items.
    TDatabaseEditor* Editor() const { return m_editor; }
    bool IsOpen() const { return m_repository != nullptr; }
    bool IsLocked() const { return m_locked; }

    // Where the attached files are kept (empty: nowhere) and where the file
    // dialogs start.
    QString DataFolder;
    QString DocumentsFolder;
    // How much the database keeps of changed and deleted items.
    TKeepingLimits KeepingLimits;
    // What the open database keeps of its changed and deleted items; none
    // while it keeps nothing (read-only, on removable media, without a data
    // folder).
    std::optional<TKeptRecords> Kept() const;
    // The backup copy made as a database opens.
    std::function<void(TRepository&)> MakeBackup;
    void SetBackupOnOpen(bool enabled);

    // Open and Close wait for a command that runs (a dialog, a worker).
    // A `password` known already (the one a new database was just made
    // with) is not asked again when it is the file's.
    bool Open(const QString& path, const std::optional<QString>& password = std::nullopt);
    bool ShowOpenDialog();
    void New();
    // Writes the new, empty database the create dialog describes; false,
    // after saying why, when it cannot be had.
    bool CreateFile(const QString& file, const TDatabaseRec& record);
    void Save();
    void SaveAs();
    void Close();
    // Lets go of the database without a word (the program ends).
    void Release();
    void ChangePassword();
    // Sets the database's password and moves its attached files to it;
    // false, with the user told, when the password stays as it was.
    bool SetPasswordWithFiles(const QByteArray& oldPassword, const QByteArray& newPassword);
    void ShowProperties();

    // Only a database with a password locks; unlocking asks for it. While
    // another command runs (a dialog open, a worker), the lock follows once
    // it has ended.
    bool Lock();
    // `overWindow` false: the window stays where it is (AutoPaste).
    bool Unlock(bool overWindow = true);
    // Unlocks with a password typed elsewhere (the window's own form);
    // false when it is not the database's.
    bool UnlockWith(const QString& password);

    // A refused save (the file changed elsewhere) reads the file again once
    // the command is over; `lostChange` names a change that was undone for
    // it and must be made again.
    void ReportSaveFailure(const QString& lostChange = QString());
    // What was changed or deleted could not be kept for going back to.
    void ReportKeepFailure(const QString& why);
    // Reads the file again when another program replaced or changed it,
    // bringing the changes not yet written onto it; a file that cannot be
    // read leaves the database read-only with the reason.
    void Reconcile();

signals:
    void Opened(const QString& path);
    // The views let go of the groups: the repository goes next.
    void AboutToClose();
    void Closed();
    // Title, password or read-only state changed.
    void Changed();
    void GroupsChanged();
    // The file's content is about to replace the groups, and has.
    void AboutToReload();
    void Reloaded();
    // Why the file is no longer written; an empty caption: all is well again.
    void FileWarning(const QString& caption, const QString& details);
    void StatusMessage(const QString& text);
    void LockChanged(bool locked);

private:
    void ReportOpenFailure(const QString& path, const QString& extra = QString());
    void ReportInUse(const QString& path);
    void QueueReconcile();
    void GiveUpFile(const QString& why);
    void Unlocked();
    // Whether the open database keeps history; when not, the status bar
    // says why once.
    bool KeepsHistory() const;
    // The keys whose folders a password change re-keys and settles beside
    // the items': the store's and the deleted items'.
    QList<QByteArray> KeptKeys() const;

    TSessionUser& m_user;
    TDatabaseEditor* m_editor = nullptr;
    std::unique_ptr<TRepository> m_repository;
    TDatabaseFileWatcher* m_watcher = nullptr;
    bool m_backupOnOpen = true;
    bool m_locked = false;
    bool m_lockQueued = false;
    QString m_lostChange;
    bool m_reconcileQueued = false;
    bool m_fileGivenUp = false;
    // A file that keeps changing while it is read is tried this often.
    static constexpr int kMaxReconcileAttempts = 5;
    int m_reconcileAttempts = 0;
};
