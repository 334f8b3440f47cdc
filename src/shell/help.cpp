// The main window's help, web links and about box.
#include "main.h"

#include "aboutdialog.h"
#include "attachmentlist.h"
#include "filespanel.h"
#include "helptopic.h"
#include "helpwindow.h"
#include "itemcardpanel.h"
#include "itemlistpanel.h"
#include "msgdialog.h"
#include "shellopen.h"
#include "tray.h"
#include "urlview.h"
#include "versioninfo.h"
#include "weblinks.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeView>

namespace {

constexpr int kContentsTopic = 100;

} // namespace

void TfrmStrova::WireHelp()
{
    SetHelpViewer([this](int topic) { return ShowHelp(topic); });
    SetMessageDialogHelp([](int topic) { ShowHelpTopic(topic); });
    Commands->Bind(TCommand::Help, this, [this] { ShowHelp(kContentsTopic); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // ShowHelp answers false when the file has no page for the topic, as it may for the 0 of a
    // place without one; the contents come up instead.
    connect(f1, &QShortcut::activated, this, [this] {
        if (!ShowHelp(ContextHelpTopic()))
            ShowHelp(kContentsTopic);
    });
    Commands->Bind(TCommand::HomePage, this, [] { ShellOpen(QString::fromLatin1(kHomePage)); });
    Commands->Bind(TCommand::Support, this,
                   [] { ShellOpen(QString::fromLatin1(kSupportPage)); });
    Commands->Bind(TCommand::BugReport, this, [this] {
        SendMailTo(QString::fromLatin1(kSupportMail),
                   QApplication::applicationName() +
                       QStringLiteral(" (version %1) bug report").arg(FileVersion()));
    });
    Commands->Bind(TCommand::About, this, [this] { ShowAboutBox(); });
    connect(Tray->pmiAbout, &QAction::triggered, this, &TfrmStrova::ShowAboutBox);
}

QString TfrmStrova::FileVersion() const
{
    TVersionInfo version;
    version.SetFileName(ProgramFolder + QStringLiteral("strova"));
    return version.FileVersion();
}

// An open tool page decides the topic before the focus is looked at, so the item views count only
// on other pages; 0 means nothing matched.
int TfrmStrova::ContextHelpTopic() const
{
    QWidget* page = PageControl->currentWidget();
    if (page == PSWGeneratorSheet)
        return 340;
    if (page == BackupManagerSheet)
        return 350;
    if (page == TakeWizardSheet)
        return 360;
    const QWidget* focus = QApplication::focusWidget();
    // The focus may sit in a child of the control, such as a cell's editor, hence isAncestorOf.
    // Without a focus widget the answer is false.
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

bool TfrmStrova::ShowHelp(int topic)
{
    // The help file is opened at the first request and kept. Its collection goes to the cache
    // folder because THelpFile writes to it.
    if (!HelpFile) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        HelpFile = std::make_unique<THelpFile>(ProgramFolder + QStringLiteral("strova.qch"),
                                               cache + QStringLiteral("/strova.qhc"));
    }
    const QUrl page = HelpFile->TopicPage(topic);
    if (page.isEmpty())
        return false;
    // The window keeps a reference to *HelpFile, so the file must outlive it. It is created after
    // the page is found: a missing topic opens no window.
    if (!HelpWindow)
        HelpWindow = new TfrmHelp(*HelpFile, this);
    HelpWindow->ShowPage(page);
    return true;
}

void TfrmStrova::ShowAboutBox()
{
    if (AboutBox) {
        AboutBox->raise();
        AboutBox->activateWindow();
        return;
    }
    TfrmAbout about(FileVersion(), DialogParent());
    // Set before exec, which runs its own event loop: a second request from the tray or the menu
    // arrives in there and finds the open box to raise.
    AboutBox = &about;
    about.exec();
}
