#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSortFilterProxyModel>

#include <optional>

class QFileSystemModel;

// The attached files as the list shows them: Strova's own passing files
// (a re-key or a save under way) are left out, and a file stored under
// another password than the database's is marked. A file's size is that of
// the file it was made from. The order is the file model's own (sizes by
// the stored size, dates by date).
class TAttachmentFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TAttachmentFilter(QFileSystemModel* files, QObject* parent = nullptr);

    // The database's password, as stored; files under another are marked.
    void SetPassword(const QByteArray& password);
    // Whether the file at `path` is an attachment under another password.
    bool HasOtherPassword(const QString& path) const;

    QVariant data(const QModelIndex& index, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    bool HasOtherPassword(const QString& path, const QDateTime& written) const;
    std::optional<qint64> SourceSize(const QString& path, const QDateTime& written) const;

    QFileSystemModel* m_files;
    QByteArray m_password;
    bool m_known = false;
    // Each file is looked at once for as long as it stays the same.
    mutable QHash<QString, QPair<qint64, bool>> m_other;
    mutable QHash<QString, QPair<qint64, std::optional<qint64>>> m_sizes;
};
