#include "helpwindow.h"

#include "filesystem.h"
#include "shellopen.h"

#include <QDir>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QHelpLink>
#include <QVBoxLayout>

THelpFile::THelpFile(const QString& helpFile, const QString& collection)
{
    if (!QFileInfo::exists(helpFile))
        return;
    QDir().mkpath(QFileInfo(collection).path());
    // The collection is the user's own, private from its first byte.
    CreatePrivateIfMissing(collection);
    m_engine = std::make_unique<QHelpEngineCore>(collection);
    m_engine->setReadOnly(false); // the collection is ours to write
    if (!m_engine->setupData())
        return;
    const QString space = QHelpEngineCore::namespaceName(helpFile);
    if (space.isEmpty())
        return;
    // A copy elsewhere (a portable one) brings its own file.
    if (m_engine->registeredDocumentations().contains(space) &&
        QFileInfo(m_engine->documentationFileName(space)) != QFileInfo(helpFile))
        m_engine->unregisterDocumentation(space);
    if (!m_engine->registeredDocumentations().contains(space) &&
        !m_engine->registerDocumentation(helpFile))
        return;
    m_available = true;
}

THelpFile::~THelpFile() = default;

QUrl THelpFile::TopicPage(int topic) const
{
    if (!m_available)
        return {};
    const QList<QHelpLink> links = m_engine->documentsForIdentifier(QString::number(topic));
    return links.isEmpty() ? QUrl() : links.first().url;
}

QByteArray THelpFile::PageData(const QUrl& page) const
{
    return m_available ? m_engine->fileData(page) : QByteArray();
}

THelpBrowser::THelpBrowser(const THelpFile& help, QWidget* parent)
    : QTextBrowser(parent), m_help(help)
{
    // QTextBrowser would hand qthelp: pages to the desktop; we follow them
    // here and give the desktop only what lies outside the help.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpBrowser::FollowLink);
}

void THelpBrowser::FollowLink(const QUrl& link)
{
    const QUrl target = source().resolved(link);
    if (target.scheme() == QLatin1String("qthelp")) {
        // A page the help lacks leaves the reader where they are.
        if (!m_help.PageData(target.adjusted(QUrl::RemoveFragment)).isEmpty())
            setSource(target);
        return;
    }
    const QString scheme = target.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        ShellOpen(target.toString());
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    if (name.scheme() == QLatin1String("qthelp"))
        return m_help.PageData(name);
    return QTextBrowser::loadResource(type, name);
}

TfrmHelp::TfrmHelp(const THelpFile& help, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(tr("Help"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser = new THelpBrowser(help, this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    Browser->setAccessibleName(tr("Help"));
    layout->addWidget(Browser);
    resize(640, 520);
}

void TfrmHelp::ShowPage(const QUrl& page)
{
    Browser->setSource(page);
    show();
    raise();
    activateWindow();
}
