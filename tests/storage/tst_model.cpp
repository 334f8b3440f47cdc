#include "compress.h"
#include "daycount.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

TGroupObject* AddGroup(TGroupContainer& groups, const QString& name, int32_t id = 0)
{
    auto group = std::make_unique<TGroupObject>(name);
    group->Id = id;
    return groups.Add(std::move(group));
}

// A group with the given field types and `items` items whose values are
// "r<row>c<column>" (dates: day row + column).
TGroupObject* FilledGroup(TGroupContainer& groups, const QList<uint8_t>& types, int items)
{
    TGroupObject* group = AddGroup(groups, "g");
    for (int i = 0; i < types.size(); ++i)
        group->Fields.Add(std::make_unique<TField>(QStringLiteral("f%1").arg(i), types[i]));
    for (int row = 0; row < items; ++row) {
        auto item = std::make_unique<TItemObject>(group);
        for (int column = 0; column < types.size(); ++column) {
            auto value = CreateValue(types[column]);
            if (auto* date = dynamic_cast<TDateValue*>(value.get()))
                date->Date = 40000 + row * 10 + column;
            else
                value->Text = QStringLiteral("r%1c%2").arg(row).arg(column);
            item->Values.Add(std::move(value));
        }
        group->Items.Add(std::move(item));
    }
    return group;
}

QStringList Texts(const TItemObject& item)
{
    QStringList texts;
    for (const auto& value : item.Values)
        texts << value->GetAsText();
    return texts;
}

} // namespace

class TestModel : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_fileSystem;

private slots:
    void initTestCase() { InstallFileSystem(&m_fileSystem); }

    void newIdsFollowTheLargest()
    {
        TGroupContainer groups;
        QCOMPARE(AddGroup(groups, "first")->Id, 1);
        groups.Delete(0);
        AddGroup(groups, "a", 3);
        AddGroup(groups, "b", 7);
        QCOMPARE(groups.NextId(), 8);
        groups.Delete(0);
        QCOMPARE(AddGroup(groups, "c")->Id, 8);
        QCOMPARE(groups.IndexOfId(8), 1);
        QCOMPARE(groups.FindById(7)->Name, QStringLiteral("b"));
        QVERIFY(groups.FindById(3) == nullptr);
        QCOMPARE(groups.IndexOfId(3), -1);
    }

    void largestStoredIdDoesNotOverflow()
    {
        TGroupContainer groups;
        AddGroup(groups, "a", 1);
        AddGroup(groups, "b", std::numeric_limits<int32_t>::max());
        const int32_t id = AddGroup(groups, "c")->Id;
        QCOMPARE(id, 2);
        QCOMPARE(groups.IndexOfId(id), 2);
    }

    void nameUniquenessIgnoresCaseAndTheGroupItself()
    {
        TGroupContainer groups;
        AddGroup(groups, "MAIL", 2);
        QVERIFY(!groups.IsNameUnique("mail", 5));
        QVERIFY(groups.IsNameUnique("mail", 2));
        QVERIFY(groups.IsNameUnique("post", 5));
        groups.Delete(0);
        AddGroup(groups, "MAIL", 5);
        QVERIFY(groups.IsNameUnique("mail", 5));
    }

    void containerNotifiesAddsAndDeletes()
    {
        TGroupContainer groups;
        int changes = 0;
        groups.OnChange = [&](TGroupContainer&) { ++changes; };
        AddGroup(groups, "a");
        AddGroup(groups, "b");
        groups.Delete(1);
        QCOMPARE(changes, 3);
        QVERIFY_THROWS_EXCEPTION(TStorageError, groups.Delete(5));
        QCOMPARE(changes, 3);
    }

    void groupAddedWhileReadOnlyIsReadOnly()
    {
        TRepository repository("/nonexistent/x.svd", QString(), QString());
        TGroupObject* before = AddGroup(*repository.Groups, "before");
        repository.SetReadOnly(true);
        TGroupObject* after = AddGroup(*repository.Groups, "after");
        QVERIFY(!before->ReadOnly);
        QVERIFY(after->ReadOnly);
    }

    void itemKeyNamesTheMomentAndGroup()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "g", 3);
        const QDateTime moment(QDate(2006, 3, 15), QTime(14, 7, 9));
        TItemObject item(group, moment);
        QCOMPARE(item.Key, QStringLiteral("060315140709.3"));
        QCOMPARE(item.Created, item.Modified);
        QCOMPARE(item.Created, daycount::FromDateTime(moment));
        QCOMPARE(item.Reserved, 0);
    }

    void deletingRenumbersTheRest()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString}, 4);
        group->Items.Delete(1);
        QCOMPARE(group->Items.Count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(group->Items[i]->Index, i);
        QCOMPARE(group->Items[1]->Values[0]->Text, QStringLiteral("r2c0"));
        QVERIFY_THROWS_EXCEPTION(TStorageError, group->Items[3]);
    }

    void dateValuesShowAndParseInTheShortFormat()
    {
        TDateValue value;
        QCOMPARE(value.GetAsText(), QString());
        const QDate day(2024, 2, 29);
        const QString shown = QLocale::system().toString(day, QLocale::ShortFormat);
        value.SetAsText(shown);
        QCOMPARE(daycount::ToDateTime(value.Date).date(),
                 QLocale::system().toDate(shown, QLocale::ShortFormat));
        QCOMPARE(value.GetAsText(), shown);
        QVERIFY(value.Text.isEmpty());
        value.SetAsText("no date at all");
        QCOMPARE(value.Date, 0.0);
        // Stored garbage shows as nothing rather than failing.
        value.Date = 1e300;
        QCOMPARE(value.GetAsText(), QString());
    }

    void dayCountsFollowTheEpoch_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<double>("days");
        QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("1900-01-01") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
        QTest::newRow("noon") << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << 36526.5;
        QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    }
    void dayCountsFollowTheEpoch()
    {
        QFETCH(QDateTime, moment);
        QFETCH(double, days);
        QCOMPARE(daycount::FromDateTime(moment), days);
        QCOMPARE(daycount::ToDateTime(days), moment);
    }

    void remapKeepsValuesOfRemainingFields()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftMemo, ftDate}, 3);
        const QString firstDate = group->Items[0]->Values[2]->GetAsText();
        // The editor removed the middle field and appended a new one.
        auto edited = std::make_unique<TGroupObject>();
        edited->Assign(*group);
        QCOMPARE(edited->Fields[2]->SourceIndex, 2);
        group->Fields.Clear();
        for (int source : {0, 2}) {
            auto field = std::make_unique<TField>(edited->Fields[source]->Name,
                                                  edited->Fields[source]->FieldType);
            group->Fields.Add(std::move(field))->SourceIndex = source;
        }
        group->Fields.Add(std::make_unique<TField>("new", ftString))->SourceIndex = -1;
        const double modified = group->Items[0]->Modified;
        group->Items.RemapValues();

        for (int row = 0; row < 3; ++row) {
            const TItemObject& item = *group->Items[row];
            QCOMPARE(item.Values.Count(), 3);
            QCOMPARE(item.Values[0]->Text, QStringLiteral("r%1c0").arg(row));
            QVERIFY(dynamic_cast<TDateValue*>(item.Values[1]) != nullptr);
            QCOMPARE(item.Values[2]->GetAsText(), QString());
        }
        QCOMPARE(group->Items[0]->Values[1]->GetAsText(), firstDate);
        QCOMPARE(group->Items[0]->Modified, modified);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(group->Fields[i]->SourceIndex, i);
    }

    void remapConvertsThroughText()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftString}, 1);
        const QString shown = QLocale::system().toString(QDate(2020, 5, 17), QLocale::ShortFormat);
        group->Items[0]->Values[1]->Text = shown;
        group->Fields[0]->FieldType = ftDate; // "r0c0" is no date
        group->Fields[1]->FieldType = ftDate;
        group->Items.RemapValues();
        const auto* first = dynamic_cast<TDateValue*>(group->Items[0]->Values[0]);
        const auto* second = dynamic_cast<TDateValue*>(group->Items[0]->Values[1]);
        QVERIFY(first && second);
        QCOMPARE(first->Date, 0.0);
        QCOMPARE(second->GetAsText(), shown);
    }

    void itemAssignRebuildsValuesForTheGroup()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftMemo}, 1);
        TItemObject copy(group);
        copy.Assign(*group->Items[0]);
        QCOMPARE(Texts(copy), Texts(*group->Items[0]));
        QCOMPARE(copy.Key, group->Items[0]->Key);

        // A source with fewer values fills the rest with empty texts.
        TItemObject shorter(group);
        shorter.Values.Add(CreateValue(ftString))->Text = "only";
        copy.Assign(shorter);
        QCOMPARE(Texts(copy), QStringList({"only", ""}));
    }

    void itemAssignStampsModifiedUnlessReadOnly()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString}, 1);
        TItemObject source(group, QDateTime(QDate(2001, 1, 1), QTime(1, 0)));
        TItemObject target(group);
        target.Assign(source);
        QCOMPARE(target.Created, source.Created);
        QVERIFY(target.Modified > source.Modified);
        group->ReadOnly = true;
        TItemObject frozen(group, QDateTime(QDate(2002, 2, 2), QTime(2, 0)));
        const double before = frozen.Modified;
        frozen.Assign(source);
        QCOMPARE(frozen.Modified, before);
    }

    void groupAssignCopiesDefinitionsNotItems()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftDate}, 2);
        group->Template = "{f0}{TAB}";
        group->AutoPasteEnabled = false;
        group->IconIndex = 4;
        TGroupObject copy;
        copy.Assign(*group);
        QCOMPARE(copy.Id, group->Id);
        QCOMPARE(copy.Template, group->Template);
        QCOMPARE(copy.AutoPasteEnabled, false);
        QCOMPARE(copy.IconIndex, 4);
        QCOMPARE(copy.Fields.Count(), 2);
        QCOMPARE(copy.Fields[1]->FieldType, uint8_t(ftDate));
        QCOMPARE(copy.Items.Count(), 0);
    }

    void fieldLookupIgnoresCaseAndTakesTheFirst()
    {
        TFields fields;
        fields.Add(std::make_unique<TField>("Login", ftString));
        fields.Add(std::make_unique<TField>("LOGIN", ftMemo));
        QCOMPARE(fields.IndexOfName("login"), 0);
        QCOMPARE(fields.IndexOfName("password"), -1);
        QCOMPARE(fields[1]->SourceIndex, 1);
    }

    void repositoryKeepsThePasswordEncoded()
    {
        TRepository repository("/nonexistent/x.svd", "s3cret", QString());
        QCOMPARE(repository.Title, QStringLiteral("New database"));
        QCOMPARE(repository.GetPassword(), QStringLiteral("s3cret"));
        QVERIFY(!repository.EncodedPassword.contains("s3cret"));
        QCOMPARE(repository.EncodedPassword, EncodeText("s3cret"));
        QVERIFY(SameDigest(repository.PasswordDigest, DigestOfText("s3cret")));
        QCOMPARE(repository.Created, daycount::Today());
        QCOMPARE(repository.HeaderKey.size(), 28);
        QCOMPARE(LoadError, 0);

        TRepository open("/nonexistent/y.svd", QString(), "Mine");
        QVERIFY(open.EncodedPassword.isEmpty());
        QVERIFY(SameDigest(open.PasswordDigest, DigestOfText(QByteArray())));
    }

    void repositoryChangesNotifyAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("home.svd");
        TRepository repository(path, QString(), "Home");
        int changes = 0;
        repository.OnChange = [&](TRepository&) { ++changes; };
        repository.SetTitle("Home");
        QCOMPARE(changes, 0);
        QVERIFY(!QFile::exists(path));
        repository.SetTitle("home");
        QCOMPARE(changes, 1);
        QVERIFY(QFile::exists(path));
        repository.SetPassword("pw");
        QCOMPARE(changes, 2);
        repository.SetReadOnly(true);
        repository.SetPassword("other");
        QCOMPARE(repository.GetPassword(), QStringLiteral("pw"));
        QVERIFY(!repository.Save());
    }

    void companionNameReplacesTheExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("companion");
        QTest::newRow("svd") << "/data/home.svd"
                             << "/data/home.~$~";
        QTest::newRow("no extension") << "/data/home"
                                      << "/data/home.~$~";
        QTest::newRow("dotted folder") << "/my.data/home"
                                       << "/my.data/home.~$~";
        QTest::newRow("two dots") << "/data/a.b.svd"
                                  << "/data/a.b.~$~";
    }
    void companionNameReplacesTheExtension()
    {
        QFETCH(QString, file);
        QFETCH(QString, companion);
        QCOMPARE(TRepository::CompanionNameOf(file), companion);
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
