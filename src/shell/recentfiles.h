#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class TSettingsFile;

// The recently opened databases: the newest first, at most five, shown as
// numbered entries of the File menu after `anchor`.
class TRecentFiles : public QObject
{
    Q_OBJECT

public:
    // Choosing an entry calls `open` with its path.
    TRecentFiles(QMenu& menu, QAction* anchor, std::function<void(const QString&)> open);

    // Puts the path first; the same path (in any case) is never twice.
    void Add(const QString& path);
    void Read(const TSettingsFile& settings);
    void Write(TSettingsFile& settings) const;
    const QStringList& Paths() const { return m_paths; }

private:
    void Rebuild();

    QMenu& m_menu;
    QAction* m_anchor;
    std::function<void(const QString&)> m_open;
    QStringList m_paths;
    QList<QAction*> m_entries;
};
