/*
 * Imports a fixed set of hand-made entries into Strova databases and checks the report, the
 * repository in memory and the file on disk. HandMade supplies the entries, and the helpers turn
 * groups and items into values that can be compared before and after. The cases cover an existing
 * database, the choice of the group to reuse, a backup that cannot be made, and a database that
 * doesn't exist yet. Each uses a database name of its own in one shared temporary folder, while
 * attachments and backups go to common folders. The file system has to be installed before any of
 * them runs.
 */
#include "importinto.h"

#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "attachment.h"
#include "backupcopy.h"
#include "daycount.h"
#include "fieldroles.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An unreadable file gives the same empty bytes as an empty one, so a comparison means something
// only if one side is known to have content.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text without a zone is read as local time, matching the zone-less text that the checks compare
// with later.
QDateTime At(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Each item as everything the file keeps of it, in order.
QList<QByteArray> Described(const TGroupContainer& groups)
{
    // The list is flat: a line for the group's definition, then one for each of its items. A group
    // with two items takes three places, which the index arithmetic in the tests relies on.
    QList<QByteArray> items;
    for (const auto& group : groups) {
        QByteArray fields = group->Name + ':' + QByteArray::number(group->Id);
        for (const auto& field : group->Fields)
            fields += '|' + field->Name + '/' + QByteArray::number(field->FieldType);
        items << fields;
        for (const auto& item : group->Items) {
            // 17 significant digits tell any two doubles apart, so even the smallest change of a
            // time shows.
            QByteArray text = group->Name + '|' + item->Key + '|' +
                              QByteArray::number(item->Created, 'g', 17) + '|' +
                              QByteArray::number(item->Modified, 'g', 17);
            for (const TValue& value : item->Values)
                text += '|' +
                        (value.IsDate() ? QByteArray::number(value.Date(), 'g', 17) : value.Text());
            items << text;
        }
    }
    return items;
}

// Matches the exact bytes, case included, and returns null if there is no such group. The tests
// dereference the result at once.
const TGroupObject* GroupNamed(const TGroupContainer& groups, const QByteArray& name)
{
    for (const auto& group : groups)
        if (group->Name == name)
            return group.get();
    return nullptr;
}

// The value of the field `name` of the group's item at `index`.
QString ValueOf(const TGroupObject& group, int index, const char* name)
{
    const int at = group.Fields.IndexOfName(QString::fromUtf8(name));
    // The marker tells a missing field from an empty value. `index` must be that of an existing
    // item.
    return at < 0 ? QStringLiteral("<no field>") : group.Items[index]->Values[at]->GetAsText();
}

bool SecretAt(const TGroupObject& group, int index, const char* name)
{
    // Asks by the field's name and the default secret words, the way a field is recognised as
    // secret after the import.
    return IsSecretField(*group.Items[index], group.Fields.IndexOfName(QString::fromUtf8(name)),
                         DefaultSecretWords());
}

// What a reader of a KeePass file or a Bitwarden export could hand over.
TImportedData HandMade()
{
    // Six entries, each for a rule of its own: Mail with everything, Books in a nested group,
    // Forum as the duplicate, a card, a note, and a note that is too long. The counts expected in
    // the tests come from this set.
    TImportedData data;
    TImportedEntry mail;
    mail.groupPath = {QStringLiteral("Internet")};
    mail.title = QStringLiteral("Mail");
    mail.userName = QStringLiteral("ann@example.org");
    mail.password = QStringLiteral("s3cr\u00e9t p\u00e4ss");
    // The second address has no field in an ordinary login, so the import makes "Address 2" for
    // it.
    mail.urls = {QStringLiteral("https://mail.example.org"),
                 QStringLiteral("https://webmail.example.org")};
    mail.notes = QStringLiteral("first line\nsecond line");
    mail.totp = QStringLiteral("otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV");
    // The first flag marks a value as secret. Recovery code gets "(secret)" added to its field's
    // name for it, Account id does not.
    mail.fields = {{QStringLiteral("Recovery code"), QStringLiteral("1234-5678"), true, false},
                   {QStringLiteral("Account id"), QStringLiteral("A-77"), false, false}};
    // The length is given because the text holds a zero byte; without it the array would end after
    // "one".
    mail.files = {{QStringLiteral("keys.txt"), QByteArray("one\0two\n", 8)}};
    mail.created = At("2019-04-02T10:11:12");
    mail.modified = At("2021-12-31T23:59:58");
    // Copied before `history` is set, so the former version has no history of its own.
    TImportedEntry former = mail;
    former.password = QStringLiteral("older");
    mail.history = {former};
    data.entries << mail;

    TImportedEntry nested;
    // A path of two names ends up in one group called "Internet / Shops".
    nested.groupPath = {QStringLiteral("Internet"), QStringLiteral("Shops")};
    nested.title = QStringLiteral("Books");
    nested.userName = QStringLiteral("ann");
    nested.password = QStringLiteral("pw");
    data.entries << nested;

    // Already in the database, as the user typed it there.
    TImportedEntry known;
    // Title, user name and password equal those of the Forum item in the first test's database. In
    // a new database this is an ordinary item.
    known.groupPath = {QStringLiteral("Internet")};
    known.title = QStringLiteral("Forum");
    known.userName = QStringLiteral("ann");
    known.password = QStringLiteral("forum-pw");
    data.entries << known;

    TImportedEntry card;
    // Has no group path, so the kind decides: cards go to "Bank cards" and notes to "Notes".
    card.kind = TImportedKind::Card;
    card.title = QStringLiteral("Visa");
    // Both are marked secret, but only "Card number" needs the added "(secret)"; the name CVC is
    // already among the secret words.
    card.fields = {{QStringLiteral("Card number"), QStringLiteral("4111111111111111"), true, false},
                   {QStringLiteral("CVC"), QStringLiteral("123"), true, false},
                   {QStringLiteral("Name on card"), QStringLiteral("Ann Example"), false, false}};
    data.entries << card;

    TImportedEntry note;
    note.kind = TImportedKind::Note;
    note.title = QStringLiteral("Wi-Fi at home");
    note.notes = QStringLiteral("router in the hall");
    data.entries << note;

    // Longer than a value holds: 10,240 bytes of it are carried.
    TImportedEntry diary;
    diary.kind = TImportedKind::Note;
    diary.title = QStringLiteral("Diary");
    // An umlaut takes two bytes in UTF-8, so 5,000 of them and the x make 10,001. The limit of
    // 10,240 then leaves room for 239 of the 300 y.
    diary.notes = QString(5000, QChar(0x00e4)) + QStringLiteral("x"); // 10,001 bytes
    diary.notes += QString(300, QLatin1Char('y'));                    // 10,301
    data.entries << diary;

    // Stands for a remark by the reader, which the import has to pass on in its own report.
    data.notCarried << QStringLiteral("'Mail': a field reference");
    return data;
}

using TFieldList = QList<QPair<QByteArray, uint8_t>>;

// The fields that Mail needs, named as the import names them. A group that has them all can take
// the item without a change to its definition.
const TFieldList kLoginFields{{"Title", ftString},     {"User name", ftString},
                              {"Password", ftString},  {"Address", ftString},
                              {"Notes", ftMemo},       {"TOTP (secret)", ftString},
                              {"Address 2", ftString}, {"Recovery code (secret)", ftString},
                              {"Account id", ftString}};

} // namespace

// Each test builds its own database and imports the same entries, so the differences in the
// reports come from what was there before.
class TestImportInto : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_files;
    QTemporaryDir m_dir;

    QString FilesFolder() const
    {
        return m_dir.filePath(QStringLiteral("files")) + QLatin1Char('/');
    }
    // The places shared by the tests. The secret words keep the value a new TImportPlace has.
    TImportPlace Place() const
    {
        TImportPlace place;
        place.filesFolder = FilesFolder();
        place.backupFolder = m_dir.filePath(QStringLiteral("backup")) + QLatin1Char('/');
        return place;
    }

private slots:
    void initTestCase()
    {
        // Must come before the first database is written or opened. If this function fails, Qt
        // Test runs none of the tests.
        InstallFileSystem(&m_files);
        QVERIFY(m_dir.isValid());
    }

    // Imports twice into a database that already has a group "Internet". The first run has to add
    // only what is new and leave the old items exactly as they were; the second has to find
    // nothing to do.
    void addsIntoAnExistingDatabaseOnceAndChangesNothingThere()
    {
        const QString path = m_dir.filePath(QStringLiteral("existing.svd"));
        QVERIFY(WriteTestDatabase(
            path,
            {TTestGroup("Internet", kLoginFields,
                        {{"Forum", "ann", "forum-pw"},
                         {"Bank", "ann1", "bank-pw", "https://bank.example"}}),
             TTestGroup("Diary", {{"Day", ftDate}, {"Text", ftMemo}}, {{"45000", "quiet"}})},
            "db-password"));
        // The file's bytes before the import, to be compared with the content of the backup.
        const QByteArray original = ReadAll(path);
        QList<QByteArray> before;
        {
            // The block ends this repository before the file is opened again, so the later checks
            // see what was written and not what was in memory.
            TRepository repository(path, "db-password", QByteArray());
            QVERIFY(repository.Open());
            before = Described(*repository.Groups());
            const TImportReport first = ImportInto(repository, HandMade(), Place());
            QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
            // Six entries less Forum, which is there already.
            QCOMPARE(first.itemsAdded, 5);
            QCOMPARE(first.duplicatesSkipped, 1);
            // "Internet" is reused; the others are new.
            QCOMPARE(first.groupsAdded, 3);
            // In the order in which the entries first need them, the reused group included.
            QCOMPARE(first.groups,
                     (QStringList{QStringLiteral("Internet"), QStringLiteral("Internet / Shops"),
                                  QStringLiteral("Bank cards"), QStringLiteral("Notes")}));
            QCOMPARE(first.filesAttached, 1);
            // The reader's remark, the shortened diary and the history that was left behind.
            QCOMPARE(first.notCarried.size(), 3);
            QCOMPARE(first.notCarried[0], QStringLiteral("'Mail': a field reference"));
            QCOMPARE(first.notCarried[1],
                     QStringLiteral("'Diary': 'Text' is longer than 10240 bytes; only its start "
                                    "was carried"));
            QVERIFY(first.notCarried[2].contains(QLatin1String("history")));
            // The copy made first holds the database as it was.
            QVERIFY(!first.backupCopy.isEmpty());
            QFile copy(first.backupCopy);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            // Reading the header moves the file's position past it, so readAll below returns just
            // the database. The order of the two calls matters.
            QVERIFY(ReadBackupHeader(copy).has_value());
            QCOMPARE(copy.readAll(), original);
        }
        TRepository repository(path, "db-password", QByteArray());
        QVERIFY(repository.Open());
        const TGroupContainer& groups = *repository.Groups();
        // Internet's definition and its two items, then Diary's and its item.
        const QList<QByteArray> after = Described(groups);
        // Before, the list was Internet, Forum, Bank, Diary and its item. Mail now stands at index
        // 3, so the last two moved from 3 and 4 to 4 and 5.
        QCOMPARE(after.mid(0, 3), before.mid(0, 3));
        QCOMPARE(after.mid(4, 2), before.mid(3, 2));

        const TGroupObject& internet = *GroupNamed(groups, "Internet");
        // The same number of fields as before: the import added none to the reused group.
        QCOMPARE(internet.Fields.Count(), kLoginFields.size());
        QCOMPARE(internet.Items.Count(), 3);
        // Index 2, because new items go after Forum and Bank.
        QCOMPARE(ValueOf(internet, 2, "Title"), QStringLiteral("Mail"));
        QCOMPARE(ValueOf(internet, 2, "User name"), QStringLiteral("ann@example.org"));
        QCOMPARE(ValueOf(internet, 2, "Password"), QStringLiteral("s3cr\u00e9t p\u00e4ss"));
        QCOMPARE(ValueOf(internet, 2, "Address"), QStringLiteral("https://mail.example.org"));
        QCOMPARE(ValueOf(internet, 2, "Address 2"), QStringLiteral("https://webmail.example.org"));
        QCOMPARE(ValueOf(internet, 2, "Notes"), QStringLiteral("first line\nsecond line"));
        QCOMPARE(ValueOf(internet, 2, "TOTP (secret)"),
                 QStringLiteral("otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV"));
        QCOMPARE(ValueOf(internet, 2, "Recovery code (secret)"), QStringLiteral("1234-5678"));
        QCOMPARE(ValueOf(internet, 2, "Account id"), QStringLiteral("A-77"));
        QVERIFY(SecretAt(internet, 2, "Password"));
        QVERIFY(SecretAt(internet, 2, "TOTP (secret)"));
        QVERIFY(SecretAt(internet, 2, "Recovery code (secret)"));
        // A field not marked secret must not come to look like one through its new name.
        QVERIFY(!SecretAt(internet, 2, "Account id"));
        QVERIFY(!SecretAt(internet, 2, "User name"));
        const TItemObject& mail = *internet.Items[2];
        QCOMPARE(daycount::ToDateTime(mail.Created).toString(Qt::ISODate),
                 QStringLiteral("2019-04-02T10:11:12"));
        QCOMPARE(daycount::ToDateTime(mail.Modified).toString(Qt::ISODate),
                 QStringLiteral("2021-12-31T23:59:58"));
        const TAttachedFiles files(FilesFolder(), TFolderOwner::Of(repository));
        QCOMPARE(files.Names(mail.Key), QStringList{QStringLiteral("keys.txt")});
        const QString unpacked = m_dir.filePath(QStringLiteral("keys.txt"));
        // Attachments are encrypted with the database's password.
        QVERIFY(UnpackAttachment(files.FolderOf(mail.Key) + QStringLiteral("keys.txt"), unpacked,
                                 "db-password"));
        QCOMPARE(ReadAll(unpacked), QByteArray("one\0two\n", 8));

        const TGroupObject& shops = *GroupNamed(groups, "Internet / Shops");
        QCOMPARE(ValueOf(shops, 0, "Title"), QStringLiteral("Books"));
        QCOMPARE(FromStored(shops.Fields[0]->Name), QStringLiteral("Title"));
        const TGroupObject& cards = *GroupNamed(groups, "Bank cards");
        QCOMPARE(ValueOf(cards, 0, "Card number (secret)"), QStringLiteral("4111111111111111"));
        QVERIFY(SecretAt(cards, 0, "Card number (secret)"));
        QVERIFY(SecretAt(cards, 0, "CVC"));
        QCOMPARE(ValueOf(cards, 0, "Name on card"), QStringLiteral("Ann Example"));
        QVERIFY(!SecretAt(cards, 0, "Name on card"));
        const TGroupObject& notes = *GroupNamed(groups, "Notes");
        QCOMPARE(ValueOf(notes, 0, "Text"), QStringLiteral("router in the hall"));
        // 10,000 bytes of umlauts, the x and 239 y make exactly 10,240 bytes.
        QCOMPARE(ValueOf(notes, 1, "Text"), QString(5000, QChar(0x00e4)) + QStringLiteral("x") +
                                                QString(239, QLatin1Char('y')));
        // A memo field, since notes can have several lines.
        QCOMPARE(notes.Fields[1]->FieldType, ftMemo);

        // The second time there is nothing new: nothing is written at all.
        const QByteArray imported = ReadAll(path);
        const TImportReport second = ImportInto(repository, HandMade(), Place());
        QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
        QCOMPARE(second.itemsAdded, 0);
        QCOMPARE(second.groupsAdded, 0);
        // All six this time. The diary is recognised too, although only its start was stored.
        QCOMPARE(second.duplicatesSkipped, 6);
        QCOMPARE(second.filesAttached, 0);
        // Without a change there is nothing to protect, so no copy is made.
        QVERIFY(second.backupCopy.isEmpty());
        QCOMPARE(ReadAll(path), imported);
    }

    void groupOfAnotherKindIsNotReused_data()
    {
        QTest::addColumn<TFieldList>("fields");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QByteArray>("expected");
        // The database has a group "INTERNET". When it can't take the item, the new group becomes
        // "Internet (2)", as names differing only in case count as the same.
        QTest::newRow("another kind")
            << TFieldList{{"Day", ftDate}} << false << QByteArray("Internet (2)");
        // The first six fields leave out Address 2, Recovery code and Account id, which Mail
        // needs.
        QTest::newRow("a field missing")
            << kLoginFields.mid(0, 6) << false << QByteArray("Internet (2)");
        QTest::newRow("read-only") << kLoginFields << true << QByteArray("Internet (2)");
        // A suitable group is reused under the spelling it has.
        QTest::newRow("the same kind") << kLoginFields << false << QByteArray("INTERNET");
    }

    void groupOfAnotherKindIsNotReused()
    {
        QFETCH(TFieldList, fields);
        QFETCH(bool, readOnly);
        // Stays in memory: nothing here saves it or opens the file.
        TRepository repository(m_dir.filePath(QStringLiteral("kinds.svd")), QByteArray(),
                               QByteArray());
        AddTestGroups(repository, {TTestGroup("INTERNET", fields, {}, readOnly)});
        const QList<QByteArray> before = Described(*repository.Groups());
        TImportedData data = HandMade();
        // Mail alone, so the report names one group.
        data.entries = data.entries.mid(0, 1);
        const TImportReport report = PreviewImport(repository, data, Place());
        // QTEST compares with the column of the current row. An empty report would give an empty
        // name and fail.
        QTEST(report.groups.value(0).toUtf8(), "expected");
        // A preview counts what an import would add, although nothing is added.
        QCOMPARE(report.itemsAdded, 1);
        // A preview changes nothing.
        QCOMPARE(repository.Groups()->Count(), 1);
        QCOMPARE(Described(*repository.Groups()), before);
    }

    // The import must stop before its first change if the copy fails, so both the repository in
    // memory and the file are compared with their earlier state.
    void changesNothingWithoutABackupCopy()
    {
        const QString path = m_dir.filePath(QStringLiteral("nocopy.svd"));
        QVERIFY(
            WriteTestDatabase(path, {TTestGroup("Internet", kLoginFields, {{"Forum", "ann"}})}));
        const QByteArray original = ReadAll(path);
        TImportPlace place = Place();
        // A file where the backup folder should be.
        place.backupFolder = m_dir.filePath(QStringLiteral("nocopy.svd")) + QLatin1Char('/');
        TRepository repository(path, QByteArray(), QByteArray());
        QVERIFY(repository.Open());
        const QList<QByteArray> before = Described(*repository.Groups());
        const TImportReport report = ImportInto(repository, HandMade(), place);
        QVERIFY(report.error.contains(QLatin1String("backup copy")));
        QCOMPARE(report.itemsAdded, 0);
        QCOMPARE(Described(*repository.Groups()), before);
        QCOMPARE(ReadAll(path), original);
    }

    // The file does not exist and the repository is neither opened nor saved first; the import
    // itself has to write it.
    void makesANewDatabase()
    {
        const QString path = m_dir.filePath(QStringLiteral("new.svd"));
        {
            TRepository repository(path, "new-password", "Moved in");
            const TImportReport report = ImportInto(repository, HandMade(), Place());
            QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
            // Forum counts as new here, so all six entries go in.
            QCOMPARE(report.itemsAdded, 6);
            // "Internet", "Internet / Shops", "Bank cards" and "Notes".
            QCOMPARE(report.groupsAdded, 4);
            // There was no earlier file to copy.
            QVERIFY(report.backupCopy.isEmpty());
        }
        // Opened afresh with the same password, which shows that the items reached the disk.
        TRepository reread(path, "new-password", QByteArray());
        QVERIFY(reread.Open());
        QCOMPARE(reread.TotalItems(), 6);
    }
};

QTEST_GUILESS_MAIN(TestImportInto)
#include "tst_importinto.moc"
