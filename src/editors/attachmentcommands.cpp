/*
 * Runs the dialogs and background jobs by which the user adds, restores and deletes attached
 * files. The packing and the folders are handled by `context.files` and the attachment functions;
 * the code here asks the questions, shows progress and turns exceptions into message boxes. The
 * folder of an attachment is named after its item's key, so restoring and deleting take the key
 * from the path and ask with it which database owns the folder. Cancelling a job arrives as
 * TCancelled and brings up no error message.
 */
#include "attachmentcommands.h"

#include "attachundo.h"
#include "backgroundwork.h"
#include "desktoptrash.h"
#include "errors.h"
#include "model.h"
#include "msgdialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

void ShowSystemError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

// Moves one attached file from the password `from` to `to`.
void Rekey(QWidget* parent, const QString& attachment, const QByteArray& from, const QByteArray& to)
{
    const qint64 size = QFileInfo(attachment).size();
    // Nothing is thrown on from here: the restore before it has already succeeded and stays a
    // success even when storing anew fails or is cancelled.
    try {
        RunInBackground(parent,
                        QApplication::translate("RestoreFile", "Storing \"%1\" anew...")
                            .arg(QFileInfo(attachment).fileName()),
                        [&](const TWorkProgress& progress) {
                            RekeyAttachment(attachment, from, to, QString(),
                                            [&](qint64 done) { return progress(done, size); });
                        });
    } catch (const TCancelled&) {
    } catch (const std::exception& e) {
        ShowSystemError(parent, QString::fromStdString(e.what()));
    }
}

QString ItemName(const TItemObject& item)
{
    return item.Values.Count() > 0 ? item.Values[0]->GetAsText() : QString();
}

} // namespace

QString TAttachmentContext::ListFolder(const TItemObject* item) const
{
    if (item) {
        QString folder = files.FolderOf(item->Key);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            // Drops the closing separator, so "/a/b/" is returned as "/a/b".
            folder.chop(1);
            return folder;
        }
    }
    return emptyFolder;
}

QStringList ChooseFilesToAttach(QWidget* parent, const QString& filter,
                                const TAttachmentContext& context)
{
    QString start = context.addFolder;
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(parent, QFileDialog::tr("Add files"), start, filter);
    dialog.setObjectName(QStringLiteral("AddFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    // The dialog picks its files from one folder, so the first one speaks for them all.
    if (!chosen.isEmpty() && context.addFolderUsed)
        context.addFolderUsed(QFileInfo(chosen.first()).absolutePath());
    return chosen;
}

void AttachFiles(QWidget* parent, const TAttachmentContext& context, const TItemObject& item,
                 const QStringList& sources, const std::function<void(const QString&)>& folderMade,
                 TAttachUndo* undo)
{
    const QString group = item.Group ? FromStored(item.Group->Name) : QString();
    // Declared outside the try block so that the handler can tell `undo` which file was cut off.
    QString name;
    try {
        for (const QString& source : sources) {
            // Made inside the loop, so an empty list of sources creates no folder.
            const QString folder = context.files.MakeFolder(item.Key);
            if (folderMade)
                folderMade(folder);
            name = QFileInfo(source).fileName();
            if (QFileInfo::exists(folder + name)) {
                const QString question =
                    QStringLiteral("'%1\\%2\\%3'").arg(group, ItemName(item), name) +
                    QApplication::translate("AttachFiles",
                                            " already exists. Do you want to replace it?");
                // No is the default button, and declining skips this file only; the remaining
                // sources still get their turn.
                if (QMessageBox::warning(parent, QApplication::applicationName(), question,
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) != QMessageBox::Yes)
                    continue;
            }
            // Has to come before Attach touches the folder, while the former file is still there,
            // and after the question, so that a declined file is not recorded.
            if (undo)
                undo->Before(name);
            const qint64 size = QFileInfo(source).size();
            // The job refers to local variables and its exceptions are caught below, so this call
            // must last until the work is over.
            RunInBackground(
                parent, QApplication::translate("AttachFiles", "Adding \"%1\"...").arg(name),
                [&](const TWorkProgress& progress) {
                    context.files.Attach(item.Key, source, context.password,
                                         [&](qint64 done) { return progress(done, size); });
                });
            // The file is finished. If MakeFolder threw for the next source with the name still
            // set, `undo` would be told that this one had failed.
            name.clear();
        }
    } catch (const std::exception& e) {
        if (undo && !name.isEmpty())
            undo->Failed(name);
        // Cancel shares this handler because `undo` must hear of it as well; only the message is
        // left out.
        if (!dynamic_cast<const TCancelled*>(&e))
            ShowSystemError(parent, QString::fromStdString(e.what()));
    }
}

QString ChooseRestoreTarget(QWidget* parent, const TAttachmentContext& context,
                            const QByteArray& key, const QString& name)
{
    // The folder the file came from may be unknown or gone by now; the documents folder then takes
    // its place.
    QString start = context.files.Origin(key, name);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suffix = QFileInfo(name).suffix();
    // A name without an extension is shown among all files.
    const QString mask = suffix.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + suffix;
    // Both places in the filter take the same mask: "report.pdf" gives "*.pdf (*.pdf)". With the
    // default suffix below, a typed "copy" becomes "copy.pdf".
    QFileDialog dialog(parent, QFileDialog::tr("Restore File"), start,
                       QStringLiteral("%1 (%1)").arg(mask));
    dialog.setObjectName(QStringLiteral("RestoreDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool RestoreFile(QWidget* parent, const TAttachmentContext& context, const QString& attachment,
                 const QString& target)
{
    // The password is settled here, where a question can be asked; the
    // long part runs beside the window.
    QByteArray key = context.password;
    // Set once `key` is no longer the database's password; only then is storing anew offered at
    // the end.
    bool other = false;
    const std::optional<TDigest> stored = AttachmentDigest(attachment);
    // Asks again until the typed password matches the digest stored with the file. When no digest
    // can be had there is nothing to compare, and unpacking is tried with the database's password.
    while (stored && !SameDigest(*stored, DigestOfText(key))) {
        // Without a way to ask, this is handled like a cancelled question.
        const std::optional<QByteArray> typed =
            context.askPassword ? context.askPassword() : std::nullopt;
        if (!typed) {
            QApplication::beep();
            ErrorDialog(QApplication::translate("RestoreFile", "Error!") +
                        QStringLiteral("\rFile ") + QFileInfo(attachment).fileName() +
                        QApplication::translate("RestoreFile", " not restored!"));
            return false;
        }
        key = *typed;
        other = true;
    }
    const qint64 size = QFileInfo(attachment).size();
    try {
        RunInBackground(parent,
                        QApplication::translate("RestoreFile", "Restoring \"%1\"...")
                            .arg(QFileInfo(attachment).fileName()),
                        [&](const TWorkProgress& progress) {
                            // A refusal is only a return value, so it is thrown to leave the job
                            // and reach the handler below, which shows the message and returns
                            // false.
                            if (!UnpackAttachment(attachment, target, key, {},
                                                  [&](qint64 done) { return progress(done, size); }))
                                throw TStorageError("the password does not fit");
                        });
    } catch (const TCancelled&) {
        return false;
    } catch (const std::exception& e) {
        ShowSystemError(parent, QString::fromStdString(e.what()));
        return false;
    }
    // Another database's file keeps the password that database gave it.
    const QByteArray folderKey = QFile::encodeName(QFileInfo(attachment).dir().dirName());
    const TFolderClaim::TState owner = context.files.Claim(folderKey).state;
    // The order of the conditions matters. Claiming with `true` takes an unmarked folder for this
    // database, so it stands last and happens only after the user has agreed. If the claim does
    // not succeed, the file keeps its password.
    if (other && (owner == TFolderClaim::Own || owner == TFolderClaim::Unmarked) &&
        ConfirmDialog(QApplication::translate("RestoreFile",
                                              "\"%1\" is stored under another password than "
                                              "the database's. Store it under the database's "
                                              "password from now on?")
                          .arg(QFileInfo(attachment).fileName()),
                      parent) &&
        context.files.Claim(folderKey, true).state == TFolderClaim::Own)
        Rekey(parent, attachment, key, context.password);
    // The file has been restored, whatever became of the offer to store it anew.
    return true;
}

bool DeleteAttachedFile(QWidget* list, const TAttachmentContext& context, const QString& path,
                        QString* inTrash)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    const QByteArray key = QFile::encodeName(file.dir().dirName());
    const TFolderClaim claim = context.files.Claim(key);
    // Refused before any question is asked, so no answer can delete from such a folder.
    if (claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder) {
        WarningDialog(
            QApplication::translate("DeleteAttachedFile",
                                    "'%1' is not deleted: the item's folder belongs to %2, which "
                                    "may still need the file. Only that database deletes it.")
                .arg(name, claim.owner.isEmpty()
                               ? QApplication::translate("DeleteAttachedFile", "another database")
                               : QStringLiteral("'%1'").arg(claim.owner)),
            list, 40, 10);
        return false;
    }
    // This question stands in for the ordinary one below, so the user is asked once, about both
    // the folder and the file. The folder is claimed after the consent and before the file is
    // touched; a failed claim leaves the file where it is.
    if (claim.state == TFolderClaim::Unmarked) {
        if (!ConfirmDialog(
                QApplication::translate(
                    "DeleteAttachedFile",
                    "The item's folder was made before Strova recorded which database each "
                    "folder belongs to, so a copy of this database may use '%1' too.\r\r"
                    "Take the folder as this database's own and move '%1' to the trash?")
                    .arg(name),
                list, 40, 10))
            return false;
        if (context.files.Claim(key, true).state != TFolderClaim::Own) {
            ErrorDialog(QApplication::translate("DeleteAttachedFile", "'%1' cannot be deleted.")
                            .arg(name),
                        list, 40, 10);
            return false;
        }
    } else if (!ConfirmDialog(QApplication::translate("DeleteAttachedFile",
                                               "Are you sure you want to move '%1' to the trash?")
                           .arg(name),
                       list, 40, 10))
        return false;
    // An empty text means that the move did not succeed, and the file is then still in its place.
    if (const QString where = MoveToTrash(path); !where.isEmpty()) {
        if (inTrash)
            *inTrash = where;
        return true;
    }
    // Some places (a removable drive, a folder without a trash) have none.
    if (!ConfirmDialog(QApplication::translate("DeleteAttachedFile",
                                               "'%1' cannot be moved to the trash.\r\r"
                                               "Delete it for good?")
                           .arg(name),
                       list, 40, 10))
        return false;
    if (QFile::remove(path))
        return true;
    ErrorDialog(QApplication::translate("DeleteAttachedFile", "'%1' cannot be deleted.").arg(name),
                list, 40, 10);
    return false;
}
