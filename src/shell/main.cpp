/*
 * Builds the main window and joins the database session, the command table and the panels into one
 * program. The constructor makes and wires the parts; FormCreate then settles the folders, reads
 * the settings and opens a start-up database, and closeEvent leads to FormClose, which lets the
 * database go and writes the settings. In between, the session's signals drive the views: opening,
 * closing, reloading, importing and locking have their handlers here. The views and CurrentGroup
 * point into the repository, so they are emptied before its groups are replaced or destroyed.
 */
#include "main.h"

#include "aboutdialog.h"
#include "attachmentcommands.h"
#include "attachmentlist.h"
#include "autopastecontroller.h"
#include "backuppage.h"
#include "backuptool.h"
#include "busyguard.h"
#include "clipboard.h"
#include "closeimage.h"
#include "copyfeedback.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "dialoguser.h"
#include "exportcommand.h"
#include "fieldroles.h"
#include "filepassworddialog.h"
#include "filespanel.h"
#include "filesystem.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "generatortool.h"
#include "groupbar.h"
#include "groupselector.h"
#include "helpcontroller.h"
#include "helpwindow.h"
#include "icons.h"
#include "importcommand.h"
#include "itemcardpanel.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "keyboardstate.h"
#include "labels.h"
#include "lockpanel.h"
#include "model.h"
#include "msgdialog.h"
#include "privatefolder.h"
#include "recentdocuments.h"
#include "recentfiles.h"
#include "screenplace.h"
#include "searchpanel.h"
#include "secretservicehost.h"
#include "settings.h"
#include "sshagentcontroller.h"
#include "shellfolders.h"
#include "startup.h"
#include "takepage.h"
#include "taketool.h"
#include "titlestrip.h"
#include "toolbarplaces.h"
#include "tray.h"
#include "urlview.h"
#include "welcomepanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const char kTitle[] = "Strova";

const char kDefaultHint[] = "Press F1 for help...";
// A value longer than this is cut in "Details".
constexpr int kDetailsCut = 50;
const char kMimeType[] = "application/x-strova-database";

// The name to show, with a fixed one when the application has none. FormCreate and ReadSettings
// also build folder names from it: "Strova" gives "Strova Files/" and "Strova Backup/", so another
// application name means other folders for settings and backups.
QString Title()
{
    return QApplication::applicationName().isEmpty() ? QString::fromLatin1(kTitle)
                                                     : QApplication::applicationName();
}

// The menu's entries for the commands, in their order.
void AddCommands(QMenu* menu, const TCommandTable& commands,
                 std::initializer_list<TCommand> entries)
{
    for (TCommand command : entries)
        menu->addAction(commands.Action(command));
}

// A tool page: its title strip (whose close button goes back `home`) over
// what the tool puts in.
QWidget* ToolPage(QStackedWidget& pages, QWidget* home, const QString& name,
                  const QString& caption)
{
    auto* page = new QWidget(&pages);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    TCloseImage* close = nullptr;
    layout->addWidget(TitleStrip(caption, page, &close));
    // `pages` is the receiver, so the connection ends with the stack and the lambda cannot run on
    // a destroyed one.
    QObject::connect(close, &TCloseImage::clicked, &pages,
                     [&pages, home] { pages.setCurrentWidget(home); });
    pages.addWidget(page);
    return page;
}

// The status bar's lock-key indicators, lit while their lock is on.
void ShowKeyState(QLabel& caps, QLabel& num, QLabel& scroll)
{
    // The state is read afresh at each call, as the lock keys can change while another program has
    // the keyboard. A disabled label is drawn greyed, which serves as the unlit look.
    const TKeyboardState state = ReadKeyboardState();
    caps.setEnabled(state.capsLock);
    num.setEnabled(state.numLock);
    scroll.setEnabled(state.scrollLock);
}

} // namespace

// The path is made absolute and ends in a slash, so file names are appended to it directly:
// "/opt/app" becomes "/opt/app/" and the tips file "/opt/app/strova.tip".
TfrmStrova::TfrmStrova(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), ProgramFolder(QDir(programFolder).absolutePath() + QLatin1Char('/'))
{
    setObjectName(QStringLiteral("frmStrova"));
    resize(730, 618);
    // The order matters: BuildMenus makes the command table the toolbar fills its buttons from,
    // BuildToolbar makes the combo box BuildBody hands to the group selector, and BuildBody makes
    // the sheets and panels the wiring below works on.
    BuildMenus();
    BuildToolbar();
    BuildBody();
    BuildStatusBar();
    setWindowIcon(ProgramIcon());
    // Creates the session, which the backup tool, the take tool and the secret service host below
    // take by reference.
    WireDatabaseCommands();
    WireBrowserCommands();
    Generator = new TGeneratorTool(ProgramFolder, PSWGeneratorSheet);
    connect(Generator, &TGeneratorTool::SelectionChanged, this, &TfrmStrova::UpdateCommandStates);
    m_commands->Bind(TCommand::PasswordGenerator, this, [this] { ShowToolPage(PSWGeneratorSheet); });
    m_commands->Bind(TCommand::GeneratorDialog, Generator, [this] { Generator->ShowDialog(); });
    // The browser's commands rest while a tool page is on view.
    connect(PageControl, &QStackedWidget::currentChanged, this, &TfrmStrova::UpdateCommandStates);
    Backups = new TBackupTool(*m_session, BackupManagerSheet);
    m_commands->Bind(TCommand::BackupManager, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ShowToolPage(BackupManagerSheet);
        Backups->Refresh();
        QApplication::restoreOverrideCursor();
    });
    Take = new TTakeTool(*m_session, ProgramFolder, TakeWizardSheet);
    connect(Take, &TTakeTool::Progress, this, [this](int done, int total) {
        // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1. With 3 of
        // 8 done the range is 0 to 8 and the bar shows; at 8 of 8, or 0 of 0, it hides.
        ProgressBar->setRange(0, std::max(total, 1));
        ProgressBar->setValue(done);
        ProgressBar->setVisible(done < total);
    });
    m_commands->Bind(TCommand::TakeMeAway, this, [this] {
        ShowToolPage(TakeWizardSheet);
        Take->Refresh();
    });
    m_commands->Bind(TCommand::SafelyDelete, this,
                   [this] { Take->RemoveFileCompletely(DialogParent()); });
    WireOptions();
    SecretService = new TSecretServiceHost(
        *m_session, [this] { return SettingsFileName(); }, [this] { return DialogParent(); }, this);
    Help = new THelpController(ProgramFolder, *this, *m_commands,
                               [this] { return ContextHelpTopic(); });
    AutoPaste = std::make_unique<TAutoPasteController>(*this);
    if (!AutoPaste->Unavailable().isEmpty())
        HintPane->setText(AutoPaste->Unavailable());
    connect(AutoPaste.get(), &TAutoPasteController::UnavailableChanged, HintPane,
            [this](const QString& why) { HintPane->setText(why.isEmpty() ? tr(kDefaultHint) : why); });
    connect(AutoPaste.get(), &TAutoPasteController::Told, HintPane, &QLabel::setText);
    SetMessageDialogOwner(this);
    // Installed on the application, the filter sees the events of objects throughout the main
    // thread, which the idle timer and the lock-key lights rely on. It comes after the panels
    // eventFilter reads have been made.
    qApp->installEventFilter(this);
    // While a command runs its own loop the others rest.
    connect(&TBusyGuard::Instance(), &TBusyGuard::Changed, this,
            &TfrmStrova::UpdateCommandStates);
}

TfrmStrova::~TfrmStrova()
{
    // This comes first, since eventFilter reads panels that are about to go, and events can arrive
    // while they do.
    qApp->removeEventFilter(this);
    AutoPaste.reset();
    // Other programs stop asking before the database goes.
    delete SecretService;
    SecretService = nullptr;
    // The session asks the user through the window: it goes while both are
    // whole, once the views have let go of the groups.
    m_session->Release();
    // Deleting the session must not call back into this half-dismantled window, so its signals are
    // cut first. It is deleted here rather than left to the parent's clean-up, which runs after
    // this class's members, m_user among them, are gone.
    m_session->disconnect(this);
    delete m_session;
    m_session = nullptr;
    // Closing the base widget moves the focus, and the list would report it
    // to a window that is no longer whole.
    if (FilesPanel)
        FilesPanel->disconnect(this);
}

// ---- the database session -------------------------------------------------------

void TfrmStrova::WireDatabaseCommands()
{
    // The session is given a reference to m_user, so this must exist first and go last: the
    // destructor deletes m_session in its body, before the member m_user is destroyed.
    m_user = std::make_unique<TDialogUser>(*this);
    m_session = new TDatabaseSession(*m_user, this);
    connect(m_session, &TDatabaseSession::Opened, this, &TfrmStrova::DatabaseOpened);
    connect(m_session, &TDatabaseSession::AboutToClose, this, [this] {
        // The views let go of the groups before they go.
        Groups->Fill(nullptr);
        ItemsPanel->ItemList->Clear();
        CurrentGroup = nullptr;
        FileWarningPanel->hide();
    });
    connect(m_session, &TDatabaseSession::Closed, this, &TfrmStrova::DatabaseClosed);
    connect(m_session, &TDatabaseSession::Changed, this, &TfrmStrova::RepositoryChanged);
    connect(m_session, &TDatabaseSession::GroupsChanged, this, &TfrmStrova::GroupsChanged);
    connect(m_session, &TDatabaseSession::AboutToReload, this, [this] {
        // The id outlasts a reload, the group object does not. It is looked up again once the new
        // groups are there; 0 stands for no single group being on view.
        m_reloadedGroup = CurrentGroup ? CurrentGroup->Id : 0;
        Groups->Fill(nullptr);
        ItemsPanel->ItemList->Clear();
        CurrentGroup = nullptr;
        ClearItemCard();
    });
    connect(m_session, &TDatabaseSession::Reloaded, this,
            [this] { Groups->Select(Repository()->Groups()->FindById(m_reloadedGroup)); });
    // An import adds groups and items at once: the views start again, as
    // after a reload.
    connect(m_session->Editor(), &TDatabaseEditor::AboutToImport, this, [this] {
        m_reloadedGroup = CurrentGroup ? CurrentGroup->Id : 0;
        Groups->Fill(nullptr);
        ItemsPanel->ItemList->Clear();
        CurrentGroup = nullptr;
        ClearItemCard();
    });
    connect(m_session->Editor(), &TDatabaseEditor::Imported, this, [this] {
        // GroupsChanged comes before the selection, as the list was emptied when the import began.
        GroupsChanged();
        RepositoryChanged();
        Groups->Select(Repository()->Groups()->FindById(m_reloadedGroup));
    });
    connect(m_session, &TDatabaseSession::FileWarning, this, &TfrmStrova::ShowFileWarning);
    connect(m_session, &TDatabaseSession::StatusMessage, this, [this](const QString& text) {
        // What it says may name the database's content: not over the unlock form.
        if (m_lockedInWindow)
            return;
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text, 30000);
    });
    connect(m_session, &TDatabaseSession::LockChanged, this, &TfrmStrova::ShowLocked);
    // The secret words are handed over as a function, not as a value, so the agent sees later
    // changes of the options.
    SshAgent = new TSshAgentController(
        *m_session, [this] { return m_options.secretWords; }, this);
    connect(SshAgent, &TSshAgentController::Told, this, [this](const QString& text) {
        // It names items: not over the unlock form.
        if (!m_lockedInWindow)
            statusBar()->showMessage(text, 30000);
    });

    // The session itself is captured: GCC 12 hands a nested lambda of a
    // generic one the wrong `this`.
    auto bind = [commands = m_commands, session = m_session](TCommand command, auto slot) {
        // The generic slot lets methods with different return types be bound alike; what they
        // return is dropped.
        commands->Bind(command, session, [session, slot] { (session->*slot)(); });
    };
    bind(TCommand::New, &TDatabaseSession::New);
    bind(TCommand::Open, &TDatabaseSession::ShowOpenDialog);
    bind(TCommand::Close, &TDatabaseSession::Close);
    bind(TCommand::Save, &TDatabaseSession::Save);
    bind(TCommand::SaveAs, &TDatabaseSession::SaveAs);
    bind(TCommand::Lock, &TDatabaseSession::Lock);
    bind(TCommand::ChangePassword, &TDatabaseSession::ChangePassword);
    bind(TCommand::Properties, &TDatabaseSession::ShowProperties);
    m_commands->Bind(TCommand::ClearClipboard, this, &ClearClipboard);
    m_commands->Bind(TCommand::Import, this, [this] {
        // Gathered when the command runs, not when it is bound: the data folder is set in
        // FormCreate, and the backup settings and secret words can change later.
        TImportPlace place;
        place.filesFolder = m_session->DataFolder;
        place.backupFolder = Backups->Folder();
        place.backupLimit = TSettingsFile(SettingsFileName()).ReadInteger(ini::BackupNumber);
        place.secretWords = m_options.secretWords;
        ImportFromOtherManager(DialogParent(), *m_session, place);
    });
    m_commands->Bind(TCommand::Export, this, [this] {
        if (Repository())
            ExportDatabase(DialogParent(), *Repository(), m_options.secretWords,
                           m_session->DataFolder);
    });
    // The warning strip offers to set a password.
    TopPanel->setCursor(Qt::PointingHandCursor);
    TopPanel->installEventFilter(this);

    connect(FileMenu, &QMenu::aboutToShow, this, &TfrmStrova::UpdateCommandStates);

    Tray = std::make_unique<TTrayIcon>(ProgramFolder + QStringLiteral("svdlib.so"), *m_commands);
    connect(&Tray->Menu(), &QMenu::aboutToShow, this, [this] {
        UpdateCommandStates();
        // The repository is asked about its password behind IsOpen, as there is none to ask when
        // no database is open.
        Tray->UpdateMenu(m_session->IsLocked(), m_session->IsOpen(),
                         m_session->IsOpen() && Repository()->HasPassword());
    });
    m_commands->Bind(TCommand::Restore, this, [this] { RestoreFromTray(); });
    m_commands->Bind(TCommand::Unlock, this, [this] { UnlockProgram(); });
    connect(Tray.get(), &TTrayIcon::activated, this, [this] {
        // A locked window goes through the password prompt; UnlockProgram restores it by itself
        // when the password is right.
        if (m_session->IsLocked())
            UnlockProgram();
        else
            RestoreFromTray();
    });
    RepositoryChanged();
}

// Brings the window to life for a database just opened. The groups are filled before an entry is
// selected, and the list's width is fitted after that, as it depends on the rows shown. The path
// joins the recent files here, so one that failed to open does not get there by this way.
void TfrmStrova::DatabaseOpened(const QString& path)
{
    miFilesVisible->setEnabled(true);
    Tray->SetEnabled(false);
    Tray->SetEnabled(true);
    AutoPaste->Activate();
    Backups->ReportFailure();
    RepositoryChanged();
    GroupsChanged();
    if (Groups->HasEntries())
        CommonPanel->SetExpanded(QStringLiteral("Groups"), true);
    // "All groups" is shown first.
    Groups->SelectIndex(0);
    FitListWidth();
    // FormCreate hides the panel when it starts without a database; the wish from the settings is
    // made good here.
    if (FilesPanelWanted)
        FilesPanel->show();
    Recent->Add(path);
    AddToRecentDocuments(path, QString::fromLatin1(kMimeType), QApplication::applicationName());
}

// Answers the session's Closed. Auto-paste and the tray icon serve an open database and go off
// first; the group and item views are then brought up to date, and RepositoryChanged swaps the
// browser for the welcome panel when no repository is left.
void TfrmStrova::DatabaseClosed()
{
    AutoPaste->Deactivate();
    Tray->SetEnabled(false);
    GroupsChanged();
    ShowAllItems();
    ClearItemCard();
    ItemsPanel->SetCaption(QString());
    CommonPanel->SetSectionVisible(QStringLiteral("Details"), false);
    RepositoryChanged();
    TopPanel->hide();
}

// An empty caption takes the warning back. The details are set both as the tooltip and as the
// accessible description, so they reach users who cannot hover over the strip.
void TfrmStrova::ShowFileWarning(const QString& caption, const QString& details)
{
    if (caption.isEmpty()) {
        FileWarningPanel->hide();
        return;
    }
    FileWarningPanel->SetCaption(QStringLiteral("     ") + caption);
    FileWarningPanel->setToolTip(details);
    FileWarningPanel->setAccessibleDescription(details);
    FileWarningPanel->show();
}

// Fits title, strips and panels to the repository as it is now, also when there is none. It works
// from the current state and not from what changed, so a repeated call gives the same result; the
// Changed signal, opening, closing and an import all come through here.
void TfrmStrova::RepositoryChanged()
{
    const QString title = QApplication::applicationName();
    const TRepository* repository = Repository();
    // Without a database the sheet says how to begin instead of staying bare.
    Welcome->setVisible(!repository);
    BrowserArea->setVisible(repository);
    SearchPanel->setEnabled(repository);
    if (!repository) {
        setWindowTitle(title);
        TopPanel->hide();
        UpdateCommandStates();
        return;
    }
    // A read-only database called Home gives "Home (Read-only) - Strova".
    setWindowTitle(FromStored(repository->Title) +
                   (repository->ReadOnly ? tr(" (Read-only)") : QString()) +
                   QStringLiteral(" - ") + title);
    Tray->SetHint(title + QLatin1Char('\n') + tr("Database: ") + FromStored(repository->Title));
    TopPanel->setVisible(!repository->HasPassword());
    UpdateCommandStates();
}

// ---- lock, unlock, tray ---------------------------------------------------------

void TfrmStrova::ShowLocked(bool locked)
{
    // Follows the session's lock in both directions. Unlocking undoes the in-window form if there
    // is one; bringing the window back from the tray is left to RestoreFromTray. Locking first
    // removes what could still tell of the content, then takes the window off view, or swaps its
    // page when no tray is there.
    Tray->SetImage(locked ? 1 : 0);
    UpdateCommandStates();
    if (!locked) {
        LeaveWindowLock();
        return;
    }
    // What the status bar says of a copy names a field of the database.
    CopyFeedback->Stop();
    // A lock that clears leaves nothing of the changes behind either: the
    // values they replaced can no longer be brought back.
    if (m_options.clearClipboardAtLock) {
        ClearClipboard();
        m_session->Editor()->ClearHistory();
    }
    // Without a tray a hidden or minimised window would leave nothing to
    // unlock from: the window stays, showing only the unlock form.
    if (!TTrayIcon::Available()) {
        LockInWindow();
        return;
    }
    // Into the tray when there is one; a plain minimise otherwise.
    if (Tray->IsEnabled())
        hide();
    else
        showMinimized();
    Tray->ShowBalloon(QApplication::applicationName(),
                      QStringLiteral("\"%1\"").arg(FromStored(Repository()->Title)) +
                          tr(" database locked!"),
                      10000);
}

void TfrmStrova::LockInWindow()
{
    // A second call would find the toolbar already hidden and remember that as the user's choice,
    // so the bar would stay away after unlocking.
    if (m_lockedInWindow)
        return;
    // Set before anything else: from here on the session's and the agent's messages are kept out
    // of the status bar.
    m_lockedInWindow = true;
    // The toolbar's group selector names the groups.
    m_toolbarShownBeforeLock = !Standard->isHidden();
    Standard->hide();
    for (QMenu* menu : {EditMenu, ViewMenu})
        menu->menuAction()->setEnabled(false);
    // A message shown before the lock could still name content, and the flag set above stops new
    // ones but not one already up.
    statusBar()->clearMessage();
    HintPane->setText(tr(kDefaultHint));
    LockPanel->Prepare(Repository() ? FromStored(Repository()->Title) : QString());
    WindowPages->setCurrentWidget(LockPanel);
    LockPanel->edPassword->setFocus();
}

void TfrmStrova::LeaveWindowLock()
{
    // Reads and clears the flag in one step. A window that was locked into the tray did not set
    // it, so unlocking that one ends here and leaves toolbar and pages alone.
    if (!std::exchange(m_lockedInWindow, false))
        return;
    // An empty title and box, so the hidden form keeps neither the database's name nor a
    // half-typed password.
    LockPanel->Prepare(QString());
    WindowPages->setCurrentWidget(WindowBody);
    Standard->setVisible(m_toolbarShownBeforeLock);
    for (QMenu* menu : {EditMenu, ViewMenu})
        menu->menuAction()->setEnabled(true);
    // The focus was in the form that has just gone off view; it moves to the list unless a tool
    // page hides that.
    if (ItemsPanel->isVisible())
        ItemsPanel->CurrentItemView()->setFocus();
}

void TfrmStrova::UnlockFromForm(const QString& password)
{
    if (m_session->UnlockWith(password))
        return;
    QApplication::beep();
    LockPanel->Refuse();
}

void TfrmStrova::UnlockProgram()
{
    if (m_session->Unlock())
        RestoreFromTray();
}

void TfrmStrova::RestoreFromTray()
{
    if (m_session->IsLocked())
        return;
    showNormal();
    raise();
    activateWindow();
}

void TfrmStrova::changeEvent(QEvent* event)
{
    // Two cases of a changed window state matter. Minimising hides the window when the tray icon
    // can bring it back; a locked window that the desktop has restored is minimised again and the
    // password asked. Both are queued, so the state change in progress is finished before the
    // window is changed once more.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized() && Tray->IsEnabled() && TTrayIcon::Available())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    else if (m_session->IsLocked() && !m_lockedInWindow && !isMinimized() && isVisible())
        // Brought back by other means while locked: the password comes first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The lock may have been lifted between the event and this queued call, in which
                // case there is nothing left to ask.
                if (!m_session->IsLocked())
                    return;
                // Out of sight before the prompt opens, so the content does not stand behind it;
                // UnlockProgram shows the window again when the password is right.
                showMinimized();
                UnlockProgram();
            },
            Qt::QueuedConnection);
}

// ---- the item card and its details --------------------------------------------------

void TfrmStrova::ShowItemCard(const TItemObject& item)
{
    ItemCard->ShowItem(item);
    // With the card hidden, "Details" shows the values instead.
    const bool details = ItemCard->isHidden();
    CommonPanel->SetSectionVisible(QStringLiteral("Details"), details);
    CommonPanel->SetExpanded(QStringLiteral("Details"), details);
    // A null item empties "Details", so no values linger in a section that is closed or replaced
    // by the card.
    FillDetails(details && CommonPanel->IsExpanded(QStringLiteral("Details")) ? &item : nullptr);
    FilesPanel->ShowItem(&item);
}

void TfrmStrova::ClearItemCard()
{
    ItemCard->Clear();
    FilesPanel->ShowItem(nullptr);
}

void TfrmStrova::FillDetails(const TItemObject* item)
{
    QWidget* section = CommonPanel->Section(QStringLiteral("Details"));
    // An entry may be the one whose click got here: it goes after the event.
    for (QWidget* entry : section->findChildren<TLinkLabel*>(Qt::FindDirectChildrenOnly)) {
        // Without a parent the entry drops out of the layout at once and is not found again by the
        // next fill, though its deletion waits for the event loop.
        entry->hide();
        entry->setParent(nullptr);
        entry->deleteLater();
    }
    if (!item)
        return;
    const TGroupObject* group = item->Group;
    // Values and fields go together by index: value 2 takes the name of field 2. A value beyond
    // the group's fields, or an item without a group, is shown with an empty name.
    for (int i = 0; i < item->Values.Count(); ++i) {
        const QString name =
            group && i < group->Fields.Count() ? FromStored(group->Fields[i]->Name) : QString();
        const QString value = IsSecretField(*item, i, m_options.secretWords)
                                  ? SecretDots()
                                  : item->Values[i]->GetAsText();
        // Exactly 50 characters stay whole; 60 become the first 50 and three dots, 53 in all.
        const QString shown =
            value.size() > kDetailsCut ? value.left(kDetailsCut) + QStringLiteral("...") : value;
        auto* entry = new TLinkLabel(section);
        entry->setText(name + QStringLiteral(": ") + shown);
        entry->setTextFormat(Qt::PlainText);
        entry->setWordWrap(true);
        connect(entry, &TLinkLabel::clicked, this, [this] { EditItem(); });
        section->layout()->addWidget(entry);
    }
}

void TfrmStrova::FitListWidth()
{
    // Widens the item list so its columns show whole, as far as the card's room allows, until the
    // user has dragged the splitter; it does not narrow the list. The pending mark is cleared
    // first and set again below if the fit has to wait.
    m_listFitPending = false;
    if (m_listWidthChosen || ItemCard->isHidden() || ItemsPanel->isHidden())
        return;
    // isHidden above asks whether a panel was switched off; isVisible here also needs the window
    // to be on screen, without which the splitter's sizes mean nothing yet.
    if (!BrowserSplitter->isVisible()) {
        m_listFitPending = true; // measured once the window is laid out
        return;
    }
    const QList<int> sizes = BrowserSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The card keeps room to be read in.
    const int card = std::max(ItemCard->minimumSizeHint().width(), 200);
    // With 250 and 450 pixels the total is 700. If the card needs 200, the list may have up to
    // 500: a fitting width of 320 gives 320 and 380, one of 600 gives 500 and 200.
    const int wanted = std::min(ItemsPanel->FittingWidth(), total - card);
    if (wanted > sizes.value(0))
        BrowserSplitter->setSizes({wanted, total - wanted});
}

void TfrmStrova::ToggleItemCard()
{
    // The list's width is kept before the card goes, as the list then takes the whole splitter.
    // ReadSettings fills SavedListWidth when the window starts without the card, so the first
    // toggle has a width to return to.
    if (!ItemCard->isHidden()) {
        SavedListWidth = ItemsPanel->width();
        ItemCard->hide();
    } else {
        ItemCard->show();
        BrowserSplitter->setSizes(
            {SavedListWidth, std::max(BrowserSplitter->width() - SavedListWidth, 100)});
    }
    m_commands->Action(TCommand::Card)->setChecked(!ItemCard->isHidden());
}

void TfrmStrova::CopyToClipboard()
{
    QString what;
    // The card's selection goes first; the generator's is asked when the card has none. Both
    // depend on the focus, which is why the toolbar's buttons are made not to take it.
    QString text = ItemCard->FocusedSelection();
    if (!text.isEmpty()) {
        what = ItemCard->SelectedFieldName();
    } else {
        text = Generator->FocusedSelection();
        what = tr("Password");
    }
    if (text.isEmpty())
        return;
    CopySecretText(text);
    CopyFeedback->Copied(what);
}

void TfrmStrova::PrintItemCard()
{
    if (ItemCard->IsEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(tr("Print item card"));
    // Wide enough that its toolbar shows every button, Print and ours too.
    const QRect screen = this->screen()->availableGeometry();
    preview.resize(std::min(960, screen.width()), std::min(720, screen.height()));
    // Paper is left lying about: secrets print as dots unless asked.
    bool showSecrets = false;
    // The lambdas below hold showSecrets by reference. That works because exec blocks until the
    // preview closes, so the variable is still there whenever they run.
    auto* reveal = new QAction(tr("Show &secrets"), &preview);
    reveal->setObjectName(QStringLiteral("acPrintSecrets"));
    reveal->setCheckable(true);
    // The toolbar and the view are children Qt's preview dialog makes for itself, so they are
    // looked up by type and may be missing. Without a toolbar there is no button and secrets stay
    // dots.
    if (auto* bar = preview.findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(reveal);
    }
    auto* view = preview.findChild<QPrintPreviewWidget*>();
    connect(reveal, &QAction::toggled, &preview, [&showSecrets, view](bool shown) {
        showSecrets = shown;
        if (view)
            view->updatePreview();
    });
    // The dialog asks for the pages anew when it builds the preview and when it prints, so paper
    // follows the switch as it stands at that moment.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, &showSecrets](QPrinter* target) { PrintCardTo(*target, showSecrets); });
    preview.exec();
}

bool TfrmStrova::PrintCardTo(QPrinter& printer, bool showSecrets)
{
    // Draws the card on the printer the preview passes in. False means the card was not printed;
    // an error dialog is opened here when the printer itself reports the error, not when the card
    // declines to print.
    const TItemObject* item = ItemsPanel->SelectedItem();
    if (!ItemCard->Print(printer, item && item->Group ? FromStored(item->Group->Name) : QString(),
                         showSecrets))
        return false;
    if (printer.printerState() != QPrinter::Error)
        return true;
    // The printer says no more than that it failed: say where it went.
    const QString where = printer.outputFileName().isEmpty()
                              ? tr("the printer \"%1\" cannot be used").arg(printer.printerName())
                              : tr("\"%1\" cannot be written").arg(printer.outputFileName());
    ErrorDialog(tr("The item card was not printed: %1.").arg(where));
    return false;
}

// ---- the attached files -----------------------------------------------------------

TAttachmentContext TfrmStrova::Attachments()
{
    // Made anew on each request, because the data folder, the repository and its password change
    // during a run. FilesPanel is given a function that calls this instead of a context to keep.
    TAttachmentContext context;
    context.files = TAttachedFiles(m_session->DataFolder, Repository()
                                                              ? TFolderOwner::Of(*Repository())
                                                              : TFolderOwner());
    context.emptyFolder = EmptyFolder;
    if (Repository())
        context.password = Repository()->GetPassword();
    context.kept = m_session->Kept();
    // A cancelled prompt gives no value at all, which the caller can tell from an empty password
    // that was accepted.
    context.askPassword = [this]() -> std::optional<QByteArray> {
        const TFilePasswordAnswer answer = AskFilePassword(DialogParent());
        if (!answer.accepted)
            return std::nullopt;
        return ToStored(answer.password);
    };
    context.addFolder = TSettingsFile(SettingsFileName()).ReadString(ini::AddFilesFolder);
    context.addFolderUsed = [file = SettingsFileName()](const QString& folder) {
        TSettingsFile(file).Write(ini::AddFilesFolder, folder);
    };
    return context;
}

void TfrmStrova::RestoreAttachedFile()
{
    if (!Repository())
        return;
    // The item whose folder is shown: the selected entry, else the one with
    // the focus mark.
    FilesPanel->RestoreSelected(ItemsPanel->CurrentItem());
}

int TfrmStrova::ContextHelpTopic() const
{
    // A tool page decides the topic by itself; in the browser the widget with the focus does. 0 is
    // returned when neither gives a topic.
    QWidget* page = PageControl->currentWidget();
    if (page == PSWGeneratorSheet)
        return 340;
    if (page == BackupManagerSheet)
        return 350;
    if (page == TakeWizardSheet)
        return 360;
    const QWidget* focus = QApplication::focusWidget();
    // True for the control itself and for anything inside it, as the focus may sit in a child such
    // as an editor. Without a focus widget, or without the control, it is false.
    auto within = [focus](const QWidget* control) {
        return control && focus && (focus == control || control->isAncestorOf(focus));
    };
    if (within(ItemCard->reItemCard))
        return 130;
    if (within(ItemsPanel->ListView1) || within(ItemsPanel->IconView))
        return 170;
    if (within(FilesPanel->FileList))
        return 270;
    return 0;
}

// ---- building the window ----------------------------------------------------

void TfrmStrova::BuildMenus()
{
    // Made first: the menus here and later the toolbar take their actions from it. Commands are
    // bound to their work step by step during construction, so an entry can exist before it does
    // anything.
    m_commands = new TCommandTable(this);
    FileMenu = menuBar()->addMenu(tr("&File"));
    AddCommands(FileMenu, *m_commands, {TCommand::New, TCommand::Open, TCommand::Close, TCommand::Save,
                           TCommand::SaveAs, TCommand::Print, TCommand::Lock,
                           TCommand::ChangePassword, TCommand::Properties});
    FileMenu->addSeparator();
    AddCommands(FileMenu, *m_commands, {TCommand::Import, TCommand::Export});
    // The lambda reaches m_session when a file is chosen; the session itself is made later, in
    // WireDatabaseCommands. The separator added in the same call is handed over together with the
    // menu.
    Recent = new TRecentFiles(*FileMenu, FileMenu->addSeparator(),
                              [this](const QString& path) { m_session->Open(path); });
    FileMenu->addSeparator();
    AddCommands(FileMenu, *m_commands, {TCommand::Exit});
    // Exit goes through close, so the question and the clean-up in closeEvent happen for it as for
    // the window's own button.
    m_commands->Bind(TCommand::Exit, this, [this] { close(); });

    EditMenu = menuBar()->addMenu(tr("&Edit"));
    AddCommands(EditMenu, *m_commands, {TCommand::Undo, TCommand::Redo});
    EditMenu->addSeparator();
    AddCommands(EditMenu, *m_commands, {TCommand::NewGroup, TCommand::EditGroup, TCommand::DeleteGroup,
                           TCommand::AddItem, TCommand::EditItem, TCommand::DeleteItem,
                           TCommand::Copy, TCommand::Search});
    AddCommands(EditMenu, *m_commands, {TCommand::RecentlyDeleted});

    ViewMenu = menuBar()->addMenu(tr("&View"));
    QMenu* toolbars = ViewMenu->addMenu(tr("&Toolbars"));
    miStandard = toolbars->addAction(tr("&Standard"));
    miStandard->setCheckable(true);
    miCommonVisible = ViewMenu->addAction(tr("&Common Task Bar"));
    miCardVisible = ViewMenu->addAction(tr("&Item Card"));
    miFilesVisible = ViewMenu->addAction(tr("&Files Panel"));
    miStatusBarVisible = ViewMenu->addAction(tr("Status &Bar"));
    // The search bar's toggle, as the toolbar's Search.
    miSearchBarVisible = ViewMenu->addAction(tr("Searc&h Bar"));
    miSearchBarVisible->setObjectName(QStringLiteral("miSearchBar"));
    miSearchBarVisible->setCheckable(true);
    miSearchBarVisible->setStatusTip(tr("Search Bar|Show or hide the search bar"));
    // A trigger flips the entry's check mark even when Find is at rest and nothing is run; the
    // mark is set right from the panel when the menu next opens.
    connect(miSearchBarVisible, &QAction::triggered, this, [this] {
        if (m_commands->Action(TCommand::Find)->isEnabled())
            m_commands->Run(TCommand::Find);
    });
    ViewMenu->addSeparator();
    miSortItems = ViewMenu->addMenu(tr("S&ort Items"));
    miSortItems->setObjectName(QStringLiteral("miSortItems"));
    miColumns = ViewMenu->addMenu(tr("Colu&mns"));
    miColumns->setObjectName(QStringLiteral("miColumns"));
    for (QAction* action : {miCommonVisible, miCardVisible, miFilesVisible, miStatusBarVisible})
        action->setCheckable(true);
    miCommonVisible->setStatusTip(tr("Common Task Bar|Show or hide the common task bar"));
    miStatusBarVisible->setStatusTip(tr("Status Bar|Show or hide the status bar"));
    miFilesVisible->setStatusTip(tr("Files Panel|Show or hide the files panel"));
    connect(toolbars, &QMenu::aboutToShow, this,
            [this] { miStandard->setChecked(!Standard->isHidden()); });
    // Marks are read from the panels each time, since panels are also shown and hidden elsewhere.
    // isHidden is used because isVisible would also be false for a panel whose parent is off view.
    connect(ViewMenu, &QMenu::aboutToShow, this, [this] {
        miCommonVisible->setChecked(!CommonPanel->isHidden());
        miCardVisible->setChecked(!ItemCard->isHidden());
        miFilesVisible->setChecked(!FilesPanel->isHidden());
        miStatusBarVisible->setChecked(!statusBar()->isHidden());
        miSearchBarVisible->setChecked(!SearchPanel->isHidden());
        miSearchBarVisible->setEnabled(m_commands->Action(TCommand::Find)->isEnabled());
    });
    connect(miStandard, &QAction::triggered, this,
            [this] { Standard->setVisible(Standard->isHidden()); });
    connect(miCommonVisible, &QAction::triggered, this,
            [this] { CommonPanel->setVisible(CommonPanel->isHidden()); });
    connect(miFilesVisible, &QAction::triggered, this,
            [this] { FilesPanel->setVisible(FilesPanel->isHidden()); });
    connect(miStatusBarVisible, &QAction::triggered, this,
            [this] { statusBar()->setVisible(statusBar()->isHidden()); });

    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    AddCommands(tools, *m_commands, {TCommand::PasswordGenerator, TCommand::BackupManager,
                        TCommand::TakeMeAway, TCommand::ClearClipboard, TCommand::SafelyDelete,
                        TCommand::Options});

    HelpMenu = menuBar()->addMenu(tr("&?"));
    AddCommands(HelpMenu, *m_commands, {TCommand::Help});
    miTips = HelpMenu->addAction(tr("&Tip of the Day"));
    miTips->setObjectName(QStringLiteral("miTips"));
    miTips->setCheckable(true);
    miTips->setStatusTip(tr("Tip of the Day|View useful tips"));
    miTips->setIcon(ThemeIcon(QStringLiteral("status/dialog-information")));
    connect(miTips, &QAction::triggered, this, [this](bool down) {
        pnlTips->setVisible(down);
        lblTip->setText(Tips ? Tips->NextTip() : QString());
    });
    connect(HelpMenu, &QMenu::aboutToShow, this,
            [this] { miTips->setChecked(!pnlTips->isHidden()); });
    AddCommands(HelpMenu, *m_commands,
                {TCommand::HomePage, TCommand::Support, TCommand::BugReport, TCommand::About});
}

void TfrmStrova::BuildToolbar()
{
    Standard = addToolBar(tr("Standard"));
    Standard->setObjectName(QStringLiteral("Standard"));
    // Pictures only, with the caption as the tip: all seventeen fit in the
    // window's design width.
    Standard->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Standard->setIconSize(QSize(16, 16));
    // The button that shows the tools a narrow window has no room for.
    if (auto* more = Standard->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More tools"));
    // SettingsFileName is wrapped in a function because it cannot be answered yet: it needs the
    // session, made later, and the data folder, set in FormCreate.
    Toolbar = new TToolbarPlaces(*Standard, [this] { return SettingsFileName(); });
    // Each button is the command's own action shown by a button of the bar;
    // hiding the button (customizing) leaves the menu entry as it is.
    auto add = [this](std::initializer_list<TCommand> commands) {
        for (TCommand command : commands) {
            const TCommandRow& row = TCommandTable::Row(command);
            auto* button = new QToolButton(Standard);
            button->setObjectName(QLatin1String(row.toolbarName));
            button->setAutoRaise(true);
            // A click must leave the focus where it is: Copy takes the selection of the focused
            // field, and the toolbar's Delete goes by whether the file list has the focus.
            button->setFocusPolicy(Qt::NoFocus);
            button->setIconSize(Standard->iconSize());
            button->setToolButtonStyle(Standard->toolButtonStyle());
            button->setDefaultAction(m_commands->Action(command));
            // addWidget returns an action of its own for the button's place in the bar. That one
            // is given to Toolbar, under toolbarName, which stays the same whatever language the
            // caption is in; its text and icon are set by hand, as it starts without them.
            QAction* place = Standard->addWidget(button);
            place->setText(QCoreApplication::translate("TCommandTable", row.toolbarCaption));
            place->setIcon(m_commands->Action(command)->icon());
            Toolbar->Add(QLatin1String(row.toolbarName), place);
        }
    };
    add({TCommand::New, TCommand::Open, TCommand::Save});
    Standard->addSeparator();
    auto* groupBox = new QWidget(Standard);
    auto* groupLayout = new QHBoxLayout(groupBox);
    groupLayout->setContentsMargins(2, 0, 2, 0);
    auto* groupLabel = new QLabel(tr("Gro&up:"), groupBox);
    groupLayout->addWidget(groupLabel);
    GroupsComboBox = new QComboBox(groupBox);
    GroupsComboBox->setObjectName(QStringLiteral("GroupsComboBox"));
    GroupsComboBox->setAccessibleName(tr("Group"));
    GroupsComboBox->setFixedWidth(176);
    GroupsComboBox->setEnabled(false);
    groupLabel->setBuddy(GroupsComboBox);
    groupLayout->addWidget(GroupsComboBox);
    QAction* groupPlace = Standard->addWidget(groupBox);
    groupPlace->setText(tr("Group:"));
    Toolbar->Add(QStringLiteral("GroupsCombo"), groupPlace);
    add({TCommand::NewGroup, TCommand::EditGroup});
    Standard->addSeparator();
    add({TCommand::AddItem, TCommand::EditItem, TCommand::Copy});
    Standard->addSeparator();
    add({TCommand::DeleteItemOrFile});
    Standard->addSeparator();
    add({TCommand::Find});
    Standard->addSeparator();
    add({TCommand::Card});
    Standard->addSeparator();
    add({TCommand::ViewStyle});
    add({TCommand::PrintCard, TCommand::AddFile, TCommand::RestoreFile, TCommand::Help});

    // The bar's own customizing drop-down: hide and show each button, or reset.
    Toolbar->AddCustomizeButton();
}

void TfrmStrova::ShowToolPage(QWidget* sheet)
{
    // The page changes first and the selection is cleared after it. currentChanged has then
    // already updated the commands, and stays silent when the sheet was on view before, so the
    // states are worked out once more at the end.
    PageControl->setCurrentWidget(sheet);
    ItemsPanel->ListView1->selectionModel()->clearSelection();
    // The browser's commands rest until a group is shown again.
    UpdateCommandStates();
}

void TfrmStrova::BuildBody()
{
    // Puts the window together: a stack holds the normal body and the lock form; the body has two
    // warning strips, a splitter with the task bar and the page stack, and the tips. The page
    // stack holds the browser sheet and the tool pages. The strips, the tips and the welcome panel
    // start hidden, and other methods show them when they apply.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TCloseImage* close = nullptr;
    // A warning, in warning colours, with the warning sign in front.
    TopPanel = TitleStrip(tr("     The database file is not protected by the password and can be "
                         "accessible to any user!"),
                      central, &close, QColor(150, 30, 20), QColor(190, 80, 20));
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    static_cast<TGradientLabel*>(TopPanel)->SetMargine(8);
    auto* sign = new QLabel(TopPanel);
    sign->setObjectName(QStringLiteral("TopPanelIcon"));
    sign->setPixmap(ThemeIcon(QStringLiteral("status/dialog-warning")).pixmap(16, 16));
    // A click on the sign falls through to the strip behind it, where eventFilter takes it as a
    // wish to set a password.
    sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The casts rest on what TitleStrip builds: a TGradientLabel whose layout is a QHBoxLayout.
    // Another kind of layout there would break this line.
    static_cast<QHBoxLayout*>(TopPanel->layout())->insertWidget(0, sign);
    TopPanel->layout()->setContentsMargins(4, 2, 4, 2);
    TopPanel->setAccessibleName(tr("Warning"));
    TopPanel->setAccessibleDescription(
        tr("The database has no password. Click to set one (File, Change password)."));
    connect(close, &TCloseImage::clicked, TopPanel, &QWidget::hide);
    TopPanel->hide();
    layout->addWidget(TopPanel);

    TCloseImage* fileClose = nullptr;
    FileWarningPanel =
        TitleStrip(QString(), central, &fileClose, QColor(150, 30, 20), QColor(190, 80, 20));
    FileWarningPanel->setObjectName(QStringLiteral("FileWarningPanel"));
    FileWarningPanel->SetMargine(8);
    FileWarningPanel->setAccessibleName(tr("File warning"));
    connect(fileClose, &TCloseImage::clicked, FileWarningPanel, &QWidget::hide);
    FileWarningPanel->hide();
    layout->addWidget(FileWarningPanel);

    MainSplitter = new QSplitter(Qt::Horizontal, central);
    CommonPanel = new TGroupBar(MainSplitter);
    CommonPanel->setObjectName(QStringLiteral("CommonPanel"));
    CommonPanel->setMinimumWidth(180);
    // A task link runs its command; its component name is fixed, whatever
    // language the caption is in. No command: a dividing line.
    struct TLink
    {
        std::optional<TCommand> command;
        const char* name = nullptr;
        QString caption;
        QString tip;
    };
    // Builds one section and returns its links in order, without the dividing lines, so the caller
    // can keep them, as is done for m_actionLinks.
    auto sectionWith = [this](const QString& name, const QString& caption,
                              const QList<TLink>& links) {
        QWidget* section = CommonPanel->AddSection(name, caption);
        auto* list = new QVBoxLayout(section);
        list->setContentsMargins(8, 2, 2, 6);
        QList<TLinkLabel*> made;
        for (const TLink& entry : links) {
            if (!entry.command) {
                auto* line = new QFrame(section);
                line->setFrameShape(QFrame::HLine);
                list->addWidget(line);
                continue;
            }
            auto* link = new TLinkLabel(section);
            link->setText(entry.caption);
            link->setObjectName(QLatin1String(entry.name));
            link->setToolTip(entry.tip);
            // Copied out, as `entry` belongs to a list that is gone by the time the link is
            // clicked.
            const TCommand command = *entry.command;
            connect(link, &TLinkLabel::clicked, this, [this, command] { m_commands->Run(command); });
            list->addWidget(link);
            made << link;
        }
        return made;
    };
    QWidget* groups = CommonPanel->AddSection(QStringLiteral("Groups"), tr("Groups"));
    auto* groupLayout = new QVBoxLayout(groups);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    GroupList = new QListView(groups);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    GroupList->setAccessibleName(tr("Groups"));
    // Long names and the placeholder wrap instead of scrolling sideways.
    GroupList->setWordWrap(true);
    GroupList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupLayout->addWidget(GroupList);
    // One selector works both the side list and the toolbar's combo box, which BuildToolbar has
    // already made.
    Groups = new TGroupSelector(*GroupList, *GroupsComboBox, this);
    m_actionLinks = sectionWith(QStringLiteral("Actions"), tr("Actions"),
                                {{TCommand::NewGroup, "lnkNewgroup", tr("New group"), {}},
                                 {TCommand::AddItem, "lnkNewItem", tr("New Item"), {}}});
    sectionWith(QStringLiteral("Tools"), tr("Tools"),
                {{TCommand::PasswordGenerator, "lnkPasswordgenerator", tr("Password generator"),
                  {}},
                 {TCommand::BackupManager, "lnkBackupManager", tr("Backup Manager"), {}},
                 {TCommand::TakeMeAway, "lnkTakemeaway", tr("Take me away"),
                  tr("Copy needed files to removable media devices")},
                 {},
                 {TCommand::ClearClipboard, "lnkClearClipboard", tr("Clear Clipboard"), {}},
                 {TCommand::SafelyDelete, "lnkCompletefileremoval", tr("Complete file removal"),
                  tr("Complete file removal. Recovery is impossible.")}});
    QWidget* details = CommonPanel->AddSection(QStringLiteral("Details"), tr("Details"));
    details->setToolTip(tr("Current item details"));
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(8, 2, 2, 6);
    CommonPanel->SetSectionVisible(QStringLiteral("Details"), false);
    // "Groups" opens only while it has entries; "Details" fills when opened.
    CommonPanel->CanExpand = [this](const QString& name) {
        return name != QLatin1String("Groups") || Groups->HasEntries();
    };
    connect(CommonPanel, &TGroupBar::SectionToggled, this, [this](const QString& name, bool open) {
        // Opening "Details" fills it, also after it was closed while the
        // card was built.
        if (name == QLatin1String("Details") && open)
            if (const TItemObject* item = ItemsPanel->SelectedItem())
                FillDetails(item);
    });

    PageControl = new QStackedWidget(MainSplitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The browser sheet is made before the tool pages, as each of them is given it as the page its
    // close button returns to.
    GroupsSheet = new QWidget(PageControl);
    GroupsSheet->setObjectName(QStringLiteral("GroupsSheet"));
    auto* sheet = new QVBoxLayout(GroupsSheet);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    SearchPanel = new TSearchPanel(GroupsSheet);
    connect(SearchPanel, &TSearchPanel::SearchRequested, this, &TfrmStrova::SearchItems);
    connect(SearchPanel, &TSearchPanel::FilterChanged, this, &TfrmStrova::FilterItemList);
    sheet->addWidget(SearchPanel);
    auto* vertical = new QSplitter(Qt::Vertical, GroupsSheet);
    BrowserSplitter = new QSplitter(Qt::Horizontal, vertical);
    ItemsPanel = new TItemListPanel(BrowserSplitter);
    ItemCard = new TItemCardPanel(BrowserSplitter);
    connect(ItemCard, &TItemCardPanel::Changed, this, &TfrmStrova::UpdateCommandStates);
    connect(ItemCard, &TItemCardPanel::CopyRequested, this, &TfrmStrova::CopyToClipboard);
    BrowserSplitter->setStretchFactor(1, 1);
    // The list keeps its names' room; a width the user drags stays.
    BrowserSplitter->setCollapsible(0, false);
    connect(BrowserSplitter, &QSplitter::splitterMoved, this, [this] {
        // The signal comes from dragging, not from setSizes, so fitting or restoring the width in
        // code does not count as the user's choice. From here on FitListWidth leaves the width
        // alone.
        m_listWidthChosen = true;
        m_listFitPending = false;
    });
    FilesPanel = new TFilesPanel([this] { return Attachments(); }, vertical);
    // The toolbar's Delete is the list's while it has the focus.
    connect(FilesPanel, &TFilesPanel::StateChanged, this, &TfrmStrova::UpdateCommandStates);
    connect(FilesPanel, &TFilesPanel::RestoreRequested, this, &TfrmStrova::RestoreAttachedFile);
    sheet->addWidget(vertical);
    BrowserArea = vertical;
    Welcome = new TWelcomePanel(GroupsSheet);
    Welcome->hide();
    connect(Welcome, &TWelcomePanel::NewRequested, this, [this] { m_commands->Run(TCommand::New); });
    connect(Welcome, &TWelcomePanel::OpenRequested, this, [this] { m_commands->Run(TCommand::Open); });
    sheet->addWidget(Welcome);
    PageControl->addWidget(GroupsSheet);
    PSWGeneratorSheet = ToolPage(*PageControl, GroupsSheet, QStringLiteral("PSWGeneratorSheet"), tr("Password generator"));
    BackupManagerSheet = ToolPage(*PageControl, GroupsSheet, QStringLiteral("BackupManagerSheet"), tr("Backup Manager"));
    TakeWizardSheet = ToolPage(*PageControl, GroupsSheet, QStringLiteral("TakeWizardSheet"), tr("Take me away"));
    MainSplitter->setStretchFactor(1, 1);
    layout->addWidget(MainSplitter, 1);

    pnlTips = new QWidget(central);
    pnlTips->setObjectName(QStringLiteral("pnlTips"));
    auto* tips = new QVBoxLayout(pnlTips);
    tips->setContentsMargins(0, 0, 0, 4);
    TCloseImage* tipsClose = nullptr;
    tips->addWidget(TitleStrip(tr(" Did you know..."), pnlTips, &tipsClose));
    lblTip = new QLabel(pnlTips);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setWordWrap(true);
    lblTip->setContentsMargins(8, 4, 8, 0);
    tips->addWidget(lblTip);
    auto* next = new TLinkLabel(pnlTips);
    next->setObjectName(QStringLiteral("NextTip"));
    next->setText(tr("Next Tip"));
    next->setContentsMargins(8, 0, 8, 0);
    tips->addWidget(next, 0, Qt::AlignRight);
    connect(next, &TLinkLabel::clicked, this,
            [this] { lblTip->setText(Tips ? Tips->NextTip() : QString()); });
    connect(tipsClose, &TCloseImage::clicked, pnlTips, &QWidget::hide);
    pnlTips->hide();
    layout->addWidget(pnlTips);

    WindowPages = new QStackedWidget(this);
    WindowPages->setObjectName(QStringLiteral("WindowPages"));
    WindowBody = central;
    WindowPages->addWidget(central);
    LockPanel = new TLockPanel(WindowPages);
    WindowPages->addWidget(LockPanel);
    connect(LockPanel, &TLockPanel::UnlockRequested, this, &TfrmStrova::UnlockFromForm);
    connect(LockPanel, &TLockPanel::CloseRequested, this, [this] { m_session->Close(); });
    setCentralWidget(WindowPages);
}

void TfrmStrova::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    HintPane = new QLabel(tr(kDefaultHint), bar);
    HintPane->setObjectName(QStringLiteral("HintPane"));
    // An ordinary widget is covered while a temporary message shows; the permanent ones added
    // below stay in sight.
    bar->addWidget(HintPane, 1);
    ProgressBar = new QProgressBar(bar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setMaximumWidth(150);
    ProgressBar->hide();
    bar->addPermanentWidget(ProgressBar);
    auto indicator = [bar](const QString& text) {
        auto* label = new QLabel(text, bar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 10);
        bar->addPermanentWidget(label);
        return label;
    };
    CapsIndicator = indicator(tr("CAPS"));
    NumIndicator = indicator(tr("NUM"));
    ScrollIndicator = indicator(tr("SCRL"));
    ShowKeyState(*CapsIndicator, *NumIndicator, *ScrollIndicator);
}

// ---- start-up ---------------------------------------------------------------

bool TfrmStrova::FormCreate(const QStringList& arguments)
{
    // The second half of start-up, run after the constructor; false means a required file is
    // missing. The folders are set before ReadSettings, which finds the settings file and the
    // default backup folder through them, and the settings are read before the start-up database
    // is chosen, as openMode and the recent file come from there.
    setWindowTitle(Title());
    QString missing;
    if (!CheckRequiredFiles(ProgramFolder, missing)) {
        QMessageBox::critical(nullptr, Title(), tr("File \"%1\" not found!").arg(missing));
        return false;
    }
    PageControl->setCurrentWidget(GroupsSheet);

    m_session->DocumentsFolder = PersonalFolder();
    const QString appData = DataHome(ProgramFolder);
    // The name is appended directly, so the data home has to end in a slash: "data/" gives
    // "data/Strova Files/". The folder's own closing slash serves SettingsFileName the same way.
    m_session->DataFolder = appData.isEmpty() ? QString() : appData + Title() + QStringLiteral(" Files/");
    EmptyFolder = m_session->DataFolder + QStringLiteral("Empty");
    EnsureEmptyFolder(EmptyFolder);
    CheckFileAssociation();

    ReadSettings();

    // Arguments win over the options and are joined into a single path. Without them, open mode 0
    // takes the last used file and 2 the chosen one; with another mode, or an empty name, nothing
    // is opened.
    if (!arguments.isEmpty())
        StartupPath = JoinArguments(arguments);
    else if (m_options.openMode == 0 && !RecentFile.isEmpty())
        StartupPath = RecentFile;
    else if (m_options.openMode == 2 && !m_options.customFile.isEmpty())
        StartupPath = m_options.customFile;
    if (!StartupPath.isEmpty())
        m_session->Open(StartupPath);

    // Reached both when there was nothing to open and when opening did not succeed. The entry for
    // the files panel is switched back on by DatabaseOpened.
    if (!Repository()) {
        CommonPanel->SetExpanded(QStringLiteral("Groups"), false);
        CommonPanel->SetExpanded(QStringLiteral("Actions"), false);
        FilesPanel->hide();
        ItemsPanel->hide();
        miFilesVisible->setEnabled(false);
        RepositoryChanged();
    }
    Tips = std::make_unique<TTips>(ProgramFolder + QStringLiteral("strova.tip"), -1,
                                   QStringLiteral("[Strova Tips]"));
    return true;
}

void TfrmStrova::ReadSettings()
{
    TSettingsFile settings(SettingsFileName());
    // 0 is a normal window and 2 a maximised one, as WriteSettings stores them; with another value
    // the size from the constructor stands.
    const int state = settings.ReadInteger(ini::State);
    if (state == 0) {
        resize(settings.ReadInteger(ini::Width), settings.ReadInteger(ini::Height));
        // Without a stored place the window system places the window.
        if (settings.Contains(ini::Top) || settings.Contains(ini::Left)) {
            move(settings.ReadInteger(ini::Left), settings.ReadInteger(ini::Top));
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // A size kept at another scale or on a larger screen still fits.
            resize(size().boundedTo(screen->availableSize()));
        }
        KeepOnItsScreenWhenShown(*this);
    } else if (state == 2) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    CommonPanel->setVisible(settings.ReadBool(ini::CommonPanelVisible));
    // A hidden task bar counts with a fixed 188. In a window 730 wide with a list of 200 the main
    // splitter gets 188 and 542, the browser splitter 200 and 342; the second parts are held at
    // 100 or more.
    const int commonWidth =
        !CommonPanel->isHidden() ? settings.ReadInteger(ini::CommonPanelWidth) : 188;
    const int itemsWidth = settings.ReadInteger(ini::ItemsPanelWidth);
    m_itemsPanelWidth = itemsWidth;
    m_listWidthChosen = settings.ReadBool(ini::ItemsPanelChosen);
    MainSplitter->setSizes({commonWidth, std::max(width() - commonWidth, 100)});
    BrowserSplitter->setSizes({itemsWidth, std::max(width() - commonWidth - itemsWidth, 100)});
    statusBar()->setVisible(settings.ReadBool(ini::StatusBarVisible));
    ItemCard->setVisible(settings.ReadBool(ini::ItemCardVisible));
    m_commands->Action(TCommand::Card)->setChecked(!ItemCard->isHidden());
    // Kept as a wish and not carried out here, since the files panel belongs to an open database;
    // DatabaseOpened acts on it.
    FilesPanelWanted = settings.ReadBool(ini::FilesPanelVisible);
    const int filesHeight = settings.ReadInteger(ini::FilesPanelHeight);
    if (auto* vertical = qobject_cast<QSplitter*>(FilesPanel->parentWidget()))
        vertical->setSizes({std::max(height() - filesHeight, 100), filesHeight});
    ItemsPanel->SetViewStyle(settings.ReadInteger(ini::RecordsListViewStyle));
    SearchPanel->SetBoxWidth(settings.ReadInteger(ini::SearchBoxWidth));
    RecentFile = settings.ReadString(ini::RecentFile);
    m_options.customFile = settings.ReadString(ini::CustomFile);
    // Portable text spells keys the same whatever the language, so the stored shortcut can still
    // be read after the program's language changes.
    AutoPaste->SetKey(QKeySequence::fromString(settings.ReadString(ini::AutoPasteKey),
                                               QKeySequence::PortableText));
    Generator->ReadSettings(settings);
    Take->Page->SetTargetPath(settings.ReadString(ini::TargetPath));
    m_options.openMode = settings.ReadInteger(ini::OpenMode);
    Toolbar->Read(settings);
    Recent->Read(settings);
    if (ItemCard->isHidden())
        SavedListWidth = itemsWidth;
    m_options.clearClipboardAtExit = settings.ReadBool(ini::ClearClipboardAtExit);
    m_options.clearClipboardAtLock = settings.ReadBool(ini::ClearClipboardAtLock);
    m_options.confirmationAtExit = settings.ReadBool(ini::ConfirmationAtExit);
    m_options.clearClipboardAfter = settings.ReadInteger(ini::ClearClipboardAfter);
    m_options.lockAfterIdle = settings.ReadInteger(ini::LockAfterIdle);
    m_options.lockWhenLeft = settings.ReadBool(ini::LockWhenLeft);
    m_options.deleteKeyDeletes = settings.ReadBool(ini::DeleteKeyDeletes);
    // Numbers from the file are brought into range: 7 becomes 2 and -1 becomes 0.
    m_options.colourScheme = std::clamp(settings.ReadInteger(ini::ColorScheme), 0, 2);
    // Tested for presence, not for content: an absent entry leaves the words m_options already
    // holds, while a stored one replaces them even when it is empty.
    if (settings.Contains(ini::SecretFields))
        m_options.secretWords = SecretWordsFromText(settings.ReadString(ini::SecretFields));
    m_options.secretService.enabled = settings.ReadBool(ini::SecretServiceEnabled);
    m_options.secretService.database = settings.ReadString(ini::SecretServiceDatabase);
    m_options.secretService.group = settings.ReadString(ini::SecretServiceGroup);
    m_options.secretService.encryptedOnly = settings.ReadBool(ini::SecretServiceEncryptedOnly);
    m_options.secretService.askNothing = settings.ReadBool(ini::SecretServiceAskNothing);
    m_options.historyVersions = std::clamp(settings.ReadInteger(ini::HistoryVersions), 0, 100);
    m_options.historyVersionDays =
        std::clamp(settings.ReadInteger(ini::HistoryVersionDays), 0, 3650);
    m_options.deletedDays = std::clamp(settings.ReadInteger(ini::HistoryDeletedDays), 0, 365);
    ApplyOptions();
    Backups->ReadSettings(settings,
                          m_session->DocumentsFolder + Title() + QStringLiteral(" Backup/"));
}

// ---- hints, tips, keyboard --------------------------------------------------

void TfrmStrova::ShowLongHint(const QString& hint)
{
    // A hint holds a short and a long part around a bar: "Search Bar|Show or hide the search bar"
    // puts the second part in the pane. A hint without a bar is shown whole, and an empty one
    // brings the default text back.
    const QString longHint =
        hint.contains(QLatin1Char('|')) ? hint.section(QLatin1Char('|'), 1) : hint;
    HintPane->setText(longHint.isEmpty() ? tr(kDefaultHint) : longHint);
}

bool TfrmStrova::event(QEvent* event)
{
    // Taken here so QMainWindow does not show the tip as a temporary message over the pane, with
    // the short part and the bar in it.
    if (event->type() == QEvent::StatusTip) {
        ShowLongHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        ShowKeyState(*CapsIndicator, *NumIndicator, *ScrollIndicator);
    return QMainWindow::event(event);
}

bool TfrmStrova::eventFilter(QObject* watched, QEvent* event)
{
    // Sees events meant for other objects, so it mostly watches and lets them pass. True, which
    // swallows the event, is returned for an Esc that ended a filter and for a click on the
    // password strip; returning it elsewhere would take input away from the widget it was meant
    // for.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (IdleTimer->isActive())
            IdleTimer->start(); // the user is here: the idle time starts again
        break;
    default:
        break;
    }
    // The list's width as the user last saw it; hidden, it reports nothing useful.
    if (watched == ItemsPanel && event->type() == QEvent::Resize && ItemsPanel->isVisible() &&
        ItemsPanel->width() > 0)
        m_itemsPanelWidth = ItemsPanel->width();
    // Esc in the item list ends a filter, as it does in the search box.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
        ItemsPanel->ItemList->Filtered()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // One key press can pass through this filter for more than one object, so the focused
        // widget inside the panel is the one that counts. The search box is cleared along with the
        // filter, to keep the two in step.
        if (widget && widget->hasFocus() && ItemsPanel->isAncestorOf(widget)) {
            SearchPanel->ClearText();
            FilterItemList(QString(), false);
            return true;
        }
    }
    // Shown at last: the list's width can be fitted now.
    if (watched == ItemsPanel && event->type() == QEvent::Show && m_listFitPending) {
        // Cleared before the call is queued, so one wait leads to one fit. The queue lets the
        // layout finish first; FitListWidth needs the splitter on view.
        m_listFitPending = false;
        QMetaObject::invokeMethod(this, &TfrmStrova::FitListWidth, Qt::QueuedConnection);
    }
    if (watched == TopPanel && event->type() == QEvent::MouseButtonRelease) {
        m_session->ChangePassword();
        return true;
    }
    // The lock keys change the indicators; the state is read once the key is up.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            ShowKeyState(*CapsIndicator, *NumIndicator, *ScrollIndicator);
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- exit -------------------------------------------------------------------

TRepository* TfrmStrova::Repository() const
{
    // Null while no database is open. The pointer is good until the session closes or reloads, so
    // it is asked for anew and not kept.
    return m_session->Repository();
}

QString TfrmStrova::SettingsFileName() const
{
    // Rests on DataFolder, which FormCreate sets with a closing slash. That is why the constructor
    // passes this method on as a function and does not ask for the name itself.
    return m_session->DataFolder + QStringLiteral("strova.ini");
}

QWidget* TfrmStrova::DialogParent()
{
    return DialogParentFor(this);
}

bool TfrmStrova::FormCloseQuery()
{
    if (!m_options.confirmationAtExit)
        return true;
    return QMessageBox::question(DialogParent(), Title(),
                                 Title() + QStringLiteral("\n\n") +
                                     tr("Are you sure you want to exit?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TfrmStrova::closeEvent(QCloseEvent* event)
{
    // A close that had to wait for a running dialog comes here a second time; the question was
    // answered on the first pass and is not put again.
    if (!m_exitConfirmed && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Whatever runs its own event loop (a dialog, a worker, the search
    // walk) works on what closing destroys: it is asked to end, and the
    // close follows once it has.
    TBusyGuard& busy = TBusyGuard::Instance();
    if (busy.IsHeld()) {
        event->ignore();
        // The answer is kept for the close that WhenFree will start. That second pass skips the
        // question and, with the guard free, goes on to FormClose.
        m_exitConfirmed = true;
        // Queued first: cancelling hides the dialogs at once, but their
        // loops end only after this returns.
        busy.WhenFree(this, [this] { close(); });
        busy.RequestCancel();
        return;
    }
    m_exitConfirmed = false;
    FormClose();
    event->accept();
    emit Closed();
}

void TfrmStrova::FormClose()
{
    if (m_options.clearClipboardAtExit)
        ClearClipboard();
    Tips.reset();
    // Noted before Release, after which Repository no longer tells whether a database was open.
    const bool hadDatabase = Repository() != nullptr;
    if (hadDatabase) {
        RecentFile = Repository()->FileName;
        m_session->Release();
    }
    EnsureEmptyFolder(EmptyFolder);
    WriteSettings(hadDatabase);
}

void TfrmStrova::WriteSettings(bool writeRecentFile)
{
    // Settings are kept as far as they can be: without the folder they are not.
    (void)MakePrivateFolder(m_session->DataFolder);
    TSettingsFile settings(SettingsFileName());
    // A minimised window stores nothing here, so the state and place of an earlier run remain. A
    // maximised one stores its state alone and leaves the last normal size in the file.
    if (isMaximized()) {
        settings.Write(ini::State, 2);
    } else if (!isMinimized()) {
        settings.Write(ini::State, 0);
        settings.Write(ini::Top, y());
        settings.Write(ini::Left, x());
        settings.Write(ini::Width, width());
        settings.Write(ini::Height, height());
    }
    settings.Write(ini::CommonPanelWidth, !CommonPanel->isHidden()
                                              ? CommonPanel->width()
                                              : MainSplitter->sizes().value(0));
    settings.Write(ini::CommonPanelVisible, !CommonPanel->isHidden());
    settings.Write(ini::ItemCardVisible, !ItemCard->isHidden());
    if (!FilesPanel->isHidden())
        settings.Write(ini::FilesPanelHeight, FilesPanel->height());
    // With the card hidden the list fills the splitter, so its width then says nothing about how
    // the user divides the two.
    if (!ItemCard->isHidden())
        settings.Write(ini::ItemsPanelWidth, m_itemsPanelWidth);
    // Written when true and not written as false, so a file without the entry keeps the setting's
    // default.
    if (m_listWidthChosen)
        settings.Write(ini::ItemsPanelChosen, true);
    settings.Write(ini::FilesPanelVisible, !FilesPanel->isHidden());
    settings.Write(ini::StatusBarVisible, !statusBar()->isHidden());
    settings.Write(ini::RecordsListViewStyle, ItemsPanel->ViewStyle());
    settings.Write(ini::SearchBoxWidth, SearchPanel->BoxWidth());
    settings.Write(ini::TargetPath, Take->Page->TargetPath());
    Generator->WriteSettings(settings);
    Backups->WriteSettings(settings);
    // Left as it was when no database was open in this run.
    if (writeRecentFile)
        settings.Write(ini::RecentFile, RecentFile);
    Toolbar->Write(settings);
    Recent->Write(settings);
}
