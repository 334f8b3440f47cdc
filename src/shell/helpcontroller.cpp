#include "helpcontroller.h"

#include "aboutdialog.h"
#include "commandtable.h"
#include "helptopic.h"
#include "helpwindow.h"
#include "msgdialog.h"
#include "screenplace.h"
#include "shellopen.h"
#include "versioninfo.h"
#include "weblinks.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QShortcut>
#include <QStandardPaths>

namespace {

constexpr int kContentsTopic = 100;

// Calls `gone` once when the watched dialog is hidden (closed or finished),
// before it may be destroyed with its children.
class TOwnerWatch : public QObject
{
public:
    TOwnerWatch(QWidget* owner, std::function<void()> gone) : QObject(owner), m_gone(std::move(gone))
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            watched->removeEventFilter(this);
            auto gone = std::move(m_gone);
            deleteLater();
            gone();
        }
        return false;
    }

private:
    std::function<void()> m_gone;
};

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
    // F1 in a window with no topic of its own (a message, the icon
    // chooser): the contents rather than nothing.
    qApp->installEventFilter(this);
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

bool THelpController::eventFilter(QObject* watched, QEvent* event)
{
    // Shortcuts are tried before a key is delivered: a window whose F1 means
    // a topic never lets the key come this far.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (window == &m_window || window == Window)
        return false;
    Show(kContentsTopic);
    return true;
}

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
    // A modal dialog blocks every window that is not its own: help asked
    // for while one is open belongs to it for that time, so it can be read
    // and used beside the dialog.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = &m_window;
    if (!Window)
        Window = new TfrmHelp(*m_file, &m_window);
    if (Window->parentWidget() != owner)
        Adopt(owner);
    // Beside what asked for it, title bar and all on that screen; a window
    // already open stays where the user has it.
    if (!Window->isVisible())
        PlaceBeside(*Window, *owner);
    Window->ShowPage(page);
    return true;
}

void THelpController::Adopt(QWidget* owner)
{
    const QRect place = Window->geometry();
    Window->setParent(owner, Qt::Window);
    Window->setGeometry(place);
    if (owner == &m_window)
        return;
    // Back to the main window when the dialog goes, so the help outlives it.
    auto* watch = new TOwnerWatch(owner, [this, owner] {
        if (Window && Window->parentWidget() == owner) {
            const bool shown = Window->isVisible();
            Adopt(&m_window);
            if (shown)
                Window->show();
        }
    });
    Q_UNUSED(watch);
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
