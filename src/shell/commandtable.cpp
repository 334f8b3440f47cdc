/*
 * Turns one constant table into the main window's QActions and decides which of them are offered.
 * The constructor makes an action from each row and files it under the command's enum value, which
 * is also the row's index; Bind then ties a handler to it, and Run calls that handler without the
 * action. Enable works from one snapshot of the state, so it has to be called again after whatever
 * changes that state. Entries that AddEntry puts in other menus hold no rule or handler of their
 * own: they follow the shared action and trigger it.
 */
#include "commandtable.h"

#include "icons.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace {

using C = TCommand;

// Leaves the text as it is: the table is constant data, and the lookup waits until Translated
// runs, under this same context name.
#define TR(text) QT_TRANSLATE_NOOP("TCommandTable", text)

// The rows stand in the order of TCommand, because Row and the action array index by the enum's
// value. A new command needs its row at the same place as its enumerator.
const TCommandRow kCommandRows[] = {
    {C::New, "miNew", "btnNewDatabase", TR("&New..."), TR("New"), TR("New|Create a new database"),
     TR("Ctrl+N"), "actions/document-new"},
    {C::Open, "miOpen", "btnOpen", TR("&Open..."), TR("Open"), TR("Open|Open a database file"),
     TR("Ctrl+O"), "actions/document-open"},
    {C::Close, "miClose", nullptr, TR("&Close"), nullptr, TR("Close|Close the database"), nullptr,
     nullptr},
    {C::Save, "miSave", "btnSave", TR("&Save"), TR("Save"), TR("Save|Save the database"),
     TR("Ctrl+S"), "actions/document-save"},
    {C::SaveAs, "miSaveAs", nullptr, TR("Save &As..."), nullptr,
     TR("Save As|Save the database under another name"), nullptr, "actions/document-save-as"},
    {C::Print, "miPrint", nullptr, TR("&Print..."), nullptr, TR("Print|Print the item card"),
     TR("Ctrl+P"), "devices/printer"},
    {C::Lock, "miLock", nullptr, TR("&Lock..."), nullptr, TR("Lock|Lock the program to the tray"),
     TR("Ctrl+L"), "actions/system-lock-screen"},
    {C::ChangePassword, "miChangePsw", nullptr, TR("Change pass&word..."), nullptr,
     TR("Change password|Set or change the password"), nullptr, nullptr},
    {C::Properties, "btnSettings", nullptr, TR("P&roperties..."), nullptr,
     TR("Properties|Show the database properties"), nullptr, "actions/document-properties"},
    {C::Exit, "miExit", nullptr, TR("E&xit"), nullptr, TR("Exit|Close the program"), nullptr,
     "actions/system-log-out"},
    {C::NewGroup, "miNewGroup", "btnNewGroup", TR("New &Group..."), TR("New Group"),
     TR("New Group|Create a new group"), TR("Ctrl+Shift+N"), "actions/folder-new"},
    {C::EditGroup, "miEditGroup", "btnEditGroup", TR("&Edit Group..."), TR("Edit Group"),
     TR("Edit Group|Change the selected group"), TR("Ctrl+Shift+E"), "status/folder-open"},
    {C::DeleteGroup, "miDeleteGroup", nullptr, TR("&Delete Group"), nullptr,
     TR("Delete Group|Delete the selected group"), nullptr, "places/user-trash"},
    {C::AddItem, "miAddItem", "btnNewItem", TR("&Add Item..."), TR("New Item"),
     TR("Add Item|Add an item to the group"), "Ins", "actions/list-add"},
    {C::EditItem, "miEditItem", "btnEditItem", TR("Ed&it Item..."), TR("Edit Item"),
     TR("Edit Item|Change the selected item"), nullptr, "apps/accessories-text-editor"},
    {C::DeleteItem, "miDeleteItem", nullptr, TR("Delete I&tem"), nullptr,
     TR("Delete Item|Delete the selected item"), TR("Ctrl+Del"), "places/user-trash"},
    {C::Copy, "miCopy", "btnCopyToCB", TR("&Copy"), TR("Copy to clipboard"),
     TR("Copy|Copy the item card to the clipboard"), TR("Ctrl+C"), "actions/edit-copy"},
    {C::Search, "miSearch", nullptr, TR("&Search"), nullptr, TR("Search|Find items in all groups"),
     TR("Ctrl+F"), "actions/edit-find"},
    {C::PasswordGenerator, "miPswGen", nullptr, TR("&Password generator"), nullptr,
     TR("Password generator|Make new passwords"), nullptr, "apps/accessories-character-map"},
    {C::BackupManager, "miBackup", nullptr, TR("&Backup Manager"), nullptr,
     TR("Backup Manager|Manage the backup copies"), nullptr, "devices/drive-harddisk"},
    {C::TakeMeAway, "miTake", nullptr, TR("&Take me away"), nullptr,
     TR("Take me away|Copy Strova and databases to removable media"), nullptr,
     "devices/drive-removable-media"},
    {C::ClearClipboard, "miClearClipboard", nullptr, TR("&Clear clipboard"), nullptr,
     TR("Clear clipboard|Remove the text from the clipboard"), TR("Ctrl+X"), "actions/edit-clear"},
    {C::SafelyDelete, "miSafelyDelete", nullptr, TR("Complete file &removal"), nullptr,
     TR("Complete file removal|Complete file removal"), nullptr, "actions/edit-delete"},
    {C::Options, "miOptions", nullptr, TR("&Options..."), nullptr,
     TR("Options|Change the program's options"), nullptr, "categories/preferences-system"},
    {C::Help, "miHelp", "btnHelp", TR("&Help"), TR("Help"), TR("Help|Show the help"), nullptr,
     "apps/help-browser"},
    {C::HomePage, "miHomePage", nullptr, TR("Strova Home &Page"), nullptr,
     TR("Home Page|Visit the Strova home page"), nullptr, "apps/internet-web-browser"},
    {C::Support, "miSupport", nullptr, TR("Strova &Support"), nullptr,
     TR("Support|Ask for support"), nullptr, "apps/internet-mail"},
    {C::BugReport, "miBugReport", nullptr, TR("&Bug Report"), nullptr,
     TR("Bug Report|Report a fault"), nullptr, "status/dialog-warning"},
    {C::About, "miAbout", nullptr, TR("&About..."), nullptr,
     TR("About|Show the version and the system"), nullptr, nullptr},
    {C::DeleteItemOrFile, nullptr, "btnDeleteItem", nullptr, TR("Delete Item"),
     TR("Delete Item|Delete the selected item"), nullptr, "places/user-trash"},
    {C::Find, nullptr, "btnFind", nullptr, TR("Search"), TR("Search|Find items in all groups"),
     nullptr, "actions/edit-find", true},
    {C::Card, nullptr, "btnCard", nullptr, TR("Card"), TR("Card|Show or hide the item card"),
     nullptr, "mimetypes/x-office-address-book", true},
    {C::ViewStyle, nullptr, "btnViewStyle", nullptr, TR("View Style"),
     TR("View Style|Change how items are listed"), nullptr, "mimetypes/x-office-spreadsheet"},
    {C::PrintCard, nullptr, "btnPrint", nullptr, TR("Print item card"),
     TR("Print item card|Print the card of the selected item"), nullptr, "devices/printer"},
    {C::AddFile, nullptr, "btnAddFile", nullptr, TR("Add file"),
     TR("Add file|Attach a file to the item"), nullptr, "status/mail-attachment"},
    {C::RestoreFile, nullptr, "btnRestoreFile", nullptr, TR("Restore file"),
     TR("Restore file|Save an attached file to a folder"), nullptr, "actions/go-down"},
    {C::OpenItem, "pmiOpen", nullptr, TR("&Open..."), nullptr,
     TR("Open|Show the selected item"), nullptr, nullptr},
    {C::Restore, "pmiRestore", nullptr, TR("Restore"), nullptr, TR("Restore|Show the window"),
     nullptr, nullptr},
    {C::Unlock, "pmiUnlock", nullptr, TR("Unlock..."), nullptr,
     TR("Unlock|Unlock the database"), nullptr, nullptr},
    {C::GeneratorDialog, "pmiPasswordgenerator", nullptr, TR("Password generator"), nullptr,
     TR("Password generator|Make new passwords"), nullptr, nullptr},
    {C::Import, "miImport", nullptr, TR("&Import..."), nullptr,
     TR("Import|Add the items of another password manager's file"), nullptr, nullptr},
    {C::Export, "miExport", nullptr, TR("&Export..."), nullptr,
     TR("Export|Write the database for another password manager"), nullptr, nullptr},
    {C::Undo, "miUndo", nullptr, TR("&Undo"), nullptr, TR("Undo|Take back the last change"),
     TR("Ctrl+Z"), "actions/edit-undo"},
    {C::Redo, "miRedo", nullptr, TR("&Redo"), nullptr, TR("Redo|Make the change taken back again"),
     TR("Ctrl+Shift+Z"), "actions/edit-redo"},
    {C::RecentlyDeleted, "miRecentlyDeleted", nullptr, TR("Rece&ntly Deleted..."), nullptr,
     TR("Recently Deleted|Restore deleted items and groups"), nullptr, "places/user-trash"},
};

#undef TR

// Catches a missing or surplus row while compiling; two rows swapped would pass and are left to
// the assertion in the constructor.
static_assert(std::size(kCommandRows) == static_cast<std::size_t>(TCommand::Count),
              "every command has its entry");

// Null gives an empty string, for the columns a row leaves out. A text without a translation comes
// back as written.
QString Translated(const char* text)
{
    return text ? QCoreApplication::translate("TCommandTable", text) : QString();
}

} // namespace

const TCommandRow& TCommandTable::Row(TCommand command)
{
    return kCommandRows[Index(command)];
}

// The actions become children of `parent`, not of the table, and are freed with it. Texts are
// looked up here once, so a translator has to be installed before the table is made.
TCommandTable::TCommandTable(QObject* parent) : QObject(parent)
{
    for (std::size_t i = 0; i < std::size(kCommandRows); ++i) {
        const TCommandRow& row = kCommandRows[i];
        // Checked in debug builds only: a row out of order would give one command the caption, key
        // and name of another.
        Q_ASSERT(Index(row.command) == i);
        const QString hint = Translated(row.hint);
        // A command of the toolbar alone has no menu caption and takes the toolbar's: Find is
        // called "Search". The object name below falls back in the same way.
        auto* action =
            new QAction(Translated(row.caption ? row.caption : row.toolbarCaption), parent);
        action->setObjectName(QLatin1String(row.menuName ? row.menuName : row.toolbarName));
        action->setStatusTip(hint);
        // The part before the bar: "New|Create a new database" gives the tool tip "New". The
        // status tip above is given the whole hint.
        action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        if (row.shortcut)
            action->setShortcut(QKeySequence(Translated(row.shortcut)));
        if (row.icon)
            action->setIcon(ThemeIcon(QLatin1String(row.icon)));
        action->setCheckable(row.checkable);
        m_actions[i] = action;
    }
    // Redo answers the other common key too.
    Action(C::Redo)->setShortcuts(
        {QKeySequence(Translated(Row(C::Redo).shortcut)),
         QKeySequence(QCoreApplication::translate("TCommandTable", "Ctrl+Y"))});
}

// The handler is kept twice: the connection calls it when the action triggers, and m_handlers
// holds it for Run. `context` ends only the connection, so what the handler captures has to live
// as long as Run may be called. Bind a command once: a second call replaces Run's handler but adds
// a connection, and a click would then run both.
void TCommandTable::Bind(TCommand command, QObject* context, std::function<void()> handler)
{
    m_handlers[Index(command)] = handler;
    connect(Action(command), &QAction::triggered, context, [handler] { handler(); });
}

// Does not go through trigger(), which does nothing on a disabled action, so the caller has to
// check that the command makes sense now. A command without a handler is passed over, as calling
// an empty std::function would throw.
void TCommandTable::Run(TCommand command) const
{
    if (const auto& handler = m_handlers[Index(command)])
        handler();
}

// Sets the enabled states from `state` alone, with nothing carried over from the last call.
// Commands without a rule, such as Exit, Help, ClearClipboard and GeneratorDialog, are left as
// they are, busy or locked.
void TCommandTable::Enable(const TCommandState& state)
{
    // While a command runs its own loop, only what neither changes nor
    // frees the database is offered; closing and locking are taken and
    // wait for it (the window and the session queue them).
    const bool free = !state.busy;
    const bool editable = state.writable && state.groups && free;
    // Removing an item also needs a group that takes changes; EditItem below leaves that condition
    // out and is offered in a read-only group as well.
    const bool item = editable && state.item && state.itemGroupWritable;
    // The rules need not mention the lock, since the loop at the end applies it to all of them.
    // Lock, Copy, Card, ViewStyle, Options and Restore do not ask for `free`, so a busy command
    // does not withdraw them.
    const std::pair<TCommand, bool> rules[] = {
        {C::New, free},
        {C::Open, free},
        {C::Close, state.open && free},
        {C::SaveAs, state.open && free},
        {C::Properties, state.open && free},
        {C::Save, state.writable && free},
        {C::ChangePassword, state.writable && free},
        {C::Lock, state.open && state.hasPassword && !state.locked},
        {C::Print, state.cardFilled && free},
        {C::NewGroup, state.writable && free},
        {C::EditGroup, editable},
        {C::DeleteGroup, editable && state.groupChosen},
        {C::AddItem, editable},
        {C::EditItem, editable && state.item},
        {C::DeleteItem, item},
        {C::DeleteItemOrFile,
         free && (state.filesFocused ? state.fileSelected : state.writable && state.item &&
                                                                state.itemGroupWritable)},
        {C::Copy, state.textSelected},
        {C::Search, state.open && state.groups && free},
        {C::Find, state.open && state.browsing && free},
        {C::Card, state.open && state.groups && state.browsing},
        {C::ViewStyle, state.open && state.browsing},
        {C::PrintCard, state.cardFilled && free},
        {C::AddFile, state.item && free},
        {C::RestoreFile, state.fileSelected && state.browsing && free},
        {C::PasswordGenerator, free},
        {C::BackupManager, free},
        {C::TakeMeAway, free},
        {C::SafelyDelete, free},
        {C::Options, !state.locked},
        {C::OpenItem, state.item && free},
        {C::Restore, !state.locked},
        {C::Unlock, state.locked && free},
        {C::Import, free},
        {C::Export, state.open && free},
        {C::Undo, state.writable && state.canUndo && free},
        {C::Redo, state.writable && state.canRedo && free},
        {C::RecentlyDeleted, state.writable && free},
    };
    // Locked, nothing reads or changes the database: what stays is what
    // the tray menu offers, closing the database, and what reads none of it.
    const auto offeredLocked = [](TCommand command) {
        // Only a command named here can be enabled while locked; a new one is off by default.
        switch (command) {
        case C::Close:
        case C::SafelyDelete:
        case C::Unlock:
            return true;
        default:
            return false;
        }
    };
    // Both have to hold. With an open database locked and nothing busy, Close passes its rule and
    // the list and stays enabled, while New passes only its rule and is disabled.
    for (const auto& [command, enabled] : rules)
        Action(command)->setEnabled(enabled && (!state.locked || offeredLocked(command)));
}

// The menu owns the entry and takes it along when it goes, which also ends both connections. The
// key is not copied, since Qt treats one key on two active actions as ambiguous.
QAction* TCommandTable::AddEntry(QMenu& menu, TCommand command, const char* name,
                                 const QString& caption)
{
    QAction* source = Action(command);
    auto* entry = new QAction(caption, &menu);
    entry->setObjectName(QLatin1String(name));
    entry->setIcon(source->icon());
    entry->setEnabled(source->isEnabled());
    // Only the enabled state follows the source; the icon above is copied once. The signal also
    // comes for other properties, and setting the same state again changes nothing.
    connect(source, &QAction::changed, entry,
            [source, entry] { entry->setEnabled(source->isEnabled()); });
    // Goes through the source, so a handler bound after this entry was made runs too.
    connect(entry, &QAction::triggered, source, &QAction::trigger);
    menu.addAction(entry);
    return entry;
}
