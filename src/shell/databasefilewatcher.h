#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when the open database's file may have been replaced or written by
// another program. It watches the file and its folder: a sync tool renames
// a new file over the name, which only the folder reports, and after such a
// rename the watch on the file is armed again on whatever now has the name.
// A burst of events (ours included) becomes one signal a moment later; the
// receiver decides whether anything really changed.
class TDatabaseFileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TDatabaseFileWatcher(QObject* parent = nullptr);

    // Starts watching `path`; an empty path stops watching.
    void Watch(const QString& path);

signals:
    void Changed();

private:
    void Rearm();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
};
