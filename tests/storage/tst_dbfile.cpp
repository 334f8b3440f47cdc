/*
 * Tests the database file format in both directions: databases built in memory are serialized and
 * read back, and hand-made bodies show what the reader does with short, oversized, cut or random
 * input. Load runs ReadHeader and then ReadBody over bytes in memory and reports how that ended;
 * TBody writes raw body fields, and FileWithBody puts a header, filler and encryption around them.
 * The tests keep three endings apart: success, a load code for a broken limit, and a thrown
 * TStorageError for a broken structure. Tests about saving, opening and digests work on real files
 * in temporary directories.
 */
#include "bytestream.h"
#include "dbfile.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "model.h"
#include "rc6.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Keeps the two kinds of failure apart. After a TStorageError threw is set and loadError stays 0;
// otherwise loadError is what ReadBody returned. The repository is there in both cases, so a test
// can look at the groups that were kept.
struct TLoadResult
{
    bool threw = false;
    int32_t loadError = 0;
    std::unique_ptr<TRepository> repository;
};

// Reads the bytes directly, without TRepository::Open. Only TStorageError becomes a result; an
// exception of another kind leaves this function and fails the test.
TLoadResult Load(const QByteArray& file, const QByteArray& password, bool groupsOnly = false)
{
    TLoadResult result;
    // The title is passed in empty, so a title found after loading came from the file.
    result.repository = std::make_unique<TRepository>("/nonexistent/x.svd", password, QByteArray());
    result.repository->GroupsOnly = groupsOnly;
    // QBuffer wants an array it may write to, so the const argument is copied. Buffer and copy are
    // gone once the result is used, so the loaded repository has to hold its texts itself.
    QByteArray copy = file;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    try {
        // The header comes first: it leaves the stream at the start of the body and gives the
        // filler count, without which ReadBody could not tell where the body ends in its last
        // block.
        const int filler = ReadHeader(*result.repository, stream);
        result.loadError = ReadBody(*result.repository, stream, filler);
    } catch (const TStorageError&) {
        result.threw = true;
    }
    return result;
}

// A file whose body is exactly `body`, with its filler, under `password`.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pairs a valid header with any bytes as the body, so tests can store things the serializer would
// not write. Header and body are made with the same password.
QByteArray FileWithBody(const QByteArray& body, const QByteArray& password = QByteArray())
{
    TRepository repository("/nonexistent/x.svd", password, "Crafted");
    QByteArray file = SerializeDatabase(repository); // header only: no groups
    // Fills up to whole 16-byte blocks. The outer remainder turns 16 into 0 for a body that
    // already fits: 39 bytes get 16 - 7 = 9, 48 bytes get none.
    const int filler = int((16 - body.size() % 16) % 16);
    // Byte 11 is the filler count. The serializer saw no body and left 0 here, which would make
    // the reader take the spaces for data.
    file[11] = char(filler);
    QByteArray tail = body + QByteArray(filler, ' ');
    // Padding has to be done by now, because the filler is encrypted together with the body as one
    // run of whole blocks.
    EncryptBuffer(tail.data(), tail.size(), password);
    return file + tail;
}

// Writes body structures field by field, as the file stores them.
class TBody
{
public:
    // Like the other writers, returns the same object after the write, so that a chain of calls
    // reads in file order.
    TBody& Int(int32_t v) { return m_out.WriteInt32(v), *this; }
    TBody& Double(double v) { return m_out.WriteDouble(v), *this; }
    TBody& Byte(uint8_t v) { return m_out.WriteByte(v), *this; }
    TBody& Text(const QByteArray& t)
    {
        // The length comes from the text itself, so a negative length, or one that promises more
        // bytes than follow, has to be written with Int alone.
        return Int(int32_t(t.size())), m_out.WriteRaw(t.constData(), t.size()), *this;
    }
    // Everything of a group up to and including its template.
    TBody& GroupHead(int32_t id, const QByteArray& name, const QByteArray& templ = QByteArray())
    {
        // With the name "g" and no template this makes 4 + 5 + 4 + 8 + 2 + 4 = 27 bytes. The field
        // count has to come next.
        return Int(id).Text(name).Int(0).Double(40000).Byte(0).Byte(1).Text(templ);
    }
    // Ends with Reserved, the one place inside an item where a body may validly stop, and only for
    // the last item. Otherwise the value count follows.
    TBody& ItemHead(const QByteArray& key = "060315140709.1")
    {
        return Text(key).Double(1).Double(2).Int(0);
    }
    // One group with one text field and one item, up to the item's values.
    TBody& UpToValues()
    {
        // In order: group count, group head, field count, the field, item count, item head. The
        // next Int is the value count, and with a single field 1 is the largest count that fits.
        return Int(1).GroupHead(1, "g").Int(1).Text("f").Byte(ftString).Int(1).ItemHead();
    }
    // Declared before m_out because members are initialized in this order and the writer is built
    // on this array.
    QByteArray bytes;

private:
    TByteWriter m_out{bytes};
};

// Gives the item one value for each field, in field order, so the group's fields have to be
// complete before the call. A date field uses up a position in texts too, and a position past the
// end of texts gives an empty text.
void AddItem(TGroupObject* group, const QByteArrayList& texts, double date)
{
    auto item = std::make_unique<TItemObject>(group);
    for (int i = 0; i < group->Fields.Count(); ++i) {
        TValue* value = item->Values.Add(TValue(group->Fields[i]->FieldType));
        if (value->IsDate())
            value->SetDate(date);
        else
            value->SetText(texts.value(i));
    }
    // Not zero, so that a Reserved lost on the way to the file and back would show.
    item->Reserved = 77;
    group->Items.Add(std::move(item));
}

// Two groups with every field kind, an empty group and non-ASCII text.
void Populate(TRepository& repository)
{
    auto cards = std::make_unique<TGroupObject>("Cards");
    cards->Fields.Add(std::make_unique<TField>("Number", ftString));
    cards->Fields.Add(std::make_unique<TField>("Notes", ftMemo));
    cards->Fields.Add(std::make_unique<TField>("Expires", ftDate));
    cards->Template = "{Number}{TAB}";
    cards->AutoPasteEnabled = false;
    cards->IconIndex = 5;
    cards->ReadOnly = true;
    // The list takes ownership; the returned pointer is what the items are added through.
    TGroupObject* group = repository.Groups()->Add(std::move(cards));
    AddItem(group, {"4111 1111 1111 1111", "line one\r\nline two"}, 46000.5);
    AddItem(group, {"Ünïcødé ключ", QByteArray()}, 0);
    repository.Groups()->Add(std::make_unique<TGroupObject>("Empty"));
    auto sites = std::make_unique<TGroupObject>("Sites");
    // Set before the group is added, since the lookup below and several tests find the group by
    // this Id.
    sites->Id = 42;
    sites->Fields.Add(std::make_unique<TField>("Login", ftString));
    repository.Groups()->Add(std::move(sites));
    // Has to stay the last item, with this one text: everyTruncationFailsOrIsAValidShortForm
    // counts on its values being the final 22 bytes of the body.
    AddItem(repository.Groups()->FindById(42), {"me@example.org"}, 0);
}

} // namespace

// Qt Test finds the private slots through moc, which is why the .moc file is included at the end.
// A slot whose name ends in _data fills a table, and the slot of the same name without that ending
// runs once for each row.
class TestDbFile : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_fileSystem;

private slots:
    // Qt Test calls this before the first test, so the file system is in place before a repository
    // is saved or opened. The pointer is to a member, which lives as long as the test object.
    void initTestCase() { InstallFileSystem(&m_fileSystem); }

    // Without groups not even a group count is written: 40 fixed bytes and the 11 of the title
    // make 51, with no filler.
    void emptyDatabaseIs51Bytes()
    {
        TRepository repository("/nonexistent/x.svd", QByteArray(), "My database");
        const QByteArray file = SerializeDatabase(repository);
        QCOMPARE(file.size(), 51);
        QCOMPARE(file.left(10), QByteArray("StrovaData"));
        QCOMPARE(file[10], char(0));
        QCOMPARE(file[11], char(0));
        // The title length, 11, as a little-endian number. It stays readable without decryption.
        QCOMPARE(file.mid(12, 4), QByteArray("\x0b\0\0\0", 4));
        // 32 of the 35 header bytes are encrypted; the last 3 (the end of the
        // creation date) stay plain.
        QVERIFY(!file.contains("My database"));
        // Compares with the date's bytes as they lie in memory, so it expects the machine to use
        // the byte order of the file.
        QCOMPARE(file.right(3),
                 QByteArray(reinterpret_cast<const char*>(&repository.Created), 8).right(3));
    }

    // The body is 4 (group count) + 4 (Id) + 5 (name) + 4 + 8 + 2 + 4 (empty template) + 4 + 4
    // (empty lists) = 39 bytes. Filler of 9 makes it 48, and 51 + 48 = 99.
    void oneEmptyGroupIs99Bytes()
    {
        TRepository repository("/nonexistent/x.svd", QByteArray(), "My database");
        repository.Groups()->Add(std::make_unique<TGroupObject>("a"));
        const QByteArray file = SerializeDatabase(repository);
        QCOMPARE(file.size(), 99);
        QCOMPARE(int(file[11]), 9);
        QCOMPARE(file.right(9), QByteArray(9, ' '));
        // Unprotected: the 39-byte body is plain.
        QCOMPARE(file.mid(51, 4), QByteArray("\x01\0\0\0", 4)); // group count
        QCOMPARE(file.mid(55, 4), QByteArray("\x01\0\0\0", 4)); // Id
        // 51 of header, then 4 each for group count, Id and name length, put the name at 63.
        QCOMPARE(file.mid(63, 1), QByteArray("a"));
    }

    void everyFieldKindRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("unprotected") << QByteArray();
        QTest::newRow("protected") << QByteArray("correct horse");
        QTest::newRow("non-ascii password") << QByteArray("пароль");
    }
    // Serializes, loads and serializes again. An empty password means an unprotected database,
    // which the flag in byte 10 has to show.
    void everyFieldKindRoundTrips()
    {
        QFETCH(QByteArray, password);
        TRepository original("/nonexistent/x.svd", password, "Fämily");
        Populate(original);
        const QByteArray file = SerializeDatabase(original);
        QCOMPARE(file[10], char(password.isEmpty() ? 0 : 1));
        // Behind the 40 fixed bytes and the title, body and filler together have to fill whole
        // blocks.
        QCOMPARE((file.size() - 40 - original.Title.size()) % 16, 0);

        TLoadResult loaded = Load(file, password);
        QVERIFY(!loaded.threw);
        QCOMPARE(loaded.loadError, 0);
        TRepository& copy = *loaded.repository;
        QCOMPARE(copy.Title, original.Title);
        QCOMPARE(copy.Created, original.Created);
        QCOMPARE(copy.Groups()->Count(), 3);
        // Writing what was read gives the same bytes: nothing was lost.
        QCOMPARE(SerializeDatabase(copy), file);

        // Equal bytes could also come from a reader and a writer that mix up the same two members,
        // so single values are checked as well.
        const TGroupObject* cards = copy.Groups()->At(0);
        QCOMPARE(cards->Template, QByteArray("{Number}{TAB}"));
        QVERIFY(!cards->AutoPasteEnabled);
        QVERIFY(cards->ReadOnly);
        QCOMPARE(cards->IconIndex, 5);
        QCOMPARE(cards->Fields[2]->FieldType, uint8_t(ftDate));
        QCOMPARE(cards->Items[1]->Values[0]->Text(), QByteArray("Ünïcødé ключ"));
        QCOMPARE(cards->Items[0]->Values[1]->Text(), QByteArray("line one\r\nline two"));
        QCOMPARE(cards->Items[0]->Values[2]->Date(), 46000.5);
        // Index, like SourceIndex below, is not among the stored fields, so the reader has to set
        // it from the position in the list.
        QCOMPARE(cards->Items[1]->Index, 1);
        QCOMPARE(cards->Items[0]->Reserved, 77);
        QCOMPARE(cards->Fields[1]->SourceIndex, 1);
        QCOMPARE(copy.Groups()->At(2)->Id, 42);
    }

    // The content is the same in both serializations, so each difference comes from the password.
    void onlyThePasswordPartsChangeWithThePassword()
    {
        QTemporaryDir dir;
        TRepository repository(dir.filePath("x.svd"), "first", "Title");
        Populate(repository);
        const QByteArray before = SerializeDatabase(repository);
        QVERIFY(repository.SetPassword("second"));
        const QByteArray after = SerializeDatabase(repository);
        QCOMPARE(after.size(), before.size());
        // Signature, flag and filler count: both passwords are non-empty and the body keeps its
        // length, so none of these may move.
        QCOMPARE(after.left(12), before.left(12));
        QCOMPARE(after.mid(12, 4), before.mid(12, 4));
        // 40 fixed bytes and the 5 of "Title".
        const int bodyStart = 40 + 5;
        // Looks at each block by itself, because one unchanged block among changed ones would go
        // unnoticed in a comparison of the whole body.
        for (int block = bodyStart; block < before.size(); block += 16)
            QVERIFY2(after.mid(block, 16) != before.mid(block, 16),
                     qPrintable(QString::number(block)));
        // An empty password takes the protection off again.
        QVERIFY(repository.SetPassword(QByteArray()));
        QCOMPARE(SerializeDatabase(repository)[10], char(0));
    }

    void shortFormsLoad_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("lastItemValues");
        // A last column of -1 means that no item is looked at.
        QTest::newRow("empty body") << QByteArray() << 0 << -1;
        TBody b;
        b.Int(1).GroupHead(1, "g").Int(1).Text("f").Byte(ftString).Int(2);
        b.ItemHead().Int(1).Text("v");
        b.ItemHead(); // the last item ends after Reserved
        // This body has 130 bytes, so 14 bytes of filler follow. A reader that ignored the filler
        // count would take four of those spaces for the value count.
        QTest::newRow("last item without values") << b.bytes << 1 << 0;
        TBody negative;
        // Field count -5 and item count -1 with nothing behind them: the group is complete and has
        // to be kept.
        negative.Int(1).GroupHead(1, "g").Int(-5).Int(-1);
        QTest::newRow("negative counts are empty lists") << negative.bytes << 1 << -1;
    }
    void shortFormsLoad()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, groups);
        QFETCH(int, lastItemValues);
        // Uses a password, so that the short bodies go through decryption too.
        TLoadResult result = Load(FileWithBody(body, "pw"), "pw");
        QVERIFY(!result.threw);
        QCOMPARE(result.loadError, 0);
        QCOMPARE(result.repository->Groups()->Count(), groups);
        if (lastItemValues >= 0) {
            const TItems& items = result.repository->Groups()->At(0)->Items;
            QCOMPARE(items.At(items.Count() - 1)->Values.Count(), lastItemValues);
        }
    }

    // Each body stops right behind the number or text that breaks the limit, so the code has to be
    // set before anything more is read; reading on would throw instead. The codes are plain
    // numbers, so renumbering them makes this test fail.
    void brokenLimitsSetTheirCode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("groupsKept");
        const QByteArray tooLong(256, 'n');
        TBody b1;
        b1.Int(256);
        QTest::newRow("256 groups") << b1.bytes << 1 << 0;
        TBody b2;
        // The first group is complete with two empty lists; the second breaks at its name, right
        // after its Id. So one group is kept here and none in the other rows.
        b2.Int(2).GroupHead(1, "ok").Int(0).Int(0).Int(2).Text(tooLong);
        QTest::newRow("group name of 256 bytes") << b2.bytes << 2 << 1;
        TBody b3;
        b3.Int(1).GroupHead(1, "g", QByteArray(1025, 't'));
        QTest::newRow("template of 1025 bytes") << b3.bytes << 3 << 0;
        TBody b5;
        b5.Int(1).GroupHead(1, "g").Int(1025);
        QTest::newRow("1025 fields") << b5.bytes << 5 << 0;
        TBody b6;
        b6.Int(1).GroupHead(1, "g").Int(0).Int(1).Text(tooLong);
        QTest::newRow("item key of 256 bytes") << b6.bytes << 6 << 0;
        TBody b7;
        b7.Int(1).GroupHead(1, "g").Int(1).Text(tooLong);
        QTest::newRow("field name of 256 bytes") << b7.bytes << 7 << 0;
        TBody b8;
        b8.Int(1).GroupHead(1, "g").Int(0).Int(1025);
        QTest::newRow("1025 items") << b8.bytes << 8 << 0;
        TBody b9;
        b9.Int(1).GroupHead(1, "g").Int(1).Text("memo").Byte(ftMemo).Int(1).ItemHead().Int(1).Text(
            QByteArray(10241, 'm'));
        QTest::newRow("memo of 10241 bytes") << b9.bytes << 9 << 0;
        TBody b10;
        // The group has no fields, and more values than fields is a thrown error. Getting code 10
        // shows that the limit is checked before the count is compared with the fields.
        b10.Int(1).GroupHead(1, "g").Int(0).Int(1).ItemHead().Int(1025);
        QTest::newRow("1025 values") << b10.bytes << 10 << 0;
    }
    // A broken limit does not throw: reading stops with the code, groups finished before it stay,
    // and the group being read is dropped.
    void brokenLimitsSetTheirCode()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(int, groupsKept);
        TLoadResult result = Load(FileWithBody(body), QByteArray());
        QVERIFY(!result.threw);
        QCOMPARE(result.loadError, code);
        QCOMPARE(result.repository->Groups()->Count(), groupsKept);
    }

    // A read's code is its own: a second read into the same repository
    // starts from nothing, whatever the first one broke.
    void eachReadReportsItsOwnCode()
    {
        TBody broken;
        broken.Int(256);
        TBody whole;
        whole.Int(1).GroupHead(1, "g").Int(0).Int(0);
        TRepository repository("/nonexistent/x.svd", QByteArray(), QByteArray());
        // The casts to int give both pairs the same type, which the braced list needs.
        for (const auto& [body, code] :
             {std::pair{broken.bytes, int(leGroupCount)}, std::pair{whole.bytes, int(leNone)}}) {
            QByteArray file = FileWithBody(body);
            QBuffer stream(&file);
            stream.open(QIODevice::ReadOnly);
            // ReadBody is not relied on to empty the list, so the count after the loop is that of
            // the second read alone.
            repository.Groups()->Clear();
            // As an argument, ReadHeader is finished before ReadBody starts, so the stream stands
            // at the body. A code left over from the first round would show up in the second,
            // where leNone is expected.
            QCOMPARE(ReadBody(repository, stream, ReadHeader(repository, stream)), code);
        }
        QCOMPARE(repository.Groups()->Count(), 1);
    }

    // The counterpart of brokenLimitsSetTheirCode for texts: 255, 1024 and 10240 bytes load, while
    // one byte more sets a code.
    void limitsThemselvesLoad()
    {
        TBody b;
        b.Int(1)
            .GroupHead(1, QByteArray(255, 'n'), QByteArray(1024, 't'))
            .Int(1)
            .Text(QByteArray(255, 'f'))
            .Byte(ftMemo);
        b.Int(1).ItemHead(QByteArray(255, 'k')).Int(1).Text(QByteArray(10240, 'm'));
        TLoadResult result = Load(FileWithBody(b.bytes), QByteArray());
        QVERIFY(!result.threw);
        QCOMPARE(result.loadError, 0);
        QCOMPARE(result.repository->Groups()->At(0)->Items[0]->Values[0]->Text().size(), 10240);
    }

    // Lengths are compared as signed numbers: below zero is an empty text.
    void negativeTextLengthsAreEmptyTexts()
    {
        TBody b;
        // No bytes follow a negative length, so the reader must not move on either, or the fields
        // behind it would be read from the wrong place. Taken as unsigned, -4 would be 4294967292
        // and break the name limit.
        b.Int(1).Int(1).Int(-4).Int(0).Double(40000).Byte(0).Byte(1).Int(-7); // name, template
        b.Int(1).Int(-1).Byte(ftString);                                     // field name
        b.Int(1).Int(-2).Double(1).Double(2).Int(0);                         // item key
        b.Int(1).Int(-1);                                                    // the value
        TLoadResult result = Load(FileWithBody(b.bytes), QByteArray());
        QVERIFY(!result.threw);
        QCOMPARE(result.loadError, 0);
        const TGroupObject* group = result.repository->Groups()->At(0);
        QVERIFY(group->Name.isEmpty());
        QVERIFY(group->Template.isEmpty());
        QVERIFY(group->Fields[0]->Name.isEmpty());
        QVERIFY(group->Items[0]->Key.isEmpty());
        QVERIFY(group->Items[0]->Values[0]->Text().isEmpty());
    }

    // Texts are the bytes that were stored, whatever they encode.
    void everyStoredByteSurvives_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The literals are split because a hex escape swallows all hex digits behind it: the "be"
        // of "begins" would become part of \xBF.
        QTest::newRow("leading U+FEFF") << QByteArray("\xEF\xBB\xBF" "begins with a mark");
        QTest::newRow("Latin-1") << QByteArray("Gr\xfc\xdf" "e aus K\xf6ln");
        QTest::newRow("lone 0xFF") << QByteArray("\xff");
        // The first two bytes of a three-byte UTF-8 character. A pass through a Unicode string
        // would replace them.
        QTest::newRow("cut sequence") << QByteArray("ab\xe2\x82");
    }
    void everyStoredByteSurvives()
    {
        QFETCH(QByteArray, text);
        TRepository original("/nonexistent/x.svd", "pw", text);
        auto group = std::make_unique<TGroupObject>(text);
        group->Template = text;
        group->Fields.Add(std::make_unique<TField>(text, ftMemo));
        TGroupObject* added = original.Groups()->Add(std::move(group));
        AddItem(added, {text}, 0);
        // AddItem does not take a key, so it is replaced afterwards.
        added->Items[0]->Key = text;
        const QByteArray file = SerializeDatabase(original);
        TLoadResult loaded = Load(file, "pw");
        QCOMPARE(loaded.loadError, 0);
        const TRepository& copy = *loaded.repository;
        QCOMPARE(copy.Title, text);
        const TGroupObject* read = copy.Groups()->At(0);
        for (const QByteArray& stored : {read->Name, read->Template, read->Fields[0]->Name,
                                         read->Items[0]->Key, read->Items[0]->Values[0]->Text()})
            QCOMPARE(stored, text);
        QCOMPARE(SerializeDatabase(copy), file);
    }

    // Items read from a file share its memory: editing them, copying them
    // and letting the copies outlive the file's groups must keep every byte.
    void itemsReadFromAFileCanBeEditedAndOutliveIt()
    {
        TRepository original("/nonexistent/x.svd", "pw", "t");
        auto wide = std::make_unique<TGroupObject>("Wide");
        // Six fields and four rows give each value its own text where it matters: "a2" is the
        // first value of row 2 and "f3" the last of row 3.
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            wide->Fields.Add(std::make_unique<TField>(name, ftString));
        TGroupObject* group = original.Groups()->Add(std::move(wide));
        for (const char* row : {"0", "1", "2", "3"})
            AddItem(group, {QByteArray("a") + row, "b", "c", "d", "e", QByteArray("f") + row}, 0);
        TLoadResult loaded = Load(SerializeDatabase(original), "pw");
        QCOMPARE(loaded.loadError, 0);
        TGroupObject* read = loaded.repository->Groups()->At(0);
        QCOMPARE(read->Items.Count(), 4);

        // Both copies are taken before the edits below, so that they can be checked against the
        // values as loaded.
        auto kept = std::make_unique<TItemObject>(read, TItemObject::TLoaded{});
        kept->Assign(*read->Items[2]);
        const TValue keptValue = *read->Items[3]->Values[5];
        read->Items.Delete(1); // rows 0, 2, 3
        auto fresh = std::make_unique<TItemObject>(read);
        for (int i = 0; i < 6; ++i)
            fresh->Values.Add(TValue(ftString))->SetText("new");
        read->Items.Replace(0, std::move(fresh)); // rows new, 2, 3
        // After the deletion and the replacement this is the former row 2, the one kept was copied
        // from. The copy must still say "a2" at the end.
        read->Items[1]->Values[0]->SetText("changed");
        read->Fields.Add(std::make_unique<TField>("g", ftString));
        // A new field alone does not give the existing items a value; this call brings them in
        // line with the seven fields, and the new value is empty.
        read->Items.RemapValues(); // a seventh value for each

        // Serializing has to come before the reset, which destroys the groups that read points
        // into. From then on only kept and keptValue are left of the first load.
        TLoadResult again = Load(SerializeDatabase(*loaded.repository), "pw");
        loaded.repository.reset();
        QCOMPARE(again.loadError, 0);
        const TGroupObject* reread = again.repository->Groups()->At(0);
        QCOMPARE(reread->Items.Count(), 3);
        const QList<QByteArrayList> expected = {
            {"new", "new", "new", "new", "new", "new", ""},
            {"changed", "b", "c", "d", "e", "f2", ""},
            {"a3", "b", "c", "d", "e", "f3", ""},
        };
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(reread->Items[row]->Values.Count(), 7);
            for (int i = 0; i < 7; ++i)
                QCOMPARE(reread->Items[row]->Values[i]->Text(), expected[row][i]);
        }
        // The copies own their bytes.
        QCOMPARE(kept->Values[0]->Text(), QByteArray("a2"));
        QCOMPARE(kept->Values[5]->Text(), QByteArray("f2"));
        QCOMPARE(keptValue.Text(), QByteArray("f3"));
    }

    // An item read from a file lives in its group's block of items: handed
    // to another group (or back into its own list) it is refused and stays
    // where it was; a copy of it goes anywhere.
    void itemsReadFromAFileStayInTheirGroup()
    {
        TRepository original("/nonexistent/x.svd", QByteArray(), "t");
        TGroupObject* group = original.Groups()->Add(std::make_unique<TGroupObject>("g"));
        group->Fields.Add(std::make_unique<TField>("f", ftString));
        AddItem(group, {"first"}, 0);
        AddItem(group, {"second"}, 0);
        TLoadResult loaded = Load(SerializeDatabase(original), QByteArray());
        QCOMPARE(loaded.loadError, 0);
        TGroupObject* read = loaded.repository->Groups()->At(0);
        TItemObject* first = read->Items[0];
        TGroupObject other("other");
        other.Fields.Add(std::make_unique<TField>("f", ftString));
        // The refused call must leave first alive although it was handed over in a unique_ptr: the
        // list in read still owns it, and the checks below and the later reset use it.
        QVERIFY_THROWS_EXCEPTION(TStorageError,
                                 other.Items.Add(std::unique_ptr<TItemObject>(first)));
        // The same item would otherwise stand in the list twice, at 0 and at 1.
        QVERIFY_THROWS_EXCEPTION(TStorageError,
                                 read->Items.Replace(1, std::unique_ptr<TItemObject>(first)));
        QCOMPARE(other.Items.Count(), 0);
        QCOMPARE(read->Items.Count(), 2);
        QCOMPARE(read->Items[1]->Values[0]->Text(), QByteArray("second"));
        QCOMPARE(first->Group, read);

        // The copy is made for the other group from the start and then filled, so nothing ties it
        // to the loaded block when the repository goes.
        auto copy = std::make_unique<TItemObject>(&other, TItemObject::TLoaded{});
        copy->Assign(*first);
        other.Items.Add(std::move(copy));
        loaded.repository.reset();
        QCOMPARE(other.Items[0]->Values[0]->Text(), QByteArray("first"));
    }

    // A body of more than a mebibyte is decrypted piece by piece while it is
    // read: every piece lands whole, and a failure anywhere ends cleanly.
    void largeBodiesReadWhileDecrypted_data()
    {
        // An empty damage leaves the body as it is.
        QTest::addColumn<QString>("damage");
        QTest::newRow("whole") << QString();
        QTest::newRow("a value too long in the sixth group") << "limit";
        QTest::newRow("cut in the middle") << "cut";
    }
    void largeBodiesReadWhileDecrypted()
    {
        QFETCH(QString, damage);
        TRepository original("/nonexistent/x.svd", QByteArray(), "t");
        for (int g = 0; g < 8; ++g) {
            auto group = std::make_unique<TGroupObject>("g" + QByteArray::number(g));
            group->Fields.Add(std::make_unique<TField>("f", ftMemo));
            TGroupObject* added = original.Groups()->Add(std::move(group));
            // 8000 items of well over 400 bytes each make more than three mebibytes. The letter
            // names the group and the number the item, so a piece that lands in the wrong place
            // shows.
            for (int i = 0; i < 1000; ++i)
                AddItem(added, {QByteArray(400, char('a' + g)) + QByteArray::number(i)}, 0);
        }
        if (damage == "limit")
            original.Groups()->At(5)->Items[0]->Values[0]->SetText(QByteArray(10241, 'x'));
        // The serializer writes the overlong text as it is, and that is how the broken body comes
        // about.
        const QByteArray plain = SerializeDatabase(original);
        const int headerSize = 40 + 1; // and the one-byte title
        // Cuts off the header in front and the filler behind, because FileWithBody adds its own.
        QByteArray body = plain.mid(headerSize, plain.size() - headerSize - plain[11]);
        QVERIFY(body.size() > 3 * 1024 * 1024); // half of it still more than a mebibyte
        if (damage == "cut")
            body.truncate(body.size() / 2);
        const QByteArray file = FileWithBody(body, "pw");

        TLoadResult loaded = Load(file, "pw");
        // Half the body ends before the last groups, so the reader runs out of data and has to
        // throw.
        if (damage == "cut") {
            QVERIFY(loaded.threw);
            return;
        }
        QVERIFY(!loaded.threw);
        const TGroupContainer& groups = *loaded.repository->Groups();
        // The overlong value is in the group at index 5, so the five before it are kept.
        QCOMPARE(groups.Count(), damage == "limit" ? 5 : 8);
        QCOMPARE(loaded.loadError, damage == "limit" ? int(leValueLength) : 0);
        for (const auto& group : groups) {
            // The group's position gives back the letter it was filled with.
            const char letter = char('a' + groups.IndexOfId(group->Id));
            QCOMPARE(group->Items.Count(), 1000);
            // The last item is the farthest from the start of its group, so it is right only if
            // everything before it was read to the byte.
            QCOMPARE(group->Items[999]->Values[0]->Text(),
                     QByteArray(400, letter) + QByteArray::number(999));
        }
        // Title and creation date were read from the crafted header, so even the header has to
        // match.
        if (damage.isEmpty())
            QCOMPARE(SerializeDatabase(*loaded.repository), file);
    }

    void malformedBodiesFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("body");
        TBody moreValues;
        moreValues.UpToValues().Int(2).Text("a").Text("b");
        QTest::newRow("more values than fields") << moreValues.bytes;
        TBody pastEnd;
        // 9000 is under the limit of 10240 for a value, so this is not a broken limit but a text
        // that runs past the end.
        pastEnd.UpToValues().Int(1).Int(9000);
        QTest::newRow("text longer than the body") << pastEnd.bytes;
        TBody afterTemplate;
        afterTemplate.Int(1).GroupHead(1, "g");
        QTest::newRow("ends after the template") << afterTemplate.bytes;
        TBody missingGroup;
        // Three groups are announced and one follows.
        missingGroup.Int(3).GroupHead(1, "g").Int(0).Int(0);
        QTest::newRow("fewer groups than counted") << missingGroup.bytes;
    }
    // Unlike a broken limit, a body that contradicts itself or ends too early has to throw; a load
    // code would not do.
    void malformedBodiesFailCleanly()
    {
        QFETCH(QByteArray, body);
        TLoadResult result = Load(FileWithBody(body), QByteArray());
        QVERIFY(result.threw);
    }

    void everyTruncationFailsOrIsAValidShortForm()
    {
        TRepository original("/nonexistent/x.svd", QByteArray(), "T");
        Populate(original);
        const QByteArray full = SerializeDatabase(original);
        const int filler = full[11];
        // 40 fixed bytes and the one-byte title make the 41 of the header.
        const QByteArray body = full.mid(41, full.size() - 41 - filler);
        // The only valid short form: the last item (of "Sites") ends after Reserved.
        const qsizetype lastValues = QByteArray("\x01\0\0\0\x0e\0\0\0me@example.org", 22).size();
        // Starts at 1 because an empty body is valid, and stops short of the full body, which is
        // valid too.
        for (qsizetype length = 1; length < body.size(); ++length) {
            TLoadResult result = Load(FileWithBody(body.left(length)), QByteArray());
            // A cut exactly here removes the last item's values together with their count.
            const bool valid = length == body.size() - lastValues;
            QVERIFY2(valid ? !result.threw && result.loadError == 0
                           : result.threw || result.loadError != 0,
                     qPrintable(QStringLiteral("length %1").arg(length)));
        }
    }

    // A look at the groups alone keeps no item, yet tells a broken file as
    // the whole read does: the same code or failure at every cut of a body,
    // every broken limit and every malformed body, and the same groups.
    void aLookAtTheGroupsAloneBreaksWhereTheWholeReadBreaks()
    {
        TRepository original("/nonexistent/x.svd", QByteArray(), "T");
        Populate(original);
        const QByteArray full = SerializeDatabase(original);
        const QByteArray body = full.mid(41, full.size() - 41 - full[11]);
        QList<QByteArray> bodies;
        // Includes both the empty and the full body, so successful reads are compared as well as
        // failures.
        for (qsizetype length = 0; length <= body.size(); ++length)
            bodies << body.left(length);
        // The bodies from here on break inside an item. To end the same way, the look at the
        // groups has to go through the items it does not keep.
        TBody limits;
        limits.Int(1)
            .GroupHead(1, "g")
            .Int(1)
            .Text("memo")
            .Byte(ftMemo)
            .Int(1)
            .ItemHead()
            .Int(1)
            .Text(QByteArray(10241, 'm'));
        bodies << limits.bytes;
        TBody items;
        items.Int(1).GroupHead(1, "g").Int(0).Int(1025);
        bodies << items.bytes;
        TBody key;
        key.Int(1).GroupHead(1, "g").Int(0).Int(1).Text(QByteArray(256, 'k'));
        bodies << key.bytes;
        TBody values;
        values.Int(1).GroupHead(1, "g").Int(0).Int(1).ItemHead().Int(1025);
        bodies << values.bytes;
        TBody moreValues;
        moreValues.UpToValues().Int(2).Text("a").Text("b");
        bodies << moreValues.bytes;
        TBody pastEnd;
        pastEnd.UpToValues().Int(1).Int(9000);
        bodies << pastEnd.bytes;
        for (const QByteArray& each : std::as_const(bodies)) {
            const QByteArray file = FileWithBody(each, "pw");
            const TLoadResult whole = Load(file, "pw");
            const TLoadResult groups = Load(file, "pw", true);
            const QString where = QStringLiteral("body of %1 bytes").arg(each.size());
            QVERIFY2(groups.threw == whole.threw, qPrintable(where));
            QVERIFY2(groups.loadError == whole.loadError, qPrintable(where));
            // Compared after failures too: the groups finished before the break have to be the
            // same.
            QVERIFY2(groups.repository->Groups()->Count() == whole.repository->Groups()->Count(),
                     qPrintable(where));
            for (int g = 0; g < groups.repository->Groups()->Count(); ++g) {
                const TGroupObject& group = *groups.repository->Groups()->At(g);
                QCOMPARE(group.Name, whole.repository->Groups()->At(g)->Name);
                QCOMPARE(group.Fields.Count(), whole.repository->Groups()->At(g)->Fields.Count());
                QCOMPARE(group.Items.Count(), 0);
            }
        }
        // The whole body itself: all three groups, by their names.
        const TLoadResult groups = Load(FileWithBody(body, "pw"), "pw", true);
        QCOMPARE(groups.loadError, 0);
        QCOMPARE(groups.repository->Groups()->Count(), 3);
        QCOMPARE(groups.repository->Groups()->At(2)->Name, QByteArray("Sites"));
    }

    // A look for some items keeps those its test accepts, whole and in
    // their order, and no other; the groups stay as they are.
    void aLookForSomeItemsKeepsOnlyThose()
    {
        TRepository original("/nonexistent/x.svd", QByteArray(), "T");
        Populate(original);
        auto cards = original.Groups()->At(0);
        // Each added item has its own number and date, so a value taken from a neighbour would
        // show.
        for (int i = 0; i < 300; ++i)
            AddItem(cards, {"card " + QByteArray::number(i), "notes"}, 46000.5 + i);
        QByteArray file = SerializeDatabase(original);
        auto repository =
            std::make_unique<TRepository>("/nonexistent/x.svd", QByteArray(), QByteArray());
        // Sees each item with its values already read. Neither of the first two cards ends in 7,
        // and the second condition picks the one item of "Sites".
        repository->KeepItem = [](const TItemObject& item) {
            // An item may have no values, so the first one is only used if it is there.
            const QByteArray first =
                item.Values.Count() > 0 ? item.Values[0]->Text() : QByteArray();
            return first.endsWith('7') || first.startsWith("me@");
        };
        QBuffer stream(&file);
        stream.open(QIODevice::ReadOnly);
        QCOMPARE(ReadBody(*repository, stream, ReadHeader(*repository, stream)), 0);
        QCOMPARE(repository->Groups()->Count(), 3);
        const TItems& kept = repository->Groups()->At(0)->Items;
        // card 7, 17, ..., 297: thirty of them, each with its own values.
        QCOMPARE(kept.Count(), 30);
        for (int i = 0; i < kept.Count(); ++i) {
            // Kept items move up: position 0 holds card 7, position 1 card 17 and position 29 card
            // 297.
            QCOMPARE(kept[i]->Values[0]->Text(), "card " + QByteArray::number(10 * i + 7));
            QCOMPARE(kept[i]->Values[1]->Text(), QByteArray("notes"));
            QCOMPARE(kept[i]->Values[2]->Date(), 46000.5 + 10 * i + 7);
            QCOMPARE(kept[i]->Group, repository->Groups()->At(0));
        }
        // A group with nothing to keep is still listed.
        QCOMPARE(repository->Groups()->At(1)->Items.Count(), 0);
        QCOMPARE(repository->Groups()->FindById(42)->Items.Count(), 1);
    }

    // Results are not looked at: the test passes if each read returns or throws TStorageError. The
    // global generator is seeded by the system, so the bodies differ from run to run.
    void garbageNeverCrashes()
    {
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 300; ++round) {
            // The upper bound is exclusive, so sizes run from 1 to 399.
            QByteArray body(random->bounded(1, 400), Qt::Uninitialized);
            for (auto& c : body)
                c = char(random->bounded(256));
            if (round % 2 == 0 && body.size() >= 4)
                memcpy(body.data(), "\x01\0\0\0", 4); // one group, so parsing goes deeper
            Load(FileWithBody(body), QByteArray());
            // A wrong password turns the body into noise.
            Load(FileWithBody(body, "pw"), "wrong");
        }
    }

    // The intact header has 45 bytes, 40 and the 5 of the title.
    void brokenHeadersThrow_data()
    {
        QTest::addColumn<QByteArray>("file");
        TRepository repository("/nonexistent/x.svd", QByteArray(), "Title");
        const QByteArray good = SerializeDatabase(repository);
        QTest::newRow("cut in the header block") << good.left(30);
        QTest::newRow("only the signature") << good.left(10);
        QByteArray negative = good;
        memcpy(negative.data() + 12, "\xff\xff\xff\xff", 4);
        // A length of -1. In a body a negative length is an empty text, but for the title it has
        // to throw.
        QTest::newRow("negative title length") << negative;
        QByteArray huge = good;
        // Little-endian 0x7f000000, more than two thousand million bytes, has to be refused for a
        // file of 45.
        memcpy(huge.data() + 12, "\x00\x00\x00\x7f", 4);
        QTest::newRow("title longer than the file") << huge;
    }
    void brokenHeadersThrow()
    {
        QFETCH(QByteArray, file);
        QVERIFY(Load(file, QByteArray()).threw);
    }

    void signatureIsExactAndCaseSensitive_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("hasSignature");
        QTest::newRow("exact") << QByteArray("StrovaData and more") << true;
        QTest::newRow("other case") << QByteArray("STROVADATA and more") << false;
        // Nine bytes, one fewer than the signature.
        QTest::newRow("shorter") << QByteArray("StrovaDat") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void signatureIsExactAndCaseSensitive()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, hasSignature);
        QTemporaryDir dir;
        QFile file(dir.filePath("f.svd"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(head);
        // Closing writes out what is still buffered; HasSignature opens the file anew by its name.
        file.close();
        QCOMPARE(HasSignature(file.fileName()), hasSignature);
        QVERIFY(!HasSignature(dir.filePath("missing.svd")));
    }

    // The flag says whether there is a password and the digest has to agree. The first two rows
    // make them contradict each other, and the third uses a flag with no valid meaning.
    void headerWhoseFlagAndDigestDisagreeIsDamaged_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<char>("flag");
        QTest::newRow("protected, flag cleared") << QByteArray("secret") << char(0);
        QTest::newRow("unprotected, flag set") << QByteArray() << char(1);
        QTest::newRow("flag neither 0 nor 1") << QByteArray("secret") << char(2);
    }
    void headerWhoseFlagAndDigestDisagreeIsDamaged()
    {
        QFETCH(QByteArray, password);
        QFETCH(char, flag);
        QTemporaryDir dir;
        const QString path = dir.filePath("damaged.svd");
        {
            // The block ends the repository before the file is changed by hand.
            TRepository repository(path, password, "Damaged");
            Populate(repository);
            QVERIFY(repository.Save());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Byte 10, right behind the signature, is the protection flag.
        QVERIFY(file.seek(10));
        file.write(&flag, 1);
        file.close();
        bool isProtected = false;
        TDigest digest{};
        QVERIFY(!ReadPasswordDigest(path, isProtected, digest));
        // Opened all the same, with any password, it loads nothing and writes nothing.
        const QByteArray before = Read(path);
        // For the rows saved with "secret" this includes the right password: the damage alone has
        // to stop Open.
        for (const QByteArray& tried : {QByteArray(), QByteArray("secret")}) {
            TRepository repository(path, tried, QByteArray());
            QVERIFY(!repository.Open());
            QCOMPARE(repository.Groups()->Count(), 0);
        }
        // Byte for byte the same, so the failed attempts did not save anything over the file.
        QCOMPARE(Read(path), before);
    }

    // Goes through Open, which has to refuse before any group is read, unlike Load, which starts
    // reading with whatever password it is given.
    void wrongPasswordNeverReadsTheBody()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("locked.svd");
        {
            TRepository repository(path, "right", "Locked");
            Populate(repository);
            QVERIFY(repository.Save());
        }
        TRepository repository(path, "wrong", QByteArray());
        QVERIFY(!repository.Open());
        QCOMPARE(repository.Groups()->Count(), 0);
        QVERIFY(repository.LastErrorText.contains("password"));
    }

    // ReadPasswordDigest is given only the path, so the digest has to be readable without knowing
    // the password.
    void passwordDigestIsReadWithoutThePassword()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("home.svd");
        {
            TRepository repository(path, "open sesame", "Home");
            Populate(repository);
            QVERIFY(repository.Save());
        }
        bool isProtected = false;
        TDigest digest{};
        QVERIFY(ReadPasswordDigest(path, isProtected, digest));
        QVERIFY(isProtected);
        QVERIFY(SameDigest(digest, DigestOfText("open sesame")));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Keeps signature, flag and title length but cuts the 44-byte header, so a digest must not
        // be reported from what is left.
        QVERIFY(file.resize(20));
        file.close();
        QVERIFY(!ReadPasswordDigest(path, isProtected, digest));
        QVERIFY(!ReadPasswordDigest(dir.filePath("missing.svd"), isProtected, digest));
    }

    void savingAShorterDatabaseLeavesNoTail()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("home.svd");
        TRepository repository(path, "pw", "Home");
        Populate(repository);
        QVERIFY(repository.Save());
        const qint64 longer = QFileInfo(path).size();
        // Removes "Cards", the group with the most content, so the second save is clearly shorter.
        repository.Groups()->Delete(0);
        QVERIFY(repository.Save());
        // A new QFileInfo is made because an existing one may go on giving the size it has stored.
        QVERIFY(QFileInfo(path).size() < longer);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Old bytes left behind the new end would make the file longer than the serialized
        // database.
        QCOMPARE(file.readAll(), SerializeDatabase(repository));
    }
};

// Runs the tests with a QCoreApplication, since none of them needs a display.
QTEST_GUILESS_MAIN(TestDbFile)
#include "tst_dbfile.moc"
