#pragma once

#include "dialogdriver.h"
#include "filespanel.h"
#include "groupbar.h"
#include "helpcontroller.h"
#include "itemcardpanel.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "main.h"
#include "searchpanel.h"
#include "tray.h"
#include "urlview.h"

#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariant>

#include <memory>

// The parts the main window is made of, for tests: the window keeps them to
// itself, and tests reach them here alone.
class TWindowFacade
{
public:
    explicit TWindowFacade(TfrmStrova& window) : m_window(window) {}

    // What the item list shows: the first column of each row.
    QStringList ListRows() const
    {
        QStringList rows;
        const TItemListModel& list = *m_window.ItemsPanel->ItemList;
        for (int row = 0; row < list.rowCount(); ++row)
            rows << list.index(row, 0).data().toString();
        return rows;
    }
    // The item card's text as the user reads it.
    QString CardText() const;
    // The card's text, a paragraph a line.
    QStringList CardLines() const;
    // A command's action by its component name (the menu's or the
    // toolbar's), or an entry of the tray menu or a context menu.
    QAction* Command(const QString& name) const
    {
        if (auto* action = m_window.findChild<QAction*>(name))
            return action;
        return m_window.Tray->Menu().findChild<QAction*>(name);
    }

    TItemListPanel* ItemsPanel() const { return m_window.ItemsPanel; }
    TItemCardPanel* ItemCard() const { return m_window.ItemCard; }
    TSearchPanel* SearchPanel() const { return m_window.SearchPanel; }
    TFilesPanel* FilesPanel() const { return m_window.FilesPanel; }
    TGroupBar* CommonPanel() const { return m_window.CommonPanel; }
    QListView* GroupList() const { return m_window.GroupList; }
    QComboBox* GroupsComboBox() const { return m_window.GroupsComboBox; }
    TGroupSelector* Groups() const { return m_window.Groups; }
    TTrayIcon* Tray() const { return m_window.Tray.get(); }
    THelpController* Help() const { return m_window.Help; }
    TToolbarPlaces* Toolbar() const { return m_window.Toolbar; }
    QToolBar* Standard() const { return m_window.Standard; }
    TAutoPasteController* AutoPaste() const { return m_window.AutoPaste.get(); }
    TSshAgentController* SshAgent() const { return m_window.SshAgent; }
    TQuickCopies* QuickCopies() const { return m_window.QuickCopies; }
    TGeneratorTool* Generator() const { return m_window.Generator; }
    TBackupTool* Backups() const { return m_window.Backups; }
    TTakeTool* Take() const { return m_window.Take; }
    TRecentFiles* Recent() const { return m_window.Recent; }
    TWelcomePanel* Welcome() const { return m_window.Welcome; }
    TTips* Tips() const { return m_window.Tips.get(); }
    QMenu* PopupMenu1() const { return m_window.PopupMenu1; }
    QMenu* CardMenu() const { return m_window.CardMenu; }
    QMenu* miSortItems() const { return m_window.miSortItems; }
    QMenu* EditMenu() const { return m_window.EditMenu; }
    QAction* miTips() const { return m_window.miTips; }
    QAction* miFilesVisible() const { return m_window.miFilesVisible; }
    QStackedWidget* PageControl() const { return m_window.PageControl; }
    QWidget* GroupsSheet() const { return m_window.GroupsSheet; }
    QWidget* PSWGeneratorSheet() const { return m_window.PSWGeneratorSheet; }
    QWidget* BackupManagerSheet() const { return m_window.BackupManagerSheet; }
    QWidget* TakeWizardSheet() const { return m_window.TakeWizardSheet; }
    QWidget* BrowserArea() const { return m_window.BrowserArea; }
    QSplitter* BrowserSplitter() const { return m_window.BrowserSplitter; }
    QWidget* TopPanel() const { return m_window.TopPanel; }
    TGradientLabel* FileWarningPanel() const { return m_window.FileWarningPanel; }
    QWidget* pnlTips() const { return m_window.pnlTips; }
    QLabel* lblTip() const { return m_window.lblTip; }
    QLabel* HintPane() const { return m_window.HintPane; }
    QTimer* IdleTimer() const { return m_window.IdleTimer; }
    TGroupObject* CurrentGroup() const { return m_window.CurrentGroup; }
    QString EmptyFolder() const { return m_window.EmptyFolder; }
    QString StartupPath() const { return m_window.StartupPath; }
    bool FilesPanelWanted() const { return m_window.FilesPanelWanted; }
    QString& MachineSettingsFile() const { return m_window.MachineSettingsFile; }
    // Set as a test needs them, as the Options dialog would.
    TProgramOptions& Options() const { return m_window.m_options; }

    void ListView1SelectItem() const { m_window.ListView1SelectItem(); }
    void ClearItemCard() const { m_window.ClearItemCard(); }
    void UpdateCommandStates() const { m_window.UpdateCommandStates(); }
    void CheckFileAssociation() const { m_window.CheckFileAssociation(); }

private:
    TfrmStrova& m_window;
};

inline TWindowFacade Parts(TfrmStrova& window)
{
    return TWindowFacade(window);
}
inline TWindowFacade Parts(TfrmStrova* window)
{
    return TWindowFacade(*window);
}
inline TWindowFacade Parts(const std::unique_ptr<TfrmStrova>& window)
{
    return TWindowFacade(*window);
}

inline QString TWindowFacade::CardText() const
{
    return m_window.ItemCard->reItemCard->toPlainText();
}

inline QStringList TWindowFacade::CardLines() const
{
    QStringList lines;
    for (QTextBlock block = m_window.ItemCard->reItemCard->document()->begin(); block.isValid();
         block = block.next())
        lines << block.text();
    return lines;
}

// A home for main-window tests: the user's folders inside `home`, and
// settings that neither ask before exit nor open a file at start, with
// `more` ("Section/Key" and value) beside them.
inline void UseQuietHome(const QTemporaryDir& home, const QMap<QString, QVariant>& more = {})
{
    UseTemporaryHome(home);
    QApplication::setApplicationName("Strova");
    QDir().mkpath(home.filePath("data/Strova Files"));
    QSettings ini(home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
    ini.setValue("SecSettings/ConfirmationAtExit", 0);
    ini.setValue("AtStartup/OpenMode", 1);
    for (auto it = more.begin(); it != more.end(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

// The main window of `programFolder` (empty: the built program's), made
// and nothing more.
inline std::unique_ptr<TfrmStrova> NewMainWindow(const QString& programFolder = {})
{
    return std::make_unique<TfrmStrova>(programFolder.isEmpty()
                                            ? qEnvironmentVariable("STROVA_PROGRAM_DIR")
                                            : programFolder);
}

// How a test starts the main window: shown, at the size the settings say,
// from the built program's folder, unless told otherwise.
struct TWindowStart
{
    TWindowStart& WithArguments(const QStringList& list)
    {
        arguments = list;
        return *this;
    }
    TWindowStart& From(const QString& folder)
    {
        programFolder = folder;
        return *this;
    }
    TWindowStart& Sized(const QSize& wanted)
    {
        size = wanted;
        return *this;
    }
    TWindowStart& Hidden()
    {
        shown = false;
        return *this;
    }
    // Shown and given the focus.
    TWindowStart& Active()
    {
        active = true;
        return *this;
    }

    QStringList arguments;
    QString programFolder;
    QSize size;
    bool shown = true;
    bool active = false;
};

// The main window, started as `start` says; none when the start-up ended
// the program.
inline std::unique_ptr<TfrmStrova> StartMainWindow(const TWindowStart& start = TWindowStart())
{
    auto window = NewMainWindow(start.programFolder);
    if (!window->FormCreate(start.arguments))
        return nullptr;
    if (start.size.isValid())
        window->resize(start.size);
    if (start.shown || start.active)
        window->show();
    if (start.active)
        window->activateWindow();
    return window;
}
