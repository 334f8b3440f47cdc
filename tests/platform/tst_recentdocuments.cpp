/*
 * Calls AddToRecentDocuments on a bookmark list inside a temporary folder and reads the outcome
 * back, both as raw text and through GLib's own parser. XDG_DATA_HOME points at that folder before
 * the first test runs. The tests share one list file and run in the order they are declared: the
 * first plants another program's entry, the second adds to the list the first left behind, and the
 * third replaces the list with broken text. The second test therefore has to run before the third.
 */
#include "recentdocuments.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#undef signals
#include <glib.h>

namespace {

// What another program keeps about its own document: a title, groups and
// the private flag that hides it from every other program.
const char kTheirs[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/user/Private/diary.odt" added="2026-01-02T10:00:00.000000Z" modified="2026-01-03T11:00:00.000000Z" visited="2026-01-03T11:00:00.000000Z">
    <title>My diary</title>
    <desc>Nobody else should see this</desc>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:groups>
          <bookmark:group>Office</bookmark:group>
        </bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Writer" exec="&apos;writer %u&apos;" modified="2026-01-03T11:00:00.000000Z" count="4"/>
        </bookmark:applications>
        <bookmark:private/>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// Has to match the href in kTheirs letter for letter, because it is searched for as plain text and
// also used as GLib's lookup key.
const char kTheirUri[] = "file:///home/user/Private/diary.odt";

// The <bookmark> element of `uri` in an xbel text.
QByteArray Element(const QByteArray& xbel, const char* uri)
{
    // A plain text search, so it relies on href being the first attribute, one space after the tag
    // name.
    const qsizetype start = xbel.indexOf(QByteArray("<bookmark href=\"") + uri);
    const qsizetype end = xbel.indexOf("</bookmark>", start);
    // An entry that is absent or unclosed gives an empty array. Otherwise the slice starts at the
    // opening tag and stops just before the closing one.
    return start < 0 || end < 0 ? QByteArray() : xbel.mid(start, end - start);
}

// The file as GLib itself writes what it read.
QByteArray AsGLibWritesIt(const QByteArray& xbel)
{
    // Passing the text through GLib once gives an expected value in GLib's own layout, so blanks
    // and line breaks that differ from kTheirs do not count as a change.
    GBookmarkFile* file = g_bookmark_file_new();
    g_bookmark_file_load_from_data(file, xbel.constData(), gsize(xbel.size()), nullptr);
    gsize length = 0;
    gchar* data = g_bookmark_file_to_data(file, &length, nullptr);
    // QByteArray copies the bytes, so GLib's buffer can be freed straight afterwards.
    const QByteArray result(data, qsizetype(length));
    g_free(data);
    g_bookmark_file_free(file);
    return result;
}

} // namespace

class TestRecentDocuments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // In test mode QStandardPaths ignores XDG_DATA_HOME and uses its own test folders, so the
        // mode is switched off as well.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
    }

    void othersEntriesStayAsTheyWere()
    {
        const QString list = RecentDocumentsFile();
        // Stops the test before the write below if the path lies outside the temporary folder,
        // where a real list could be overwritten.
        QVERIFY(list.startsWith(m_home.path()));
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kTheirs);
        file.close();

        QVERIFY(AddToRecentDocuments(m_home.filePath("home.svd"), "application/x-strova-database",
                                     "Strova"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        // One element is compared and not the whole file, which by now also holds the entry just
        // added.
        QCOMPARE(Element(written, kTheirUri), Element(AsGLibWritesIt(kTheirs), kTheirUri));
        QVERIFY(written.contains("<bookmark:private/>"));

        GBookmarkFile* bookmarks = g_bookmark_file_new();
        QVERIFY(g_bookmark_file_load_from_data(bookmarks, written.constData(),
                                               gsize(written.size()), nullptr));
        QVERIFY(g_bookmark_file_get_is_private(bookmarks, kTheirUri, nullptr));
        // The address is put together without percent-encoding, which holds as long as the path
        // has no character that a URI must escape.
        const QByteArray ours = QByteArray("file://") + QFile::encodeName(m_home.path()) +
                                "/home.svd";
        QVERIFY(g_bookmark_file_has_application(bookmarks, ours.constData(), "Strova", nullptr));
        gchar* mime = g_bookmark_file_get_mime_type(bookmarks, ours.constData(), nullptr);
        QCOMPARE(QByteArray(mime), QByteArray("application/x-strova-database"));
        g_free(mime);
        g_bookmark_file_free(bookmarks);
    }

    void secondUseCountsAndKeepsOneEntry()
    {
        const QString path = m_home.filePath("twice.svd");
        QVERIFY(AddToRecentDocuments(path, "application/x-strova-database", "Strova"));
        // The second call has to find the entry the first one made and raise its count from 1 to
        // 2. An entry written afresh would stand at 1.
        QVERIFY(AddToRecentDocuments(path, "application/x-strova-database", "Strova"));
        GBookmarkFile* bookmarks = g_bookmark_file_new();
        QVERIFY(g_bookmark_file_load_from_file(
            bookmarks, QFile::encodeName(RecentDocumentsFile()).constData(), nullptr));
        const QByteArray uri = QByteArray("file://") + QFile::encodeName(path);
        guint count = 0;
        QVERIFY(g_bookmark_file_get_application_info(bookmarks, uri.constData(), "Strova", nullptr,
                                                     &count, nullptr, nullptr));
        QCOMPARE(count, 2u);
        g_bookmark_file_free(bookmarks);
    }

    void unreadableListIsNeverOverwritten()
    {
        QFile file(RecentDocumentsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<xbel this is not xml");
        file.close();
        // The text breaks off inside its opening tag and cannot be parsed, so the call must report
        // failure and leave every byte as it was.
        QVERIFY(!AddToRecentDocuments(m_home.filePath("x.svd"), "application/x-strova-database",
                                      "Strova"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("<xbel this is not xml"));
    }
};

QTEST_GUILESS_MAIN(TestRecentDocuments)
#include "tst_recentdocuments.moc"
