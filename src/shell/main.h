#pragma once

#include "commandtable.h"
#include "optionsdialog.h"
#include "shellfolders.h"
#include "tips.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPrinter;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class TGradientLabel;
class TGroupBar;
class TGroupObject;
class TItemObject;
class TLinkLabel;
class TRepository;
class TTrayIcon;

// The main window: its frame (menus, toolbar, status bar, layout, placement
// and its own settings) and the wiring between the parts it is made of: the
// database session, the command table, the panels of the browser and the
// tools. The parts do the work; the window shows what they signal.
class TfrmStrova : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmStrova(const QString& programFolder, QWidget* parent = nullptr);
    ~TfrmStrova() override;

    // The start-up sequence; false when the program must end without a window.
    bool FormCreate(const QStringList& arguments);
    void ShowLongHint(const QString& hint);
    QString SettingsFileName() const;

    // The open database and its commands; the window shows what it signals.
    class TDatabaseSession* Session() const { return m_session; }
    // Every command, shared by the menus, the toolbar and the task links.
    TCommandTable* Commands() const { return m_commands; }
    TRepository* Repository() const;
    void UnlockProgram();
    void RestoreFromTray();
    // The parent for a standard message box: the window while it is shown.
    QWidget* DialogParent();

    // The browser: groups and items, and the commands on them.
    void ShowGroupItems(TGroupObject* group);
    void ShowAllItems();
    void NewGroup();
    void EditGroup();
    // Deletes the group chosen in the list, after asking.
    void DeleteGroup();
    void NewItem(TGroupObject* group);
    void EditItem();
    void DeleteItem();
    // Takes back the last change, or makes the one taken back again.
    void UndoOrRedo(bool undo);
    // Edit > "Recently Deleted...".
    void ShowRecentlyDeleted();
    // What the status bar says of `name` just deleted while deleted items
    // are kept; empty while they are not.
    QString RestorableNote(const QString& name) const;

    // The item card and its "Details".
    void ToggleItemCard();
    void CopyToClipboard();
    // The card in a print preview, from which it is printed (or made a PDF).
    void PrintItemCard();
    // Prints the card on `printer`; false, after saying why, when it failed.
    bool PrintCardTo(QPrinter& printer, bool showSecrets);

    // The attached files: where they are and which password they take.
    struct TAttachmentContext Attachments();
    void RestoreAttachedFile();

    // The search walk, run from the search bar.
    void SearchItems(const QString& text, bool matchCase);
    // The list keeps the items of all groups holding `text`; an empty text
    // brings back the group shown before.
    void FilterItemList(const QString& text, bool matchCase);

    // The program's options, as the Options dialog edits them (the hot key
    // is AutoPaste's own).
    const TProgramOptions& Options() const { return m_options; }
    void ShowOptions();
    // Applies the timed options: clipboard clearing and the idle lock.
    void ApplyOptions();
    // The palette the colour scheme option and the desktop's choice mean.
    void ApplyColours();
    // The session ends: the program closes without asking.
    void EndSession();
    // The topic F1 means now: the page's, or the focused control's, or 0.
    int ContextHelpTopic() const;

signals:
    // The exit sequence has run: the program ends, whatever state the window
    // is in (hidden in the tray, minimised, locked).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tests reach the parts through one facade of their own.
    friend class TWindowFacade;

    void BuildMenus();
    void BuildToolbar();
    void BuildBody();
    void BuildStatusBar();
    void ShowToolPage(QWidget* sheet);
    void ReadSettings();
    bool FormCloseQuery();
    void FormClose();
    void WriteSettings(bool writeRecentFile);
    void WireDatabaseCommands();
    void WireBrowserCommands();
    void WireOptions();
    // Why the file is no longer written; an empty caption hides the strip.
    void ShowFileWarning(const QString& caption, const QString& details);
    void ShowSearchHit(TGroupObject& group, int position, const QString& pattern, bool matchCase);
    void DatabaseOpened(const QString& path);
    void DatabaseClosed();
    void ShowLocked(bool locked);
    // Without a tray the lock stays in the window: its content gives way
    // to the unlock form, and comes back.
    void LockInWindow();
    void LeaveWindowLock();
    void UnlockFromForm(const QString& password);
    void RepositoryChanged();
    void GroupsChanged();
    void ListView1SelectItem();
    void ApplyGroupEdit(TGroupObject* group);
    // The item dialog's "SSH agent" tab for the item (none: a new one), and
    // the choices made there kept beside the database.
    struct TSshAgentTab AgentTab(const TItemObject* item) const;
    void KeepAgentMark(const QByteArray& key, const struct TSshAgentMark& mark);
    void UpdateCommandStates();
    // Widens the item list where its names fit, unless the user chose its
    // width; waits for the window's layout when it has none yet.
    void FitListWidth();
    void ShowItemCard(const TItemObject& item);
    void ClearItemCard();
    // Fills "Details" with the item's values; none: empties it.
    void FillDetails(const TItemObject* item);
    // The .svd file type, filled in for this user at start.
    void CheckFileAssociation();

    std::unique_ptr<class TDialogUser> m_user;
    TDatabaseSession* m_session = nullptr;
    TCommandTable* m_commands = nullptr;
    std::unique_ptr<TTrayIcon> Tray;
    QComboBox* GroupsComboBox = nullptr;
    QListView* GroupList = nullptr;
    // Keeps the group list and the toolbar's selector in step.
    class TGroupSelector* Groups = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* CardMenu = nullptr;
    class TQuickCopies* QuickCopies = nullptr;
    // Says in the status bar what a copy put on the clipboard, until cleared.
    class TCopyFeedback* CopyFeedback = nullptr;
    class TItemCardPanel* ItemCard = nullptr;
    class TSearchPanel* SearchPanel = nullptr;

    // State held by the window.
    TGroupObject* CurrentGroup = nullptr;
    QString ProgramFolder;
    QString EmptyFolder;
    QString RecentFile;
    bool FilesPanelWanted = false;
    int SavedListWidth = 0;
    std::unique_ptr<TTips> Tips;
    // The database start-up opens.
    QString StartupPath;
    class TRecentFiles* Recent = nullptr;

    QTimer* IdleTimer = nullptr;
    // Says when the user has left the desk (screen saver, lock, sleep).
    class TDeskWatcher* DeskWatcher = nullptr;
    // The desktop's light or dark choice, followed unless Options say otherwise.
    class TAppearancePortal* Appearance = nullptr;
    QPointer<class TfrmOptions> OptionsDialog;
    TProgramOptions m_options;
    class THelpController* Help = nullptr;
    // Written by the installation; DefaultDir names the program folder.
    QString MachineSettingsFile = ::MachineSettingsFile();
    // The tools.
    class TTakeTool* Take = nullptr;
    class TBackupTool* Backups = nullptr;
    class TGeneratorTool* Generator = nullptr;
    std::unique_ptr<class TAutoPasteController> AutoPaste;
    // Other programs' passwords (the desktop's Secret Service).
    class TSecretServiceHost* SecretService = nullptr;
    // The marked items' SSH keys in the user's agent while the database is open.
    class TSshAgentController* SshAgent = nullptr;

    // Regions.
    QToolBar* Standard = nullptr;
    QWidget* TopPanel = nullptr;
    // Says why the open file is no longer written (read-only since).
    TGradientLabel* FileWarningPanel = nullptr;
    TGroupBar* CommonPanel = nullptr;
    QSplitter* MainSplitter = nullptr;
    QStackedWidget* PageControl = nullptr;
    QWidget* GroupsSheet = nullptr;
    QWidget* PSWGeneratorSheet = nullptr;
    QWidget* BackupManagerSheet = nullptr;
    QWidget* TakeWizardSheet = nullptr;
    QSplitter* BrowserSplitter = nullptr;
    QWidget* BrowserArea = nullptr; // search bar, lists, card and files
    // The window's content, or the unlock form in its place.
    QStackedWidget* WindowPages = nullptr;
    QWidget* WindowBody = nullptr;
    class TLockPanel* LockPanel = nullptr;
    bool m_lockedInWindow = false;
    bool m_toolbarShownBeforeLock = true;
    class TWelcomePanel* Welcome = nullptr;
    class TItemListPanel* ItemsPanel = nullptr;
    class TFilesPanel* FilesPanel = nullptr;
    QWidget* pnlTips = nullptr;
    QLabel* lblTip = nullptr;
    QLabel* HintPane = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* CapsIndicator = nullptr;
    QLabel* NumIndicator = nullptr;
    QLabel* ScrollIndicator = nullptr;
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* miStandard = nullptr;
    QAction* miCommonVisible = nullptr;
    QAction* miCardVisible = nullptr;
    QAction* miFilesVisible = nullptr;
    QAction* miStatusBarVisible = nullptr;
    QAction* miSearchBarVisible = nullptr;
    QMenu* miSortItems = nullptr;
    QMenu* miColumns = nullptr;
    QAction* miTips = nullptr;
    class TToolbarPlaces* Toolbar = nullptr;

    QList<TLinkLabel*> m_actionLinks;
    int m_itemsPanelWidth = 250;
    bool m_listWidthChosen = false;
    bool m_listFitPending = false;
    // The user said yes to exiting; the close waits for what runs.
    bool m_exitConfirmed = false;
    // The group on view while the file's content replaces the groups.
    int32_t m_reloadedGroup = 0;
};
