#include "databasefilewatcher.h"

#include <QFileInfo>

namespace {

// Long enough to gather a sync tool's write and rename into one event.
constexpr int kSettleMs = 250;

} // namespace

TDatabaseFileWatcher::TDatabaseFileWatcher(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        Rearm();
        emit Changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle,
            qOverload<>(&QTimer::start));
}

void TDatabaseFileWatcher::Watch(const QString& path)
{
    m_settle.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_path = path;
    if (path.isEmpty())
        return;
    m_watcher.addPath(QFileInfo(path).absolutePath());
    Rearm();
}

void TDatabaseFileWatcher::Rearm()
{
    if (m_path.isEmpty())
        return;
    // A watch follows the file it was set on; after a rename over the name
    // it must be set on the new one.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}
