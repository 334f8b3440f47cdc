/*
 * Checks the three-way merge that brings the user's changes since a common base onto another
 * side's groups. Parse turns short descriptions into three separate models, MergeChanges alters
 * the third in place and returns a report, and Describe writes the result in the same notation for
 * comparison. An item changed on both sides stays as theirs with the user's version added beside
 * it, while a removal here gives way to a change there. The last two tests cover a group with no
 * room for another field and the lifetime of the merged texts.
 */
#include "merge.h"
#include "model.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Databases are written as "id:name[field,field]{key=value|value,...};..."
// so that a case reads as what a user would see in the item list; a field
// "Name:date" is a date, whose values are day counts after "@".
std::unique_ptr<TGroupContainer> Parse(const QString& description)
{
    auto groups = std::make_unique<TGroupContainer>();
    // A group's name ends at the first opening bracket and the field list at the first closing
    // one. The separators cannot be escaped, so no value in a row may contain a semicolon, comma,
    // equals sign or bar.
    static const QRegularExpression groupForm(
        QStringLiteral(R"(^(\d+):([^\[]*)\[([^\]]*)\]\{(.*)\}$)"));
    for (const QString& part : description.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = groupForm.match(part);
        Q_ASSERT(match.hasMatch());
        auto group = std::make_unique<TGroupObject>(match.captured(2).toUtf8());
        group->Id = match.captured(1).toInt();
        // Creation and change times are the same fixed days in all three models, so the sides of a
        // row differ only in what their descriptions say.
        group->Created = 46000;
        for (const QString& field : match.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const bool date = field.endsWith(QLatin1String(":date"));
            group->Fields.Add(std::make_unique<TField>(
                (date ? field.chopped(5) : field).toUtf8(), date ? ftDate : ftString));
        }
        // The container takes ownership and group is empty from here on, so the items are built on
        // the returned pointer, the group they will belong to.
        TGroupObject* added = groups->Add(std::move(group));
        for (const QString& item : match.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList keyAndValues = item.split(QLatin1Char('='));
            auto object = std::make_unique<TItemObject>(added, TItemObject::TLoaded{});
            object->Key = keyAndValues[0].toUtf8();
            object->Created = object->Modified = 46001;
            // Empty parts are kept here, unlike in the splits above: "ann|" is two values, the
            // second of them empty.
            const QStringList values = keyAndValues[1].split(QLatin1Char('|'));
            for (int i = 0; i < values.size(); ++i) {
                // A value's kind follows the field at its position; the range check lets a row
                // hold more values than fields, the extra ones being text. A date loses its
                // leading @, so "@46461" is stored as 46461.
                const bool date = i < added->Fields.Count() && added->Fields[i]->FieldType == ftDate;
                TValue* value = object->Values.Add(TValue(date ? ftDate : ftString));
                if (date)
                    value->SetDate(values[i].mid(1).toDouble());
                else
                    value->SetText(values[i].toUtf8());
            }
            added->Items.Add(std::move(object));
        }
    }
    return groups;
}

// Keys made during the merge carry the present moment; they read as "new".
QString Describe(const TGroupContainer& groups)
{
    // Twelve digits, a dot and a number. Such a key differs from run to run, so it is masked,
    // while the rows' own short keys, such as k1, are shown and must survive the merge.
    static const QRegularExpression madeKey(QStringLiteral(R"(^\d{12}\.\d+$)"));
    QStringList parts;
    for (const auto& group : groups) {
        QStringList fields, items;
        for (const auto& field : group->Fields)
            fields << FromStored(field->Name) +
                          (field->FieldType == ftDate ? QStringLiteral(":date") : QString());
        for (const auto& item : group->Items) {
            // Dates are written with up to seventeen significant digits so that a stray fraction
            // shows: with the default six, 46000.004 would read as 46000.
            QStringList values;
            for (const TValue& value : item->Values)
                values << (value.IsDate() ? QLatin1Char('@') + QString::number(value.Date(), 'g', 17)
                                          : FromStored(value.Text()));
            const QString key = FromStored(item->Key);
            items << (madeKey.match(key).hasMatch() ? QStringLiteral("new") : key) +
                         QLatin1Char('=') + values.join(QLatin1Char('|'));
        }
        parts << QStringLiteral("%1:%2[%3]{%4}")
                     .arg(group->Id)
                     .arg(FromStored(group->Name), fields.join(QLatin1Char(',')),
                          items.join(QLatin1Char(',')));
    }
    return parts.join(QLatin1Char(';'));
}

const QString kBase = QStringLiteral("1:Web[User,Password]{k1=ann|pw1,k2=bob|pw2}");

} // namespace

class TestMerge : public QObject
{
    Q_OBJECT

private slots:
    void bringsTheUsersChangesOntoTheirs_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("expected");
        // Applied counts the user's changes that reached the result, keptBoth those that needed a
        // place beside the other side's data, and keptTheirs those given up for it. A change in
        // keptBoth counts as applied too, so such rows end in 1, 1, 0.
        QTest::addColumn<int>("applied");
        QTest::addColumn<int>("keptBoth");
        QTest::addColumn<int>("keptTheirs");

        QTest::newRow("nothing changed here")
            << kBase << kBase << "1:Web[User,Password]{k1=ann|new1,k2=bob|pw2,k3=cy|pw3}"
            << "1:Web[User,Password]{k1=ann|new1,k2=bob|pw2,k3=cy|pw3}" << 0 << 0 << 0;
        QTest::newRow("both sides add an item")
            << kBase << "1:Web[User,Password]{k1=ann|pw1,k2=bob|pw2,k4=dan|pw4}"
            << "1:Web[User,Password]{k1=ann|pw1,k2=bob|pw2,k3=cy|pw3}"
            << "1:Web[User,Password]{k1=ann|pw1,k2=bob|pw2,k3=cy|pw3,k4=dan|pw4}" << 1 << 0 << 0;
        QTest::newRow("an item changed here only")
            << kBase << "1:Web[User,Password]{k1=ann|mine,k2=bob|pw2}"
            << "1:Web[User,Password]{k1=ann|pw1,k2=bob|theirs}"
            << "1:Web[User,Password]{k1=ann|mine,k2=bob|theirs}" << 1 << 0 << 0;
        // k1 stays as theirs; the user's version comes in at the end under a new key, with its
        // first value marked to tell the two apart.
        QTest::newRow("one item changed on both sides")
            << kBase << "1:Web[User,Password]{k1=ann|mine,k2=bob|pw2}"
            << "1:Web[User,Password]{k1=ann|theirs,k2=bob|pw2}"
            << "1:Web[User,Password]{k1=ann|theirs,k2=bob|pw2,new=ann (my conflicting copy)|mine}"
            << 1 << 1 << 0;
        QTest::newRow("removed here, untouched there")
            << kBase << "1:Web[User,Password]{k2=bob|pw2}" << kBase
            << "1:Web[User,Password]{k2=bob|pw2}" << 1 << 0 << 0;
        QTest::newRow("removed here, changed there")
            << kBase << "1:Web[User,Password]{k2=bob|pw2}"
            << "1:Web[User,Password]{k1=ann|theirs,k2=bob|pw2}"
            << "1:Web[User,Password]{k1=ann|theirs,k2=bob|pw2}" << 0 << 0 << 1;
        // An edit here outweighs a removal there. The item comes back after k2, not at its old
        // position.
        QTest::newRow("changed here, removed there")
            << kBase << "1:Web[User,Password]{k1=ann|mine,k2=bob|pw2}"
            << "1:Web[User,Password]{k2=bob|pw2}"
            << "1:Web[User,Password]{k2=bob|pw2,k1=ann|mine}" << 1 << 0 << 0;
        // Both sides gave Id 2 to different groups, so the one coming in takes the free Id 3
        // instead of being merged into Mail.
        QTest::newRow("a new group here, another of the same Id there")
            << kBase << kBase + ";2:Bank[Account]{b1=123}" << kBase + ";2:Mail[Address]{m1=a@b}"
            << kBase + ";2:Mail[Address]{m1=a@b};3:Bank[Account]{b1=123}" << 1 << 0 << 0;
        // The added field widens their items too: k3, unknown here, gets an empty third value, so
        // values and fields stay equal in number.
        QTest::newRow("a field added here, an item there")
            << kBase << "1:Web[User,Password,Url]{k1=ann|pw1|,k2=bob|pw2|}"
            << "1:Web[User,Password]{k1=ann|pw1,k2=bob|pw2,k3=cy|pw3}"
            << "1:Web[User,Password,Url]{k1=ann|pw1|,k2=bob|pw2|,k3=cy|pw3|}" << 1 << 0 << 0;
        QTest::newRow("a field added here, an item changed there")
            << kBase << "1:Web[User,Password,Url]{k1=ann|pw1|,k2=bob|pw2|}"
            << "1:Web[User,Password]{k1=ann|theirs,k2=bob|pw2}"
            << "1:Web[User,Password,Url]{k1=ann|theirs|,k2=bob|pw2|}" << 1 << 0 << 0;
        QTest::newRow("a group removed here, untouched there")
            << kBase + ";2:Bank[Account]{b1=123}" << kBase << kBase + ";2:Bank[Account]{b1=123}"
            << kBase << 1 << 0 << 0;
        QTest::newRow("a group removed here, changed there")
            << kBase + ";2:Bank[Account]{b1=123}" << kBase << kBase + ";2:Bank[Account]{b1=456}"
            << kBase + ";2:Bank[Account]{b1=456}" << 0 << 0 << 1;
        QTest::newRow("a group changed here, removed there")
            << kBase + ";2:Bank[Account]{b1=123}" << kBase + ";2:Bank[Account]{b1=789}" << kBase
            << kBase + ";2:Bank[Account]{b1=789}" << 1 << 0 << 0;
        // What the other side's fields cannot hold is kept in a field of its own.
        QTest::newRow("a text field made a date there, a text set here")
            << "1:Web[User,Notes]{k1=ann|}" << "1:Web[User,Notes]{k1=ann|MINE-M4}"
            << "1:Web[User,Notes:date]{k1=ann|@0}"
            << "1:Web[User,Notes:date,Notes (my conflicting copy)]{k1=ann|@0|MINE-M4}" << 1 << 1
            << 0;
        // Their k1 gets an empty value for the added field, and the user's version becomes a new
        // item with no date (@0) and its text in that field.
        QTest::newRow("a text field made a date there, the item changed on both sides")
            << "1:Web[User,Notes]{k1=ann|}" << "1:Web[User,Notes]{k1=ann|MINE-M4}"
            << "1:Web[User,Notes:date]{k1=theirs|@46000}"
            << "1:Web[User,Notes:date,Notes (my conflicting copy)]"
               "{k1=theirs|@46000|,new=ann (my conflicting copy)|@0|MINE-M4}"
            << 1 << 1 << 0;
        // A text that reads as a date fits their field: 2027-03-15 becomes day 46461, so there is
        // no added field and no conflict.
        QTest::newRow("a text field made a date there, a date set here")
            << "1:Web[User,Notes]{k1=ann|}" << "1:Web[User,Notes]{k1=ann|2027-03-15}"
            << "1:Web[User,Notes:date]{k1=ann|@0}" << "1:Web[User,Notes:date]{k1=ann|@46461}" << 1
            << 0 << 0;
        // k2 has no counterpart there and keeps its key; it still counts in keptBoth, because its
        // text had to go into an added field.
        QTest::newRow("a new item here, its field made a date there")
            << "1:Web[User,Notes]{k1=ann|}" << "1:Web[User,Notes]{k1=ann|,k2=bob|MINE}"
            << "1:Web[User,Notes:date]{k1=ann|@0}"
            << "1:Web[User,Notes:date,Notes (my conflicting copy)]{k1=ann|@0|,k2=bob|@0|MINE}" << 1
            << 1 << 0;
        QTest::newRow("a field removed there, its value set here")
            << "1:Web[User,Pin]{k1=ann|}" << "1:Web[User,Pin]{k1=ann|1234}" << "1:Web[User]{k1=ann}"
            << "1:Web[User,Pin (my conflicting copy)]{k1=ann|1234}" << 1 << 1 << 0;
        // Pin is the same in base and mine, so its removal there loses no change of the user's;
        // only the new User value is carried over.
        QTest::newRow("a field removed there, its value not changed here")
            << "1:Web[User,Pin]{k1=ann|0000}" << "1:Web[User,Pin]{k1=bob|0000}"
            << "1:Web[User]{k1=ann}" << "1:Web[User]{k1=bob}" << 1 << 0 << 0;
        // Keys may repeat: the second k1 has to be matched with their second one, or the change
        // would land on the wrong item.
        QTest::newRow("a key twice, the second changed here")
            << "1:Web[User]{k1=a,k1=b}"
            << "1:Web[User]{k1=a,k1=mine}"
            << "1:Web[User]{k1=a,k1=b,k3=c}"
            << "1:Web[User]{k1=a,k1=mine,k3=c}" << 1 << 0 << 0;
    }
    void bringsTheUsersChangesOntoTheirs()
    {
        QFETCH(QString, base);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        const auto baseGroups = Parse(base);
        const auto mineGroups = Parse(mine);
        auto theirGroups = Parse(theirs);
        const TMergeReport report = MergeChanges(*baseGroups, *mineGroups, *theirGroups);
        QTEST(Describe(*theirGroups), "expected");
        QTEST(report.applied, "applied");
        // The sizes are cast because QTEST fetches the column as the type of its first argument,
        // and these columns are int.
        QTEST(int(report.keptBoth.size()), "keptBoth");
        QTEST(int(report.keptTheirs.size()), "keptTheirs");
        // Every item knows its place, as the views and later edits expect.
        for (const auto& group : *theirGroups) {
            for (int i = 0; i < group->Items.Count(); ++i) {
                QCOMPARE(group->Items[i]->Index, i);
                // An item brought over from mine must point at its new group, since its old one
                // goes away with mine.
                QCOMPARE(group->Items[i]->Group, group.get());
            }
        }
    }

    // A group with no room for another field: the user's item goes to a
    // group beside it, with the user's fields, whole.
    void aFullGroupSendsTheItemToAGroupBesideIt()
    {
        QStringList fields{"Notes"};
        // Notes and F1 onwards make exactly kMaxListCount fields, and one bar fewer separates as
        // many values. Were the limit 3, mine would hold k1=MINE-M4||, three values with the last
        // two empty.
        for (int i = 1; i < kMaxListCount; ++i)
            fields << QStringLiteral("F%1").arg(i);
        const QString empties = QString(kMaxListCount - 1, QLatin1Char('|'));
        const auto base = Parse("1:Web[" + fields.join(',') + "]{k1=" + empties + "}");
        const auto mine = Parse("1:Web[" + fields.join(',') + "]{k1=MINE-M4" + empties + "}");
        fields[0] = "Notes:date";
        auto theirs = Parse("1:Web[" + fields.join(',') + "]{k1=@0" + empties + "}");
        const TMergeReport report = MergeChanges(*base, *mine, *theirs);
        QCOMPARE(theirs->Count(), 2);
        const TGroupObject* aside = theirs->At(1);
        QCOMPARE(aside->Name, QByteArray("Web (my conflicting copy)"));
        QCOMPARE(aside->Fields[0]->FieldType, uint8_t(ftString));
        QCOMPARE(aside->Items.Count(), 1);
        QCOMPARE(aside->Items[0]->Values[0]->Text(), QByteArray("MINE-M4"));
        // Their own group stays at the limit, with no field added.
        QCOMPARE(theirs->At(0)->Fields.Count(), kMaxListCount);
        QCOMPARE(report.keptBoth, QStringList{"MINE-M4"});
    }

    void mergedTextsOutliveTheUsersModel()
    {
        auto base = Parse(kBase);
        auto mine = Parse(QStringLiteral("1:Web[User,Password]{k1=ann|mine,k2=bob|pw2,k9=zed|z}"));
        auto theirs = Parse(kBase);
        MergeChanges(*base, *mine, *theirs);
        // If a merged text were only a view into mine or base, Describe would read freed memory
        // after these two resets. Both the changed k1 and the new k9 come from mine.
        mine.reset(); // the window drops its groups after the merge
        base.reset();
        QCOMPARE(Describe(*theirs),
                 QStringLiteral("1:Web[User,Password]{k1=ann|mine,k2=bob|pw2,k9=zed|z}"));
    }
};

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
