/*
 * Makes a dialog's file changes reversible by sorting each attached name into one of two lists,
 * added or put aside. Before has to run ahead of the attaching, and Failed after one that did not
 * succeed. Undo and Keep both empty the lists, so the Keep in the destructor deletes nothing after
 * an Undo.
 */
#include "attachundo.h"

#include "filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TAttachUndo::TAttachUndo(const TAttachedFiles& files, const QByteArray& key)
    : m_files(files), m_key(key)
{
    const QString folder = m_files.FolderOf(key);
    // With no folder path there is nothing to remove later, so it counts as existing.
    m_folderExisted = folder.isEmpty() || QFileInfo::exists(folder);
}

QString TAttachUndo::Aside(const QString& name) const
{
    return PassingName(m_files.FolderOf(m_key) + name, QStringLiteral("undo"));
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
}

void TAttachUndo::Failed(const QString& name)
{
    const QString file = m_files.FolderOf(m_key) + name;
    if (m_aside.contains(name) && !QFileInfo::exists(file) && MoveOver(Aside(name), file))
        m_aside.removeAll(name);
    else if (!QFileInfo::exists(file))
        m_added.removeAll(name);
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
    // From here on the folder belongs to the kept files, so a later Undo must not remove it.
    m_folderExisted = true;
}
