#include "model.h"
#include "secretrecord.h"

#include <QTest>

using TAttributes = QMap<QString, QString>;

// What another program keeps in an item: its attributes as one line each,
// its secret as text or base64, within the file's limits.
class TestSecretRecord : public QObject
{
    Q_OBJECT

    // A group of the Secret Service kind, its fields in an order of its own.
    static std::unique_ptr<TGroupObject> SecretGroup()
    {
        auto group = std::make_unique<TGroupObject>("Secret Service");
        group->Id = 3;
        group->Fields.Add(std::make_unique<TField>("Label", ftString));
        group->Fields.Add(std::make_unique<TField>("Content type", ftString));
        group->Fields.Add(std::make_unique<TField>("Attributes", ftMemo));
        group->Fields.Add(std::make_unique<TField>("Secret", ftString));
        return group;
    }
    static QByteArrayList Values(const TItemObject& item)
    {
        QByteArrayList values;
        for (const TValue& value : item.Values)
            values << value.Text();
        return values;
    }

private slots:
    void attributesAsText_data()
    {
        QTest::addColumn<TAttributes>("attributes");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << TAttributes{{"service", "mail"}, {"user", "anna"}}
                             << "service=mail\nuser=anna";
        QTest::newRow("equals sign in a value")
            << TAttributes{{"url", "https://a.org/?q=1"}} << "url=https://a.org/?q=1";
        QTest::newRow("equals sign in a name") << TAttributes{{"x=y", "1"}} << "x\\=y=1";
        QTest::newRow("line break") << TAttributes{{"note", "two\nlines"}} << "note=two\\nlines";
        QTest::newRow("backslash") << TAttributes{{"path", "C:\\dir"}} << "path=C:\\\\dir";
        QTest::newRow("empty value") << TAttributes{{"empty", ""}} << "empty=";
        QTest::newRow("none") << TAttributes{} << "";
    }
    void attributesAsText()
    {
        QFETCH(TAttributes, attributes);
        QFETCH(QString, text);
        QCOMPARE(AttributesText(attributes), text);
        QCOMPARE(AttributesFromText(text), attributes);
    }

    void attributesWrittenByHand()
    {
        // Windows line ends, and lines that name nothing, are taken as meant.
        QCOMPARE(AttributesFromText("a=1\r\nnot an attribute\n=no name\n\nb=2\r\n"),
                 (TAttributes{{"a", "1"}, {"b", "2"}}));
    }

    void secretKeptAsTextOrBase64_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("storedType");
        QTest::newRow("text") << QByteArray("pässword\twith tab") << "text/plain"
                              << QByteArray("pässword\twith tab") << QByteArray("text/plain");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe") << "text/plain" << QByteArray("//4=")
                                   << QByteArray("text/plain;base64");
        QTest::newRow("control character")
            << QByteArray("a\x01z") << "application/octet-stream" << QByteArray("YQF6")
            << QByteArray("application/octet-stream;base64");
        QTest::newRow("empty") << QByteArray() << "text/plain" << QByteArray()
                               << QByteArray("text/plain");
    }
    void secretKeptAsTextOrBase64()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QString, contentType);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, storedType);
        const std::unique_ptr<TGroupObject> group = SecretGroup();
        QVERIFY(HoldsSecretRecords(*group));
        TItemObject item(group.get());
        TSecretRecord record;
        record.label = QStringLiteral("Mail");
        record.attributes = {{"service", "mail"}};
        record.secret = secret;
        record.contentType = contentType;
        QVERIFY(WriteSecretRecord(item, record));
        QCOMPARE(Values(item), (QByteArrayList{"Mail", storedType, "service=mail", stored}));
        const TSecretRecord read = ReadSecretRecord(item, true);
        QCOMPARE(read.secret, secret);
        QCOMPARE(read.contentType, contentType);
        QCOMPARE(read.attributes, record.attributes);
        QCOMPARE(read.label, record.label);
        QVERIFY(ReadSecretRecord(item, false).secret.isEmpty());
    }

    void secretBeyondTheFileLimitIsRefused()
    {
        const std::unique_ptr<TGroupObject> group = SecretGroup();
        TItemObject item(group.get());
        TSecretRecord record;
        record.label = QStringLiteral("Big");
        record.secret = QByteArray(kMaxValueLength + 1, 'x');
        QVERIFY(!WriteSecretRecord(item, record));
        QCOMPARE(item.Values.Count(), 0);
        record.secret.chop(1);
        QVERIFY(WriteSecretRecord(item, record));
        // Bytes that are no text grow by a third as base64.
        record.secret = QByteArray(kMaxValueLength * 3 / 4 + 3, '\0');
        QVERIFY(!WriteSecretRecord(item, record));
    }

    void groupWithoutTheFieldsHoldsNoRecords()
    {
        TGroupObject group("Logins");
        group.Fields.Add(std::make_unique<TField>("Label", ftString));
        group.Fields.Add(std::make_unique<TField>("Password", ftString));
        QVERIFY(!HoldsSecretRecords(group));
        TItemObject item(&group);
        QVERIFY(!WriteSecretRecord(item, TSecretRecord{}));
    }

    void itemIdIsAPathElementFromTheKey()
    {
        QCOMPARE(SecretItemId("060315140709.3"), QString("i060315140709_3"));
    }
};

QTEST_GUILESS_MAIN(TestSecretRecord)
#include "tst_secretrecord.moc"
