#include "attachmentlist.h"

#include "attachmentfilter.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

TAttachmentList::TAttachmentList(QWidget* parent) : QTreeView(parent)
{
    m_model = new QFileSystemModel(this);
    m_model->setReadOnly(true);
    m_model->setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    m_filter = new TAttachmentFilter(m_model, this);
    setModel(m_filter);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    setToolTip(tr("Attached files"));
    setAccessibleName(tr("Attached files"));
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit FileSelected(!SelectedFile().isEmpty()); });
    // A file that vanishes takes the selection with it.
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this,
            [this] { emit FileSelected(!SelectedFile().isEmpty()); });
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &TAttachmentList::FilesChanged);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &TAttachmentList::FilesChanged);
}

void TAttachmentList::SetFolder(const QString& folder)
{
    // The same folder again is read anew when it did not exist before.
    if (folder == m_folder && rootIndex().isValid())
        return;
    m_folder = folder;
    clearSelection();
    // setRootPath() answers with an index of the file model, while the view accepts only indexes
    // of its own model, the filter.
    setRootIndex(m_filter->mapFromSource(m_model->setRootPath(folder)));
    // Said even when nothing was selected before, since clearSelection() then changes nothing and
    // signals nothing.
    emit FileSelected(false);
}

void TAttachmentList::SetPassword(const QByteArray& password)
{
    m_filter->SetPassword(password);
}

bool TAttachmentList::SelectedHasOtherPassword() const
{
    const QString file = SelectedFile();
    return !file.isEmpty() && m_filter->HasOtherPassword(file);
}

QString TAttachmentList::SelectedFile() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // A selected row counts only if it lies directly under the folder shown now.
    if (rows.isEmpty() || rows.first().parent() != rootIndex())
        return QString();
    return m_model->filePath(m_filter->mapToSource(rows.first()));
}

QString TAttachmentList::SelectedName() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().parent() != rootIndex())
        return QString();
    return m_model->fileName(m_filter->mapToSource(rows.first()));
}

void TAttachmentList::keyPressEvent(QKeyEvent* event)
{
    // Enter on a file restores it; without one it is the dialog's.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && !SelectedFile().isEmpty()) {
        emit RestoreRequested();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        !SelectedFile().isEmpty()) {
        emit DeleteRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TAttachmentList::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    emit FocusChanged(true);
}

void TAttachmentList::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    emit FocusChanged(false);
}

void TAttachmentList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The left button must hit a row: a double click in the empty area below goes to the base
    // class, even while a file is selected.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() &&
        !SelectedFile().isEmpty()) {
        emit RestoreRequested();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}
