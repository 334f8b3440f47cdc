// The main window's commands on groups and items, the search walk, the
// Options dialog and the start-up check of the file type.
#include "main.h"

#include "appearanceportal.h"
#include "association.h"
#include "attachedfiles.h"
#include "attachmentcommands.h"
#include "attachmentlist.h"
#include "attachundo.h"
#include "autopastecontroller.h"
#include "busyguard.h"
#include "clipboard.h"
#include "codeqrwindow.h"
#include "colourscheme.h"
#include "copyfeedback.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "deskwatcher.h"
#include "filechange.h"
#include "filespanel.h"
#include "filesystem.h"
#include "generatorpage.h"
#include "generatortool.h"
#include "groupbar.h"
#include "groupdialog.h"
#include "groupkinddialog.h"
#include "groupselectdialog.h"
#include "groupselector.h"
#include "icons.h"
#include "itemcardpanel.h"
#include "itemdialog.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "itemsearch.h"
#include "labels.h"
#include "model.h"
#include "msgdialog.h"
#include "optionsdialog.h"
#include "quickcopies.h"
#include "searchpanel.h"
#include "secretservicehost.h"
#include "secretserviceoptions.h"
#include "settings.h"
#include "sshagentcontroller.h"
#include "tray.h"
#include "urlview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSessionManager>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Expects the session, the panels, the toolbar and the menus it adds to (EditMenu, miSortItems,
// miColumns) to exist already, because it connects to them directly. PopupMenu1, CardMenu,
// QuickCopies and CopyFeedback are created here. It ends with UpdateCommandStates, so the commands
// start out matching what is open.
void TfrmStrova::WireBrowserCommands()
{
    // The views follow each change the writer makes, one at a time.
    TDatabaseEditor* editor = m_session->Editor();
    // Additions and removals come as a pair of signals, one before the groups change and one
    // after. Keep both halves connected: the selector prepares on the first and completes its
    // entries on the second.
    connect(editor, &TDatabaseEditor::GroupAboutToBeAdded, Groups,
            &TGroupSelector::GroupAboutToBeAdded);
    connect(editor, &TDatabaseEditor::GroupAdded, this, [this] {
        Groups->GroupAdded();
        ItemsPanel->ItemList->GroupAdded();
        // The panel is hidden while the database has no groups, so the first group added has to
        // bring it back; GroupRemoved does the reverse.
        ItemsPanel->show();
        UpdateCommandStates();
    });
    connect(editor, &TDatabaseEditor::GroupChanged, this, [this](TGroupObject* group) {
        Groups->Rename(*group);
        // The heading is a group's name only when the selector stands on a group. Entry 0 is the
        // one for all groups, and its heading must not turn into the name of a group that was just
        // renamed.
        if (group == CurrentGroup && Groups->CurrentIndex() > 0)
            ItemsPanel->SetCaption(FromStored(group->Name));
    });
    connect(editor, &TDatabaseEditor::GroupAboutToBeRemoved, this,
            [this](TGroupObject* group, int position) {
                // Done while the group object still exists. CurrentGroup is a plain pointer and
                // the list shows the group's items, so both have to let go before the removal or
                // they would point at a deleted group.
                if (CurrentGroup == group) {
                    CurrentGroup = nullptr;
                    ItemsPanel->ItemList->Clear();
                }
                Groups->GroupAboutToBeRemoved(position);
            });
    connect(editor, &TDatabaseEditor::GroupRemoved, this, [this](int position) {
        Groups->GroupRemoved();
        ItemsPanel->ItemList->GroupRemoved(position);
        // Removing the last group leaves nothing to list, so the panel disappears with it.
        ItemsPanel->setVisible(Repository()->Groups()->Count() > 0);
        UpdateCommandStates();
    });
    connect(editor, &TDatabaseEditor::ItemAboutToBeAdded, ItemsPanel->ItemList,
            &TItemListModel::ItemAboutToBeAdded);
    connect(editor, &TDatabaseEditor::ItemAdded, ItemsPanel, &TItemListPanel::ItemAdded);
    connect(editor, &TDatabaseEditor::ItemChanged, ItemsPanel->ItemList,
            &TItemListModel::ItemChanged);
    connect(editor, &TDatabaseEditor::ItemAboutToBeRemoved, ItemsPanel->ItemList,
            &TItemListModel::ItemAboutToBeRemoved);
    connect(editor, &TDatabaseEditor::ItemRemoved, ItemsPanel, &TItemListPanel::ItemRemoved);
    // A step back or forth replaces a group: the views let go of all, and
    // come back on the group it changed.
    connect(editor, &TDatabaseEditor::AboutToRestore, this, [this] {
        // The id is kept rather than the pointer, because the group object itself may be replaced
        // by the step. 0 stands for no group on view, as in the view of all groups.
        m_reloadedGroup = CurrentGroup ? CurrentGroup->Id : 0;
        // Everything that holds pointers to groups or items is emptied here, before the content is
        // replaced: the selector, the list, the current group, the card and the files panel. A new
        // view that keeps such pointers has to be released here too.
        Groups->Fill(nullptr);
        ItemsPanel->ItemList->Clear();
        CurrentGroup = nullptr;
        ClearItemCard();
        FilesPanel->ShowItem(nullptr);
    });
    connect(editor, &TDatabaseEditor::Restored, this, [this](int32_t groupId) {
        // The selector must be refilled before Select, since it was emptied in AboutToRestore and
        // has no entries to choose from until then.
        GroupsChanged();
        TGroupContainer& groups = *Repository()->Groups();
        TGroupObject* group = groups.FindById(groupId);
        // The changed group may be gone, for example when adding it was just undone. The group
        // that was on view before the step is then looked up by its remembered id.
        Groups->Select(group ? group : groups.FindById(m_reloadedGroup));
    });
    connect(editor, &TDatabaseEditor::HistoryChanged, this, [this] { UpdateCommandStates(); });
    connect(FilesPanel, &TFilesPanel::FilesAttached, this,
            [this](const TItemObject* item, std::shared_ptr<TAttachUndo> files) {
                // Without an item there is nothing to tie the step to, so no undo step is recorded
                // for those files.
                if (item)
                    m_session->Editor()->FilesAttached(*item, std::move(files));
            });
    connect(FilesPanel, &TFilesPanel::FileTrashed, this,
            [this](const QString& name, std::shared_ptr<TFileChange> change) {
                m_session->Editor()->FileDeleted(name, std::move(change));
            });
    // The signal carries the item's key, not a pointer, so the item is searched for through all
    // groups. The files panel is refreshed first for whatever is selected, which need not be the
    // item whose files came back.
    connect(editor, &TDatabaseEditor::FilesRestored, this, [this](const QByteArray& key) {
        TItemObject* item = ItemsPanel->SelectedItem();
        FilesPanel->ShowItem(item);
        for (const auto& group : *Repository()->Groups())
            for (const auto& each : group->Items)
                if (each->Key == key)
                    ItemsPanel->ItemList->FilesChanged(each.get());
    });
    m_commands->Bind(TCommand::Undo, this, [this] { UndoOrRedo(true); });
    m_commands->Bind(TCommand::Redo, this, [this] { UndoOrRedo(false); });

    connect(Groups, &TGroupSelector::AllChosen, this, [this] { ShowGroupItems(nullptr); });
    // Looks the group up at the moment of the click, so no pointer is held between signals. Gives
    // null when no database is open or the id is no longer there.
    auto groupOf = [this](int32_t id) {
        return Repository() ? Repository()->Groups()->FindById(id) : nullptr;
    };
    connect(Groups, &TGroupSelector::GroupChosen, this, [this, groupOf](int32_t id) {
        if (TGroupObject* group = groupOf(id))
            ShowGroupItems(group);
    });
    // The group already chosen, clicked on a tool page, comes back.
    connect(Groups, &TGroupSelector::Reselected, this, [this, groupOf](int32_t id) {
        // On the groups page a second click on the same entry reloads nothing, so the selected
        // item and the card stay. Only coming from a tool page is the group shown afresh.
        if (PageControl->currentWidget() != GroupsSheet)
            ShowGroupItems(groupOf(id));
        UpdateCommandStates();
    });
    connect(Groups, &TGroupSelector::AllReselected, this, [this] {
        if (PageControl->currentWidget() != GroupsSheet)
            ShowGroupItems(nullptr);
        UpdateCommandStates();
    });
    m_commands->Bind(TCommand::NewGroup, this, [this] { NewGroup(); });
    m_commands->Bind(TCommand::EditGroup, this, [this] { EditGroup(); });
    m_commands->Bind(TCommand::DeleteGroup, this, [this] { DeleteGroup(); });
    // CurrentGroup is null while all groups are shown; NewItem then asks which group the item goes
    // into.
    m_commands->Bind(TCommand::AddItem, this, [this] { NewItem(CurrentGroup); });
    m_commands->Bind(TCommand::EditItem, this, [this] { EditItem(); });
    m_commands->Bind(TCommand::DeleteItem, this, [this] { DeleteItem(); });
    m_commands->Bind(TCommand::RecentlyDeleted, this, [this] { ShowRecentlyDeleted(); });
    // While the Files panel's list has the focus, the button deletes its file.
    m_commands->Bind(TCommand::DeleteItemOrFile, this,
                   [this] { FilesPanel->FileList->hasFocus() ? FilesPanel->DeleteSelected() : DeleteItem(); });
    m_commands->Bind(TCommand::AddFile, this, [this] {
        if (TItemObject* item = ItemsPanel->SelectedItem(); item && Repository())
            FilesPanel->AddFiles(*item);
    });
    m_commands->Bind(TCommand::RestoreFile, this, [this] { RestoreAttachedFile(); });
    m_commands->Bind(TCommand::ViewStyle, this, [this] { ItemsPanel->StepViewStyle(); });
    m_commands->Bind(TCommand::Card, this, [this] { ToggleItemCard(); });
    m_commands->Bind(TCommand::Copy, this, [this] { CopyToClipboard(); });
    // Both through the preview: printing at once would fail unseen without a printer.
    m_commands->Bind(TCommand::PrintCard, this, [this] { PrintItemCard(); });
    m_commands->Bind(TCommand::Print, this, [this] { PrintItemCard(); });
    // The toolbar's Search shows or hides the bar; the menu's brings the
    // groups back first, when there are any.
    m_commands->Bind(TCommand::Find, this, [this] {
        if (!SearchPanel->isHidden() && ItemsPanel->ItemList->Filtered())
            FilterItemList(QString(), false); // a hidden filter would puzzle
        // isHidden tells whether the bar itself was hidden, whatever page is in front. isVisible
        // would also be false while a tool page covers the browser, and the toggle would then go
        // the wrong way.
        SearchPanel->setVisible(SearchPanel->isHidden());
        // The check mark is read back from the bar after the change, so the button and the bar
        // agree even when the command is run from Search.
        m_commands->Action(TCommand::Find)->setChecked(!SearchPanel->isHidden());
        if (!SearchPanel->isHidden())
            SearchPanel->cbFind->setFocus();
    });
    // The menu's Search (Ctrl+F) always goes to the box, with its text
    // selected, showing the bar first when hidden; the toolbar's Search and
    // View > Search Bar show or hide it.
    m_commands->Bind(TCommand::Search, this, [this] {
        if (!Repository() || Repository()->Groups()->Count() == 0)
            return;
        PageControl->setCurrentWidget(GroupsSheet);
        // Find is a toggle, so it is run only when the bar is hidden; running it with the bar
        // already open would close it.
        if (SearchPanel->isHidden())
            m_commands->Run(TCommand::Find);
        SearchPanel->cbFind->setFocus(Qt::ShortcutFocusReason);
        SearchPanel->cbFind->lineEdit()->selectAll();
    });
    connect(SearchPanel, &TSearchPanel::FirstMatchRequested, this, [this] {
        // Moving to the first match makes sense only for a filtered list that holds something.
        // Otherwise the focus stays in the search box.
        if (!ItemsPanel->ItemList->Filtered() || ItemsPanel->ItemList->rowCount() == 0)
            return;
        ItemsPanel->SelectRow(0);
        ItemsPanel->CurrentItemView()->setFocus();
    });
    connect(SearchPanel, &TSearchPanel::Escaped, this,
            [this] { ItemsPanel->CurrentItemView()->setFocus(); });
    connect(miCardVisible, &QAction::triggered, this, [this] { ToggleItemCard(); });
    ItemsPanel->AddSortEntries(miSortItems);
    ItemsPanel->AddColumnEntries(miColumns);
    // The columns chosen are kept per group, by its name.
    auto columnsPlace = [](const QString& key) {
        // The name is put in capitals first and then each slash is replaced, so "Web/Mail" is kept
        // under "WEB%2FMAIL". Names that differ only in case share one entry. The reader and the
        // writer must both go through this function, or stored columns would not be found again.
        return key.isEmpty() ? QString()
                             : key.toUpper().replace(QLatin1Char('/'), QLatin1String("%2F"));
    };
    // An empty key means the view of all groups, which has a fixed entry of its own. The settings
    // file is opened anew on each call, so nothing is cached between reading and writing.
    ItemsPanel->SetColumnStore(
        [this, columnsPlace](const QString& key) {
            const TSettingsFile settings(SettingsFileName());
            return key.isEmpty()
                       ? settings.ReadList(QString::fromLatin1(ini::AllGroupsColumns.section),
                                           QString::fromLatin1(ini::AllGroupsColumns.name))
                       : settings.ReadList(QString::fromLatin1(ini::ItemColumns),
                                           columnsPlace(key));
        },
        [this, columnsPlace](const QString& key, const QStringList& columns) {
            TSettingsFile settings(SettingsFileName());
            if (key.isEmpty())
                settings.Write(QString::fromLatin1(ini::AllGroupsColumns.section),
                               QString::fromLatin1(ini::AllGroupsColumns.name), columns);
            else
                settings.Write(QString::fromLatin1(ini::ItemColumns), columnsPlace(key), columns);
        });
    // The data folder is read from the session each time the test runs, not captured once, so the
    // answer follows the database that is open at that moment.
    ItemsPanel->ItemList->SetFilesTest([this](const TItemObject& item) {
        return !TAttachedFiles(m_session->DataFolder).Names(item.Key).isEmpty();
    });
    connect(FilesPanel, &TFilesPanel::FilesChanged, ItemsPanel->ItemList,
            &TItemListModel::FilesChanged);
    auto* styles = new QMenu(this);
    ItemsPanel->AddViewStyleEntries(styles);
    m_commands->Action(TCommand::ViewStyle)->setMenu(styles);
    // With this mode a click on the button still runs the command, while the arrow beside it opens
    // the menu of styles.
    if (auto* button = Standard->findChild<QToolButton*>(QStringLiteral("btnViewStyle")))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ItemsPanel, &TItemListPanel::SelectionChanged, this, &TfrmStrova::ListView1SelectItem);
    m_commands->Bind(TCommand::OpenItem, this, [this] { EditItem(); });
    // Opening goes through the action instead of calling EditItem directly: triggering a disabled
    // action does nothing, so a double rule for when opening is allowed is not needed.
    connect(ItemsPanel, &TItemListPanel::OpenRequested, m_commands->Action(TCommand::OpenItem),
            &QAction::trigger);
    connect(ItemsPanel, &TItemListPanel::DeleteRequested, this, [this] {
        // The action's state has to be brought up to date first, because trigger obeys it and the
        // selection may have changed since it was last worked out.
        UpdateCommandStates();
        m_commands->Action(TCommand::DeleteItem)->trigger(); // nothing when it is off
    });
    connect(ItemsPanel, &TItemListPanel::ContextMenuRequested, this, [this](const QPoint& at) {
        UpdateCommandStates();
        PopupMenu1->exec(at);
    });
    // The context menu of the list: the window's commands, under the names
    // and captions of this menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* open = m_commands->Action(TCommand::OpenItem);
    PopupMenu1->addAction(open);
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold); // the default entry
    m_commands->AddEntry(*PopupMenu1, TCommand::AddItem, "pmiNewItem", tr("&New Item..."));
    PopupMenu1->addSeparator();
    ItemsPanel->AddViewStyleEntries(PopupMenu1);
    PopupMenu1->addSeparator();
    m_commands->AddEntry(*PopupMenu1, TCommand::DeleteItem, "pmiDeleteItem", tr("&Delete Item..."));
    // The item is asked for when a copy is made, not stored, so a copy takes the item selected at
    // that moment. The list and the card both feed the same object.
    QuickCopies = new TQuickCopies([this] { return ItemsPanel->SelectedItem(); }, this);
    QuickCopies->ListenIn(ItemsPanel);
    QuickCopies->ListenIn(ItemCard);
    CopyFeedback = new TCopyFeedback(this);
    connect(QuickCopies, &TQuickCopies::Copied, CopyFeedback, &TCopyFeedback::Copied);
    connect(QuickCopies, &TQuickCopies::Refused, this,
            [](const QString& reason) { ErrorDialog(reason); });
    connect(QuickCopies, &TQuickCopies::QrCodeAsked, this,
            [this](const QString& uri, const QString& name) {
                // One at a time: the one asked for last.
                for (TCodeQrWindow* shown : findChildren<TCodeQrWindow*>())
                    shown->close();
                // The window is a child of the main window, which is how the loop above finds
                // earlier ones. It is also the context object of the two connections below, so
                // they end when it is destroyed.
                auto* window = new TCodeQrWindow(uri, name, this);
                // The seed is no longer shown once the database locks or closes.
                connect(m_session, &TDatabaseSession::LockChanged, window, [window](bool locked) {
                    if (locked)
                        window->close();
                });
                connect(m_session, &TDatabaseSession::AboutToClose, window, &QWidget::close);
                window->show();
            });
    // An empty text takes the message away. A timeout of 0 keeps a lasting message until it is
    // cleared or replaced; others go after 10000 ms, that is ten seconds.
    connect(CopyFeedback, &TCopyFeedback::Say, this, [this](const QString& text, bool lasting) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text, lasting ? 0 : 10000);
    });
    PopupMenu1->addSeparator();
    QuickCopies->AddTo(PopupMenu1);
    // The card's own menu: its copy gives values as they are stored.
    CardMenu = new QMenu(this);
    CardMenu->setObjectName(QStringLiteral("CardMenu"));
    m_commands->AddEntry(*CardMenu, TCommand::Copy, "pmiCardCopy", tr("&Copy"));
    QAction* all = CardMenu->addAction(tr("Select &all"), ItemCard->reItemCard, &QTextEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    // The card's own action holds Ctrl+H; the entry only names it.
    QAction* secrets = CardMenu->addAction(
        tr("&Show secrets") + QLatin1Char('\t') +
            QKeySequence(Qt::CTRL | Qt::Key_H).toString(QKeySequence::NativeText),
        ItemCard, &TItemCardPanel::ToggleSecrets);
    secrets->setCheckable(true);
    CardMenu->addSeparator();
    QuickCopies->AddTo(CardMenu);
    // The secrets can also be switched outside this menu, so the check mark is set from the card
    // each time the menu opens. The entry is off when the card has no eye buttons.
    connect(CardMenu, &QMenu::aboutToShow, this, [this, secrets] {
        UpdateCommandStates();
        secrets->setChecked(ItemCard->SecretsShown());
        secrets->setEnabled(!ItemCard->EyeButtons.empty());
    });
    connect(ItemCard->reItemCard, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // The point arrives in the coordinates of the text view's viewport, so the
                // viewport does the mapping to the screen; mapping from the widget itself would
                // shift the menu by the frame.
                if (!ItemCard->IsEmpty())
                    CardMenu->exec(ItemCard->reItemCard->viewport()->mapToGlobal(at));
            });

    // Opening the Edit menu brings its entries up to date.
    connect(EditMenu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
    UpdateCommandStates();
}

// ---- the group views ----------------------------------------------------------

void TfrmStrova::GroupsChanged()
{
    Groups->Fill(Repository() ? Repository()->Groups() : nullptr);
    if (Repository())
        ItemsPanel->setVisible(Repository()->Groups()->Count() > 0);
    UpdateCommandStates();
}

// ---- the item list --------------------------------------------------------------

void TfrmStrova::ShowGroupItems(TGroupObject* group)
{
    PageControl->setCurrentWidget(GroupsSheet);
    SearchPanel->ClearText(); // a group chosen ends the filter
    if (!group) {
        ShowAllItems();
        // Has to follow ShowAllItems, which fills the list under whatever caption the heading has
        // at that time. Coming from a group called Mail, the heading would still read Mail without
        // this line.
        ItemsPanel->SetCaption(tr("All groups"));
        return;
    }
    ClearItemCard();
    CurrentGroup = group;
    ItemsPanel->ShowItems(Repository()->Groups(), group, FromStored(group->Name));
}

// Keeps the present caption of the heading; callers that want another set it afterwards. Without a
// database the list is emptied and the card is not touched here.
void TfrmStrova::ShowAllItems()
{
    CurrentGroup = nullptr;
    SearchPanel->ClearText();
    if (!Repository()) {
        ItemsPanel->Clear();
        return;
    }
    ClearItemCard();
    ItemsPanel->ShowItems(Repository()->Groups(), nullptr, ItemsPanel->lblHeader->Caption());
}

// Runs on each change of the selection. The task links depend on whether the database can be
// written, not on the item. With nothing selected the card keeps its content; clearing it is left
// to the code that changes the list.
void TfrmStrova::ListView1SelectItem()
{
    TItemObject* item = ItemsPanel->SelectedItem();
    const bool writable = Repository() && !Repository()->ReadOnly;
    for (TLinkLabel* link : std::as_const(m_actionLinks))
        link->setEnabled(writable);
    CommonPanel->SetExpanded(QStringLiteral("Actions"), writable);
    UpdateCommandStates();
    if (item)
        ShowItemCard(*item);
}

// ---- enabling -----------------------------------------------------------------------

void TfrmStrova::UpdateCommandStates()
{
    const TRepository* repository = Repository();
    TCommandState state;
    state.open = repository != nullptr;
    state.writable = state.open && !repository->ReadOnly;
    state.hasPassword = state.open && repository->HasPassword();
    state.groups = state.open && repository->Groups()->Count() > 0;
    state.groupChosen = Groups->CurrentId().has_value();
    const TItemObject* item = ItemsPanel->SelectedItem();
    state.item = item != nullptr;
    // A separate condition from writable: a group can be read-only within a database that can be
    // written.
    state.itemGroupWritable = item && item->Group && !item->Group->ReadOnly;
    state.locked = m_session->IsLocked();
    // A modal dialog keeps the window from taking input by itself.
    state.busy = TBusyGuard::Instance().IsRunning();
    state.browsing = PageControl->currentWidget() == GroupsSheet;
    state.cardFilled = !ItemCard->IsEmpty();
    // Copy takes the generator's selection on its page, the card's otherwise.
    state.textSelected = PageControl->currentWidget() == PSWGeneratorSheet
                             ? Generator->HasSelection()
                             : state.browsing && ItemCard->HasSelection();
    state.fileSelected = !FilesPanel->FileList->SelectedFile().isEmpty();
    state.filesFocused = FilesPanel->FileList->hasFocus();
    // The menu says what a step back or forth does.
    const QString undo = m_session->Editor()->UndoCaption();
    const QString redo = m_session->Editor()->RedoCaption();
    // An empty caption from the editor is the sign that there is no step to take in that
    // direction.
    state.canUndo = !undo.isEmpty();
    state.canRedo = !redo.isEmpty();
    // Builds the menu text from the command and the name of the step. A single ampersand marks the
    // access key in a menu, so those in the name are doubled: "Add R&D" gives "&Undo Add R&&D",
    // which the menu shows as "Undo Add R&D".
    auto caption = [](const QString& command, const QString& what) {
        return what.isEmpty() ? command
                              : command + QLatin1Char(' ') +
                                    QString(what).replace(QLatin1Char('&'), QLatin1String("&&"));
    };
    m_commands->Action(TCommand::Undo)->setText(caption(tr("&Undo"), undo));
    m_commands->Action(TCommand::Redo)->setText(caption(tr("&Redo"), redo));
    m_commands->Enable(state);
    GroupsComboBox->setEnabled(state.open);
}

// ---- group commands -----------------------------------------------------------------

void TfrmStrova::DeleteGroup()
{
    const std::optional<int32_t> id = Groups->CurrentId();
    TGroupObject* group = Repository() && id ? Repository()->Groups()->FindById(*id) : nullptr;
    if (!group)
        return;
    const QString name = FromStored(group->Name);
    if (group->ReadOnly) {
        QApplication::beep();
        ErrorDialog(tr("Group ") + QStringLiteral("'%1'").arg(name) + tr(" is Read-only!"));
        return;
    }
    if (group->Items.Count() > 0) {
        QApplication::beep();
        ErrorDialog(tr("Group ") + QStringLiteral("'%1'").arg(name) + tr(" is not empty!"));
        return;
    }
    if (!ConfirmDialog(tr("Confirm Delete Group.") + QStringLiteral("\r\r") +
                       tr("Are you sure you want to delete ") +
                       QStringLiteral("'%1'?").arg(name)))
        return;
    // The position and the note are taken before the removal, because afterwards the group has no
    // place in the list and must not be read any more.
    const int position = Repository()->Groups()->IndexOfId(group->Id);
    const QString note = RestorableNote(name);
    if (!m_session->Editor()->RemoveGroup(*group))
        return;
    if (!note.isEmpty())
        statusBar()->showMessage(note, 30000);
    // The selector ends on the entry in front of the removed one.
    Groups->SelectIndex(std::min(position, Groups->Count() - 1));
}

// The group is built and edited outside the database and handed to the editor only after the
// dialog is accepted. Cancelling at any point therefore leaves no trace.
void TfrmStrova::NewGroup()
{
    if (!Repository() || Repository()->ReadOnly)
        return;
    PageControl->setCurrentWidget(GroupsSheet);
    if (Repository()->Groups()->Count() >= kMaxGroups) {
        WarningDialog(tr("A database can hold at most %1 groups.").arg(kMaxGroups));
        return;
    }
    // A kind fills in the dialog; Empty leaves it as it always was.
    const std::optional<TGroupKind> kind = ChooseGroupKind(this);
    if (!kind)
        return;
    auto group = *kind == TGroupKind::Empty
                     ? std::make_unique<TGroupObject>(ToStored(tr("New group")))
                     : MakeGroupOfKind(*kind);
    // A second group of a kind gets a name of its own ("Logins 2").
    const QString name = FromStored(group->Name);
    // The number is put after the first name each time, not after the last attempt. With "Logins"
    // and "Logins 2" taken, the attempts are "Logins 2" and then "Logins 3", not "Logins 2 3".
    for (int n = 2; !Repository()->Groups()->IsNameUnique(FromStored(group->Name), group->Id); ++n)
        group->SetName(ToStored(QStringLiteral("%1 %2").arg(name).arg(n)));
    if (!RunGroupDialog(*group, true, *Repository()->Groups(), Repository()->ReadOnly, this))
        return;
    // The editor may refuse and return null; only a group that was really added is selected.
    if (TGroupObject* added = m_session->Editor()->AddGroup(std::move(group)))
        Groups->Select(added);
}

// Edits the group chosen in the selector and shows it again. With no group chosen, the only group
// is taken without asking, or the user picks one, and the view goes back to all groups.
void TfrmStrova::EditGroup()
{
    if (!Repository() || Repository()->ReadOnly || Repository()->Groups()->Count() == 0)
        return;
    PageControl->setCurrentWidget(GroupsSheet);
    const std::optional<int32_t> id = Groups->CurrentId(true);
    TGroupObject* group = id ? Repository()->Groups()->FindById(*id) : nullptr;
    if (group) {
        ApplyGroupEdit(group);
        ShowGroupItems(group); // also after Cancel
        return;
    }
    group = Repository()->Groups()->Count() == 1 ? Repository()->Groups()->At(0)
                                            : ChooseGroup(*Repository()->Groups());
    if (!group)
        return;
    ApplyGroupEdit(group);
    ShowAllItems();
}

// The dialog works on a copy, and null means there is nothing to apply. The editor carries the
// values over into the existing group, so the caller's pointer remains usable after this returns.
void TfrmStrova::ApplyGroupEdit(TGroupObject* group)
{
    const std::unique_ptr<TGroupObject> edited =
        EditGroupCopy(*group, *Repository()->Groups(), Repository()->ReadOnly, this);
    if (edited)
        m_session->Editor()->ChangeGroup(*group, *edited);
}

// ---- item commands ------------------------------------------------------------------

void TfrmStrova::NewItem(TGroupObject* group)
{
    if (!Repository() || Repository()->ReadOnly)
        return;
    PageControl->setCurrentWidget(GroupsSheet);
    if (Repository()->Groups()->Count() == 0) {
        WarningDialog(tr("No groups!"));
        return;
    }
    if (Repository()->Groups()->Count() == 1)
        group = Repository()->Groups()->At(0);
    else if (!group)
        group = ChooseGroup(*Repository()->Groups());
    if (!group)
        return;
    const QString name = QStringLiteral("'%1'").arg(FromStored(group->Name));
    if (group->ReadOnly) {
        QApplication::beep();
        WarningDialog(tr("Group ") + name + tr(" is read-only!"));
        return;
    }
    if (group->Fields.Count() == 0) {
        QApplication::beep();
        WarningDialog(tr("The group \"%1\" does not contain fields!").arg(name));
        // EditGroup works on the selector's group, so the group has to be selected first. After
        // its fields are edited the command ends; the user starts the new item again.
        Groups->Select(group);
        EditGroup();
        return;
    }
    if (group->Items.Count() >= kMaxListCount) {
        WarningDialog(tr("A group can hold at most %1 items.").arg(kMaxListCount));
        return;
    }
    const TAttachmentContext attachments = Attachments();
    TSshAgentTab agent = AgentTab(nullptr);
    std::unique_ptr<TItemObject> item =
        RunItemDialog(*group, Repository()->ReadOnly, this, Generator->ItemPasswordCommands(),
                      &attachments, m_options.secretWords, &agent);
    if (!item)
        return;
    // Must come before AddItem: the item is moved away there, and its key could no longer be read
    // through this pointer.
    KeepAgentMark(item->Key, agent.mark);
    TItemObject* added = m_session->Editor()->AddItem(*group, std::move(item));
    if (!added)
        return;
    // The group is shown first, because a row can be looked up only in the list that holds the
    // item. RowOf is asked for the row instead of assuming that a new item stands last.
    Groups->Select(group);
    ItemsPanel->SelectRow(ItemsPanel->ItemList->RowOf(added));
}

// Also opens items of a read-only database, passing that state on to the dialog. The dialog
// returns an edited copy, or null when there is nothing to apply; ChangeItem then carries the
// values into the existing item, which is why item can still be used below.
void TfrmStrova::EditItem()
{
    TItemObject* item = ItemsPanel->SelectedItem();
    if (!item || !Repository())
        return;
    const TAttachmentContext attachments = Attachments();
    TSshAgentTab agent = AgentTab(item);
    const std::unique_ptr<TItemObject> edited =
        EditItemCopy(*item, Repository()->ReadOnly, this, Generator->ItemPasswordCommands(),
                     &attachments, m_options.secretWords, &agent);
    if (edited)
        KeepAgentMark(item->Key, agent.mark);
    if (!edited || !m_session->Editor()->ChangeItem(*item, *edited)) {
        FilesPanel->ShowItem(item); // files may have come or gone meanwhile
        return;
    }
    PageControl->setCurrentWidget(GroupsSheet);
    ShowItemCard(*item);
}

// A new item has no stored mark, so its tab starts with the default one. The dialog gets two
// functions that act on the agent at once, apart from the mark, which KeepAgentMark stores
// afterwards.
TSshAgentTab TfrmStrova::AgentTab(const TItemObject* item) const
{
    TSshAgentTab tab;
    if (item)
        tab.mark = SshAgent->Marks().Mark(item->Key);
    tab.addNow = [agent = SshAgent](const TItemObject& current, const TSshAgentMark& mark) {
        agent->AddNow(current, mark);
    };
    tab.removeNow = [agent = SshAgent](const TItemObject& current) { agent->RemoveNow(current); };
    return tab;
}

void TfrmStrova::KeepAgentMark(const QByteArray& key, const TSshAgentMark& mark)
{
    // An unchanged mark writes nothing, so merely opening and accepting an item leaves the stored
    // marks alone.
    if (SshAgent->Marks().Mark(key) == mark)
        return;
    // A failure to store the choice is reported in the status bar for thirty seconds and goes no
    // further, so that it does not stop the item itself from being saved.
    try {
        SshAgent->Marks().SetMark(key, mark);
    } catch (const std::exception& e) {
        statusBar()->showMessage(
            tr("The SSH agent choices were not kept: %1").arg(QString::fromStdString(e.what())),
            30000);
    }
}

void TfrmStrova::DeleteItem()
{
    TItemObject* item = ItemsPanel->SelectedItem();
    // (The command is off for a read-only database or group.)
    if (!item || !Repository() || Repository()->ReadOnly || item->Group->ReadOnly)
        return;
    // Attached files block the deletion: the user has to remove them first. The count comes from
    // the data folder, under the item's key.
    const int files = int(TAttachedFiles(m_session->DataFolder).Names(item->Key).size());
    if (files > 0) {
        WarningDialog(tr("This item contain %1 file(s)! Cannot delete!").arg(files));
        return;
    }
    const int row = ItemsPanel->ItemList->RowOf(item);
    // The name is read from the first column as the list shows it, and before the removal, since
    // the question and the note both need it.
    const QString caption = ItemsPanel->ItemList->index(row, 0).data().toString();
    if (!ConfirmDialog(tr("Confirm Delete Item.") + QStringLiteral("\r\r") +
                       tr("Are you sure you want to delete ") +
                       QStringLiteral("'%1'?").arg(caption)))
        return;
    const QString note = RestorableNote(caption);
    if (!m_session->Editor()->RemoveItem(*item, m_session->DataFolder))
        return;
    ClearItemCard();
    if (!note.isEmpty())
        statusBar()->showMessage(note, 30000);
}

// One routine for both directions. The views are not touched here beyond the page: the editor's
// signals AboutToRestore and Restored empty and refill them while the step runs.
void TfrmStrova::UndoOrRedo(bool undo)
{
    TDatabaseEditor& editor = *m_session->Editor();
    if (!Repository() || Repository()->ReadOnly || TBusyGuard::Instance().IsHeld())
        return;
    // Taken before the step, because the step moves the history on and the caption would then name
    // a different change.
    const QString what = undo ? editor.UndoCaption() : editor.RedoCaption();
    if (what.isEmpty())
        return;
    PageControl->setCurrentWidget(GroupsSheet);
    // The editor answers with the reason for a failure; an empty text means the step was made.
    const QString why = undo ? editor.Undo() : editor.Redo();
    if (!why.isEmpty()) {
        WarningDialog(why);
        return;
    }
    statusBar()->showMessage((undo ? tr("Undone: %1") : tr("Redone: %1")).arg(what), 10000);
}

// Visits the hits one by one, asking after each whether to go on. The bar counts items over all
// groups, so it moves evenly through the database instead of starting again for each group.
void TfrmStrova::SearchItems(const QString& text, bool matchCase)
{
    TBusyGuard& busy = TBusyGuard::Instance();
    if (text.isEmpty() || !Repository() || busy.IsHeld())
        return;
    // The walk waits for the user at every hit: nothing may change or close
    // the database meanwhile.
    const TBusyGuard::TScope walking;
    // At least 1, because a progress bar with the range 0 to 0 shows an endless busy animation
    // instead of a position.
    ProgressBar->setRange(0, std::max(Repository()->TotalItems(), 1));
    ProgressBar->setValue(0);
    ProgressBar->show();
    // Only for marking the hit in the card, which takes capitals when case is ignored.
    // FindNextItem is given the text as it was typed.
    const QString pattern = matchCase ? text : text.toUpper();
    bool found = false;
    // Adds up the items in the groups before the given one. With groups of 3, 5 and 2 items,
    // reaching the third sets the bar to 8, and a hit on its second item sets it to 8 + 1 + 1 =
    // 10.
    const auto itemsBefore = [this](int group) {
        int count = 0;
        for (int g = 0; g < group; ++g)
            count += Repository()->Groups()->At(g)->Items.Count();
        return count;
    };
    // The bar moves as each group is reached; nothing else runs meanwhile.
    const auto entering = [&](int group) {
        ProgressBar->setValue(itemsBefore(group));
        // Paints at once; an ordinary update would wait for the event loop, which does not run
        // while the search is going through the groups.
        ProgressBar->repaint();
    };
    std::optional<TItemPlace> hit =
        FindNextItem(*Repository()->Groups(), text, matchCase, {}, entering);
    while (hit) {
        ProgressBar->setValue(itemsBefore(hit->group) + hit->item + 1);
        found = true;
        ShowSearchHit(*Repository()->Groups()->At(hit->group), hit->item, pattern, matchCase);
        SearchPanel->AddToHistory(text);
        // The program may be asked to end while the question is open, so that is checked after the
        // answer, before the database is read again.
        if (!ConfirmDialog(tr("Find next?")) || busy.IsEnding())
            break;
        // Goes on one item after the hit; starting at the hit itself would find it again for ever.
        hit = FindNextItem(*Repository()->Groups(), text, matchCase, {hit->group, hit->item + 1},
                           entering);
    }
    ProgressBar->hide();
    // After at least one hit, running out of further ones ends the search quietly. The message is
    // also left out when the program is ending.
    if (!found && !busy.IsEnding())
        WarningDialog(tr("Search string ") + QStringLiteral("'%1'").arg(text) + tr(" not found!"));
}

void TfrmStrova::FilterItemList(const QString& text, bool matchCase)
{
    // Not while another command holds what the list shows.
    if (!Repository() || TBusyGuard::Instance().IsHeld())
        return;
    if (text.isEmpty()) {
        // An empty text arriving without a filter changes nothing, so the list is not reloaded and
        // the selection stays. A null CurrentGroup brings back the view of all groups.
        if (ItemsPanel->ItemList->Filtered())
            ShowGroupItems(CurrentGroup);
        return;
    }
    // The group shown stays the current one, to come back to.
    ClearItemCard();
    const int count =
        ItemsPanel->ShowMatches(Repository()->Groups(), text, matchCase, tr("Found items"));
    SearchPanel->ShowMatchCount(count);
}

void TfrmStrova::ShowSearchHit(TGroupObject& group, int position, const QString& pattern,
                               bool matchCase)
{
    Groups->Mark(group.Id);
    ShowGroupItems(&group);
    // Selecting the row fills the card through SelectionChanged, so the text can be marked only
    // after this. A hidden card is not marked.
    ItemsPanel->SelectRow(position);
    if (!ItemCard->isHidden())
        ItemCard->MarkFirst(pattern, matchCase);
}

// Creates the idle timer and the watchers of the desktop. The idle timer is not started here;
// ApplyOptions does that, once it knows the number of minutes.
void TfrmStrova::WireOptions()
{
    IdleTimer = new QTimer(this);
    IdleTimer->setObjectName(QStringLiteral("IdleTimer"));
    IdleTimer->setSingleShot(true);
    connect(IdleTimer, &QTimer::timeout, this, [this] {
        // Only a database with a password can be locked and opened again.
        if (Repository() && Repository()->HasPassword())
            m_session->Lock();
    });
    DeskWatcher = new TDeskWatcher(this);
    connect(DeskWatcher, &TDeskWatcher::Left, this, [this] {
        // The option is looked at when the signal comes, so changing it takes effect without
        // connecting anything again.
        if (!m_options.lockWhenLeft)
            return;
        // Happens before the lock and does not depend on it: the clipboard is cleared even when no
        // database is open or the open one has no password.
        ClearOwnClipboard();
        if (Repository() && Repository()->HasPassword())
            m_session->Lock();
    });
    Appearance = new TAppearancePortal(this);
    Appearance->Read();
    connect(Appearance, &TAppearancePortal::SchemeChanged, this, [this] { ApplyColours(); });
    m_commands->Bind(TCommand::Options, this, [this] { ShowOptions(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { EndSession(); });
}

// Called both when the options change and when the desktop's choice does. Before the portal object
// exists, 0 is passed as the desktop's scheme.
void TfrmStrova::ApplyColours()
{
    ApplyColourChoice(TColourChoice(m_options.colourScheme),
                      TDesktopScheme(Appearance ? Appearance->Scheme() : 0));
}

// Hands m_options on to the parts that act on them. It can be run again after any change, since
// each call sets the full values rather than adding to earlier ones.
void TfrmStrova::ApplyOptions()
{
    ApplyColours();
    ItemsPanel->ItemList->SetSecretWords(m_options.secretWords);
    ItemsPanel->SetDeleteKeyDeletes(m_options.deleteKeyDeletes);
    ItemCard->SetSecretWords(m_options.secretWords);
    QuickCopies->SetSecretWords(m_options.secretWords);
    // The card on view was filled with the earlier secret words, so it is filled again for the new
    // ones to show. An empty card stays empty.
    if (TItemObject* item = ItemsPanel->SelectedItem(); item && !ItemCard->IsEmpty())
        ShowItemCard(*item);
    SetClipboardClearDelay(std::chrono::seconds(m_options.clearClipboardAfter));
    m_session->KeepingLimits = {m_options.historyVersions, m_options.historyVersionDays,
                                m_options.deletedDays};
    // Zero or less means no idle lock. Starting a timer that already runs begins the wait anew
    // with the new length.
    if (m_options.lockAfterIdle > 0)
        IdleTimer->start(std::chrono::minutes(m_options.lockAfterIdle));
    else
        IdleTimer->stop();
    if (SecretService)
        SecretService->Apply(m_options.secretService);
}

void TfrmStrova::EndSession()
{
    // For the rest of this run only; the stored choice stays.
    m_options.confirmationAtExit = false;
    close();
}

void TfrmStrova::ShowOptions()
{
    // exec below runs its own event loop, so the command can arrive again while the dialog is
    // open; the open one is then brought to the front. OptionsDialog is a QPointer and becomes
    // null by itself when the dialog on the stack is destroyed.
    if (OptionsDialog) {
        OptionsDialog->raise();
        OptionsDialog->activateWindow();
        return;
    }
    TProgramOptions options = m_options;
    // The hot key is held by AutoPaste, not by m_options, so the copy is completed here. The value
    // also serves below to see whether the key changed while the dialog was open.
    options.autoPasteKey = AutoPaste->Key();
    TfrmOptions dialog(options, m_session->DocumentsFolder, DialogParent());
    OptionsDialog = &dialog;
    connect(&dialog, &TfrmOptions::HotKeyChanged, AutoPaste.get(), &TAutoPasteController::SetKey);
    auto showSecretState = [this, box = dialog.SecretService] {
        box->ShowState(SecretService->IsRunning(), SecretService->OtherProvider());
    };
    showSecretState();
    // The dialog is the context of this connection, so it ends with the dialog and the function is
    // never called with a box that is gone.
    connect(SecretService, &TSecretServiceHost::StateChanged, &dialog, showSecretState);
    connect(dialog.SecretService, &TSecretServiceOptionsBox::TakeOverRequested, SecretService,
            [this] { SecretService->TakeOver(); });
    connect(dialog.SecretService, &TSecretServiceOptionsBox::AllowedRequested, SecretService,
            [this, &dialog] { SecretService->ShowAccessList(&dialog); });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    TSettingsFile settings(SettingsFileName());
    // A key taken during a refused OK is in use already: it is stored even
    // when the dialog is then cancelled, so that what works is what is kept.
    if (AutoPaste->Key() != options.autoPasteKey)
        settings.Write(ini::AutoPasteKey, AutoPaste->Key().toString(QKeySequence::PortableText));
    if (!accepted)
        return;
    const TProgramOptions chosen = dialog.Values();
    // The custom file is kept only while it is the one to open.
    const QString customFile = m_options.customFile;
    // The custom file was saved just above because this line overwrites it. In open mode 2 the
    // dialog's file is taken; in other modes the earlier one stays, so coming back to mode 2 later
    // finds it again.
    m_options = chosen;
    m_options.customFile = chosen.openMode == 2 ? chosen.customFile : customFile;
    settings.Write(ini::ConfirmationAtExit, m_options.confirmationAtExit);
    settings.Write(ini::ClearClipboardAtExit, m_options.clearClipboardAtExit);
    settings.Write(ini::ClearClipboardAtLock, m_options.clearClipboardAtLock);
    settings.Write(ini::ClearClipboardAfter, m_options.clearClipboardAfter);
    settings.Write(ini::LockAfterIdle, m_options.lockAfterIdle);
    settings.Write(ini::LockWhenLeft, m_options.lockWhenLeft);
    settings.Write(ini::DeleteKeyDeletes, m_options.deleteKeyDeletes);
    settings.Write(ini::SecretFields, SecretWordsText(m_options.secretWords));
    settings.Write(ini::ColorScheme, m_options.colourScheme);
    settings.Write(ini::HistoryVersions, m_options.historyVersions);
    settings.Write(ini::HistoryVersionDays, m_options.historyVersionDays);
    settings.Write(ini::HistoryDeletedDays, m_options.deletedDays);
    settings.Write(ini::OpenMode, m_options.openMode);
    settings.Write(ini::SecretServiceEnabled, m_options.secretService.enabled);
    settings.Write(ini::SecretServiceDatabase, m_options.secretService.database);
    settings.Write(ini::SecretServiceGroup, m_options.secretService.group);
    settings.Write(ini::SecretServiceEncryptedOnly, m_options.secretService.encryptedOnly);
    settings.Write(ini::SecretServiceAskNothing, m_options.secretService.askNothing);
    // In other modes the stored file name is left as it is, in line with the value kept in
    // m_options.
    if (m_options.openMode == 2)
        settings.Write(ini::CustomFile, m_options.customFile);
    // Comes last, when m_options is complete; the writes above only store the values for the next
    // run.
    ApplyOptions();
}

void TfrmStrova::CheckFileAssociation()
{
    const QString executable = QCoreApplication::applicationFilePath();
    // A portable copy leaves the machine as it found it.
    if (FileSystem().DriveKind(executable) == TDriveKind::Removable)
        return;
    const QString programFolder = association::InstalledProgramFolder(
        MachineSettingsFile, QFileInfo(executable).absolutePath() + QLatin1Char('/'));
    association::TTarget target;
    // Both folders belong to the user, not to the system, so filling in the file type needs no
    // administrator rights.
    target.shareFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    target.configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (target.shareFolder.isEmpty())
        return;
    // Files that do nothing until the desktop's caches know them.
    if (association::FillIn(target, programFolder, QFileInfo(executable).fileName()))
        association::Broadcast(target);
}
