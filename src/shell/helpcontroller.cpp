#include "helpcontroller.h"

#include "aboutdialog.h"
#include "commandtable.h"
#include "helptopic.h"
#include "helpwindow.h"
#include "msgdialog.h"
#include "shellopen.h"
#include "versioninfo.h"
#include "weblinks.h"

#include <QAction>
#include <QApplication>
#include <QShortcut>
#include <QStandardPaths>

namespace {

constexpr int kContentsTopic = 100;

} // namespace

THelpController::THelpController(const QString& programFolder, QWidget& window,
                                 TCommandTable& commands, std::function<int()> contextTopic)
    : QObject(&window), m_programFolder(programFolder), m_window(window)
{
    SetHelpViewer([this](int topic) { return Show(topic); });
    SetMessageDialogHelp([](int topic) { ShowHelpTopic(topic); });
    commands.Bind(TCommand::Help, this, [this] { Show(kContentsTopic); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    connect(f1, &QShortcut::activated, this, [this, contextTopic] {
        if (!Show(contextTopic()))
            Show(kContentsTopic);
    });
    commands.Bind(TCommand::HomePage, this, [] { ShellOpen(QString::fromLatin1(kHomePage)); });
    commands.Bind(TCommand::Support, this, [] { ShellOpen(QString::fromLatin1(kSupportPage)); });
    commands.Bind(TCommand::BugReport, this, [this] {
        SendMailTo(QString::fromLatin1(kSupportMail),
                   QApplication::applicationName() +
                       QStringLiteral(" (version %1) bug report").arg(FileVersion()));
    });
    commands.Bind(TCommand::About, this, [this] { ShowAbout(); });
}

THelpController::~THelpController() = default;

QString THelpController::FileVersion() const
{
    TVersionInfo version;
    version.SetFileName(m_programFolder + QStringLiteral("strova"));
    return version.FileVersion();
}

bool THelpController::Show(int topic)
{
    if (!m_file) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        m_file = std::make_unique<THelpFile>(m_programFolder + QStringLiteral("strova.qch"),
                                             cache + QStringLiteral("/strova.qhc"));
    }
    const QUrl page = m_file->TopicPage(topic);
    if (page.isEmpty())
        return false;
    if (!Window)
        Window = new TfrmHelp(*m_file, &m_window);
    Window->ShowPage(page);
    return true;
}

void THelpController::ShowAbout()
{
    if (AboutBox) {
        AboutBox->raise();
        AboutBox->activateWindow();
        return;
    }
    TfrmAbout about(FileVersion(), DialogParentFor(&m_window));
    AboutBox = &about;
    about.exec();
}
