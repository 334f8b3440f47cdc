#include "databasesession.h"

#include "attachedfiles.h"
#include "attachment.h"
#include "backgroundwork.h"
#include "busyguard.h"
#include "createdialog.h"
#include "databaseeditor.h"
#include "databasefilewatcher.h"
#include "dbfile.h"
#include "errors.h"
#include "filesettling.h"
#include "filesystem.h"
#include "groupkinds.h"
#include "merge.h"
#include "model.h"
#include "passworddialog.h"
#include "securebuffer.h"
#include "sessionuser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

TDatabaseSession::TDatabaseSession(TSessionUser& user, QObject* parent)
    : QObject(parent), m_user(user)
{
    m_editor = new TDatabaseEditor(*this);
    m_watcher = new TDatabaseFileWatcher(this);
    connect(m_watcher, &TDatabaseFileWatcher::Changed, this, &TDatabaseSession::QueueReconcile);
}

// Destroying the session does not go through Close, so neither AboutToClose nor Closed is emitted
// then.
TDatabaseSession::~TDatabaseSession() = default;

// The value is kept as well as passed on, because Open makes a new repository for each database
// and copies the setting into it before loading.
void TDatabaseSession::SetBackupOnOpen(bool enabled)
{
    m_backupOnOpen = enabled;
    if (m_repository)
        m_repository->BackupOnOpen = enabled;
}

// ---- opening ----------------------------------------------------------------

void TDatabaseSession::ReportOpenFailure(const QString& path, const QString& extra)
{
    QString text =
        QCoreApplication::applicationName() + tr(" could not open '") + QFileInfo(path).fileName() +
        tr("' because it is either\nnot a supported file type or the file has been corrupted!");
    if (!extra.isEmpty())
        text += QStringLiteral("\n\n") + extra;
    m_user.Refusal(text);
}

void TDatabaseSession::ReportInUse(const QString& path)
{
    m_user.Beep();
    m_user.Refusal(tr("Cannot open file!") + QLatin1Char('\n') +
                   tr("Strova cannot access the database file '%1' because it is being "
                      "used by another process!")
                       .arg(path));
}

bool TDatabaseSession::ShowOpenDialog()
{
    const QString path = m_user.FileToOpen(DocumentsFolder);
    if (path.isEmpty())
        return false;
    Open(path);
    return true;
}

void TDatabaseSession::Release()
{
    if (!m_repository)
        return;
    emit AboutToClose();
    m_editor->ClearHistory();
    m_repository.reset();
    m_watcher->Watch(QString());
    m_fileGivenUp = false;
    m_lostChange.clear();
    m_reconcileAttempts = 0;
    // Only an open database is locked.
    if (std::exchange(m_locked, false))
        emit LockChanged(false);
}

bool TDatabaseSession::Open(const QString& path, const std::optional<QString>& known)
{
    if (m_repository && m_repository->FileName == path)
        return false;
    // Another command still works on the open database: after it.
    if (TBusyGuard& busy = TBusyGuard::Instance(); busy.IsHeld()) {
        busy.WhenFree(this, [this, path, known] { Open(path, known); });
        return false;
    }
    if (!QFileInfo::exists(path)) {
        m_user.Beep();
        m_user.Error(QStringLiteral("\"%1\"").arg(path) + tr(" not found!"));
        return false;
    }
    // A program writing the file in place is waited for, as the user sees.
    const TWait wait = [this, path](std::chrono::milliseconds time) {
        return m_user.WaitWhileWritten(path, time);
    };
    // Never opened in a way that waits: a FIFO there would hang the window.
    if (QString why; !FileSystem().OpenToRead(path, why)) {
        m_user.Beep();
        m_user.Refusal(QCoreApplication::applicationName() + tr(" could not open '") +
                       QFileInfo(path).fileName() + QStringLiteral("': ") + why);
        return false;
    }
    if (FileSystem().IsInUse(path)) {
        ReportInUse(path);
        ShowOpenDialog();
        return false;
    }
    bool isProtected = false;
    TDigest digest{};
    // What does not read yet is read again once it has been quiet a while.
    auto readable = [&] { return HasSignature(path) && ReadPasswordDigest(path, isProtected, digest); };
    if (!WaitWhileWritten(path, false, wait) ||
        (!readable() && (!WaitWhileWritten(path, true, wait) || !readable()))) {
        m_user.Beep();
        ReportOpenFailure(path);
        return false;
    }
    QString password;
    if (isProtected && known && SameDigest(DigestOfText(known->toUtf8()), digest)) {
        password = *known;
    } else if (isProtected) {
        const std::optional<QString> typed = m_user.DatabasePassword(digest, path);
        if (!typed)
            return false;
        password = *typed;
    }
    if (m_repository) {
        Release();
        // Nothing of the previous database stays on view behind a message.
        emit GroupsChanged();
    }

    m_repository = std::make_unique<TRepository>(path, ToStored(password), QByteArray());
    m_repository->OnChange = [this](TRepository&) { emit Changed(); };
    m_repository->OnError = [this](const QString& text) { m_user.Error(text); };
    m_repository->OnBackup = [this](TRepository& repository) {
        if (MakeBackup)
            MakeBackup(repository);
    };
    m_repository->BackupOnOpen = m_backupOnOpen;
    bool loaded = false;
    m_repository->OnWait = wait;
    try {
        loaded = m_repository->Open();
    } catch (const std::exception& e) {
        m_repository->LastErrorText = QString::fromStdString(e.what());
    }
    m_repository->OnWait = nullptr;
    if (!loaded && m_repository->OpenRefused) {
        // Not even opened: another process took it after the check above,
        // or it is a link that is not followed. Nothing to show.
        const QString why = m_repository->LastErrorText;
        Release();
        emit GroupsChanged();
        emit Changed();
        if (FileSystem().IsInUse(path)) {
            ReportInUse(path);
        } else {
            m_user.Beep();
            m_user.Refusal(QCoreApplication::applicationName() + tr(" could not open '") +
                           QFileInfo(path).fileName() + QStringLiteral("': ") + why);
        }
        return false;
    }
    m_watcher->Watch(path);
    if (!loaded) {
        // What was read is shown, but never written over the file.
        m_repository->SetReadOnly(true);
        m_user.Beep();
        ReportOpenFailure(path, tr("What could be read is shown read-only (%1).")
                                    .arg(m_repository->LastErrorText));
    }
    if (loaded && m_repository->HeaderDamaged)
        m_user.Warning(tr("The header of \"%1\" was damaged: its title and creation date could "
                         "not be read. Everything else was read; the next change writes a whole "
                         "header again.")
                          .arg(path));
    // A password change cut off last time is finished (or undone) first,
    // for the kept records too.
    if (loaded && !m_repository->ReadOnly && !DataFolder.isEmpty()) {
        QSet<QByteArray> held;
        for (const QByteArray& key : m_repository->Groups()->ItemKeys())
            held.insert(key);
        for (const QByteArray& key : KeptKeys())
            held.insert(key);
        TAttachedFiles(DataFolder)
            .Settle(
                path, [&](const QByteArray& key) { return held.contains(key); },
                m_repository->GetPassword());
    }
    if (loaded && !KeepsHistory()) {
        emit StatusMessage(m_repository->ReadOnly
                               ? tr("This database is read-only: no history of its items and "
                                    "no deleted items are kept.")
                               : tr("This database is on removable media: no history of its "
                                    "items and no deleted items are kept."));
    } else if (const std::optional<TKeptRecords> kept = Kept()) {
        // What is past its time goes.
        const QList<QByteArray> keys = m_repository->Groups()->ItemKeys();
        const QSet<QByteArray> live(keys.begin(), keys.end());
        kept->Expire(KeepingLimits, [&](const QByteArray& key) { return live.contains(key); });
        kept->PruneVersions(KeepingLimits);
    }
    emit Opened(path);
    return true;
}

// ---- what is kept of changed and deleted items -------------------------------

bool TDatabaseSession::KeepsHistory() const
{
    return m_repository && !m_repository->ReadOnly && !DataFolder.isEmpty() &&
           FileSystem().DriveKind(m_repository->FileName) != TDriveKind::Removable;
}

std::optional<TKeptRecords> TDatabaseSession::Kept() const
{
    if (!KeepsHistory())
        return std::nullopt;
    return TKeptRecords(DataFolder, TFolderOwner::Of(*m_repository), m_repository->GetPassword());
}

QList<QByteArray> TDatabaseSession::KeptKeys() const
{
    if (!m_repository || DataFolder.isEmpty())
        return {};
    return TKeptRecords(DataFolder, TFolderOwner::Of(*m_repository), m_repository->GetPassword())
        .RekeyKeys();
}

// ---- new, save, close -------------------------------------------------------

bool TDatabaseSession::CreateFile(const QString& file, const TDatabaseRec& record)
{
    auto refuse = [this, &file](const QString& why) {
        m_user.Error(tr("Cannot create file ") + QStringLiteral("\"%1\". ").arg(file) + why);
        return false;
    };
    if (m_repository && FileSystem().SameFile(file, m_repository->FileName))
        return refuse(tr("It is the database that is open in this window."));
    if (const QFileInfo there(file); there.exists() || there.isSymLink()) {
        // A file named by hand was never confirmed; a held one is never replaced.
        if (FileSystem().IsInUse(file))
            return refuse(tr("The file is being used by another process."));
        if (!m_user.Confirm(tr("The file \"%1\" exists already. Replace it?").arg(file)))
            return false;
    }
    // Written beside and renamed: a failure leaves any file there as it was.
    TRepository created(file, ToStored(record.Password), ToStored(record.Title));
    if (!created.Save())
        return refuse(created.LastErrorText);
    return true;
}

void TDatabaseSession::New()
{
    QString file;
    const TDatabaseRec record =
        m_user.NewDatabase(DocumentsFolder, [this, &file](const TDatabaseRec& typed) {
            file = QFileInfo(typed.FileName).absoluteFilePath();
            return CreateFile(file, typed);
        });
    if (record.Title.isEmpty())
        return;
    Close();
    // Typed twice in the create dialog already: not asked a third time.
    if (!Open(file, record.Password) || !m_repository || m_repository->ReadOnly)
        return;
    const QString offer = tr("The new database has no groups yet. Create a group \"Logins\" "
                             "for user names, passwords and web addresses?");
    if (m_repository->Groups()->Count() == 0 && m_user.Confirm(offer))
        m_editor->AddGroup(MakeGroupOfKind(TGroupKind::Logins));
}

void TDatabaseSession::ReportSaveFailure(const QString& lostChange)
{
    if (m_repository->SaveRefused) {
        if (!lostChange.isEmpty())
            m_lostChange = lostChange;
        QueueReconcile();
        return;
    }
    m_user.Error(tr("Cannot save the database \"%1\": %2\nThe file keeps its last saved content.")
                    .arg(m_repository->FileName, m_repository->LastErrorText));
}

void TDatabaseSession::ReportKeepFailure(const QString& why)
{
    m_user.Error(tr("What was changed or deleted cannot be kept for restoring (Options > "
                    "\"History size...\" sets how much is kept):") +
                 QLatin1Char('\n') + why);
}

// After the command that noticed it, never inside: the command still holds
// pointers into the groups that reading the file again replaces.
void TDatabaseSession::QueueReconcile()
{
    // One pending run is enough, since it looks at the file's state when it starts, not when it
    // was asked for.
    if (m_reconcileQueued)
        return;
    m_reconcileQueued = true;
    QTimer::singleShot(0, this, &TDatabaseSession::Reconcile);
}

void TDatabaseSession::GiveUpFile(const QString& why)
{
    // What is shown stays, but is never written over the other file; the
    // companion copy stays too, perhaps the last good copy there is.
    const QString path = m_repository->FileName;
    m_repository->SetReadOnly(true);
    m_repository->LeaveCompanionCopy();
    m_fileGivenUp = true;
    emit StatusMessage(QString());
    const QString text =
        tr("\"%1\" was changed by another program and cannot be read again (%2). Nothing was "
           "written to it; the database is read-only now. Use File > Save As to keep what is "
           "shown, or close it and open it again once the other program is done.")
            .arg(path, why);
    // The strip is short; its tool tip and the message say it all.
    emit FileWarning(tr("Read-only: \"%1\" was changed elsewhere and cannot be read again. "
                        "Use File > Save As.")
                         .arg(QFileInfo(path).fileName()),
                     text);
    m_user.Error(text);
}

void TDatabaseSession::Reconcile()
{
    m_reconcileQueued = false;
    // Once given up, the file is read again only by opening it again.
    if (!m_repository || m_fileGivenUp || !m_repository->ChangedElsewhere())
        return;
    // Not while locked (the file's new password may have to be asked):
    // unlocking reads it. Not while a command works on what would be
    // replaced: once it has ended.
    if (m_locked)
        return;
    if (TBusyGuard& busy = TBusyGuard::Instance(); busy.IsHeld()) {
        m_reconcileQueued = true;
        busy.WhenFree(this, [this] { Reconcile(); });
        return;
    }
    const QString path = m_repository->FileName;
    const QString lostChange = std::exchange(m_lostChange, QString());
    // The name's state now: a file that moves on again while it is being
    // read (a sync still going) is tried again a little later.
    const std::optional<TFileStamp> atStart = FileSystem().StampOf(path);
    auto movedOn = [&] { return FileSystem().StampOf(path) != atStart; };
    auto retryLater = [&] {
        if (++m_reconcileAttempts > kMaxReconcileAttempts)
            return false;
        m_lostChange = lostChange;
        m_reconcileQueued = true;
        QTimer::singleShot(1000, this, &TDatabaseSession::Reconcile);
        return true;
    };
    bool isProtected = false;
    TDigest digest{};
    if (!QFileInfo::exists(path))
        return GiveUpFile(tr("the file was moved away or deleted"));
    if (!ReadPasswordDigest(path, isProtected, digest))
        return GiveUpFile(tr("its header is damaged, or it is no Strova database"));
    QByteArray password = m_repository->GetPassword();
    if (!SameDigest(digest, DigestOfText(password))) {
        if (!isProtected) {
            password.clear();
        } else {
            const std::optional<QString> typed = m_user.DatabasePassword(digest, path);
            if (movedOn() && retryLater())
                return; // the prompt was for a file that is gone again
            if (!typed)
                return GiveUpFile(tr("it has another password, which was not given"));
            password = ToStored(*typed);
        }
    }
    emit AboutToReload();
    const TGroupContainer* groupsBefore = m_repository->Groups();
    TMergeReport report;
    bool merged = false;
    m_repository->OnWait = [this, path](std::chrono::milliseconds time) {
        return m_user.WaitWhileWritten(path, time);
    };
    try {
        merged = m_repository->MergeFromFile(password, report);
    } catch (const std::exception& e) {
        m_repository->LastErrorText = QString::fromStdString(e.what());
    }
    m_repository->OnWait = nullptr;
    // The groups the steps back lead to are gone with the former content.
    const bool hadHistory =
        !m_editor->UndoCaption().isEmpty() || !m_editor->RedoCaption().isEmpty();
    if (m_repository->Groups() != groupsBefore)
        m_editor->ClearHistory();
    emit GroupsChanged();
    emit Changed();
    emit Reloaded();
    if (!merged) {
        if (movedOn() && retryLater())
            return;
        if (m_repository->ChangedElsewhere())
            return GiveUpFile(movedOn() ? tr("it keeps changing") : m_repository->LastErrorText);
        // Read, but the merged content could not be written.
        ReportSaveFailure();
        return;
    }
    m_reconcileAttempts = 0;
    emit FileWarning(QString(), QString());
    QString text = tr("\"%1\" was changed by another program and has been read again.")
                       .arg(QFileInfo(path).fileName());
    if (hadHistory)
        text += QLatin1Char(' ') + tr("Reading it again cannot be undone step by step: the "
                                      "changes before it can no longer be undone.");
    if (report.applied > 0)
        text +=
            QLatin1Char(' ') + tr("%n change(s) made here were saved into it.", "", report.applied);
    if (!report.keptBoth.isEmpty())
        text += QLatin1Char(' ') +
                tr("Changed on both sides, both versions kept: %1.")
                    .arg(QStringLiteral("'") + report.keptBoth.join(QStringLiteral("', '")) +
                         QLatin1Char('\''));
    if (!report.keptTheirs.isEmpty())
        text += QLatin1Char(' ') +
                tr("Kept as the other program changed them: %1.")
                    .arg(QStringLiteral("'") + report.keptTheirs.join(QStringLiteral("', '")) +
                         QLatin1Char('\''));
    emit StatusMessage(text);
    if (!lostChange.isEmpty())
        m_user.Information(text + QLatin1Char('\n') + lostChange);
}

void TDatabaseSession::Save()
{
    // Does nothing, without a message, when no database is open or it is read-only.
    if (m_repository && !m_repository->ReadOnly && !m_repository->Save())
        ReportSaveFailure();
}

void TDatabaseSession::SaveAs()
{
    if (!m_repository)
        return;
    const QString target =
        m_user.FileToSaveAs(tr("Save ") + FromStored(m_repository->Title) + tr(" As"),
                            QFileInfo(m_repository->FileName).path());
    if (target.isEmpty())
        return;
    // The copy's items with files take keys and folders of their own, so
    // that a file deleted in one database stays in the other.
    // The new folders are the new file's.
    const TAttachedFiles files(DataFolder, TFolderOwner::At(target, m_repository->Created));
    std::vector<TKeyChange> separated;
    if (!DataFolder.isEmpty()) {
        try {
            m_user.RunWork(tr("Copying the attached files..."),
                           [&](const TSessionProgress& progress) {
                                separated = files.SeparateFolders(*m_repository->Groups(),
                                                                  QDateTime::currentDateTime(),
                                                                  progress);
                            });
        } catch (const TCancelled&) {
            return;
        } catch (const std::exception& e) {
            m_user.Error(tr("The database was not saved as \"%1\":").arg(target) +
                        QLatin1Char('\n') + QString::fromStdString(e.what()));
            return;
        }
        TAttachedFiles::ApplyKeys(separated);
    }
    const TFolderOwner formerOwner = TFolderOwner::Of(*m_repository);
    if (m_repository->SaveAs(target)) {
        // The steps back would give the copy's items the keys, and so the
        // folders, of the original again.
        if (!separated.empty())
            m_editor->ClearHistory();
        m_watcher->Watch(m_repository->FileName);
        // The copy keeps what the database kept, in a store of its own.
        if (!DataFolder.isEmpty()) {
            const QByteArray password = m_repository->GetPassword();
            try {
                TKeptRecords(DataFolder, formerOwner, password)
                    .CopyTo(TKeptRecords(DataFolder, TFolderOwner::Of(*m_repository), password),
                            separated);
            } catch (const std::exception& e) {
                m_user.Warning(tr("The history and the deleted items were not all copied to "
                                  "\"%1\":")
                                   .arg(target) +
                               QLatin1Char('\n') + QString::fromStdString(e.what()));
            }
        }
        emit FileWarning(QString(), QString());
        m_fileGivenUp = false;
    } else {
        files.UndoSeparation(separated);
    }
    emit Changed();
}

void TDatabaseSession::Close()
{
    if (!m_repository)
        return;
    if (TBusyGuard& busy = TBusyGuard::Instance(); busy.IsHeld()) {
        busy.WhenFree(this, [this] { Close(); });
        return;
    }
    Release();
    emit Closed();
}

// ---- passwords and properties -------------------------------------------------

void TDatabaseSession::ChangePassword()
{
    if (!m_repository || m_repository->ReadOnly)
        return;
    const std::optional<TPSWRecord> asked =
        m_user.PasswordChange(FromStored(m_repository->GetPassword()));
    if (!asked || asked->NewPassword == asked->OldPassword)
        return;
    const TPSWRecord& record = *asked;
    if (!SetPasswordWithFiles(ToStored(record.OldPassword), ToStored(record.NewPassword)))
        return;
    if (!record.NewPassword.isEmpty())
        m_user.Information(tr("Password successfully changed!"));
    else
        m_user.Warning(tr("Database") +
                      QStringLiteral(" \"%1\" (%2").arg(FromStored(m_repository->Title),
                                                         m_repository->FileName) +
                      tr(") is not protected by the password and can be accessible to any user!"));
}

bool TDatabaseSession::SetPasswordWithFiles(const QByteArray& oldPassword,
                                            const QByteArray& newPassword)
{
    // The files are re-keyed beside themselves first; the database's save
    // decides which password they all end up with.
    const TAttachedFiles files(DataFolder, TFolderOwner::Of(*m_repository));
    // The kept versions and deleted items, and the deleted items' files, too.
    const QList<QByteArray> keys = m_repository->Groups()->ItemKeys() + KeptKeys();
    const QString database = m_repository->FileName;
    TRekeyRun run;
    try {
        if (!DataFolder.isEmpty())
            m_user.RunWork(tr("Re-keying the attached files..."),
                           [&](const TSessionProgress& progress) {
                                run = files.StageRekey(keys, database, oldPassword, newPassword,
                                                       progress);
                            });
    } catch (const TCancelled&) {
        return false;
    } catch (const std::exception& e) {
        m_user.Error(tr("The password was not changed:") + QLatin1Char('\n') +
                    QString::fromStdString(e.what()));
        return false;
    }
    if (!m_repository->SetPassword(newPassword)) {
        files.AbandonRekey(run);
        ReportSaveFailure(tr("The password was not changed: change it again."));
        return false;
    }
    // What waits aside for a step back keeps the former password: the
    // steps end here.
    m_editor->ClearHistory();
    const QString failure = files.CommitRekey(run);
    if (!failure.isEmpty())
        m_user.Error(failure + QLatin1Char('\n') +
                    tr("The change is finished the next time the database is opened."));
    if (!run.stranded.isEmpty())
        m_user.Warning(tr("These attached files keep the other password they were stored "
                         "under; restoring one asks for it:") +
                      QLatin1Char('\n') + run.stranded.join(QLatin1Char('\n')));
    return true;
}

void TDatabaseSession::ShowProperties()
{
    if (!m_repository)
        return;
    const std::optional<QString> title =
        m_user.Properties(*m_repository, [this] { ChangePassword(); });
    if (title && !m_repository->ReadOnly && !m_repository->SetTitle(ToStored(*title)))
        ReportSaveFailure(tr("The title was not changed: change it again."));
}

// ---- lock -----------------------------------------------------------------------

bool TDatabaseSession::Lock()
{
    if (!m_repository || m_locked)
        return false;
    // A dialog still open may hold the user's unsaved edits: the lock
    // follows once it (or the work under way) has ended.
    if (TBusyGuard& busy = TBusyGuard::Instance(); busy.IsHeld()) {
        if (!std::exchange(m_lockQueued, true))
            busy.WhenFree(this, [this] {
                m_lockQueued = false;
                Lock();
            });
        return false;
    }
    m_locked = true;
    emit LockChanged(true);
    return true;
}

bool TDatabaseSession::Unlock(bool overWindow)
{
    if (!m_repository || !m_locked)
        return false;
    if (!m_user.DatabasePassword(m_repository->PasswordDigest(), m_repository->FileName,
                                 overWindow))
        return false;
    Unlocked();
    return true;
}

bool TDatabaseSession::UnlockWith(const QString& password)
{
    if (!m_repository || !m_locked)
        return false;
    QByteArray typed = password.toUtf8();
    const TWipeOnExit wipe(typed);
    if (!SameDigest(DigestOfText(typed), m_repository->PasswordDigest()))
        return false;
    Unlocked();
    return true;
}

void TDatabaseSession::Unlocked()
{
    m_locked = false;
    emit LockChanged(false);
    QueueReconcile();
}
