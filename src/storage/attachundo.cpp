/*
 * Tracks the files attached under one key so that the attaching can be reversed for good, or taken
 * back and repeated. Before sorts each name into m_added or m_aside, and Failed drops a name whose
 * attaching left nothing to reverse. Undo and Keep empty both lists, while TakeBack and MakeAgain
 * only swap files and leave the lists alone, since the next swap reads m_aside again. Before has
 * to run ahead of the write, or a replaced file would be gone before it could be moved aside.
 */
#include "attachundo.h"

#include "filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

// Each run's own: two runs on one name must not share a place aside.
int NextSerial()
{
    static std::atomic<int> serial{0};
    return ++serial;
}

} // namespace

TAttachUndo::TAttachUndo(const TAttachedFiles& files, const QByteArray& key)
    : m_files(files), m_key(key), m_serial(NextSerial())
{
    // This must be looked up before anything is attached. An empty folder name counts as existing,
    // so its removal is not attempted.
    const QString folder = m_files.FolderOf(key);
    m_folderExisted = folder.isEmpty() || QFileInfo::exists(folder);
}

QString TAttachUndo::Aside(const QString& name) const
{
    return PassingName(m_files.FolderOf(m_key) + name, QStringLiteral("undo%1").arg(m_serial));
}

void TAttachUndo::Before(const QString& name)
{
    if (m_added.contains(name) || m_aside.contains(name))
        return; // the dialog's own file: replacing it again loses nothing
    const QString file = m_files.FolderOf(m_key) + name;
    if (QFileInfo(file).isFile() && MoveOver(file, Aside(name)))
        m_aside << name;
    else
        m_added << name;
    m_names << name;
}

void TAttachUndo::Failed(const QString& name)
{
    const QString file = m_files.FolderOf(m_key) + name;
    // If moving the file back fails, the name stays in m_aside and a later Undo tries again. If a
    // file still stands at the name, the records stay unchanged.
    if (m_aside.contains(name) && !QFileInfo::exists(file) && MoveOver(Aside(name), file))
        m_aside.removeAll(name);
    else if (!QFileInfo::exists(file))
        m_added.removeAll(name);
    if (!m_added.contains(name) && !m_aside.contains(name))
        m_names.removeAll(name);
}

void TAttachUndo::Undo()
{
    const QString folder = m_files.FolderOf(m_key);
    if (folder.isEmpty())
        return;
    for (const QString& name : std::as_const(m_added))
        QFile::remove(folder + name);
    for (const QString& name : std::as_const(m_aside))
        MoveOver(Aside(name), folder + name);
    m_added.clear();
    m_aside.clear();
    if (!m_folderExisted && m_files.Names(m_key).isEmpty())
        m_files.RemoveFolder(m_key);
}

void TAttachUndo::Keep()
{
    for (const QString& name : std::as_const(m_aside))
        QFile::remove(Aside(name));
    m_aside.clear();
    m_added.clear();
    // The folder now counts as existing, so a later Undo does not remove it.
    m_folderExisted = true;
}

QString TAttachUndo::TakenBack(const QString& name) const
{
    return PassingName(m_files.FolderOf(m_key) + name, QStringLiteral("redo%1").arg(m_serial));
}

QString TAttachUndo::TakeBack()
{
    const QString folder = m_files.FolderOf(m_key);
    if (m_takenBack || folder.isEmpty())
        return QString();
    m_takenBack = true;
    m_waiting.clear();
    for (const QString& name : std::as_const(m_names)) {
        // The new file must leave first: the replaced one returns only to a free place. A file
        // deleted meanwhile does not enter m_waiting, so MakeAgain passes it by.
        if (QFileInfo(folder + name).isFile() && MoveOver(folder + name, TakenBack(name)))
            m_waiting << name;
        if (m_aside.contains(name) && !QFileInfo::exists(folder + name))
            MoveOver(Aside(name), folder + name);
    }
    return QString();
}

QString TAttachUndo::MakeAgain()
{
    const QString folder = m_files.FolderOf(m_key);
    if (!m_takenBack || folder.isEmpty())
        return QString();
    m_takenBack = false;
    for (const QString& name : std::as_const(m_waiting)) {
        // The former file goes back aside before the new one moves in, so that a further TakeBack
        // still finds it.
        if (m_aside.contains(name) && QFileInfo(folder + name).isFile())
            MoveOver(folder + name, Aside(name));
        MoveOver(TakenBack(name), folder + name);
    }
    m_waiting.clear();
    return QString();
}

void TAttachUndo::Forget()
{
    if (!m_takenBack) {
        Keep();
        return;
    }
    for (const QString& name : std::as_const(m_waiting))
        QFile::remove(TakenBack(name));
    m_waiting.clear();
    m_takenBack = false;
    m_added.clear();
    m_aside.clear();
    if (!m_folderExisted && m_files.Names(m_key).isEmpty())
        m_files.RemoveFolder(m_key);
}
