/*
 * Shows one item's attached files and runs add, restore and delete on them. Each command asks
 * m_context afresh, so it works with the folder and password of that moment. ShowItem() sets the
 * item on view, which DeleteSelected() and FilesChanged rely on, while AddFiles() and
 * RestoreSelected() take theirs from the caller. Adding and trashing can end in a signal carrying
 * an object that takes the change back.
 */
#include "filespanel.h"

#include "attachmentcommands.h"
#include "attachmentlist.h"
#include "attachundo.h"
#include "closeimage.h"
#include "model.h"
#include "msgdialog.h"
#include "shellopen.h"
#include "titlestrip.h"
#include "trashedfile.h"

#include <QFileInfo>
#include <QVBoxLayout>

TFilesPanel::TFilesPanel(std::function<TAttachmentContext()> context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("FilesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TCloseImage* close = nullptr;
    layout->addWidget(TitleStrip(tr("Files"), this, &close));
    connect(close, &TCloseImage::clicked, this, &QWidget::hide);
    FileList = new TAttachmentList(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->SetFolder(QString()); // nothing on view until an item is
    layout->addWidget(FileList);
    connect(FileList, &TAttachmentList::FileSelected, this, &TFilesPanel::StateChanged);
    connect(FileList, &TAttachmentList::FocusChanged, this, &TFilesPanel::StateChanged);
    connect(FileList, &TAttachmentList::RestoreRequested, this, &TFilesPanel::RestoreRequested);
    connect(FileList, &TAttachmentList::DeleteRequested, this, &TFilesPanel::DeleteSelected);
    // m_item is read when the signal comes, not when it is connected, so the item reported is the
    // one on view then.
    connect(FileList, &TAttachmentList::FilesChanged, this, [this] { emit FilesChanged(m_item); });
    hide();
}

void TFilesPanel::ShowItem(const TItemObject* item)
{
    const TAttachmentContext context = m_context();
    // Kept without ownership, so ShowItem() must be given another item or null before this one is
    // destroyed.
    m_item = item;
    FileList->SetPassword(context.password);
    FileList->SetFolder(context.ListFolder(item));
}

void TFilesPanel::AddFiles(TItemObject& item)
{
    QWidget* parent = DialogParentFor(window());
    const TAttachmentContext context = m_context();
    const QStringList sources = ChooseFilesToAttach(parent, tr("All files (*)"), context);
    if (sources.isEmpty())
        return;
    // What this attaches can be taken back later (Edit > Undo).
    auto undo = std::make_shared<TAttachUndo>(context.files, item.Key);
    // The callback ignores the name it gets and points the list at the item's folder again. The
    // raw pointer lends the undo object for the call; if it is still empty afterwards, it is
    // dropped without a signal.
    AttachFiles(
        parent, context, item, sources,
        [&](const QString&) { FileList->SetFolder(context.ListFolder(&item)); }, undo.get());
    if (!undo->IsEmpty())
        emit FilesAttached(&item, std::move(undo));
}

void TFilesPanel::RestoreSelected(const TItemObject* item)
{
    const QString file = FileList->SelectedFile();
    if (file.isEmpty())
        return;
    QWidget* parent = DialogParentFor(window());
    const TAttachmentContext context = m_context();
    const QString target = ChooseRestoreTarget(parent, context, item ? item->Key : QByteArray(),
                                               FileList->SelectedName());
    // An empty target ends here before RestoreFile() is tried. Past this point the file is
    // restored, and a failed ShellOpen() only brings a warning.
    if (target.isEmpty() || !RestoreFile(parent, context, file, target))
        return;
    if (!ShellOpen(target))
        WarningDialog(tr("The file was restored as \"%1\", but no program is set to open it.")
                          .arg(target));
}

void TFilesPanel::DeleteSelected()
{
    const QString file = FileList->SelectedFile();
    if (file.isEmpty())
        return;
    const TAttachmentContext context = m_context();
    // If this is still empty after the deletion, FileTrashed is not emitted, as there is no path
    // to bring the file back from.
    QString inTrash;
    // Only what the trash keeps can come back (Edit > Undo).
    if (DeleteAttachedFile(FileList, context, file, &inTrash) && !inTrash.isEmpty() && m_item) {
        const QString name = QFileInfo(file).fileName();
        emit FileTrashed(name,
                         std::make_shared<TTrashedFile>(context.files, m_item->Key, name, inTrash));
    }
}
