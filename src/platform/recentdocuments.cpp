/*
 * Records a document in the desktop's shared list of recently used files, an XBEL file in the
 * user's data folder. AddToRecentDocuments reads the whole list, updates the matching entry or
 * appends a new one, and writes everything out again. ReadBookmarks and the writing half must
 * agree on the order of the fields joined in the application strings.
 */
#include "recentdocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

struct TBookmark
{
    QString href;
    QString added;
    QString modified;
    QString visited;
    QString mimeType;
    QStringList applications; // name, exec, modified, count as "name|exec|modified|count"
};

// A file that cannot be opened gives an empty list, so the first document ever added starts a new
// one.
QList<TBookmark> ReadBookmarks(const QString& fileName)
{
    QList<TBookmark> bookmarks;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return bookmarks;
    QXmlStreamReader xml(&file);
    TBookmark* current = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // name() leaves out the namespace prefix, so bookmark:application and mime:mime-type are
        // matched by their local names below.
        if (xml.name() == QLatin1String("bookmark")) {
            bookmarks.append({a.value("href").toString(),
                              a.value("added").toString(),
                              a.value("modified").toString(),
                              a.value("visited").toString(),
                              QString(),
                              {}});
            // Taken anew after each append, which may move the list's elements and leave an older
            // pointer dangling.
            current = &bookmarks.last();
        } else if (current && xml.name() == QLatin1String("mime-type")) {
            current->mimeType = a.value("type").toString();
        } else if (current && xml.name() == QLatin1String("application")) {
            current->applications << QStringList{a.value("name").toString(),
                                                 a.value("exec").toString(),
                                                 a.value("modified").toString(),
                                                 a.value("count").toString()}
                                         .join(QLatin1Char('|'));
        }
    }
    return bookmarks;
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
    QList<TBookmark> bookmarks = ReadBookmarks(fileName);
    // Made absolute first, then percent-encoded (a space becomes %20), because the search below
    // compares plain text and another spelling would add a second entry.
    const QString href =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString stamp = when.toUTC().toString(Qt::ISODateWithMs);
    TBookmark* entry = nullptr;
    // The pointer leads into the list, so nothing may be appended once it is set; the append below
    // runs only when nothing was found, and the pointer is taken after it.
    for (TBookmark& bookmark : bookmarks) {
        if (bookmark.href == href)
            entry = &bookmark;
    }
    if (!entry) {
        bookmarks.append({href, stamp, stamp, stamp, mimeType, {}});
        entry = &bookmarks.last();
    }
    entry->modified = entry->visited = stamp;
    QStringList apps;
    bool counted = false;
    for (const QString& joined : std::as_const(entry->applications)) {
        QStringList fields = joined.split(QLatin1Char('|'));
        // The command read from the file is kept and the count goes up by one: 3 becomes 4, and a
        // missing or unreadable count reads as 0 and becomes 1.
        if (fields.value(0) == application) {
            fields = {application, fields.value(1), stamp,
                      QString::number(fields.value(3).toInt() + 1)};
            counted = true;
        }
        apps << fields.join(QLatin1Char('|'));
    }
    // Only %1 is replaced; %u stays in the text for whoever runs the command, so Strova gives
    // 'strova %u'.
    if (!counted)
        apps << QStringList{application, QStringLiteral("'%1 %u'").arg(application.toLower()),
                            stamp, QStringLiteral("1")}
                    .join(QLatin1Char('|'));
    entry->applications = apps;

    QDir().mkpath(QFileInfo(fileName).path());
    // Writes go to a temporary file, so a return before commit leaves the existing list as it was.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("xbel");
    xml.writeAttribute("version", "1.0");
    xml.writeNamespace("http://www.freedesktop.org/standards/desktop-bookmarks", "bookmark");
    xml.writeNamespace("http://www.freedesktop.org/standards/shared-mime-info", "mime");
    for (const TBookmark& bookmark : std::as_const(bookmarks)) {
        xml.writeStartElement("bookmark");
        xml.writeAttribute("href", bookmark.href);
        xml.writeAttribute("added", bookmark.added);
        xml.writeAttribute("modified", bookmark.modified);
        xml.writeAttribute("visited", bookmark.visited);
        xml.writeStartElement("info");
        xml.writeStartElement("metadata");
        xml.writeAttribute("owner", "http://freedesktop.org");
        // The empty element stays open for attributes until the next element is written, so type
        // has to follow directly.
        xml.writeEmptyElement("http://www.freedesktop.org/standards/shared-mime-info", "mime-type");
        xml.writeAttribute("type", bookmark.mimeType);
        xml.writeStartElement("http://www.freedesktop.org/standards/desktop-bookmarks",
                              "applications");
        for (const QString& app : bookmark.applications) {
            const QStringList f = app.split(QLatin1Char('|'));
            xml.writeEmptyElement("http://www.freedesktop.org/standards/desktop-bookmarks",
                                  "application");
            xml.writeAttribute("name", f.value(0));
            xml.writeAttribute("exec", f.value(1));
            xml.writeAttribute("modified", f.value(2));
            xml.writeAttribute("count", f.value(3));
        }
        xml.writeEndElement(); // applications
        xml.writeEndElement(); // metadata
        xml.writeEndElement(); // info
        xml.writeEndElement(); // bookmark
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // False when a write or the final rename failed; the old list then stays in place.
    return out.commit();
}
