#pragma once

#include "attachment.h"
#include "attachedfiles.h"
#include "keptrecords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class TAttachUndo;
class TItemObject;

// What the attached-file commands need of the program around them.
struct TAttachmentContext
{
    TAttachedFiles files{QString()};
    // Shown by the lists while an item has no folder: always empty.
    QString emptyFolder;
    // The database password, as stored; files are packed with it.
    QByteArray password;
    // Asked when a file was stored under another password.
    TAskPassword askPassword;
    // The folder files were last added from, where the "Add files" dialog
    // starts (the documents folder when it is gone), and who keeps it.
    QString addFolder;
    std::function<void(const QString&)> addFolderUsed;
    // The item's former versions (the item dialog's History tab); none
    // while the database keeps none.
    std::optional<TKeptRecords> kept;

    // The folder a list shows for the item: its own, or the empty one.
    QString ListFolder(const TItemObject* item) const;
};

// The "Add files" dialog, starting in the folder last added from: the
// existing files chosen, none when cancelled. Their folder is passed on to
// `addFolderUsed`.
QStringList ChooseFilesToAttach(QWidget* parent, const QString& filter,
                                const TAttachmentContext& context);

// Attaches `sources` to `item` in their order, asking before an attachment
// of the same name is replaced; each is packed beside the window with its
// progress shown. `folderMade` hears of the item's folder once it exists;
// `undo` (when given) learns what to take back. The first failure ends the
// run with the system's message, Cancel silently; the files handled before
// stay attached, the one cut off is as it was.
void AttachFiles(QWidget* parent, const TAttachmentContext& context, const TItemObject& item,
                 const QStringList& sources, const std::function<void(const QString&)>& folderMade,
                 TAttachUndo* undo = nullptr);

// The save dialog for restoring the attachment `name` of the item with
// `key`: it starts where the file came from and asks before replacing a
// file. Empty when cancelled.
QString ChooseRestoreTarget(QWidget* parent, const TAttachmentContext& context,
                            const QByteArray& key, const QString& name);

// Restores `attachment` into `target`, asking for another password when
// the file needs one (and then offering to store it under the database's);
// tells the user when it fails. True when restored.
bool RestoreFile(QWidget* parent, const TAttachmentContext& context, const QString& attachment,
                 const QString& target);

// Asks, then moves the attached file to the desktop's trash; says so when
// that cannot be done. A file in a folder another database owns (this one
// may be a copy of it) stays, and the user is told why; one in a folder no
// database has claimed yet goes only once the user agrees that it is this
// database's. The questions point at `list`, the list showing the file.
// True when the file is gone; `inTrash` (when given) receives where the
// trash keeps it (empty when it was deleted for good).
bool DeleteAttachedFile(QWidget* list, const TAttachmentContext& context, const QString& path,
                        QString* inTrash = nullptr);
