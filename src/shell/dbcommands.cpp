// The main window's database commands: open, new, save, close, password,
// properties, lock and unlock, and the tray icon that goes with them.
#include "main.h"

#include "attachedfiles.h"
#include "attachment.h"
#include "autopastecontroller.h"
#include "backgroundwork.h"
#include "clipboard.h"
#include "createdialog.h"
#include "databasefilewatcher.h"
#include "dbfile.h"
#include "errors.h"
#include "filesystem.h"
#include "groupbar.h"
#include "itemlistmodel.h"
#include "labels.h"
#include "logindialog.h"
#include "merge.h"
#include "model.h"
#include "msgdialog.h"
#include "passworddialog.h"
#include "propertiesdialog.h"
#include "recentdocuments.h"
#include "tray.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

constexpr int kMaxRecent = 5;
const char kMimeType[] = "application/x-strova-database";

// Shared by the open and the Save As dialog. Qt splits the string at ";;" into separate filter
// entries and takes the patterns from the parentheses.
QString Filter()
{
    return QApplication::applicationName() + QObject::tr(" database (*.svd)") +
           QStringLiteral(";;") + QObject::tr("All Files (*)");
}

} // namespace

// Looks the action up by its object name. The callers here use the result at once, so each name
// passed in must belong to an existing QAction under this window; a renamed action has to be
// renamed in these calls too.
QAction* TfrmStrova::Action(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

// Connects the commands to their actions, then the file watcher, the File menu and the tray icon.
// Meant to run once: a second call would connect the slots again and run each command twice per
// click.
void TfrmStrova::WireDatabaseCommands()
{
    // `slot` is generic so that members of the window and the plain function ClearClipboard can be
    // wired the same way. The enabling is only a starting state; RepositoryChanged and the File
    // menu handler set it by the database afterwards.
    auto wire = [this](const char* name, auto slot) {
        QAction* action = Action(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, slot);
    };
    wire("miNew", &TfrmStrova::NewDatabase);
    wire("btnNewDatabase", &TfrmStrova::NewDatabase);
    wire("miOpen", &TfrmStrova::ShowOpenDialog);
    wire("btnOpen", &TfrmStrova::ShowOpenDialog);
    wire("miClose", &TfrmStrova::CloseDatabase);
    wire("miSave", &TfrmStrova::SaveDatabase);
    wire("btnSave", &TfrmStrova::SaveDatabase);
    wire("miSaveAs", &TfrmStrova::SaveDatabaseAs);
    wire("miLock", &TfrmStrova::LockProgram);
    wire("miChangePsw", &TfrmStrova::ChangePassword);
    wire("btnSettings", &TfrmStrova::ShowProperties);
    wire("miClearClipboard", &ClearClipboard);
    if (auto* link = findChild<TLinkLabel*>(QStringLiteral("lnkClearClipboard"))) {
        link->setEnabled(true);
        connect(link, &TLinkLabel::clicked, this, &ClearClipboard);
    }
    // The warning strip offers to set a password.
    TopPanel->setCursor(Qt::PointingHandCursor);
    TopPanel->installEventFilter(this);

    FileWatcher = new TDatabaseFileWatcher(this);
    // The watcher only queues the check. ReconcileWithFile decides through ChangedElsewhere
    // whether there is anything to read again.
    connect(FileWatcher, &TDatabaseFileWatcher::Changed, this, &TfrmStrova::QueueReconcile);

    // The states are worked out as the menu opens. Writing commands need a database that is not
    // read-only, closing and saving elsewhere need just an open one, and locking needs a password,
    // since unlocking asks for it.
    connect(FileMenu, &QMenu::aboutToShow, this, [this] {
        const bool open = Repository != nullptr;
        const bool writable = open && !Repository->ReadOnly;
        Action("miChangePsw")->setEnabled(writable);
        Action("miSave")->setEnabled(writable);
        for (const char* name : {"miClose", "miSaveAs", "btnSettings"})
            Action(name)->setEnabled(open);
        Action("miLock")->setEnabled(open && !Repository->EncodedPassword.isEmpty());
    });

    Tray = std::make_unique<TTrayIcon>(ProgramFolder + QStringLiteral("svdlib.so"));
    // Lock state and password may have changed since the tray menu was last shown, so its entries
    // are brought up to date each time it opens.
    connect(Tray->pmTrayIcon, &QMenu::aboutToShow, this, [this] {
        Tray->UpdateMenu(Locked, Repository != nullptr,
                         Repository && !Repository->EncodedPassword.isEmpty());
    });
    connect(Tray->pmiClearclipboard, &QAction::triggered, this, &ClearClipboard);
    connect(Tray->pmiRestore, &QAction::triggered, this, &TfrmStrova::RestoreFromTray);
    connect(Tray->pmiLock, &QAction::triggered, this, &TfrmStrova::LockProgram);
    connect(Tray->pmiUnlock, &QAction::triggered, this, &TfrmStrova::UnlockProgram);
    // Leaves by closing the window, so that quitting from the tray goes through the same close
    // event as the window's own button.
    connect(Tray->Exit1, &QAction::triggered, this, &QWidget::close);
    // While locked, a click on the icon asks for the password first; RestoreFromTray alone would
    // return without showing anything.
    connect(Tray.get(), &TTrayIcon::activated, this, [this] {
        if (Locked)
            UnlockProgram();
        else
            RestoreFromTray();
    });
    // Comes after the wiring, which enabled everything: with no database open this turns lock and
    // save off again.
    RepositoryChanged();
}

// ---- opening ----------------------------------------------------------------

void TfrmStrova::ReportOpenFailure(const QString& path, const QString& extra)
{
    QString text =
        QApplication::applicationName() + tr(" could not open '") + QFileInfo(path).fileName() +
        tr("' because it is either\nnot a supported file type or the file has been corrupted!");
    if (!extra.isEmpty())
        text += QStringLiteral("\n\n") + extra;
    QMessageBox::critical(DialogParent(), QApplication::applicationName(), text);
}

void TfrmStrova::ReportInUse(const QString& path)
{
    QApplication::beep();
    QMessageBox::critical(DialogParent(), QApplication::applicationName(),
                          tr("Cannot open file!") + QLatin1Char('\n') +
                              tr("Strova cannot access the database file '%1' because it is being "
                                 "used by another process!")
                                  .arg(path));
}

// True means that a file was chosen, not that it could be opened; OpenDatabase has told the user
// about any failure itself.
bool TfrmStrova::ShowOpenDialog()
{
    QFileDialog dialog(this, tr("Open data file"), DocumentsFolder, Filter());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    OpenDatabase(dialog.selectedFiles().constFirst());
    return true;
}

// Drops the repository with everything that points into it or belongs to its file. The views are
// not redrawn here, so callers follow up with GroupsChanged and, in the end, RepositoryChanged.
void TfrmStrova::DestroyRepository()
{
    // The list reads the groups: it lets go of them first.
    ItemList->Clear();
    Repository.reset();
    // Points into the groups that went with the repository and would dangle if it were kept.
    CurrentGroup = nullptr;
    FileWatcher->Watch(QString());
    FileWarningPanel->hide();
    // Giving up concerns one file. Left set, it would keep ReconcileWithFile from ever reading the
    // next database again.
    m_fileGivenUp = false;
}

// Works in two stages. Up to the password prompt the new file is only checked, and each early
// return leaves the database that is open now untouched. After that the old repository is
// destroyed and the new one loaded, which ends in one of three ways: refused, leaving no database
// open; partly read, shown read-only; or read whole.
bool TfrmStrova::OpenDatabase(const QString& path)
{
    // False here means that nothing had to be done: this very path is open already, and opening it
    // again would throw away the state in memory.
    if (Repository && Repository->FileName == path)
        return false;
    if (!QFileInfo::exists(path)) {
        QApplication::beep();
        ErrorDialog(QStringLiteral("\"%1\"").arg(path) + tr(" not found!"));
        return false;
    }
    // Tries the actual read access, so that the system's own reason can be shown. The QFile lives
    // only as long as this `if`, so it is closed again before the in-use check.
    if (QFile readable(path); !readable.open(QIODevice::ReadOnly)) {
        QApplication::beep();
        QMessageBox::critical(DialogParent(), QApplication::applicationName(),
                              QApplication::applicationName() + tr(" could not open '") +
                                  QFileInfo(path).fileName() + QStringLiteral("': ") +
                                  readable.errorString());
        return false;
    }
    // Offers another file in place of the held one. The dialog opens that file by a nested call of
    // this method; the false returned here speaks of the path that was asked for.
    if (FileSystem().IsInUse(path)) {
        ReportInUse(path);
        ShowOpenDialog();
        return false;
    }
    // The signature is looked at first, so the password digest is read only from a file that has
    // it. `isProtected` then decides whether a password is asked for at all.
    bool isProtected = false;
    TDigest digest{};
    if (!HasSignature(path) || !ReadPasswordDigest(path, isProtected, digest)) {
        QApplication::beep();
        ReportOpenFailure(path);
        return false;
    }
    QString password;
    if (isProtected) {
        // Checked against the digest from the header, before the contents are loaded. An empty
        // answer counts as giving up, and the previous database stays open.
        password = AskDatabasePassword(digest, path, this);
        if (password.isEmpty())
            return false;
    }
    miFilesVisible->setEnabled(true);
    // From here on the previous database is gone, whatever becomes of the new one.
    if (Repository) {
        DestroyRepository();
        // Nothing of the previous database stays on view behind a message.
        GroupsChanged();
    }

    Repository = std::make_unique<TRepository>(path, ToStored(password), QByteArray());
    // The handlers and the backup setting are in place before Open() runs, so that they already
    // apply to the loading itself.
    Repository->Groups->OnChange = [this](TGroupContainer&) { GroupsChanged(); };
    Repository->OnChange = [this](TRepository&) { RepositoryChanged(); };
    Repository->OnError = [](const QString& text) { ErrorDialog(text); };
    Repository->OnBackup = [this](TRepository& repository) { MakeBackupCopy(repository); };
    Repository->BackupOnOpen = BackupEnabled;
    bool loaded = false;
    // An exception is treated like a plain false from Open(): its text becomes LastErrorText, and
    // `loaded` stays false for the branches below.
    try {
        loaded = Repository->Open();
    } catch (const std::exception& e) {
        Repository->LastErrorText = QString::fromStdString(e.what());
    }
    if (!loaded && Repository->OpenRefused) {
        // Not even opened: another process took it after the check above,
        // or it is a link that is not followed. Nothing to show.
        const QString why = Repository->LastErrorText;
        // The reason was copied into `why` beforehand, because LastErrorText goes with the
        // repository.
        DestroyRepository();
        GroupsChanged();
        RepositoryChanged();
        if (FileSystem().IsInUse(path)) {
            ReportInUse(path);
        } else {
            QApplication::beep();
            QMessageBox::critical(DialogParent(), QApplication::applicationName(),
                                  QApplication::applicationName() + tr(" could not open '") +
                                      QFileInfo(path).fileName() + QStringLiteral("': ") + why);
        }
        return false;
    }
    // Watching starts for a partly read file too, as that database stays open.
    FileWatcher->Watch(path);
    if (!loaded) {
        // What was read is shown, but never written over the file.
        Repository->SetReadOnly(true);
        QApplication::beep();
        ReportOpenFailure(
            path, tr("What could be read is shown read-only (%1).").arg(Repository->LastErrorText));
    }
    if (loaded && Repository->HeaderDamaged)
        WarningDialog(tr("The header of \"%1\" was damaged: its title and creation date could "
                         "not be read. Everything else was read; the next change writes a whole "
                         "header again.")
                          .arg(path));
    // A password change cut off last time is finished (or undone) first.
    if (loaded && !Repository->ReadOnly && !DataFolder.isEmpty())
        TAttachedFiles(DataFolder).Settle(path, *Repository->Groups, Repository->GetPassword());
    Tray->SetEnabled(false);
    Tray->SetEnabled(true);
    AutoPaste->Activate();
    ReportBackupFailure();
    RepositoryChanged();
    GroupsChanged();
    ItemsPanel->setVisible(Repository->Groups->Count() > 0);
    if (HasGroupEntries())
        CommonPanel->SetExpanded(QStringLiteral("Groups"), true);
    // "All groups" is shown first.
    GroupsComboChange(0);
    if (FilesPanelWanted)
        FilesPanel->show();
    UpdateRecentFiles(path);
    AddToRecentDocuments(path, QString::fromLatin1(kMimeType), QApplication::applicationName());
    // True also when only part of the file could be read, since the database is then open, though
    // read-only.
    return true;
}

// Moves the path to the front of the list without leaving a second entry. With A, B, C, D, E in
// the list, opening C gives C, A, B, D, E; opening a new F gives F, A, B, C, D, and E falls off
// the end.
void TfrmStrova::UpdateRecentFiles(const QString& path)
{
    // Runs from the end so that a removal does not shift entries still to be looked at. Index 0 is
    // left to the next check: if it is the same path already, it stays as it is, spelling
    // included.
    for (int i = int(RecentFiles.size()) - 1; i > 0; --i) {
        if (RecentFiles[i].compare(path, Qt::CaseInsensitive) == 0)
            RecentFiles.removeAt(i);
    }
    if (RecentFiles.isEmpty() || RecentFiles.first().compare(path, Qt::CaseInsensitive) != 0)
        RecentFiles.prepend(path);
    while (RecentFiles.size() > kMaxRecent)
        RecentFiles.removeLast();
    RebuildRecentFiles();
}

// ---- new, save, close -------------------------------------------------------

bool TfrmStrova::CreateDatabaseFile(const QString& file, const TDatabaseRec& record)
{
    // Tells the reason and returns false, so that each refusal below is a single return statement.
    auto refuse = [&file](const QString& why) {
        ErrorDialog(tr("Cannot create file ") + QStringLiteral("\"%1\". ").arg(file) + why);
        return false;
    };
    // Replacing the open file here would pull it from under the repository that still holds its
    // contents. SameFile is asked, not a comparison of the names, as one file can be reached by
    // several paths.
    if (Repository && FileSystem().SameFile(file, Repository->FileName))
        return refuse(tr("It is the database that is open in this window."));
    // QFileInfo::exists() follows links and is false for one whose target is missing; isSymLink()
    // makes sure that such a link is not taken for a free name.
    if (const QFileInfo there(file); there.exists() || there.isSymLink()) {
        // A file named by hand was never confirmed; a held one is never replaced.
        if (FileSystem().IsInUse(file))
            return refuse(tr("The file is being used by another process."));
        if (!ConfirmDialog(tr("The file \"%1\" exists already. Replace it?").arg(file)))
            return false;
    }
    // Written beside and renamed: a failure leaves any file there as it was.
    TRepository created(file, ToStored(record.Password), ToStored(record.Title));
    if (!created.Save())
        return refuse(created.LastErrorText);
    return true;
}

void TfrmStrova::NewDatabase()
{
    // Filled in by the callback with the absolute path, so that the file opened below is the one
    // that was written, even when a relative name was typed.
    QString file;
    const TDatabaseRec record =
        ExecuteCreateDialog(DocumentsFolder, this, [this, &file](const TDatabaseRec& typed) {
            file = QFileInfo(typed.FileName).absoluteFilePath();
            return CreateDatabaseFile(file, typed);
        });
    // A record without a title means that the dialog ended without a new database; the one that is
    // open stays.
    if (record.Title.isEmpty())
        return;
    // Closed only now that the new file exists: a cancelled or failed creation costs the user
    // nothing.
    if (Repository)
        CloseDatabase();
    OpenDatabase(file);
}

// Needs an open repository, whose last save has just failed. A save refused because the file
// changed elsewhere is no error to show: reading the file again is queued instead. Other failures
// are told at once.
void TfrmStrova::ReportSaveFailure(const QString& lostChange)
{
    if (Repository->SaveRefused) {
        // An empty text leaves an earlier note in place, so a plain save refused afterwards does
        // not wipe out the name of a change that still has to be made again.
        if (!lostChange.isEmpty())
            m_lostChange = lostChange;
        QueueReconcile();
        return;
    }
    ErrorDialog(tr("Cannot save the database \"%1\": %2\nThe file keeps its last saved content.")
                    .arg(Repository->FileName, Repository->LastErrorText));
}

// After the command that noticed it, never inside: the command still holds
// pointers into the groups that reading the file again replaces.
void TfrmStrova::QueueReconcile()
{
    // One pending check is enough. When the watcher and a refused save both notice the same
    // change, a single call deals with it.
    if (m_reconcileQueued)
        return;
    m_reconcileQueued = true;
    QTimer::singleShot(0, this, &TfrmStrova::ReconcileWithFile);
}

void TfrmStrova::ShowFileWarning(const QString& caption, const QString& details)
{
    // The panel has room for the caption only; the full details go into the tool tip and, for
    // screen readers, into the accessible description.
    FileWarningPanel->SetCaption(QStringLiteral("     ") + caption);
    FileWarningPanel->setToolTip(details);
    FileWarningPanel->setAccessibleDescription(details);
    FileWarningPanel->show();
}

// Checks that the file really changed, finds the password that fits it now, takes the views off
// the groups, merges and puts the views back. Each obstacle ends in one of two ways: another try
// later while the file is still moving, or giving up, which makes the database read-only.
void TfrmStrova::ReconcileWithFile()
{
    // Cleared before anything else, so that a change noticed during this run can queue the next
    // one.
    m_reconcileQueued = false;
    // Once given up, the file is read again only by opening it again.
    if (!Repository || m_fileGivenUp || !Repository->ChangedElsewhere())
        return;
    // Not under a dialog that edits what would be replaced, and not while
    // locked (the file's new password may have to be asked): later.
    if (QApplication::activeModalWidget() || Locked) {
        // The flag stays set during the wait, so QueueReconcile does not start a second timer
        // beside this one.
        m_reconcileQueued = true;
        QTimer::singleShot(500, this, &TfrmStrova::ReconcileWithFile);
        return;
    }
    const QString path = Repository->FileName;
    // Taken out of the member so that the user is told once. retryLater puts it back when this run
    // ends without an outcome.
    const QString lostChange = std::exchange(m_lostChange, QString());
    // The name's state now: a file that moves on again while it is being
    // read (a sync still going) is tried again a little later.
    const std::optional<TFileStamp> atStart = FileSystem().StampOf(path);
    // Two empty stamps compare equal, so a file that was missing at the start and still is has not
    // moved on; one that came or went in between has.
    auto movedOn = [&] { return FileSystem().StampOf(path) != atStart; };
    // Returns true when another run is scheduled and the caller must stop. With a limit of 5, the
    // fifth call still schedules one a second later; the sixth returns false, and the caller goes
    // on with what it has.
    auto retryLater = [&] {
        if (++m_reconcileAttempts > kMaxReconcileAttempts)
            return false;
        m_lostChange = lostChange;
        m_reconcileQueued = true;
        QTimer::singleShot(1000, this, &TfrmStrova::ReconcileWithFile);
        return true;
    };
    auto giveUp = [&](const QString& why) {
        // What is shown stays, but is never written over the other file;
        // the companion copy stays too, perhaps the last good copy there is.
        Repository->SetReadOnly(true);
        Repository->LeaveCompanionCopy();
        // Stops further runs for this file. DestroyRepository and a successful Save As clear it.
        m_fileGivenUp = true;
        statusBar()->clearMessage();
        const QString text =
            tr("\"%1\" was changed by another program and cannot be read again (%2). Nothing was "
               "written to it; the database is read-only now. Use File > Save As to keep what is "
               "shown, or close it and open it again once the other program is done.")
                .arg(path, why);
        // The strip is short; its tool tip and the message say it all.
        ShowFileWarning(tr("Read-only: \"%1\" was changed elsewhere and cannot be read again. "
                           "Use File > Save As.")
                            .arg(QFileInfo(path).fileName()),
                        text);
        ErrorDialog(text);
    };
    bool isProtected = false;
    TDigest digest{};
    if (!QFileInfo::exists(path))
        return giveUp(tr("the file was moved away or deleted"));
    if (!ReadPasswordDigest(path, isProtected, digest))
        return giveUp(tr("its header is damaged, or it is no Strova database"));
    QByteArray password = Repository->GetPassword();
    // The password in use is tried first, so the user is asked only if the other program changed
    // it. If the file has none any more, an empty one is used without asking.
    if (!SameDigest(digest, DigestOfText(password))) {
        if (!isProtected) {
            password.clear();
        } else {
            const QString typed = AskDatabasePassword(digest, path, this);
            // Tested before the answer is looked at: a prompt cancelled for contents that are
            // already out of date must not count as refusing the password.
            if (movedOn() && retryLater())
                return; // the prompt was for a file that is gone again
            if (typed.isEmpty())
                return giveUp(tr("it has another password, which was not given"));
            password = ToStored(typed);
        }
    }
    // The views let go of the groups the file's content replaces.
    const int32_t shownGroup = CurrentGroup ? CurrentGroup->Id : 0;
    // Of the shown group only the id was kept, as the merge may replace the object behind the
    // pointer.
    ItemList->Clear();
    CurrentGroup = nullptr;
    ClearItemCard();
    TMergeReport report;
    bool merged = false;
    try {
        merged = Repository->MergeFromFile(password, report);
    } catch (const std::exception& e) {
        Repository->LastErrorText = QString::fromStdString(e.what());
    }
    // Done whether or not the merge worked, because the list, the current group and the item card
    // were emptied above and have to be filled again.
    GroupsChanged();
    RepositoryChanged();
    SelectGroup(Repository->Groups->FindById(shownGroup));
    // A failed merge has three causes, told apart in this order: the file moved on meanwhile, so
    // try again; it still differs from what was last read, so it could not be taken in; or it was
    // read and only the writing failed, which is an ordinary save failure.
    if (!merged) {
        if (movedOn() && retryLater())
            return;
        if (Repository->ChangedElsewhere())
            return giveUp(movedOn() ? tr("it keeps changing") : Repository->LastErrorText);
        // Read, but the merged content could not be written.
        ReportSaveFailure();
        return;
    }
    // Reset after a success, so that the next change by another program gets the full number of
    // tries.
    m_reconcileAttempts = 0;
    FileWarningPanel->hide();
    QString text = tr("\"%1\" was changed by another program and has been read again.")
                       .arg(QFileInfo(path).fileName());
    if (report.applied > 0)
        text +=
            QLatin1Char(' ') + tr("%n change(s) made here were saved into it.", "", report.applied);
    // The separator carries the inner quotes and the two ends are added around it: Mail and Bank
    // become 'Mail', 'Bank'.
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
    statusBar()->showMessage(text, 30000);
    // The status bar text goes away after 30 seconds. An undone change needs the user to act, so
    // it gets a dialog as well.
    if (!lostChange.isEmpty())
        InfoDialog(text + QLatin1Char('\n') + lostChange);
}

void TfrmStrova::SaveDatabase()
{
    // The order of the tests matters: Save() runs only for an open, writable database, and only
    // its failure is reported.
    if (Repository && !Repository->ReadOnly && !Repository->Save())
        ReportSaveFailure();
}

// Allowed for a read-only database too; it is the way out that the file warning offers. On success
// the window goes on with the new file.
void TfrmStrova::SaveDatabaseAs()
{
    if (!Repository)
        return;
    QFileDialog dialog(this, tr("Save ") + FromStored(Repository->Title) + tr(" As"),
                       QFileInfo(Repository->FileName).path(), Filter());
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("svd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().constFirst();
    // The copy's items with files take keys and folders of their own, so
    // that a file deleted in one database stays in the other.
    const TAttachedFiles files(DataFolder);
    // Kept beyond the copying, because a failed save needs the same list to undo the separation.
    // Without a data folder it stays empty.
    std::vector<TKeyChange> separated;
    if (!DataFolder.isEmpty()) {
        try {
            // A cancel ends the command without a message; another failure is shown. Both return
            // before any item has received its new key.
            RunInBackground(DialogParent(), tr("Copying the attached files..."),
                            [&](const TWorkProgress& progress) {
                                separated = files.SeparateFolders(
                                    *Repository->Groups, QDateTime::currentDateTime(), progress);
                            });
        } catch (const TCancelled&) {
            return;
        } catch (const std::exception& e) {
            ErrorDialog(tr("The database was not saved as \"%1\":").arg(target) +
                        QLatin1Char('\n') + QString::fromStdString(e.what()));
            return;
        }
        // Has to come before SaveAs, so that the file written there already refers to the
        // separated folders.
        TAttachedFiles::ApplyKeys(separated);
    }
    if (Repository->SaveAs(target)) {
        // The watcher follows the repository to its new name. The warning and the given-up state
        // belonged to the old file and end here.
        FileWatcher->Watch(Repository->FileName);
        FileWarningPanel->hide();
        m_fileGivenUp = false;
    } else {
        files.UndoSeparation(separated);
    }
    RepositoryChanged();
}

// The repository goes early, so GroupsChanged, ShowAllItems and the calls after them run with none
// open and must cope with that.
void TfrmStrova::CloseDatabase()
{
    if (!Repository)
        return;
    AutoPaste->Deactivate();
    DestroyRepository();
    Tray->SetEnabled(false);
    GroupsChanged();
    ShowAllItems();
    ClearItemCard();
    lblHeader->SetCaption(QString());
    CommonPanel->SetSectionVisible(QStringLiteral("Details"), false);
    RepositoryChanged();
    TopPanel->hide();
}

// ---- passwords and properties -------------------------------------------------

void TfrmStrova::ChangePassword()
{
    if (!Repository || Repository->ReadOnly)
        return;
    TPSWRecord record{FromStored(Repository->GetPassword()), {}};
    // An unchanged password ends the command here, which spares re-keying all attached files for
    // nothing.
    if (!ExecutePasswordDialog(record, this) || record.NewPassword == record.OldPassword)
        return;
    if (!SetPasswordWithFiles(ToStored(record.OldPassword), ToStored(record.NewPassword)))
        return;
    TopPanel->setVisible(record.NewPassword.isEmpty());
    if (!record.NewPassword.isEmpty())
        InfoDialog(tr("Password successfully changed!"));
    else
        WarningDialog(
            tr("Database") +
            QStringLiteral(" \"%1\" (%2").arg(FromStored(Repository->Title), Repository->FileName) +
            tr(") is not protected by the password and can be accessible to any user!"));
}

// Stages the files, saves the database with the new password, then commits or abandons the staged
// files. Up to the save, stopping leaves the old password in force; after it the new one holds,
// even if the files are not finished.
bool TfrmStrova::SetPasswordWithFiles(const QByteArray& oldPassword, const QByteArray& newPassword)
{
    // The files are re-keyed beside themselves first; the database's save
    // decides which password they all end up with.
    const TAttachedFiles files(DataFolder);
    // Keys and file name are collected before the background work starts, so that the work does
    // not have to read the repository.
    const QList<QByteArray> keys = Repository->Groups->ItemKeys();
    const QString database = Repository->FileName;
    TRekeyRun run;
    try {
        if (!DataFolder.isEmpty())
            RunInBackground(DialogParent(), tr("Re-keying the attached files..."),
                            [&](const TWorkProgress& progress) {
                                run = files.StageRekey(keys, database, oldPassword, newPassword,
                                                       progress);
                            });
    } catch (const TCancelled&) {
        return false;
    } catch (const std::exception& e) {
        ErrorDialog(tr("The password was not changed:") + QLatin1Char('\n') +
                    QString::fromStdString(e.what()));
        return false;
    }
    // The deciding step. If it fails, the staged files are dropped and the old password stays. If
    // the save was refused because of a change elsewhere, the text is shown after the file has
    // been read again.
    if (!Repository->SetPassword(newPassword)) {
        files.AbandonRekey(run);
        ReportSaveFailure(tr("The password was not changed: change it again."));
        return false;
    }
    // A failure here no longer undoes anything, as the database already has its new password. The
    // result is still true, and Settle in OpenDatabase finishes the files next time.
    const QString failure = files.CommitRekey(run);
    if (!failure.isEmpty())
        ErrorDialog(failure + QLatin1Char('\n') +
                    tr("The change is finished the next time the database is opened."));
    if (!run.stranded.isEmpty())
        WarningDialog(tr("These attached files keep the other password they were stored "
                         "under; restoring one asks for it:") +
                      QLatin1Char('\n') + run.stranded.join(QLatin1Char('\n')));
    return true;
}

void TfrmStrova::ShowProperties()
{
    if (!Repository)
        return;
    TfrmSettings dialog(*Repository, this);
    // The password can be changed from within the dialog, while it is still open.
    connect(&dialog, &TfrmSettings::changePasswordRequested, this, &TfrmStrova::ChangePassword);
    // ReadOnly is read after the dialog has closed, so its state at that moment decides whether
    // the title is written.
    if (dialog.exec() == QDialog::Accepted && !Repository->ReadOnly) {
        if (!Repository->SetTitle(ToStored(dialog.edTitle->text())))
            ReportSaveFailure(tr("The title was not changed: change it again."));
    }
}

// ---- state --------------------------------------------------------------------

void TfrmStrova::RepositoryChanged()
{
    // Brings the window title, the tray hint, the warning strip and the actions in line with the
    // repository. It runs as the repository's OnChange handler and directly after commands that
    // open, replace or close it.
    const QString title = QApplication::applicationName();
    // Must return before the lines below, which read the repository.
    if (!Repository) {
        setWindowTitle(title);
        TopPanel->hide();
        Action("miLock")->setEnabled(false);
        Action("miSave")->setEnabled(false);
        Action("btnSave")->setEnabled(false);
        UpdateCommandStates();
        return;
    }
    setWindowTitle(FromStored(Repository->Title) +
                   (Repository->ReadOnly ? tr(" (Read-only)") : QString()) + QStringLiteral(" - ") +
                   title);
    Tray->SetHint(title + QLatin1Char('\n') + tr("Database: ") + FromStored(Repository->Title));
    const bool hasPassword = !Repository->EncodedPassword.isEmpty();
    const bool writable = !Repository->ReadOnly;
    // The strip warns of a missing password, so it shows only for a database without one.
    TopPanel->setVisible(!hasPassword);
    Action("miLock")->setEnabled(hasPassword);
    Action("miSave")->setEnabled(writable);
    Action("btnSave")->setEnabled(writable);
    UpdateCommandStates();
}

// ---- lock, unlock, tray ---------------------------------------------------------

void TfrmStrova::LockProgram()
{
    if (!Repository || Locked)
        return;
    if (ClearClipboardAtLock)
        ClearClipboard();
    // Set before the window is hidden or minimised, since changeEvent and RestoreFromTray go by
    // this flag.
    Locked = true;
    Tray->SetImage(1);
    // Into the tray when there is one; a plain minimise otherwise.
    if (TTrayIcon::Available() && Tray->IsEnabled())
        hide();
    else
        showMinimized();
    Tray->ShowBalloon(QApplication::applicationName(),
                      QStringLiteral("\"%1\"").arg(FromStored(Repository->Title)) +
                          tr(" database locked!"),
                      10000);
}

void TfrmStrova::UnlockProgram()
{
    if (!Repository || !Locked)
        return;
    // Checked against the digest held in memory, not the file's, which another program may have
    // changed since. ReconcileWithFile asks for a new one afterwards if it has to.
    const QString password =
        AskDatabasePassword(Repository->PasswordDigest, Repository->FileName, this);
    if (password.isEmpty())
        return;
    // Has to come before RestoreFromTray, which does nothing while locked, and keeps changeEvent
    // from asking for the password again as the window reappears.
    Locked = false;
    Tray->SetImage(0);
    RestoreFromTray();
    // Reading the file again was put off while locked. If ReconcileWithFile is already waiting on
    // its timer, this adds nothing.
    QueueReconcile();
}

void TfrmStrova::RestoreFromTray()
{
    if (Locked)
        return;
    showNormal();
    raise();
    activateWindow();
}

void TfrmStrova::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Queued, so that the window is hidden only after the current state change has been dealt
    // with.
    if (isMinimized() && Tray->IsEnabled() && TTrayIcon::Available())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    else if (Locked && !isMinimized() && isVisible())
        // Brought back by other means while locked: the password comes first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The program may have been unlocked between queueing and running this call; a
                // second prompt would then be pointless.
                if (!Locked)
                    return;
                // Puts the window out of sight again before the prompt. UnlockProgram brings it
                // back only once the password has been given.
                showMinimized();
                UnlockProgram();
            },
            Qt::QueuedConnection);
}
