// The readers of other managers' exports, on files in the layouts those
// programs publish and write: every value in its place, secret where the
// source kept it secret, dates as the source meant them.
#include "bitwardencsvreader.h"
#include "bitwardenjsonreader.h"
#include "chromecsvreader.h"
#include "fieldroles.h"
#include "firefoxcsvreader.h"
#include "importdetection.h"
#include "importinto.h"
#include "importreaders.h"
#include "lastpasscsvreader.h"
#include "linuxfilesystem.h"
#include "model.h"
#include "onepasswordcsvreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// Reads a test file from the folder that the build names in STROVA_IMPORT_DATA, which has to be a
// string literal because "/" is joined to it at compile time. The file is opened without text
// mode, so line ends and any byte order mark reach the readers as they are on disk.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(STROVA_IMPORT_DATA "/") + QLatin1String(name));
    // A missing file ends the whole run here. The function returns a value and is also called
    // while data rows are built, where a QVERIFY could not leave it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", name);
    return file.readAll();
}

// Builds the expected moment from a text without a zone. Qt parses such a text as local time, and
// setTimeZone then keeps the clock reading and changes only the zone, so "2023-01-20T17:45:00.000"
// means 17:45 UTC on a machine in any zone. Converting with toUTC instead would shift the hours.
QDateTime Utc(const char* iso)
{
    QDateTime time = QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

// Gives the first field of that name, or null when there is none. The pointer leads into
// entry.fields, so it holds only as long as the entry lives and its list is not changed.
const TImportedField* FieldNamed(const TImportedEntry& entry, const char* name)
{
    for (const TImportedField& field : entry.fields)
        if (field.name == QLatin1String(name))
            return &field;
    return nullptr;
}

// The extra fields as "name=value" and a "*" after a secret one, in order.
QStringList Fields(const TImportedEntry& entry)
{
    // Putting name, value and secrecy into one text lets a single QCOMPARE check the number of
    // fields, their order and their marks together. A secret "Recovery code" with the value
    // RC-7781-XQ becomes "Recovery code=RC-7781-XQ*".
    QStringList list;
    for (const TImportedField& field : entry.fields)
        list << field.name + QLatin1Char('=') + field.value + (field.secret ? "*" : "");
    return list;
}

using TReader = bool (*)(const QByteArray&, TImportedData&, QString&);

} // namespace

// QTest keeps the values of its data columns by their metatype, so the function pointer type has
// to be declared as one before addColumn and QFETCH can use it. The macro specialises a Qt
// template and must stand at global scope, which is why the unnamed namespace is closed first.
Q_DECLARE_METATYPE(TReader)

class TestImportReaders : public QObject
{
    Q_OBJECT

private slots:
    void detectsTheLayout_data();
    void detectsTheLayout();
    void bitwardenJsonCarriesEveryKind();
    void bitwardenJsonRefusesEncryptedAndDamaged();
    void bitwardenCsv();
    void onePasswordCsv();
    void chromeCsv();
    void firefoxCsvDatesFromMilliseconds();
    void lastPassCsv();
    void readersRefuseWhatIsNotTheirs_data();
    void readersRefuseWhatIsNotTheirs();
    void secretsStaySecretInTheDatabase();

private:
    // InstallFileSystem is handed the address of this object. As a member it lives as long as the
    // test object, not just for the one case that installs it.
    TLinuxFileSystem m_files;
};

// Each row gives the detection a content and a file name. Most names are neutral or even
// misleading, so that the content has to decide.
void TestImportReaders::detectsTheLayout_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected"); // the --from name, empty for none

    QTest::newRow("bitwarden json") << Fixture("bitwarden.json") << "export.json"
                                    << "bitwarden-json";
    QTest::newRow("bitwarden csv") << Fixture("bitwarden.csv") << "a.csv"
                                   << "bitwarden-csv";
    QTest::newRow("1password") << Fixture("1password.csv") << "a.csv"
                               << "1password-csv";
    QTest::newRow("chrome") << Fixture("chrome.csv") << "a.csv"
                            << "chrome-csv";
    // The older Chrome layout has no note column, and the name "a" has no extension that could
    // help.
    QTest::newRow("chrome without notes") << Fixture("chrome-old.csv") << "a"
                                          << "chrome-csv";
    QTest::newRow("firefox") << Fixture("firefox.csv") << "logins.csv"
                             << "firefox-csv";
    QTest::newRow("lastpass") << Fixture("lastpass.csv") << "a.csv"
                              << "lastpass-csv";
    // Only a header and no record: an export of an empty database must still be recognised by its
    // column names.
    QTest::newRow("keepassxc csv")
        << QByteArray("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
                      "\"Icon\",\"Last Modified\",\"Created\"\n")
        << "a.csv"
        << "keepassxc-csv";
    // The extension .bin says nothing here, so the leading bytes alone have to identify the
    // format.
    QTest::newRow("kdbx by its signature")
        << QByteArray::fromHex("03d9a29a67fb4bb5000004000200100031c1f2e6bf714350") << "x.bin"
        << "kdbx";
    // The byte order mark before the XML declaration must not hide the document, nor may the .txt
    // name lead the detection astray.
    QTest::newRow("keepass xml")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                      "<KeePassFile>\n\t<Meta>")
        << "x.txt"
        << "keepass-xml";
    QTest::newRow("strova csv")
        << QByteArray("\"Record\",\"Group\",\"Key\",\"Field\",\"Type\",\"Value\"\r\n") << "a.csv"
        << "strova";
    QTest::newRow("strova json") << QByteArray("{\"title\": \"x\", \"groups\": []}") << "a.json"
                                 << "strova";
    // There is no content to look at, so the name decides. Its extension is in capitals, which
    // means that it has to be compared without regard to case.
    QTest::newRow("an empty .kdbx by its name") << QByteArray() << "Passwords.KDBX"
                                                << "kdbx";
    QTest::newRow("unknown csv") << QByteArray("a,b,c\n1,2,3\n") << "a.csv"
                                 << "";
    QTest::newRow("json of something else") << QByteArray("{\"x\": 1}") << "a.json"
                                            << "";
    // The length is passed because the first byte is zero. Without it QByteArray would stop there
    // and the row would test an empty file instead of a binary one.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4) << "a"
                            << "";
}

void TestImportReaders::detectsTheLayout()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    const std::optional<TImportSource> source = DetectImportSource(content, fileName);
    // An unset source becomes QString(), which compares equal to the empty name of the rows that
    // expect no match. Comparing names rather than enum values also makes a failure readable.
    QCOMPARE(source ? ImportSourceName(*source) : QString(), expected);
}

void TestImportReaders::bitwardenJsonCarriesEveryKind()
{
    TImportedData data;
    QString error;
    // The reader's own message is shown when it fails, so a broken fixture or reader can be told
    // apart from the log alone.
    QVERIFY2(ReadBitwardenJson(Fixture("bitwarden.json"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 4); // the fifth is in the trash

    const TImportedEntry& login = data.entries[0];
    QCOMPARE(login.kind, TImportedKind::Login);
    QCOMPARE(login.groupPath, (QStringList{"Work", "Servers"}));
    QCOMPARE(login.title, QStringLiteral("Build server"));
    QCOMPARE(login.userName, QStringLiteral("deploy"));
    QCOMPARE(login.password, QStringLiteral("Ko9#pLw2!vT"));
    QCOMPARE(login.urls,
             (QStringList{"https://build.example.com/login", "ssh://build.example.com:2222"}));
    QCOMPARE(login.notes, QStringLiteral("Racked in hall B\nasks for the key twice"));
    QCOMPARE(login.totp,
             QStringLiteral("otpauth://totp/Build:deploy?secret=JBFHX9CSUMMI2IFV&issuer=Build"));
    QCOMPARE(login.created, Utc("2023-01-20T17:45:00.000"));
    QCOMPARE(login.modified, Utc("2024-03-05T09:15:30.250"));
    // Hidden fields (type 1) are secret; the linked one points at the user
    // name and is reported, not carried.
    QCOMPARE(Fields(login), (QStringList{"Port=2222", "Recovery code=RC-7781-XQ*", "Admin=true"}));
    // The list of fields above already shows that the linked field is absent. This line makes sure
    // that the loss is reported, with the entry and the field named, so that it is not silent.
    QVERIFY(data.notCarried.join('\n').contains("'Build server': the linked field 'Login again'"));
    // Former passwords, oldest first, each with the time it was last used.
    QCOMPARE(login.history.size(), 2);
    QCOMPARE(login.history[0].password, QStringLiteral("first-old"));
    QCOMPARE(login.history[0].modified, Utc("2023-06-01T12:30:00.000"));
    QCOMPARE(login.history[1].password, QStringLiteral("second-old"));
    QCOMPARE(login.history[1].modified, Utc("2024-02-10T08:00:00.000"));
    // A former version carries the user name as well, the same "deploy" as the current entry, and
    // not just the old password.
    QCOMPARE(login.history[1].userName, QStringLiteral("deploy"));

    const TImportedEntry& card = data.entries[1];
    QCOMPARE(card.kind, TImportedKind::Card);
    QCOMPARE(card.groupPath, QStringList{"Personal"});
    QCOMPARE(card.title, QStringLiteral("Travel card"));
    // The expiry is one field in the form month/year, 07/2029. Only the card number and the CVC
    // bear the star; the holder, the brand and the date stay readable.
    QCOMPARE(Fields(card),
             (QStringList{"Name on card=Ada Example", "Brand=Visa", "Card number=4111111111111111*",
                          "Expires=07/2029", "CVC=737*"}));
    QVERIFY(card.notes.isEmpty());

    const TImportedEntry& identity = data.entries[2];
    QCOMPARE(identity.kind, TImportedKind::Identity);
    QVERIFY(identity.groupPath.isEmpty());
    QCOMPARE(identity.title, QStringLiteral("Me"));
    QCOMPARE(identity.userName, QStringLiteral("ada"));
    // The address lines are joined into one field with line breaks between them. The two official
    // numbers are secret although nothing in the entry is a password.
    QCOMPARE(Fields(identity),
             (QStringList{"Salutation=Dr", "First name=Ada", "Last name=Example",
                          "E-mail=ada@example.com", "Phone=+1 555 0100",
                          "Postal address=1 Main Street\n12345 Springfield\nUS",
                          "Social security number=078-05-1120*", "Passport number=X1234567*"}));
    // Fields() does not show the multiline flag, so it is checked on its own. The pointer needs no
    // null check: had the field been absent, the QCOMPARE above would already have left the
    // function.
    QVERIFY(FieldNamed(identity, "Postal address")->multiline);

    const TImportedEntry& note = data.entries[3];
    QCOMPARE(note.kind, TImportedKind::Note);
    QCOMPARE(note.title, QStringLiteral("Locker"));
    QCOMPARE(note.notes, QStringLiteral("Combination 12-34-56"));
    QCOMPARE(note.created, Utc("2024-04-03T12:00:00.000"));

    QVERIFY(data.notCarried.join('\n').contains("1 item(s) in Bitwarden's trash"));
}

void TestImportReaders::bitwardenJsonRefusesEncryptedAndDamaged()
{
    TImportedData data;
    // A line put in beforehand tells an untouched result from one that the reader cleared or
    // filled before it failed. An empty list could not show the difference.
    data.notCarried << "kept";
    QString error;
    // The lists are present and well formed, so the "encrypted" flag alone has to cause the
    // refusal. Taken as a plain export, this text would look like an empty vault that was read
    // with success.
    QVERIFY(
        !ReadBitwardenJson("{\"encrypted\": true, \"encKeyValidation_DO_NOT_EDIT\": \"2.x|y|z\","
                           " \"folders\": [], \"items\": []}",
                           data, error));
    QVERIFY2(error.contains("encrypted"), qPrintable(error));
    // Keeping the first 900 bytes cuts the document before its end, as a broken download would.
    QVERIFY(!ReadBitwardenJson(Fixture("bitwarden.json").left(900), data, error));
    QVERIFY2(error.contains("not JSON"), qPrintable(error));
    // Valid JSON, but without "items": a missing list is refused and not read as a vault with no
    // entries.
    QVERIFY(!ReadBitwardenJson("{\"folders\": []}", data, error));
    QCOMPARE(data.notCarried, QStringList{"kept"}); // nothing written on failure
    QVERIFY(data.entries.isEmpty());
}

void TestImportReaders::bitwardenCsv()
{
    TImportedData data;
    QString error;
    QVERIFY2(ReadBitwardenCsv(Fixture("bitwarden.csv"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 3);
    const TImportedEntry& login = data.entries[0];
    QCOMPARE(login.kind, TImportedKind::Login);
    QCOMPARE(login.groupPath, (QStringList{"Work", "Servers"}));
    QCOMPARE(login.title, QStringLiteral("Build server"));
    QCOMPARE(login.notes, QStringLiteral("Racked in hall B\nasks for the key twice"));
    // The same recovery code that is secret when read from the JSON export has no star here, so
    // the reader hands it over without a secret mark.
    QCOMPARE(Fields(login), (QStringList{"Port=2222", "Recovery code=RC-7781-XQ"}));
    QCOMPARE(login.urls,
             (QStringList{"https://build.example.com/login", "ssh://build.example.com:2222"}));
    QCOMPARE(login.userName, QStringLiteral("deploy"));
    QCOMPARE(login.password, QStringLiteral("Ko9#pLw2!vT"));
    QCOMPARE(login.totp,
             QStringLiteral("otpauth://totp/Build:deploy?secret=JBFHX9CSUMMI2IFV&issuer=Build"));

    const TImportedEntry& note = data.entries[1];
    QCOMPARE(note.kind, TImportedKind::Note);
    QCOMPARE(note.groupPath, QStringList{"Personal"});
    QCOMPARE(note.title, QStringLiteral("Locker"));
    QCOMPARE(note.notes, QStringLiteral("Combination 12-34-56"));

    const TImportedEntry& mail = data.entries[2];
    QVERIFY(mail.groupPath.isEmpty());
    QCOMPARE(mail.title, QStringLiteral("Mail, personal"));
    // The value holds both a quote and a comma. The reader has to undo the CSV quoting and must
    // not split the record at that comma.
    QCOMPARE(mail.password, QStringLiteral("p\"q,r"));
    QCOMPARE(mail.urls, QStringList{"https://mail.example.net"});
}

void TestImportReaders::onePasswordCsv()
{
    TImportedData data;
    QString error;
    QVERIFY2(ReadOnePasswordCsv(Fixture("1password.csv"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 2);
    const TImportedEntry& bank = data.entries[0];
    QCOMPARE(bank.kind, TImportedKind::Login);
    QCOMPARE(bank.title, QStringLiteral("Example Bank"));
    QCOMPARE(bank.urls, QStringList{"https://bank.example.com"});
    QCOMPARE(bank.userName, QStringLiteral("ada.example"));
    QCOMPARE(bank.password, QStringLiteral("Bank#Pass-42"));
    // The one-time seed goes where Strova keeps it secret, not into a
    // field shown in clear.
    QCOMPARE(bank.totp,
             QStringLiteral("otpauth://totp/Bank:ada?secret=GEZDGNBVGY3TQOJQ&issuer=Bank"));
    QCOMPARE(bank.notes, QStringLiteral("Branch: Main Street\nCustomer since 2010"));
    // A column without a place of its own in the entry becomes an extra field under a readable
    // name. The whole list is compared, so other columns may not slip in as fields.
    QCOMPARE(Fields(bank), QStringList{"Tags=finance"});
    QCOMPARE(Fields(data.entries[1]), QStringList{"Archived=true"});
    QVERIFY(data.entries[1].totp.isEmpty());
}

void TestImportReaders::chromeCsv()
{
    TImportedData data;
    QString error;
    QVERIFY2(ReadChromeCsv(Fixture("chrome.csv"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 2);
    const TImportedEntry& first = data.entries[0];
    QCOMPARE(first.title, QStringLiteral("accounts.example.com"));
    QCOMPARE(first.urls, QStringList{"https://accounts.example.com/signin"});
    QCOMPARE(first.userName, QStringLiteral("ada@example.com"));
    QCOMPARE(first.password, QStringLiteral("s3cr3t,with\"quote"));
    QCOMPARE(first.notes, QStringLiteral("first line\nsecond line"));
    QVERIFY(first.fields.isEmpty()); // name and note are not extra fields
    // A record with neither user name nor note is still an entry; it must not be dropped as
    // incomplete.
    QCOMPARE(data.entries[1].password, QStringLiteral("only-a-password"));
    QVERIFY(data.entries[1].userName.isEmpty());

    // The second read goes into the same data, which still holds two entries. The size of 1
    // expected below shows that a reader replaces the former result and does not append to it.
    QVERIFY2(ReadChromeCsv(Fixture("chrome-old.csv"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 1);
    QCOMPARE(data.entries[0].title, QStringLiteral("forum.example.net"));
    QCOMPARE(data.entries[0].password, QStringLiteral("pw-forum"));
}

void TestImportReaders::firefoxCsvDatesFromMilliseconds()
{
    TImportedData data;
    QString error;
    QVERIFY2(ReadFirefoxCsv(Fixture("firefox.csv"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 2);
    const TImportedEntry& site = data.entries[0];
    QCOMPARE(site.title, QStringLiteral("www.example.com"));
    QCOMPARE(site.urls, QStringList{"https://www.example.com"});
    QCOMPARE(site.userName, QStringLiteral("ada"));
    QCOMPARE(site.password, QStringLiteral("Fx!pass1"));
    // 1700000000123 ms after 1970 is 14 November 2023 22:13:20.123 UTC.
    QCOMPARE(site.created, Utc("2023-11-14T22:13:20.123"));
    // The change time comes from its own column and keeps its milliseconds: 1705000000500 ms after
    // 1970 is this moment.
    QCOMPARE(site.modified, Utc("2024-01-11T19:06:40.500"));
    // The entry has no member for the last use, so it is carried as text in UTC. There is no "HTTP
    // realm" field for this site, which shows that an empty column adds nothing.
    QCOMPARE(Fields(site), QStringList{"Last used=2024-03-09T16:00:00Z"});

    const TImportedEntry& realm = data.entries[1];
    QCOMPARE(realm.title, QStringLiteral("intranet.example.org"));
    QCOMPARE(realm.created, Utc("2020-09-13T12:26:40.000"));
    // The realm appears only where the source has one. Its last use is the same moment as its
    // creation, 1600000000000 ms after 1970.
    QCOMPARE(Fields(realm),
             (QStringList{"HTTP realm=Staff only", "Last used=2020-09-13T12:26:40Z"}));
}

void TestImportReaders::lastPassCsv()
{
    TImportedData data;
    QString error;
    QVERIFY2(ReadLastPassCsv(Fixture("lastpass.csv"), data, error), qPrintable(error));
    QCOMPARE(data.entries.size(), 4);
    const TImportedEntry& git = data.entries[0];
    QCOMPARE(git.kind, TImportedKind::Login);
    QCOMPARE(git.groupPath, (QStringList{"Work", "Code"}));
    QCOMPARE(git.title, QStringLiteral("Git host"));
    QCOMPARE(git.urls, QStringList{"https://git.example.com/login"});
    QCOMPARE(git.userName, QStringLiteral("ada"));
    QCOMPARE(git.password, QStringLiteral("Lp-git-pass"));
    // Here the seed is the bare secret and not an otpauth link as in the Bitwarden case. It is
    // handed on as it stands, so code that uses totp must accept both forms.
    QCOMPARE(git.totp, QStringLiteral("JBFHX9CSUMMI2IFV"));
    QCOMPARE(git.notes, QStringLiteral("Mirror at git2"));

    const TImportedEntry& note = data.entries[1];
    QCOMPARE(note.kind, TImportedKind::Note);
    QCOMPARE(note.groupPath, QStringList{"Secure Notes"});
    QCOMPARE(note.title, QStringLiteral("Home codes"));
    QCOMPARE(note.notes, QStringLiteral("Door code 4711\nAlarm 0815"));
    QVERIFY(note.urls.isEmpty()); // http://sn is no address

    // A record without a group gives an empty path, not a path with one empty name in it.
    QVERIFY(data.entries[2].groupPath.isEmpty());

    // A typed secure note: a card, its parts in their fields, the hidden ones
    // secret, its free text the notes.
    const TImportedEntry& card = data.entries[3];
    QCOMPARE(card.kind, TImportedKind::Card);
    QCOMPARE(card.title, QStringLiteral("Travel card"));
    QCOMPARE(card.groupPath, QStringList{"Cards"});
    // The expiry stays the text of the source, "January,2029", and is not brought into the 07/2029
    // form that the Bitwarden JSON reader gives.
    QCOMPARE(Fields(card),
             (QStringList{"Name on card=Ada Example", "Brand=Visa", "Card number=4111111111111111*",
                          "CVC=737*", "Expires=January,2029"}));
    QCOMPARE(card.notes, QStringLiteral("Travel card\nkept abroad"));
}

void TestImportReaders::readersRefuseWhatIsNotTheirs_data()
{
    QTest::addColumn<TReader>("reader");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray chromeHeader = "name,url,username,password,note\n";
    // The cast gives each row exactly the type of the column; QTest refuses a value whose type
    // differs from the one declared with addColumn.
    QTest::newRow("another header")
        << TReader(ReadFirefoxCsv) << Fixture("chrome.csv") << "not Firefox's";
    QTest::newRow("a quote never closed")
        << TReader(ReadChromeCsv) << chromeHeader + "a,b,c,\"d,e\n"
        << "line 2: a quoted field is never closed";
    QTest::newRow("a record wider than the header")
        << TReader(ReadFirefoxCsv)
        << Fixture("firefox.csv") +
               "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\"\r\n"
        << "line 4: the record has more fields";
    // The bytes FF and FE occur nowhere in valid UTF-8. The file is refused rather than read with
    // replacement characters, which would silently alter a password.
    QTest::newRow("not UTF-8") << TReader(ReadLastPassCsv)
                               << Fixture("lastpass.csv") + "http://x,\xff\xfe,p,,,n,,0\n"
                               << "not UTF-8";
    QTest::newRow("empty") << TReader(ReadOnePasswordCsv) << QByteArray() << "empty";
    QTest::newRow("bitwarden json for the csv reader")
        << TReader(ReadBitwardenCsv) << Fixture("bitwarden.json") << "";
    // One byte more than 64 * 1024 * 1024. The content is only spaces, so the expected message
    // also shows that the size is judged before the text is parsed.
    QTest::newRow("over the size limit")
        << TReader(ReadBitwardenJson) << QByteArray(64 * 1024 * 1024 + 1, ' ')
        << "larger than 64 MiB";
}

void TestImportReaders::readersRefuseWhatIsNotTheirs()
{
    QFETCH(TReader, reader);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    TImportedData data;
    QString error;
    QVERIFY(!reader(content, data, error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Some rows have good records ahead of the bad one; even those must not be left behind, as
    // half an import would look like a whole one.
    QVERIFY(data.entries.isEmpty());
}

// Read and imported, every value the source kept secret is in a field that
// Strova hides, whatever the source called it; the others show.
void TestImportReaders::secretsStaySecretInTheDatabase()
{
    // The file system goes in before the repository is created, because the repository is given a
    // path to work with.
    InstallFileSystem(&m_files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TImportedData data;
    QString error;
    QVERIFY2(ReadBitwardenJson(Fixture("bitwarden.json"), data, error), qPrintable(error));
    TRepository repository(dir.filePath("moved.svd"), "pw", "Moved");
    TImportPlace place;
    // The import and the check below use the same list of words, so both judge a field name by one
    // measure.
    place.secretWords = DefaultSecretWords();
    const TImportReport report = ImportInto(repository, data, place);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    // Reading gave four entries, and each has to arrive as an item; an entry lost on the way would
    // otherwise only show as a missing value below.
    QCOMPARE(report.itemsAdded, 4);

    // Value i of an item belongs to field i of its group, and value 0 serves as the title in the
    // key, as in "Build server: 2222". Empty values are left out. A value that occurs twice in one
    // item keeps only the later field, because insert replaces.
    QMap<QString, QPair<QString, bool>> values; // "item: value" -> field, secret
    for (const auto& group : *repository.Groups())
        for (const auto& item : group->Items)
            for (int i = 0; i < item->Values.Count(); ++i)
                if (!item->Values[i]->GetAsText().isEmpty())
                    values.insert(item->Values[0]->GetAsText() + ": " +
                                      item->Values[i]->GetAsText(),
                                  {FromStored(group->Fields[i]->Name),
                                   IsSecretField(*item, i, DefaultSecretWords())});
    // A QVERIFY2 inside a lambda returns from the lambda only, so the checks after a failed one
    // still run. The key is looked up first, since value() would give a default pair for a missing
    // one and hide that it never arrived.
    const auto secret = [&](const QString& key) {
        QVERIFY2(values.contains(key), qPrintable(key));
        QVERIFY2(values.value(key).second, qPrintable(key + " in " + values.value(key).first));
    };
    const auto shown = [&](const QString& key) {
        QVERIFY2(values.contains(key), qPrintable(key));
        QVERIFY2(!values.value(key).second, qPrintable(key + " in " + values.value(key).first));
    };
    // Each kind of item is checked in both directions where it can be: hiding everything would
    // pass the secret checks alone, so ordinary values must be shown as well.
    secret("Build server: Ko9#pLw2!vT");
    secret("Build server: otpauth://totp/Build:deploy?secret=JBFHX9CSUMMI2IFV&issuer=Build");
    secret("Build server: RC-7781-XQ");
    shown("Build server: 2222");
    shown("Build server: deploy");
    secret("Travel card: 4111111111111111");
    secret("Travel card: 737");
    shown("Travel card: Ada Example");
    secret("Me: 078-05-1120");
    secret("Me: X1234567");
    shown("Me: ada@example.com");
}

// The main function made here runs without a GUI application, so no display is needed. The moc
// include after it is required because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestImportReaders)
#include "tst_importreaders.moc"
