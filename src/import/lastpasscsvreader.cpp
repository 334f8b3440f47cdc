/*
 * Maps the rows of a LastPass CSV export to imported entries. ReadCsvExport is handed a test of
 * the header and a function that turns one row into an entry. The address cell decides the kind:
 * the secure note address makes a note, or a card when its text is typed as one, and other rows
 * become logins. Typed notes are taken apart line by line into fields.
 */
#include "lastpasscsvreader.h"

#include "csvcolumns.h"

namespace {

// The address LastPass gives its secure notes.
const QString kSecureNote = QStringLiteral("http://sn");

// LastPass parts nested folders with backslashes ("Work\Servers").
QStringList GroupingPath(const QString& grouping)
{
    // Empty parts are dropped, so a doubled or trailing backslash makes no nameless folder, and an
    // empty cell gives an empty path.
    QStringList path;
    for (const QString& part : grouping.split(QLatin1Char('\\')))
        if (!part.trimmed().isEmpty())
            path << part.trimmed();
    return path;
}

// A typed secure note ("NoteType:Credit Card") keeps its parts as lines of
// "Name:value" in `extra`, its free text after "Notes:" to the end.
constexpr char kNoteType[] = "NoteType:";

// `lastPass` is matched exactly, case included; `name` and `secret` then replace what the line
// would have had.
struct TCardPart
{
    const char* lastPass;
    const char* name;
    bool secret;
};

// A card's parts by LastPass's names, in Strova's; those LastPass hides.
const TCardPart kCardParts[] = {
    {"Name on Card", "Name on card", false}, {"Type", "Brand", false},
    {"Number", "Card number", true},         {"Security Code", "CVC", true},
    {"Expiration Date", "Expires", false},
};

// Parts of other typed notes that LastPass shows only on request.
bool IsHiddenPart(const QString& name)
{
    static const QStringList hidden{
        QStringLiteral("Password"), QStringLiteral("PIN"), QStringLiteral("Security Code"),
        QStringLiteral("Account Number"), QStringLiteral("Routing Number")};
    return hidden.contains(name, Qt::CaseInsensitive);
}

// Expects text that starts with the type mark, which the caller checks; the mark's length is cut
// from the first line unseen.
void ReadTypedNote(const QString& extra, TImportedEntry& entry)
{
    // `extra` is the entry's own notes when called from below, so it must be split before the
    // notes are cleared and not used afterwards.
    const QStringList lines = extra.split(QLatin1Char('\n'));
    const QString type = lines.first().mid(int(qstrlen(kNoteType))).trimmed();
    const bool card = type.compare(QLatin1String("Credit Card"), Qt::CaseInsensitive) == 0;
    entry.kind = card ? TImportedKind::Card : TImportedKind::Note;
    entry.notes.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Only the first colon parts name from value, so an address or a time keeps its own
        // colons.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? line : line.left(colon);
        const QString value = colon < 0 ? QString() : line.mid(colon + 1);
        if (name == QLatin1String("Notes")) {
            // Everything after this line is free text, even lines with a colon: "Notes:a" followed
            // by "b:c" gives the two lines "a" and "b:c".
            entry.notes = (QStringList{value} + lines.mid(i + 1)).join(QLatin1Char('\n'));
            break;
        }
        // LastPass writes an unset date as "," and a language for the form.
        if (value.isEmpty() || value == QLatin1String(",") || name == QLatin1String("Language"))
            continue;
        QString carried = name;
        bool secret = IsHiddenPart(name) ||
                      (name == QLatin1String("Number") &&
                       type.compare(QLatin1String("Social Security"), Qt::CaseInsensitive) == 0);
        // For a card the table has the last word on both name and secrecy: "Number" becomes the
        // secret "Card number". Parts not in the table keep their own name.
        if (card)
            for (const TCardPart& part : kCardParts)
                if (name == QLatin1String(part.lastPass)) {
                    carried = QString::fromLatin1(part.name);
                    secret = part.secret;
                }
        entry.fields.append({carried, value, secret, false});
    }
    // Put first, since the kind says only that it is a note and the type would otherwise be lost.
    if (!card && !type.isEmpty())
        entry.fields.prepend({QStringLiteral("Note type"), type, false, false});
}

} // namespace

bool ReadLastPassCsv(const QByteArray& content, TImportedData& data, QString& error)
{
    const auto fits = [](const TCsvColumns& columns) {
        return columns.HasAll({"url", "username", "password", "extra", "name", "grouping"});
    };
    const auto readRow = [](const TCsvColumns& columns, const TCsvRow& row, TImportedData& read) {
        TImportedEntry entry;
        entry.title = columns.Cell(row, {"name"});
        entry.groupPath = GroupingPath(columns.Cell(row, {"grouping"}));
        entry.notes = columns.Cell(row, {"extra"});
        const QString url = columns.Cell(row, {"url"});
        // The login cells of a secure note are not read.
        if (url == kSecureNote) {
            entry.kind = TImportedKind::Note;
            if (entry.notes.startsWith(QLatin1String(kNoteType)))
                ReadTypedNote(entry.notes, entry);
        } else {
            entry.userName = columns.Cell(row, {"username"});
            entry.password = columns.Cell(row, {"password"});
            entry.totp = columns.Cell(row, {"totp"});
            if (!url.isEmpty())
                entry.urls << url;
        }
        read.entries << entry;
    };
    return ReadCsvExport(
        content, fits,
        QStringLiteral("the header is not LastPass's (url, username, password, totp, "
                       "extra, name, grouping, fav)"),
        readRow, data, error);
}
