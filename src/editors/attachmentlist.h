#pragma once

#include <QTreeView>

class QFileSystemModel;
class TAttachmentFilter;

// The list of an item's attached files: the details of the folder it is
// pointed at, read-only. Opening an entry (double click, Enter) asks for
// it to be restored; the files themselves are never opened from here. The
// list follows changes of the folder by itself.
class TAttachmentList : public QTreeView
{
    Q_OBJECT

public:
    explicit TAttachmentList(QWidget* parent = nullptr);

    void SetFolder(const QString& folder);
    // The database's password, as stored: a file under another is marked.
    void SetPassword(const QByteArray& password);
    // Whether the selected file is stored under another password.
    bool SelectedHasOtherPassword() const;
    QString Folder() const { return m_folder; }
    // The selected file's path and name; empty when none is selected.
    QString SelectedFile() const;
    QString SelectedName() const;

signals:
    void FileSelected(bool selected);
    void RestoreRequested();
    // The Delete key on a selected file.
    void DeleteRequested();
    void FocusChanged(bool entered);
    // Files came into the folder on view, or left it.
    void FilesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QFileSystemModel* m_model;
    TAttachmentFilter* m_filter;
    QString m_folder;
};
