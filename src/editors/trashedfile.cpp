/*
 * Undoes and repeats the deletion of one attached file by moving it between its item's folder and
 * the trash. m_inTrash is the state: a path while the file is in the trash, empty while it is
 * attached, so TakeBack and MakeAgain have to alternate. Both return an empty string on success
 * and otherwise a translated message for the user.
 */
#include "trashedfile.h"

#include "desktoptrash.h"
#include "errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("TTrashedFile", text);
}

} // namespace

TTrashedFile::TTrashedFile(const TAttachedFiles& files, const QByteArray& key, const QString& name,
                           const QString& inTrash)
    : m_files(files), m_key(key), m_name(name), m_inTrash(inTrash)
{}

QString TTrashedFile::TakeBack()
{
    const QFileInfo trashed(m_inTrash);
    if (m_inTrash.isEmpty() || !trashed.isFile())
        return Text("'%1' is no longer in the trash.").arg(m_name);
    QString folder;
    try {
        folder = m_files.MakeFolder(m_key);
    } catch (const TStorageError& e) {
        return Text("'%1' cannot come back: %2").arg(m_name, QString::fromStdString(e.what()));
    }
    const QString file = folder + m_name;
    // exists() follows links and is false for a dangling one, which would still occupy the name.
    if (QFileInfo(file).exists() || QFileInfo(file).isSymLink())
        return Text("'%1' cannot come back: a file of that name is attached now.").arg(m_name);
    // On failure m_inTrash keeps its path, so taking back can be tried again.
    if (!TakeFromTrash(m_inTrash, file))
        return Text("'%1' cannot come back from the trash.").arg(m_name);
    m_inTrash.clear();
    return QString();
}

QString TTrashedFile::MakeAgain()
{
    const QString file = m_files.FolderOf(m_key) + m_name;
    if (!m_inTrash.isEmpty() || !QFileInfo(file).isFile())
        return Text("'%1' is not attached any more.").arg(m_name);
    m_inTrash = MoveToTrash(file);
    if (m_inTrash.isEmpty())
        return Text("'%1' cannot be moved to the trash.").arg(m_name);
    return QString();
}
