#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class TAttachUndo;
class TFileChange;
class TAttachmentList;
class TItemObject;
struct TAttachmentContext;

// The Files panel: the files attached to the item on view, and the
// commands on them (add, restore, delete).
class TFilesPanel : public QWidget
{
    Q_OBJECT

public:
    // `context` says where the files are and which password they take, as
    // things stand when a command runs.
    TFilesPanel(std::function<TAttachmentContext()> context, QWidget* parent = nullptr);

    // Shows the item's files (none: the empty folder).
    void ShowItem(const TItemObject* item);
    void AddFiles(TItemObject& item);
    // Restores the selected file of `item` (the one whose folder is shown).
    void RestoreSelected(const TItemObject* item);
    void DeleteSelected();

    TAttachmentList* FileList = nullptr;

signals:
    // The selection or the list's focus changed.
    void StateChanged();
    void RestoreRequested();
    // The files of `item`, the one on view, may have come or gone.
    void FilesChanged(const TItemObject* item);
    // Files were attached to `item` from the panel; `files` can take them back.
    void FilesAttached(const TItemObject* item, std::shared_ptr<TAttachUndo> files);
    // The file `name` of the item on view went to the trash; `change` brings it back.
    void FileTrashed(const QString& name, std::shared_ptr<TFileChange> change);

private:
    std::function<TAttachmentContext()> m_context;
    const TItemObject* m_item = nullptr;
};
