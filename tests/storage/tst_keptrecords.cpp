#include "attachedfiles.h"
#include "daycount.h"
#include "keptrecords.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zlib.h>

namespace {

int Mode(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What zlib itself makes of the bytes after a container's header: the
// inflated text, or nothing when they are no zlib stream.
std::optional<QByteArray> Inflated(const QByteArray& container)
{
    QByteArray in = container.mid(19);
    z_stream zip{};
    if (inflateInit(&zip) != Z_OK)
        return std::nullopt;
    QByteArray out(1 << 20, '\0');
    zip.next_in = reinterpret_cast<Bytef*>(in.data());
    zip.avail_in = uInt(in.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = uInt(out.size());
    const int status = inflate(&zip, Z_FINISH);
    out.truncate(qsizetype(zip.total_out));
    inflateEnd(&zip);
    return status == Z_STREAM_END ? std::optional<QByteArray>(out) : std::nullopt;
}

// A group "Web" (Id 3) of Name, Password and Expires.
std::unique_ptr<TGroupObject> WebGroup()
{
    auto group = std::make_unique<TGroupObject>("Web");
    group->Id = 3;
    group->Fields.Add(std::make_unique<TField>("Name", ftString));
    group->Fields.Add(std::make_unique<TField>("Password", ftString));
    group->Fields.Add(std::make_unique<TField>("Expires", ftDate));
    return group;
}

TItemObject* AddItem(TGroupObject& group, const QByteArray& key, const QByteArray& name,
                     const QByteArray& password, double expires)
{
    auto item = std::make_unique<TItemObject>(&group, TItemObject::TLoaded{});
    item->Key = key;
    item->Values.Add(TValue(ftString))->SetText(name);
    item->Values.Add(TValue(ftString))->SetText(password);
    item->Values.Add(TValue(ftDate))->SetDate(expires);
    return group.Items.Add(std::move(item));
}

// The item with its password changed to `password`.
TKeptItem WithPassword(const TItemObject& item, const QByteArray& password)
{
    TKeptItem kept = TKeptItem::Of(item);
    kept.values[1].text = password;
    return kept;
}

QStringList Passwords(const std::vector<TItemVersion>& versions)
{
    QStringList passwords;
    for (const TItemVersion& version : versions)
        passwords << QString::fromUtf8(version.item.values[1].text);
    return passwords;
}

} // namespace

class TestKeptRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TLinuxFileSystem m_files;
    int m_serial = 0;

    QString Data() const { return m_dir.filePath("data/Strova Files/"); }
    // A database of its own for each test: its own store.
    TFolderOwner NextOwner()
    {
        ++m_serial;
        return TFolderOwner::At(m_dir.filePath(QStringLiteral("db%1.svd").arg(m_serial)),
                                45000 + m_serial);
    }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }

    void versionsAreKeptNewestFirstWithinTheLimits_data()
    {
        QTest::addColumn<int>("versions");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("kept");
        // Changes a day apart, from 2026-12-24 to 2027-01-02: the password
        // before each change was p0 .. p9.
        QTest::newRow("ten of ten")
            << 10 << 365 << QStringList{"p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2", "p1", "p0"};
        QTest::newRow("the last three") << 3 << 365 << QStringList{"p9", "p8", "p7"};
        // On 2027-01-02 (the last change), four days back is 2026-12-29.
        QTest::newRow("four days") << 10 << 4 << QStringList{"p9", "p8", "p7", "p6", "p5"};
        QTest::newRow("no age limit") << 2 << 0 << QStringList{"p9", "p8"};
        QTest::newRow("none kept") << 0 << 365 << QStringList{};
    }
    void versionsAreKeptNewestFirstWithinTheLimits()
    {
        QFETCH(int, versions);
        QFETCH(int, days);
        QFETCH(QStringList, kept);
        const TKeptRecords store(Data(), NextOwner(), "secret");
        auto group = WebGroup();
        TItemObject* item = AddItem(*group, "261224100000.3", "Mail", "p0", 0);
        const QDateTime first(QDate(2026, 12, 24), QTime(10, 0), Qt::UTC);
        for (int i = 0; i < 10; ++i) {
            const TKeptItem former = TKeptItem::Of(*item);
            item->Values[1]->SetText("p" + QByteArray::number(i + 1));
            store.KeepVersion(former, TKeptItem::Of(*item), {versions, days, 30}, first.addDays(i));
        }
        const std::vector<TItemVersion> found = store.Versions(item->Key);
        QCOMPARE(Passwords(found), kept);
        for (const TItemVersion& version : found)
            QCOMPARE(version.changed, QStringList{"Password"});
    }

    void aSaveThatChangedNothingKeepsNoVersion()
    {
        const TKeptRecords store(Data(), NextOwner(), "secret");
        auto group = WebGroup();
        const TItemObject* item = AddItem(*group, "270101100000.3", "Mail", "same", 46000.5);
        store.KeepVersion(TKeptItem::Of(*item), TKeptItem::Of(*item), {});
        QVERIFY(store.Versions(item->Key).empty());
        store.KeepVersion(TKeptItem::Of(*item), WithPassword(*item, "other"), {});
        QCOMPARE(store.Versions(item->Key).size(), std::size_t(1));
        QVERIFY(store.RemoveVersion(store.Versions(item->Key).front().id));
        QVERIFY(store.Versions(item->Key).empty());
    }

    // A version comes back into the fields of its names, wherever the
    // group has moved them since; a field added since starts empty.
    void aVersionFollowsTheFieldsByName()
    {
        auto group = WebGroup();
        const TItemObject* item = AddItem(*group, "270101100000.3", "Mail", "old", 46100);
        const TKeptItem kept = TKeptItem::Of(*item);
        auto changed = std::make_unique<TGroupObject>("Web");
        changed->Fields.Add(std::make_unique<TField>("PASSWORD", ftString));
        changed->Fields.Add(std::make_unique<TField>("Notes", ftMemo));
        changed->Fields.Add(std::make_unique<TField>("Name", ftString));
        changed->Fields.Add(std::make_unique<TField>("Expires", ftDate));
        const std::unique_ptr<TItemObject> made = kept.Make(*changed);
        QCOMPARE(made->Values.Count(), 4);
        QCOMPARE(made->Values[0]->Text(), QByteArray("old"));
        QCOMPARE(made->Values[1]->Text(), QByteArray());
        QCOMPARE(made->Values[2]->Text(), QByteArray("Mail"));
        QCOMPARE(made->Values[3]->Date(), 46100.0);
        QCOMPARE(made->Key, QByteArray("270101100000.3"));
    }

    // Kept under the password, a record reads back with it and shows
    // nothing without it; unprotected, the same bytes are a plain zlib
    // stream, which shows the look is one that would see the values.
    void recordsArePrivateAndEncrypted_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("readable");
        QTest::newRow("protected") << QByteArray("s3cret pass") << false;
        QTest::newRow("no password") << QByteArray() << true;
    }
    void recordsArePrivateAndEncrypted()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, readable);
        const mode_t previous = ::umask(0);
        const TFolderOwner owner = NextOwner();
        const TKeptRecords store(Data(), owner, password);
        auto group = WebGroup();
        TItemObject* item = AddItem(*group, "270101100000.3", "Mail", "Tr0ub4dor&3", 0);
        store.KeepVersion(TKeptItem::Of(*item), WithPassword(*item, "hunter2"), {});
        TDeletedRecord deleted;
        deleted.group = TKeptGroup::Of(*group);
        deleted.items.push_back(TKeptItem::Of(*item));
        store.KeepDeleted(deleted);
        ::umask(previous);

        QCOMPARE(Mode(Data()), 0700);
        QCOMPARE(Mode(store.Folder()), 0700);
        const QStringList names = QDir(store.Folder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), 3); // the owner's marker, a version, a deleted item
        for (const QString& name : names) {
            const QString path = store.Folder() + name;
            QCOMPARE(Mode(path), 0600);
            QVERIFY2(!name.contains("Mail") && !name.contains("Tr0ub"), qPrintable(name));
            if (name.startsWith(".~strova~"))
                continue;
            const QByteArray bytes = Read(path);
            QCOMPARE(bytes.left(3), QByteArray("svf"));
            QVERIFY(!bytes.contains("Tr0ub4dor") && !bytes.contains("TWFpbA")); // "Mail"
            const std::optional<QByteArray> inflated = Inflated(bytes);
            QCOMPARE(inflated.has_value(), readable);
            if (inflated)
                QVERIFY(inflated->contains(QByteArray("Tr0ub4dor&3").toBase64()));
        }
        // With the password it all comes back; under another, nothing.
        QCOMPARE(Passwords(store.Versions(item->Key)), QStringList{"Tr0ub4dor&3"});
        QCOMPARE(store.Deleted().size(), std::size_t(1));
        QCOMPARE(store.Deleted().front().items.front().Name(), QString("Mail"));
        const TKeptRecords wrong(Data(), owner, password + "x");
        QVERIFY(wrong.Versions(item->Key).empty());
        QVERIFY(wrong.Deleted().empty());
        // Another database never sees them.
        QVERIFY(TKeptRecords(Data(), NextOwner(), password).Deleted().empty());
    }

    // A deleted item's folder of files stays while it is kept, and goes
    // with it once its days are over (unless an item has the key again).
    void expiredItemsGoWithTheirFiles()
    {
        const TFolderOwner owner = NextOwner();
        const TKeptRecords store(Data(), owner, "pw");
        const TAttachedFiles files(Data(), owner);
        auto group = WebGroup();
        QList<QByteArray> keys{"261201100000.3", "261201100001.3", "270101100000.3"};
        for (const QByteArray& key : keys) {
            const TItemObject* item = AddItem(*group, key, "item " + key, "pw", 0);
            QFile file(files.MakeFolder(key) + "scan.pdf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("pdf");
            file.close();
            TDeletedRecord deleted;
            deleted.group = TKeptGroup::Of(*group);
            deleted.items.push_back(TKeptItem::Of(*item));
            // The first two on 1 December, the last on 1 January.
            store.KeepDeleted(deleted, key.startsWith("2612")
                                           ? QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC)
                                           : QDateTime(QDate(2027, 1, 1), QTime(10, 0), Qt::UTC));
        }
        // On 2 January, 30 days back is 3 December; the second key is an
        // item's again.
        store.Expire(
            {10, 365, 30}, [](const QByteArray& key) { return key == "261201100001.3"; },
            QDateTime(QDate(2027, 1, 2), QTime(10, 0), Qt::UTC));
        QStringList left;
        for (const TDeletedRecord& record : store.Deleted())
            left << record.id;
        QCOMPARE(left, QStringList{"270101100000.3"});
        QVERIFY(!QFileInfo::exists(files.FolderOf(keys[0])));
        QCOMPARE(files.Names(keys[1]), QStringList{"scan.pdf"});
        QCOMPARE(files.Names(keys[2]), QStringList{"scan.pdf"});
        // The re-key reaches the store and the kept item's folder.
        QCOMPARE(store.RekeyKeys(), (QList<QByteArray>{store.FolderKey(), keys[2]}));
    }

    // A copy of the database (Save As) takes every record, the versions
    // under the items' new keys, a deleted item's files in a folder of its own.
    void aCopyTakesTheRecordsUnderItsOwnKeys()
    {
        const TFolderOwner owner = NextOwner(), copyOwner = NextOwner();
        const TKeptRecords store(Data(), owner, "pw"), copy(Data(), copyOwner, "pw");
        const TAttachedFiles files(Data(), owner);
        auto group = WebGroup();
        TItemObject* live = AddItem(*group, "270102100000.3", "Live", "a", 0);
        store.KeepVersion(TKeptItem::Of(*live), WithPassword(*live, "b"), {});
        const TItemObject* gone = AddItem(*group, "270102100001.3", "Gone", "c", 0);
        QFile file(files.MakeFolder(gone->Key) + "id.png");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        TDeletedRecord deleted;
        deleted.group = TKeptGroup::Of(*group);
        deleted.items.push_back(TKeptItem::Of(*gone));
        store.KeepDeleted(deleted);
        const QDateTime moment(QDate(2027, 1, 3), QTime(8, 0), Qt::UTC);
        store.CopyTo(copy, {{live, live->Key, "270103080000.3"}}, moment);

        QCOMPARE(Passwords(copy.Versions("270103080000.3")), QStringList{"a"});
        QVERIFY(copy.Versions(live->Key).empty());
        const std::vector<TDeletedRecord> copied = copy.Deleted();
        QCOMPARE(copied.size(), std::size_t(1));
        const QByteArray newKey = copied.front().items.front().key;
        QVERIFY(newKey != gone->Key);
        QCOMPARE(TAttachedFiles(Data(), copyOwner).Claim(newKey).state, TFolderClaim::Own);
        QCOMPARE(Read(files.FolderOf(newKey) + "id.png"), QByteArray("png"));
        // The original keeps its own.
        QCOMPARE(store.Deleted().front().items.front().key, gone->Key);
        QCOMPARE(Read(files.FolderOf(gone->Key) + "id.png"), QByteArray("png"));
    }
};

QTEST_GUILESS_MAIN(TestKeptRecords)
#include "tst_keptrecords.moc"
