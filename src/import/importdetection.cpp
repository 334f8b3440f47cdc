/*
 * Guesses which program wrote a file, from its content first and its name last. A binary signature
 * decides at once; otherwise the first character of the text leads to the XML, JSON or CSV test.
 * Only the JSON test parses the whole file, while the CSV test looks at the first line. No result
 * means that neither content nor name was recognised.
 */
#include "importdetection.h"

#include "csvtext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Every KeePass 2 file (KDBX 3 and 4) begins with these two signatures.
const QByteArray kKdbxSignature = QByteArray::fromHex("03d9a29a67fb4bb5");

// How far into an XML file its root element is looked for: past the
// declaration and a comment or two.
constexpr qsizetype kXmlLookahead = 4096;

QByteArray WithoutBom(const QByteArray& content)
{
    return content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
}

std::optional<TImportSource> FromJson(const QByteArray& content)
{
    // A syntax error gives a null document, which is not an object, so broken JSON ends here as
    // well.
    const QJsonDocument document = QJsonDocument::fromJson(content);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("items")).isArray())
        return TImportSource::BitwardenJson;
    if (root.value(QLatin1String("groups")).isArray())
        return TImportSource::Strova;
    return std::nullopt;
}

std::optional<TImportSource> FromCsvHeader(const QByteArray& content)
{
    // A header holds no line break, so its first line is enough (and the
    // rest of the file may be as long or as broken as it likes).
    const qsizetype end = content.indexOf('\n');
    std::vector<TCsvRow> rows;
    QString error;
    if (!ParseCsv(content.left(end < 0 ? content.size() : end), rows, error) || rows.empty())
        return std::nullopt;
    QSet<QString> names;
    // Names are lowered here, so the lists below must be written in lower case to match.
    for (const QString& cell : rows.front().cells)
        names.insert(cell.trimmed().toLower());
    const auto has = [&names](std::initializer_list<const char*> wanted) {
        for (const char* name : wanted)
            if (!names.contains(QString::fromLatin1(name)))
                return false;
        return true;
    };
    // Unlike the tests below, this one compares the whole header: the same names, order and case,
    // and no further column.
    if (rows.front().cells == QStringList{QStringLiteral("Record"), QStringLiteral("Group"),
                                          QStringLiteral("Key"), QStringLiteral("Field"),
                                          QStringLiteral("Type"), QStringLiteral("Value")})
        return TImportSource::Strova;
    // The order of these tests matters, because has() ignores additional columns. A header with
    // url, username, password, extra, name and grouping would also pass the Chrome test, and one
    // with group, title, username, password, url and notes the 1Password test, so the narrower
    // test must come first.
    if (has({"type", "name", "login_uri", "login_username", "login_password"}))
        return TImportSource::BitwardenCsv;
    if (has({"url", "username", "password", "httprealm", "formactionorigin", "guid"}))
        return TImportSource::FirefoxCsv;
    if (has({"url", "username", "password", "extra", "name", "grouping"}))
        return TImportSource::LastPassCsv;
    if (has({"group", "title", "username", "password", "url", "notes"}))
        return TImportSource::KeePassXcCsv;
    if (has({"title", "username", "password"}) && (has({"url"}) || has({"website"})))
        return TImportSource::OnePasswordCsv;
    if (has({"name", "url", "username", "password"}))
        return TImportSource::ChromeCsv;
    return std::nullopt;
}

} // namespace

std::optional<TImportSource> DetectImportSource(const QByteArray& content, const QString& fileName)
{
    if (content.startsWith(kKdbxSignature))
        return TImportSource::Kdbx;
    const QByteArray text = WithoutBom(content);
    const QByteArray start = text.left(kXmlLookahead).trimmed();
    if (start.startsWith('<') && start.contains("<KeePassFile"))
        return TImportSource::KeePassXml;
    // Text that starts with a brace is not tried as CSV; if FromJson does not know it, only the
    // file name is left.
    if (start.startsWith('{')) {
        if (const auto source = FromJson(text))
            return source;
    } else if (const auto source = FromCsvHeader(text)) {
        return source;
    }
    // The name helps only for these two endings. A .csv or .json file with unknown content gives
    // no result.
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".kdbx")))
        return TImportSource::Kdbx;
    if (name.endsWith(QLatin1String(".xml")))
        return TImportSource::KeePassXml;
    return std::nullopt;
}
