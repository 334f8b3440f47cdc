/*
 * Reads a Firefox login export through ReadCsvExport, which calls back to test the header and to
 * turn each row into an entry. The row function derives a title from the address, keeps what has
 * no place of its own as extra fields, and converts the times with FromMilliseconds, where an
 * invalid date stands for an unknown one.
 */
#include "firefoxcsvreader.h"

#include "csvcolumns.h"

#include <QTimeZone>
#include <QUrl>

namespace {

// Firefox writes its times as milliseconds since 1970 (UTC).
QDateTime FromMilliseconds(const QString& text)
{
    bool ok = false;
    const qint64 milliseconds = text.trimmed().toLongLong(&ok);
    // Empty, unreadable, zero and negative values all count as no date. A valid example is
    // 1700000000000, which gives 2023-11-14 22:13:20 UTC.
    if (!ok || milliseconds <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
}

} // namespace

bool ReadFirefoxCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    const auto fits = [](const TCsvColumns& columns) {
        return columns.HasAll({"url", "username", "password", "guid"});
    };
    const auto readRow = [](const TCsvColumns& columns, const TCsvRow& row, TImportedData& read) {
        TImportedEntry entry;
        const QString url = columns.Cell(row, {"url"});
        // Firefox keeps no name: the site's host names the login, as in
        // about:logins.
        const QUrl address(url);
        // Text from which no host can be read becomes the title whole, so the entry has a name
        // whenever the address is not empty.
        entry.title = address.host().isEmpty() ? url : address.host();
        if (!url.isEmpty())
            entry.urls << url;
        entry.userName = columns.Cell(row, {"username"});
        entry.password = columns.Cell(row, {"password"});
        const QString realm = columns.Cell(row, {"httpRealm"});
        if (!realm.isEmpty())
            entry.fields.append({QStringLiteral("HTTP realm"), realm, false, false});
        const QString form = columns.Cell(row, {"formActionOrigin"});
        // The form's origin is kept only where it adds something to the address.
        if (!form.isEmpty() && form != url)
            entry.fields.append({QStringLiteral("Form address"), form, false, false});
        entry.created = FromMilliseconds(columns.Cell(row, {"timeCreated"}));
        entry.modified = FromMilliseconds(columns.Cell(row, {"timePasswordChanged"}));
        // Without a time of the last password change, the creation time stands in; if that is
        // unknown too, both stay invalid.
        if (!entry.modified.isValid())
            entry.modified = entry.created;
        const QDateTime used = FromMilliseconds(columns.Cell(row, {"timeLastUsed"}));
        if (used.isValid())
            entry.fields.append({QStringLiteral("Last used"),
                                 used.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")), false,
                                 false});
        read.entries << entry;
    };
    return ReadCsvExport(
        content, fits,
        QStringLiteral("the header is not Firefox's (url, username, password, httpRealm, "
                       "formActionOrigin, guid, timeCreated...)"),
        readRow, data, error);
}
