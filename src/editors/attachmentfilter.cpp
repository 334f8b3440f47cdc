/*
 * Stands between a file system model and the attachment list, showing the size of the original
 * file instead of the packed one and marking files stored under another password. data() gets both
 * facts from lookups that remember their answer by path and time of writing, so repainting does
 * not read the files again. The answers depend on the password, so SetPassword empties both caches
 * and has the rows redrawn; before its first call the model's own data is shown.
 */
#include "attachmentfilter.h"

#include "attachment.h"
#include "filesystem.h"
#include "icons.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

namespace {

// QFileSystemModel's columns: name, size, type, date.
constexpr int kSizeColumn = 1;

} // namespace

TAttachmentFilter::TAttachmentFilter(QFileSystemModel* files, QObject* parent)
    : QSortFilterProxyModel(parent), m_files(files)
{
    setSourceModel(files);
}

void TAttachmentFilter::SetPassword(const QByteArray& password)
{
    // `m_known` is asked too, so that a first password that happens to be empty still counts as
    // set.
    if (m_known && password == m_password)
        return;
    m_password = password;
    m_known = true;
    m_other.clear();
    m_sizes.clear();
    // Without rows the last index would be row -1, which is not valid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool TAttachmentFilter::HasOtherPassword(const QString& path) const
{
    return HasOtherPassword(path, QFileInfo(path).lastModified());
}

bool TAttachmentFilter::HasOtherPassword(const QString& path, const QDateTime& written) const
{
    if (!m_known)
        return false;
    const qint64 stamp = written.toMSecsSinceEpoch();
    const auto seen = m_other.constFind(path);
    // A file written anew has another stamp, so it is read again and its entry replaced.
    if (seen != m_other.constEnd() && seen->first == stamp)
        return seen->second;
    const std::optional<TDigest> digest = AttachmentDigest(path);
    // A file without a readable digest is not marked.
    const bool other = digest && !SameDigest(*digest, DigestOfText(m_password));
    m_other.insert(path, {stamp, other});
    return other;
}

std::optional<qint64> TAttachmentFilter::SourceSize(const QString& path,
                                                    const QDateTime& written) const
{
    const qint64 stamp = written.toMSecsSinceEpoch();
    const auto seen = m_sizes.constFind(path);
    if (seen != m_sizes.constEnd() && seen->first == stamp)
        return seen->second;
    const std::optional<qint64> size = AttachmentSourceSize(path, m_password);
    // A missing size is remembered as well, or such a file would be read at each repaint.
    m_sizes.insert(path, {stamp, size});
    return size;
}

QVariant TAttachmentFilter::data(const QModelIndex& index, int role) const
{
    // The size the user attached, not the packed one; a file under another
    // password keeps its size on the disk.
    if (index.column() == kSizeColumn && m_known &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        const QModelIndex source = mapToSource(index);
        if (!m_files->isDir(source)) {
            // Without a size the call falls through to the model's own text.
            if (const std::optional<qint64> size =
                    SourceSize(m_files->filePath(source), m_files->lastModified(source)))
                return QLocale::system().formattedDataSize(*size);
        }
    }
    if (index.column() == 0 &&
        (role == Qt::DecorationRole || role == Qt::ToolTipRole ||
         role == Qt::AccessibleDescriptionRole)) {
        const QModelIndex source = mapToSource(index);
        // The model's own time of the file: no look at the disk per paint.
        if (!m_files->isDir(source) &&
            HasOtherPassword(m_files->filePath(source), m_files->lastModified(source))) {
            if (role == Qt::DecorationRole)
                return ThemeIcon(QStringLiteral("status/dialog-warning"));
            return tr("Stored under another password than the database's: restoring it asks "
                      "for that password.");
        }
    }
    return QSortFilterProxyModel::data(index, role);
}

void TAttachmentFilter::sort(int column, Qt::SortOrder order)
{
    // Sorts the source and leaves the proxy in its order. Sorting by size therefore goes by the
    // sizes on the disk, not by those data() shows.
    m_files->sort(column, order);
}

bool TAttachmentFilter::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    return !IsPassingName(m_files->fileName(m_files->index(row, 0, parent)));
}
