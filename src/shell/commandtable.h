#pragma once

#include <QObject>

#include <array>
#include <functional>

class QAction;
class QMenu;

// Every command of the main window. A command shown both in a menu and on
// the toolbar is one command; the toolbar's own variants (printing without
// asking, search as a toggle) are commands of their own.
enum class TCommand
{
    New,
    Open,
    Close,
    Save,
    SaveAs,
    Print,
    Lock,
    ChangePassword,
    Properties,
    Exit,
    NewGroup,
    EditGroup,
    DeleteGroup,
    AddItem,
    EditItem,
    DeleteItem,
    Copy,
    Search,
    PasswordGenerator,
    BackupManager,
    TakeMeAway,
    ClearClipboard,
    SafelyDelete,
    Options,
    Help,
    HomePage,
    Support,
    BugReport,
    About,
    // The toolbar's own.
    DeleteItemOrFile,
    Find,
    Card,
    ViewStyle,
    PrintCard,
    AddFile,
    RestoreFile,
    // The item list's own: the selected item, to change or only to read.
    OpenItem,
    // The tray menu's own.
    Restore,
    Unlock,
    GeneratorDialog,
    // Moving in from another manager's file, and out to one.
    Import,
    Export,
    // Edit > Undo and Redo: the changes made since the database was opened.
    Undo,
    Redo,
    // Deleted items and groups still kept.
    RecentlyDeleted,
    Count
};

// What a command's availability depends on, gathered by the window.
struct TCommandState
{
    bool open = false;
    bool writable = false;
    bool hasPassword = false;
    bool groups = false;
    // A real group (not the placeholder) is current in the group list.
    bool groupChosen = false;
    bool item = false;
    // The item list is on view, not a tool page.
    bool browsing = false;
    bool cardFilled = false;
    // Text is selected where Copy takes it from.
    bool textSelected = false;
    bool fileSelected = false;
    // The Files panel's list has the focus: the toolbar's Delete is its.
    bool filesFocused = false;
    // The selected item's group takes changes.
    bool itemGroupWritable = false;
    bool locked = false;
    // A command runs an event loop of its own while the window takes input
    // (a worker, the search walk): nothing may change or free what it
    // works on.
    bool busy = false;
    // A change made since opening can be taken back, or one taken back made again.
    bool canUndo = false;
    bool canRedo = false;
};

// A command's row in the table: its component names, captions, hint and key.
struct TCommandRow
{
    TCommand command;
    const char* menuName;    // the menu entry's component name; none: toolbar only
    const char* toolbarName; // the toolbar button's; none: menu only
    const char* caption;     // in the menu
    const char* toolbarCaption;
    const char* hint; // "short|long": the tool tip and the status bar's text
    const char* shortcut;
    const char* icon; // a theme icon of the program's set
    bool checkable = false;
};

// The window's commands: one QAction each, made here from one table and
// shared by the menus, the toolbar and the task links.
class TCommandTable : public QObject
{
    Q_OBJECT

public:
    explicit TCommandTable(QObject* parent);

    QAction* Action(TCommand command) const { return m_actions[Index(command)]; }
    static const TCommandRow& Row(TCommand command);
    // Runs `handler` whenever the command is triggered.
    void Bind(TCommand command, QObject* context, std::function<void()> handler);
    // Runs the command's handler, whatever its action's state (a task link
    // has rules of its own).
    void Run(TCommand command) const;
    // Enables every command as the state allows.
    void Enable(const TCommandState& state);
    // An entry of another menu (a context menu, the tray's) for the command:
    // its own component name and caption, the command's state and handler.
    QAction* AddEntry(QMenu& menu, TCommand command, const char* name, const QString& caption);

private:
    static std::size_t Index(TCommand command) { return static_cast<std::size_t>(command); }

    std::array<QAction*, static_cast<std::size_t>(TCommand::Count)> m_actions{};
    std::array<std::function<void()>, static_cast<std::size_t>(TCommand::Count)> m_handlers;
};
