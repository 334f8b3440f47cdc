// The ways out: a database written as KeePass 2 XML and read back by a real
// KeePass client (keepassxc-cli imports it into a .kdbx, and its own export
// shows what arrived), and as the flat CSV other managers import.
#include "../support/testdatabase.h"

#include "attachedfiles.h"
#include "attachment.h"
#include "daycount.h"
#include "errors.h"
#include "exportedentries.h"
#include "fieldroles.h"
#include "flatcsvexport.h"
#include "importinto.h"
#include "keepassxccsv.h"
#include "keepassxml.h"
#include "keepassxmlexport.h"
#include "linuxfilesystem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>

namespace {

const QByteArray kPassword = "family pw";
const QByteArray kKdbxPassword = "kdbx pw";

// What keepassxc-cli's own XML export says of an entry.
struct TKeePassEntry
{
    QString group;                               // the path below the root, "/"-parted
    QMap<QString, QPair<QString, bool>> strings; // key: value, protected
    // Attachment names only; their contents are checked by exporting each file again.
    QStringList files;
    QString created;
    QString modified;
};

// 17 May 2023 06:00 and 9 January 2024 12:00 as day counts (local time,
// which is UTC here).
constexpr double kCreated = 45063.25;
// Differs from kCreated, so an export that swapped the two times would fail the comparisons below.
constexpr double kModified = 45300.5;
// 16 July 2023, midnight.
constexpr double kGroupCreated = 45123.0;

// Walks the XML once, keeping the open groups as a stack and the open entry as a pointer. Strings
// and files are stored when their element ends, once key and value are both known. The root's name
// goes to `rootName`, the other groups' paths and creation times to the lists if they are given.
// Empty or broken XML ends the loop early, and what was read so far is returned, so callers have
// to check counts.
QList<TKeePassEntry> EntriesOfKeePassXml(const QByteArray& xml, QString& rootName,
                                         QStringList* groupPaths = nullptr,
                                         QStringList* groupTimes = nullptr)
{
    QList<TKeePassEntry> entries;
    QXmlStreamReader reader(xml);
    // The root is the first element, so mid(1) gives the path below it: {"Family", "Work",
    // "Servers"} becomes "Work/Servers".
    QStringList groups;
    // Points into `entries`. It stays valid because nothing is appended while an entry is open.
    TKeePassEntry* entry = nullptr;
    QString key, value, element;
    bool isProtected = false;
    int depthInEntry = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            element = reader.name().toString();
            if (element == QLatin1String("Entry") && !entry) {
                // The path is fixed here, so a group's Name has to come before its entries in the
                // XML. An entry directly in the root gets an empty path.
                entries.append({groups.mid(1).join('/'), {}, {}, {}, {}});
                entry = &entries.last();
                depthInEntry = 0;
            } else if (entry && element == QLatin1String("History")) {
                // Earlier versions of an entry are Entry elements themselves. Skipping the whole
                // History keeps their keys and times from overwriting those of the current
                // version.
                reader.skipCurrentElement();
            } else if (element == QLatin1String("Group")) {
                // Holds the place until the group's Name arrives, which keeps the depth of the
                // stack right from the start tag on.
                groups << QString();
            } else if (element == QLatin1String("Name") && !entry && !groups.isEmpty()) {
                // readElementText moves on to the end of Name, so the loop sees no end event for
                // it. A Name met before the first Group is passed over by the condition above.
                groups.last() = reader.readElementText();
                // With one open group this is the root's own name; deeper groups are listed in the
                // order of the document.
                if (groups.size() == 1)
                    rootName = groups.last();
                else if (groupPaths)
                    *groupPaths << groups.mid(1).join('/');
            } else if (entry && element == QLatin1String("Key")) {
                // Kept until the surrounding String or Binary ends. In a Binary the key is the
                // file's name.
                key = reader.readElementText();
            } else if (entry && element == QLatin1String("Value")) {
                // Either attribute counts as protection, whichever way the writer marks it.
                isProtected =
                    reader.attributes().value("ProtectInMemory") == QLatin1String("True") ||
                    reader.attributes().value("Protected") == QLatin1String("True");
                // The Value of a Binary refers to its content by Ref and has no text of its own,
                // so it is left empty.
                value =
                    reader.attributes().hasAttribute("Ref") ? QString() : reader.readElementText();
            } else if (entry && element == QLatin1String("CreationTime")) {
                // Within an entry this is the entry's own time; the next branch takes the same
                // element outside entries for the groups.
                entry->created = reader.readElementText();
            } else if (!entry && groups.size() > 1 && groupTimes &&
                       element == QLatin1String("CreationTime")) {
                *groupTimes << groups.mid(1).join('/') + ' ' + reader.readElementText();
            } else if (entry && element == QLatin1String("LastModificationTime")) {
                entry->modified = reader.readElementText();
            }
            ++depthInEntry;
        } else if (reader.isEndElement()) {
            // Closing a String or Binary files the collected key. Closing an Entry lets the next
            // one begin, and closing a Group takes its name off the stack, so later siblings get
            // the right path.
            const QStringView name = reader.name();
            if (entry && name == QLatin1String("String"))
                entry->strings.insert(key, {value, isProtected});
            else if (entry && name == QLatin1String("Binary"))
                entry->files << key;
            else if (name == QLatin1String("Entry"))
                entry = nullptr;
            else if (name == QLatin1String("Group") && !entry)
                groups.removeLast();
        }
    }
    return entries;
}

// The first entry with this title, or null. The pointer goes into the caller's list, which must
// outlive it and stay unchanged.
const TKeePassEntry* Find(const QList<TKeePassEntry>& entries, const QString& title)
{
    for (const TKeePassEntry& entry : entries)
        if (entry.strings.value(QStringLiteral("Title")).first == title)
            return &entry;
    return nullptr;
}

} // namespace

// Tests both export formats in three ways: read by keepassxc-cli, compared byte for byte with text
// worked out by hand, and read back by Strova's own import. One more test goes through the command
// line program. The tests share one temporary folder, and each uses file names of its own there,
// so none depends on what another left behind. initTestCase has to succeed first; Qt Test runs no
// test function if it fails.
class TestExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepassXmlReadByKeePassXc();
    void flatCsvOneRecordPerItem();
    void strovaCliExportsForOtherManagers();
    void keepassXmlReadBackByStrovasImport();
    void flatCsvReadBackByStrovasImport();

private:
    // Runs keepassxc-cli with `input` on standard input; its standard output.
    std::optional<QByteArray> KeePassXc(const QStringList& arguments, const QByteArray& input);
    // Fills an empty repository in memory without saving it; the exports read it from there.
    void MakeDatabase(TRepository& repository);

    // A member, because InstallFileSystem is given its address and the tests go on using it.
    TLinuxFileSystem m_files;
    // Deleted with everything in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_keepassxc;
};

void TestExports::initTestCase()
{
    InstallFileSystem(&m_files);
    QVERIFY(m_dir.isValid());
    // Searches PATH and gives an empty string if nothing is found. That fails the whole run with a
    // hint instead of skipping the tests that need the program.
    m_keepassxc = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    QVERIFY2(!m_keepassxc.isEmpty(), "keepassxc-cli is missing: run scripts/setup");
}

// Starts the program, feeds it the answers to its password prompts and waits for it to end. A
// non-zero exit code gives nullopt, with standard error shown as a warning; otherwise the result
// is standard output, which may be empty.
std::optional<QByteArray> TestExports::KeePassXc(const QStringList& arguments,
                                                 const QByteArray& input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its settings land in the test's folder, not in the user's.
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath("config"));
    process.setProcessEnvironment(environment);
    process.start(m_keepassxc, arguments);
    process.write(input);
    // Ends the input, so a prompt beyond the lines supplied meets end of file instead of waiting
    // for more.
    process.closeWriteChannel();
    // -1 switches off the wait's default limit of 30 seconds, as deriving a .kdbx key can take a
    // while.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qWarning("keepassxc-cli %s: %s", qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
    if (process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Each record brings a case of its own. Mail fills every field and has markup and quote characters
// in its password, Forum leaves fields empty, the card has no password field, "Work / Servers"
// stands for a nested group, and Archive has no items. The tests count on these four items and on
// their order, so a change here means changing their expected values too.
void TestExports::MakeDatabase(TRepository& repository)
{
    // Dates are written as day counts: "45370" is 2024-03-19, "47238" is 2029-04-30 and "0" is no
    // date.
    AddTestGroups(
        repository,
        {{"Logins",
          {{"Name", ftString},
           {"User name", ftString},
           {"Password", ftString},
           {"Address", ftString},
           {"Notes", ftMemo},
           {"TOTP", ftString},
           {"Secret answer", ftString},
           {"Since", ftDate}},
          {{"Mail", "ada", "S3cr&t<x>\"'", "https://mail.example.com", "line one\nline two",
            "otpauth://totp/Mail:ada?secret=JBFHX9CSUMMI2IFV", "blue", "45370"},
           {"Forum", "ada_f", "forum-pw", "", "", "", "", "0"}}},
         {"Bank cards",
          {{"Bank", ftString},
           {"Card number", ftString},
           {"Name on card", ftString},
           {"Expires", ftDate},
           {"CVC", ftString},
           {"PIN", ftString},
           {"Notes", ftMemo}},
          {{"Example Bank", "4111111111111111", "Ada Example", "47238", "737", "4321", ""}}},
         {"Work / Servers",
          {{"Name", ftString}, {"User name", ftString}, {"Password", ftString}},
          {{"Build", "deploy", "Ko9#pLw2"}}},
         {"Archive", {{"Name", ftString}}, {}}});
    // Fixed times make the exported text predictable: 45063.25 comes out as 2023-05-17T06:00:00Z.
    // Groups get a different time, so the two can't be confused.
    for (const auto& group : *repository.Groups()) {
        group->Created = kGroupCreated;
        for (const auto& item : group->Items) {
            item->Created = kCreated;
            item->Modified = kModified;
        }
    }
}

// The database goes out as XML, is imported into a .kdbx and exported again by keepassxc-cli, and
// that second XML is what gets checked. Whatever KeePassXC refuses or drops therefore shows up as
// a difference.
void TestExports::keepassXmlReadByKeePassXc()
{
    TRepository repository(m_dir.filePath("family.svd"), kPassword, "Family");
    MakeDatabase(repository);
    // Two files on the mail item: a text and every byte value.
    const TAttachedFiles files(m_dir.filePath("data") + QLatin1Char('/'));
    QByteArray everyByte;
    // The counter is an int, since a char could not reach 256 to end the loop. The result has zero
    // bytes, line breaks and bytes that are not valid UTF-8.
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    const QMap<QString, QByteArray> attached{{"scan.txt", "hello\n"}, {"bytes.bin", everyByte}};
    // Attachments belong to an item through its key, not through its title.
    const QByteArray mailKey = repository.Groups()->At(0)->Items[0]->Key;
    for (auto it = attached.begin(); it != attached.end(); ++it) {
        QFile source(m_dir.filePath(it.key()));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(it.value());
        // Closing writes out the buffered bytes before Attach reads the file by its name.
        source.close();
        // Attach reports failure by throwing. Caught here, it fails this one test with its message
        // instead of ending the program.
        try {
            files.Attach(mailKey, source.fileName(), kPassword);
        } catch (const TStorageError& e) {
            QFAIL(e.what());
        }
    }

    // Handing over the attached files and their password puts the contents into the entries. The
    // list of what could not be carried must be empty, or the comparisons below would rest on an
    // incomplete export.
    const TImportedData data = ExportedEntries(repository, DefaultSecretWords(), &files, kPassword);
    QVERIFY2(data.notCarried.isEmpty(), qPrintable(data.notCarried.join('\n')));
    const QString xml = m_dir.filePath("family.xml");
    {
        // The block closes the file before keepassxc-cli opens it; otherwise the end of the XML
        // could still be in the buffer.
        QFile out(xml);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The groups are passed on their own because the entries cannot name Archive, which has
        // none.
        out.write(KeePassXmlOf(QStringLiteral("Family"), data.entries, ExportedGroups(repository)));
    }
    const QString kdbx = m_dir.filePath("family.kdbx");
    // With -p the import asks for the new password and then for its repetition, so it needs two
    // lines. The later commands ask once.
    const QByteArray twice = kKdbxPassword + '\n' + kKdbxPassword + '\n';
    QVERIFY(KeePassXc({"import", "-q", "-p", xml, kdbx}, twice));
    QVERIFY(QFile::exists(kdbx));
    QString root;
    QStringList groups, groupTimes;
    // A failed export becomes empty XML here, which leaves `root` empty and fails the next
    // comparison.
    const QList<TKeePassEntry> entries = EntriesOfKeePassXml(
        KeePassXc({"export", "-q", "-f", "xml", kdbx}, kKdbxPassword + '\n').value_or(""), root,
        &groups, &groupTimes);
    QCOMPARE(root, QStringLiteral("Family"));
    // Every group, the one without items too.
    QCOMPARE(groups, (QStringList{"Logins", "Bank cards", "Work", "Work/Servers", "Archive"}));
    // Each made when the group was; "Work" for the nested name, with it.
    for (const QString& group : groups)
        QVERIFY2(groupTimes.contains(group + " 2023-07-16T00:00:00Z"),
                 qPrintable(groupTimes.join(", ")));
    // One entry per item; the empty Archive adds none.
    QCOMPARE(entries.size(), 4);

    using TStrings = QMap<QString, QPair<QString, bool>>;
    // Find points into `entries`, which is const and lives to the end of the test.
    const TKeePassEntry* mail = Find(entries, "Mail");
    QVERIFY(mail);
    QCOMPARE(mail->group, QStringLiteral("Logins"));
    // The whole map is compared, so an extra field fails as much as a missing one. TOTP arrives
    // under KeePassXC's key "otp", and the fields without a standard key keep their names. The
    // password, the seed and the secret answer are protected, while the date, 45370 in the
    // database, is plain text.
    QCOMPARE(mail->strings,
             (TStrings{{"Title", {"Mail", false}},
                       {"UserName", {"ada", false}},
                       {"Password", {"S3cr&t<x>\"'", true}},
                       {"URL", {"https://mail.example.com", false}},
                       {"Notes", {"line one\nline two", false}},
                       {"otp", {"otpauth://totp/Mail:ada?secret=JBFHX9CSUMMI2IFV", true}},
                       {"Secret answer", {"blue", true}},
                       {"Since", {"2024-03-19", false}}}));
    QCOMPARE(mail->created, QStringLiteral("2023-05-17T06:00:00Z"));
    QCOMPARE(mail->modified, QStringLiteral("2024-01-09T12:00:00Z"));
    // Checks the names only; the loop below fetches the contents.
    QCOMPARE(mail->files, (QStringList{"bytes.bin", "scan.txt"}));
    for (auto it = attached.begin(); it != attached.end(); ++it) {
        // The prefix keeps the exported file from landing on the source file of the same name in
        // the same folder.
        const QString out = m_dir.filePath("back-" + it.key());
        // Entry paths leave out the root's name, so it is "Logins/Mail" and not
        // "Family/Logins/Mail".
        QVERIFY(KeePassXc({"attachment-export", "-q", kdbx, "Logins/Mail", it.key(), out},
                          kKdbxPassword + '\n'));
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        // Compared with the bytes in memory, so content cut at a zero byte or changed at a line
        // break would fail.
        QCOMPARE(back.readAll(), it.value());
    }

    // Empty values stay away, but the entry's own keys are always there.
    const TKeePassEntry* forum = Find(entries, "Forum");
    QVERIFY(forum);
    // Its Since is the day count 0, which means no date, so no such field appears. The empty TOTP
    // and Secret answer are missing in the same way.
    QCOMPARE(forum->strings, (TStrings{{"Title", {"Forum", false}},
                                       {"UserName", {"ada_f", false}},
                                       {"Password", {"forum-pw", true}},
                                       {"URL", {"", false}},
                                       {"Notes", {"", false}}}));
    QVERIFY(forum->files.isEmpty());

    // A card has no password: its secrets are protected fields of their own.
    const TKeePassEntry* card = Find(entries, "Example Bank");
    QVERIFY(card);
    QCOMPARE(card->group, QStringLiteral("Bank cards"));
    // Protection follows the secret words given to ExportedEntries: CVC and PIN match them, the
    // card number does not. The empty Password keeps its protection.
    QCOMPARE(card->strings, (TStrings{{"Title", {"Example Bank", false}},
                                      {"UserName", {"", false}},
                                      {"Password", {"", true}},
                                      {"URL", {"", false}},
                                      {"Notes", {"", false}},
                                      {"Card number", {"4111111111111111", false}},
                                      {"Name on card", {"Ada Example", false}},
                                      {"Expires", {"2029-04-30", false}},
                                      {"CVC", {"737", true}},
                                      {"PIN", {"4321", true}}}));

    const TKeePassEntry* build = Find(entries, "Build");
    QVERIFY(build);
    QCOMPARE(build->group, QStringLiteral("Work/Servers")); // nested as imports name it
    QCOMPARE(build->strings.value("Password"), qMakePair(QStringLiteral("Ko9#pLw2"), true));
}

// Pins the exact bytes: records end in CR LF, line breaks inside a value stay a bare LF, a quote
// is doubled, and every value is quoted. Fields without a column follow the notes as "name: value"
// lines, and with empty notes they start the value, as for the card.
void TestExports::flatCsvOneRecordPerItem()
{
    TRepository repository(m_dir.filePath("flat.svd"), kPassword, "Family");
    MakeDatabase(repository);
    // No attached files are passed, since the CSV has no column for them. Archive leaves no trace,
    // because groups appear only through their items.
    const QByteArray csv = FlatCsvOf(ExportedEntries(repository, DefaultSecretWords()).entries);
    // Worked out by hand from the database above.
    const QByteArray expected =
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Created\","
        "\"Last Modified\"\r\n"
        "\"Root/Logins\",\"Mail\",\"ada\",\"S3cr&t<x>\"\"'\",\"https://mail.example.com\","
        "\"line one\nline two\nSecret answer: blue\nSince: 2024-03-19\","
        "\"otpauth://totp/Mail:ada?secret=JBFHX9CSUMMI2IFV\",\"2023-05-17T06:00:00Z\","
        "\"2024-01-09T12:00:00Z\"\r\n"
        "\"Root/Logins\",\"Forum\",\"ada_f\",\"forum-pw\",\"\",\"\",\"\",\"2023-05-17T06:00:00Z\","
        "\"2024-01-09T12:00:00Z\"\r\n"
        "\"Root/Bank cards\",\"Example Bank\",\"\",\"\",\"\",\"Card number: 4111111111111111\n"
        "Name on card: Ada Example\nExpires: 2029-04-30\nCVC: 737\nPIN: 4321\",\"\","
        "\"2023-05-17T06:00:00Z\",\"2024-01-09T12:00:00Z\"\r\n"
        "\"Root/Work/"
        "Servers\",\"Build\",\"deploy\",\"Ko9#pLw2\",\"\",\"\",\"\",\"2023-05-17T06:00:00Z\","
        "\"2024-01-09T12:00:00Z\"\r\n";
    QCOMPARE(csv, expected);
}

// Runs the built command line program as a user would, then lets keepassxc-cli read its XML.
// STROVA_CLI is a string literal that the build has to define as the program's path.
void TestExports::strovaCliExportsForOtherManagers()
{
    const QString database = m_dir.filePath("cli.svd");
    QVERIFY(
        WriteTestDatabase(database,
                          {{"Logins",
                            {{"Name", ftString}, {"User name", ftString}, {"Password", ftString}},
                            {{"Mail", "ada", "cli-secret"}}}},
                          kPassword));
    const QString passwordFile = m_dir.filePath("password");
    {
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The line break is not part of the password: if the program kept it, the database would
        // not open and the exit code below would not be 0.
        file.write(kPassword + '\n');
    }
    // Runs one export and returns its standard output, with the exit code in `exitCode`. Only
    // `format` varies between the calls.
    const auto cli = [&](const QString& format, int& exitCode) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Keeps the program's own data in the test's folder.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath("cli-data"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(STROVA_CLI),
                      {"export", database, "--format", format, "--password-file", passwordFile});
        process.waitForFinished(-1);
        exitCode = process.exitCode();
        return process.readAllStandardOutput();
    };
    // Starts at a value that is not success, so 0 can only come from the run.
    int exitCode = -1;
    const QByteArray csv = cli(QStringLiteral("csv-flat"), exitCode);
    QCOMPARE(exitCode, 0);
    // Compares only up to the opening quote of Created, because this database keeps the times of
    // its making, which differ from run to run.
    QVERIFY(csv.startsWith("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\","
                           "\"TOTP\",\"Created\",\"Last Modified\"\r\n"
                           "\"Root/Logins\",\"Mail\",\"ada\",\"cli-secret\",\"\",\"\",\"\",\""));

    const QString xml = m_dir.filePath("cli.xml");
    {
        QFile file(xml);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The export runs before the write. Its exit code is checked after the block, when the
        // file is closed and ready for the import.
        file.write(cli(QStringLiteral("keepass-xml"), exitCode));
    }
    QCOMPARE(exitCode, 0);
    const QString kdbx = m_dir.filePath("cli.kdbx");
    QVERIFY(
        KeePassXc({"import", "-q", "-p", xml, kdbx}, kKdbxPassword + '\n' + kKdbxPassword + '\n'));
    // Shown as protected unless asked for, as a password should be.
    QVERIFY(KeePassXc({"show", "-q", kdbx, "Logins/Mail"}, kKdbxPassword + '\n')
                .value_or("")
                .contains("\nPassword: PROTECTED\n"));
    // -s reveals protected values and -a picks a single attribute, so the output is the password
    // and a line break.
    QCOMPARE(KeePassXc({"show", "-q", "-s", kdbx, "Logins/Mail", "-a", "Password"},
                       kKdbxPassword + '\n'),
             std::optional<QByteArray>("cli-secret\n"));

    // The start of a valid name, which must be refused and not completed to "keepass-xml".
    cli(QStringLiteral("keepass"), exitCode);
    QCOMPARE(exitCode, 1); // a usage error, as before
}

// Exports to XML, imports that into a second database with another password, and compares the two
// item by item. The result is then exported and imported once more to show that the items are
// recognised as already there.
void TestExports::keepassXmlReadBackByStrovasImport()
{
    TRepository source(m_dir.filePath("round.svd"), kPassword, "Family");
    MakeDatabase(source);
    const TAttachedFiles sourceFiles(m_dir.filePath("round-data") + QLatin1Char('/'));
    const QString scan = m_dir.filePath("round-scan.txt");
    {
        QFile file(scan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("scanned\n");
    }
    try {
        sourceFiles.Attach(source.Groups()->At(0)->Items[0]->Key, scan, kPassword);
    } catch (const TStorageError& e) {
        QFAIL(e.what());
    }
    // No list of groups this time: only groups with items matter to the comparison.
    const QByteArray xml = KeePassXmlOf(
        "Family", ExportedEntries(source, DefaultSecretWords(), &sourceFiles, kPassword).entries);

    TImportedData read;
    QString error;
    QVERIFY2(ReadKeePassXml(xml, {}, read, error), qPrintable(error));
    TRepository target(m_dir.filePath("back.svd"), "other pw", "Back");
    // Puts an empty database on disk, so the import adds to an existing file instead of making a
    // new one.
    QVERIFY(target.Save());
    TImportPlace place;
    // The folder ends in a slash, like the other attachment folders here.
    place.filesFolder = m_dir.filePath("back-data") + QLatin1Char('/');
    place.secretWords = DefaultSecretWords();
    const TImportReport report = ImportInto(target, read, place);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    QCOMPARE(report.itemsAdded, 4);
    QCOMPARE(report.filesAttached, 1);

    // Every value of every item arrives, under the name it had (the item's
    // name as the title), dates as their ISO text, times to the second.
    const auto byName = [](const TItemObject& item) {
        // Fields and values run in parallel, so index i names the value at index i.
        QMap<QString, QString> values;
        for (int i = 0; i < item.Group->Fields.Count(); ++i) {
            const TValue& value = *item.Values[i];
            // Turns a date into the text the export writes, so a date field in the source can
            // equal a text field in the target: 45370 gives "2024-03-19", and 0 gives nothing.
            const QString text =
                !value.IsDate() ? value.GetAsText()
                : value.Date() == 0
                    ? QString()
                    : daycount::ToDateTime(value.Date()).date().toString(Qt::ISODate);
            // Empty values don't travel, so they are left out on both sides.
            if (!text.isEmpty())
                values.insert(FromStored(item.Group->Fields[i]->Name), text);
        }
        return values;
    };
    // Keyed by group and title, such as "Logins|Mail", since position says nothing about which
    // item it is. The pointers belong to `target`.
    QMap<QString, const TItemObject*> arrived;
    for (const auto& group : *target.Groups())
        for (const auto& item : group->Items)
            arrived.insert(FromStored(group->Name) + '|' + item->Values[0]->GetAsText(),
                           item.get());
    // Counts the comparisons, so the test cannot pass because a loop had nothing to do.
    int compared = 0;
    for (const auto& group : *source.Groups()) {
        for (const auto& item : group->Items) {
            const QString title = item->Values[0]->GetAsText();
            const TItemObject* back = arrived.value(FromStored(group->Name) + '|' + title);
            QVERIFY2(back, qPrintable(FromStored(group->Name) + '|' + title));
            QMap<QString, QString> expected = byName(*item);
            // The first field is "Name" in most groups and "Bank" for the card. The import calls
            // it "Title", so the expected map is changed to match.
            expected.remove(expected.contains("Name") ? "Name" : "Bank");
            expected.insert("Title", title);
            // The import names a secret value's field so that the secret
            // words find it: the seed came protected.
            if (expected.contains("TOTP"))
                expected.insert("TOTP (secret)", expected.take("TOTP"));
            QMap<QString, QString> got = byName(*back);
            QCOMPARE(got, expected);
            // QCOMPARE allows doubles a relative difference of about 1e-12, here some 4
            // milliseconds, which absorbs rounding but not a lost second.
            QCOMPARE(back->Created, item->Created);
            QCOMPARE(back->Modified, item->Modified);
            ++compared;
        }
    }
    QCOMPARE(compared, 4);
    // Looks up the imported item, because its own key leads to the attachment's folder in the
    // target.
    const TItemObject* mail = arrived.value("Logins|Mail");
    const TAttachedFiles backFiles(place.filesFolder);
    QCOMPARE(backFiles.Names(mail->Key), QStringList{"round-scan.txt"});
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    // Opens with the target's password and not the source's, which shows that the import encrypted
    // the file anew.
    QVERIFY(UnpackAttachment(backFiles.FolderOf(mail->Key) + "round-scan.txt", content, "scan",
                             "other pw"));
    QCOMPARE(content.data(), QByteArray("scanned\n"));

    // Out of the imported database and in again: every item is there
    // already (its seed, under its new name, went out as the seed again).
    TImportedData again;
    QVERIFY2(
        ReadKeePassXml(KeePassXmlOf("Back", ExportedEntries(target, DefaultSecretWords()).entries),
                       {}, again, error),
        qPrintable(error));
    // value(0) gives an empty entry if nothing was read, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(again.entries.value(0).totp,
             QStringLiteral("otpauth://totp/Mail:ada?secret=JBFHX9CSUMMI2IFV"));
    const TImportReport second = ImportInto(target, again, place);
    QCOMPARE(second.itemsAdded, 0);
    // Mail counts as a duplicate although this export left out its attachment.
    QCOMPARE(second.duplicatesSkipped, 4);
}

// The flat CSV, read by Strova's reader of KeePassXC's CSV and imported:
// the groups as they were, each item's parts in their fields, the other
// fields as lines of its notes, the times to the second.
void TestExports::flatCsvReadBackByStrovasImport()
{
    // The source has no attachments here, and `place` below names no folder for them.
    TRepository source(m_dir.filePath("flat-round.svd"), kPassword, "Family");
    MakeDatabase(source);
    TImportedData read;
    QString error;
    QVERIFY2(ReadKeePassXcCsv(FlatCsvOf(ExportedEntries(source, DefaultSecretWords()).entries),
                              read, error),
             qPrintable(error));
    TRepository target(m_dir.filePath("flat-back.svd"), "other pw", "Back");
    QVERIFY(target.Save());
    TImportPlace place;
    place.secretWords = DefaultSecretWords();
    const TImportReport report = ImportInto(target, read, place);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    // The "Root" in front is dropped and "Work/Servers" becomes "Work / Servers" again. Archive is
    // missing, as the CSV has no record for it.
    QCOMPARE(report.groups, (QStringList{"Logins", "Bank cards", "Work / Servers"}));
    QCOMPARE(report.itemsAdded, 4);
    QMap<QString, QString> mail;
    // Mail is the first record of the CSV and so the first item of the first group.
    const TItemObject* item = target.Groups()->At(0)->Items[0];
    for (int i = 0; i < item->Group->Fields.Count(); ++i)
        if (!item->Values[i]->GetAsText().isEmpty())
            mail.insert(FromStored(item->Group->Fields[i]->Name), item->Values[i]->GetAsText());
    // Secret answer and Since do not become fields again: they stay as lines in the notes, where
    // the CSV put them.
    QCOMPARE(mail, (QMap<QString, QString>{
                       {"Title", "Mail"},
                       {"User name", "ada"},
                       {"Password", "S3cr&t<x>\"'"},
                       {"Address", "https://mail.example.com"},
                       {"Notes", "line one\nline two\nSecret answer: blue\nSince: 2024-03-19"},
                       {"TOTP (secret)", "otpauth://totp/Mail:ada?secret=JBFHX9CSUMMI2IFV"}}));
    QCOMPARE(item->Created, kCreated);
    QCOMPARE(item->Modified, kModified);
    // In again: all there already.
    QCOMPARE(ImportInto(target, read, place).duplicatesSkipped, 4);
}

// Makes a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestExports)
#include "tst_exports.moc"
