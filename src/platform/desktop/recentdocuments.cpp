/*
 * Records the use of a file in the desktop's shared list of recent documents. AddToRecentDocuments
 * loads the whole list through GLib, updates the entry keyed by the file's URI and writes the list
 * back. The GLib objects are freed by hand, so each way out has to release what was made before
 * it.
 */
#include "recentdocuments.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

// GLib owns this format and keeps what other programs stored in it (titles,
// groups, private flags) as it was.
#undef signals
#include <glib.h>

namespace {

// GLib takes file names in the local 8-bit encoding. Callers use constData() of the temporary,
// which lasts until the end of the full expression.
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

QString RecentDocumentsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

bool AddToRecentDocuments(const QString& path, const QString& mimeType, const QString& application,
                          const QDateTime& when)
{
    const QString fileName = RecentDocumentsFile();
    const QByteArray uri =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded(QUrl::FullyEncoded);
    const QByteArray name = application.toUtf8();
    // arg() replaces only %1 and leaves %u in the text, the placeholder for the document's URI:
    // "Strova" gives 'strova %u', quotes included.
    const QByteArray exec = QStringLiteral("'%1 %u'").arg(application.toLower()).toUtf8();

    GBookmarkFile* bookmarks = g_bookmark_file_new();
    GError* error = nullptr;
    // A missing list starts empty; an unreadable one is never overwritten.
    if (QFileInfo::exists(fileName) &&
        !g_bookmark_file_load_from_file(bookmarks, Native(fileName).constData(), &error)) {
        g_clear_error(&error);
        g_bookmark_file_free(bookmarks);
        return false;
    }
    GDateTime* stamp = g_date_time_new_from_unix_utc(when.toSecsSinceEpoch());
    // Has to come before the setters below, which create a missing entry; an entry already there
    // keeps its first added date.
    if (!g_bookmark_file_has_item(bookmarks, uri.constData()))
        g_bookmark_file_set_added_date_time(bookmarks, uri.constData(), stamp);
    g_bookmark_file_set_mime_type(bookmarks, uri.constData(), mimeType.toUtf8().constData());
    g_bookmark_file_set_modified_date_time(bookmarks, uri.constData(), stamp);
    g_bookmark_file_set_visited_date_time(bookmarks, uri.constData(), stamp);
    // Counts the use when the application is listed already.
    bool saved = g_bookmark_file_set_application_info(bookmarks, uri.constData(), name.constData(),
                                                      exec.constData(), -1, stamp, &error);
    // GLib wants the error pointer to be null when it is passed in again for the save.
    g_clear_error(&error);
    g_date_time_unref(stamp);
    if (saved) {
        // GLib does not create the folder when it writes the file.
        QDir().mkpath(QFileInfo(fileName).path());
        saved = g_bookmark_file_to_file(bookmarks, Native(fileName).constData(), &error);
        g_clear_error(&error);
    }
    g_bookmark_file_free(bookmarks);
    return saved;
}
