// The main window's attached files: the Files panel's list and the
// toolbar's "Add file", "Restore file" and (while the list has the focus)
// "Delete Item".
#include "main.h"

#include "attachmentcommands.h"
#include "attachmentlist.h"
#include "databasesession.h"
#include "filepassworddialog.h"
#include "itemlistmodel.h"
#include "model.h"
#include "msgdialog.h"
#include "shellopen.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTreeView>

// Made afresh on each call, so it follows the data folder and password of the database open at
// that moment. Without an open database the password keeps its default.
TAttachmentContext TfrmStrova::Attachments()
{
    TAttachmentContext context;
    context.files = TAttachedFiles(Session->DataFolder);
    context.emptyFolder = EmptyFolder;
    if (Repository())
        context.password = Repository()->GetPassword();
    // The function holds the window's pointer, so no copy of it may be called after the window is
    // gone. A cancelled dialog gives nullopt, which stays distinct from an accepted empty
    // password.
    context.askPassword = [this]() -> std::optional<QByteArray> {
        const TFilePasswordAnswer answer = AskFilePassword(DialogParent());
        if (!answer.accepted)
            return std::nullopt;
        return ToStored(answer.password);
    };
    return context;
}

QWidget* TfrmStrova::BuildFileList(QWidget* parent)
{
    FileList = new TAttachmentList(parent);
    FileList->setObjectName(QStringLiteral("FileList"));
    // The list starts on the empty folder, until ShowAttachedFiles gives it an item's.
    FileList->SetFolder(EmptyFolder);
    // The toolbar's Delete is the list's while it has the focus.
    connect(FileList, &TAttachmentList::FileSelected, this, &TfrmStrova::UpdateCommandStates);
    connect(FileList, &TAttachmentList::FocusChanged, this, &TfrmStrova::UpdateCommandStates);
    connect(FileList, &TAttachmentList::RestoreRequested, this, &TfrmStrova::RestoreAttachedFile);
    connect(FileList, &TAttachmentList::DeleteRequested, this, &TfrmStrova::DeleteAttachedFile);
    return FileList;
}

void TfrmStrova::WireAttachmentCommands()
{
    // The selection is read when the command runs, not when it is bound; when SelectedItem gives
    // null, AddFilesToItem does nothing.
    Commands->Bind(TCommand::AddFile, this, [this] { AddFilesToItem(SelectedItem()); });
    Commands->Bind(TCommand::RestoreFile, this, [this] { RestoreAttachedFile(); });
}

void TfrmStrova::ShowAttachedFiles(const TItemObject* item)
{
    const TAttachmentContext context = Attachments();
    FileList->SetPassword(context.password);
    FileList->SetFolder(context.ListFolder(item));
}

void TfrmStrova::AddFilesToItem(TItemObject* item)
{
    if (!item || !Repository())
        return;
    const QStringList sources = ChooseFilesToAttach(DialogParent(), tr("All files (*)"));
    if (sources.isEmpty())
        return;
    const TAttachmentContext context = Attachments();
    // The callback shows the item's folder again and holds context and item by reference, so it
    // may be called only while AttachFiles is still running.
    AttachFiles(DialogParent(), context, *item, sources,
                [&](const QString&) { FileList->SetFolder(context.ListFolder(item)); });
}

void TfrmStrova::RestoreAttachedFile()
{
    const QString file = FileList->SelectedFile();
    if (file.isEmpty() || !Repository())
        return;
    // The item whose folder is shown: the selected entry, else the one with
    // the focus mark.
    const TItemObject* item = SelectedItem();
    if (!item && ListView1->currentIndex().isValid())
        item = ItemList->ItemAt(ListView1->currentIndex().row());
    const TAttachmentContext context = Attachments();
    // With no item at all the key is empty, and the target is still asked for.
    const QString target = ChooseRestoreTarget(DialogParent(), context,
                                               item ? item->Key : QByteArray(),
                                               FileList->SelectedName());
    // An empty target ends here before RestoreFile is called, and after a failed restore nothing
    // is opened.
    if (target.isEmpty() || !RestoreFile(DialogParent(), context, file, target))
        return;
    // The file is already restored at this point, so a failed opening only warns.
    if (!ShellOpen(target))
        WarningDialog(tr("The file was restored as \"%1\", but no program is set to open it.")
                          .arg(target));
}

void TfrmStrova::DeleteAttachedFile()
{
    const QString file = FileList->SelectedFile();
    // The :: picks the free function; without it the member of the same name, which takes no
    // arguments, would hide it.
    if (!file.isEmpty())
        ::DeleteAttachedFile(DialogParent(), file);
}
