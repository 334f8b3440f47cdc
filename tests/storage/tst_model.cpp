/*
 * Tests the storage model in memory and on disk: groups of fields and items, the values inside
 * items, the repository that holds the groups, and the date texts and day counts those values rely
 * on. Two builders fill containers through the same Add calls the model offers, and the tests then
 * change, copy, remap or save the result and compare it with literal expectations. Slots ending in
 * _data supply rows to the slot of the same name without the suffix. Tests share the installed
 * file system and the process-wide default QLocale, which decides how dates are written and read,
 * so tests that set it put the system locale back.
 */
#include "../support/testdatabase.h"
#include "compress.h"
#include "datetext.h"
#include "daycount.h"
#include "errors.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QLocale>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The container takes ownership and the returned pointer only borrows, so it is valid no longer
// than the group stays in the container. An id of 0 asks the container to number the group itself,
// and another id is kept as given.
TGroupObject* AddGroup(TGroupContainer& groups, const QByteArray& name, int32_t id = 0)
{
    auto group = std::make_unique<TGroupObject>(name);
    group->Id = id;
    return groups.Add(std::move(group));
}

// A group with the given field types and `items` items whose values are
// "r<row>c<column>" (dates: day row + column).
TGroupObject* FilledGroup(TGroupContainer& groups, const QList<uint8_t>& types, int items)
{
    // The group joins its container before it has fields or items, so later steps work through the
    // borrowed pointer.
    TGroupObject* group = AddGroup(groups, "g");
    for (int i = 0; i < types.size(); ++i)
        group->Fields.Add(std::make_unique<TField>("f" + QByteArray::number(i), types[i]));
    for (int row = 0; row < items; ++row) {
        // A new item starts with no values even though its group already has fields, so one value
        // per column is added here, of the same type and in the same order as the fields.
        auto item = std::make_unique<TItemObject>(group);
        for (int column = 0; column < types.size(); ++column) {
            TValue* value = item->Values.Add(TValue(types[column]));
            if (value->IsDate())
                value->SetDate(40000 + row * 10 + column);
            else
                value->SetText(QStringLiteral("r%1c%2").arg(row).arg(column).toUtf8());
        }
        group->Items.Add(std::move(item));
    }
    return group;
}

// Dates are turned into text by the default locale, so lists from two items compare only when both
// are made under the same locale.
QStringList Texts(const TItemObject& item)
{
    QStringList texts;
    for (const TValue& value : item.Values)
        texts << value.GetAsText();
    return texts;
}

} // namespace

// Qt Test finds the tests as private slots and calls them by name, so a data slot must keep the
// exact name of its test plus _data. Tests build their own containers and repositories, so model
// objects do not pass from one to the next.
class TestModel : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_fileSystem;

private slots:
    // Qt Test calls this once before the first test. The file system is handed over by address, so
    // it is a member that lives as long as the test object.
    void initTestCase() { InstallFileSystem(&m_fileSystem); }

    // A new id is one above the largest present, not the first gap and not the count. With 3 and 7
    // stored the next is 8, and it stays 8 after group 3 is deleted. The new group then sits at
    // index 1, because ids and positions are independent.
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
        QCOMPARE(groups.FindById(7)->Name, QByteArray("b"));
        QVERIFY(groups.FindById(3) == nullptr);
        QCOMPARE(groups.IndexOfId(3), -1);
    }

    // One above the largest id would be 2147483648, which int32_t cannot hold. With 1 and
    // 2147483647 taken, the container falls back to an unused id, here 2, and the group is still
    // appended at index 2.
    void largestStoredIdDoesNotOverflow()
    {
        TGroupContainer groups;
        AddGroup(groups, "a", 1);
        AddGroup(groups, "b", std::numeric_limits<int32_t>::max());
        const int32_t id = AddGroup(groups, "c")->Id;
        QCOMPARE(id, 2);
        QCOMPARE(groups.IndexOfId(id), 2);
    }

    // The second argument is the id of the group being named, which is left out of the search.
    // "mail" clashes with "MAIL" of group 2 when asked for group 5, but not when group 2 asks
    // about its own name.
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

    // Two adds and one delete make three notifications. Deleting index 5 when one group is left
    // throws before anything changes, so the count must stay at 3.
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

    // Groups take the read-only state when they are added to the repository's container. Switching
    // the repository over does not reach back to groups already there, so the first one keeps its
    // flag clear.
    void groupAddedWhileReadOnlyIsReadOnly()
    {
        TRepository repository("/nonexistent/x.svd", QByteArray(), QByteArray());
        TGroupObject* before = AddGroup(*repository.Groups(), "before");
        repository.SetReadOnly(true);
        TGroupObject* after = AddGroup(*repository.Groups(), "after");
        QVERIFY(!before->ReadOnly);
        QVERIFY(after->ReadOnly);
    }

    // The key is the moment as two-digit year, month, day, hour, minute and second, then a dot and
    // the group's id: 2006-03-15 14:07:09 in group 3 gives 060315140709.3. The moment is passed in
    // so that the expected key does not depend on the clock.
    void itemKeyNamesTheMomentAndGroup()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "g", 3);
        const QDateTime moment(QDate(2006, 3, 15), QTime(14, 7, 9));
        TItemObject item(group, moment);
        QCOMPARE(item.Key, QByteArray("060315140709.3"));
        QCOMPARE(item.Created, item.Modified);
        QCOMPARE(item.Created, daycount::FromDateTime(moment));
        QCOMPARE(item.Reserved, 0);
    }

    // An item's Index must match its position after a delete. Removing row 1 of four leaves r0, r2
    // and r3, renumbered 0 to 2, so position 1 now holds r2c0. Position 3 was valid before the
    // delete and must now throw.
    void deletingRenumbersTheRest()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString}, 4);
        group->Items.Delete(1);
        QCOMPARE(group->Items.Count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(group->Items[i]->Index, i);
        QCOMPARE(group->Items[1]->Values[0]->Text(), QByteArray("r2c0"));
        QVERIFY_THROWS_EXCEPTION(TStorageError, group->Items[3]);
    }

    // Shown with the whole year in the locale's order, read back the same.
    void datesShowInTheShortFormatWithTheWholeYear_data()
    {
        // Day 47922 is 15 March 2031 and day 18415 is 1 June 1950. The 1950 rows would come back
        // in the wrong century if the year were shortened to two digits.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en_US 2031") << "en_US" << 47922.0 << "3/15/2031";
        QTest::newRow("en_US 1950") << "en_US" << 18415.0 << "6/1/1950";
        QTest::newRow("de_DE 2031") << "de_DE" << 47922.0 << "15.03.2031";
        QTest::newRow("de_DE 1950") << "de_DE" << 18415.0 << "01.06.1950";
        QTest::newRow("C 2031") << "C" << 47922.0 << "15 Mar 2031";
        QTest::newRow("C 1950") << "C" << 18415.0 << "1 Jun 1950";
    }
    void datesShowInTheShortFormatWithTheWholeYear()
    {
        QFETCH(QString, locale);
        QFETCH(double, days);
        QFETCH(QString, shown);
        // Values look up the default locale when they convert, so it must be set before the first
        // GetAsText or SetAsText.
        QLocale::setDefault(QLocale(locale));
        TValue value(ftDate);
        // A date that was never set shows as an empty text, not as the day the count starts from.
        QCOMPARE(value.GetAsText(), QString());
        value.SetDate(days + 0.75); // the time of day is not shown
        QCOMPARE(value.GetAsText(), shown);
        // The text carries no time, so reading it back gives the whole day count without the 0.75.
        TValue parsed(ftDate);
        parsed.SetAsText(shown);
        QCOMPARE(parsed.Date(), days);
        QVERIFY(parsed.Text().isEmpty());
        // Unreadable text does not leave the earlier date standing: the value goes back to 0,
        // which stands for no date.
        parsed.SetAsText("no date at all");
        QCOMPARE(parsed.Date(), 0.0);
        // Stored garbage shows as nothing rather than failing.
        parsed.SetDate(1e300);
        QCOMPARE(parsed.GetAsText(), QString());
        QLocale::setDefault(QLocale::system());
    }

    // What people type for 15 March 2027 (day count 46461) in each locale.
    void datesAreReadInTheFormsPeopleWrite_data()
    {
        // The same digits can mean different things per locale, so rows pair the typed text with
        // the locale it is typed under. Month names, weekday names, upper or lower case and
        // surrounding blanks are covered too.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("days");
        const QList<QPair<QString, QStringList>> forms{
            {"C",
             {"15 Mar 2027", "2027-03-15", "15/3/2027", "15.03.2027", "15-3-2027", "15 March 2027",
              "Monday, 15 March 2027", "  15 mar 2027 "}},
            {"en_US", {"3/15/2027", "2027-03-15", "March 15, 2027", "Mar 15, 2027",
                       "Monday, March 15, 2027", "3-15-2027"}},
            {"en_GB", {"15/03/2027", "15/3/2027", "2027-03-15", "15 March 2027"}},
            {"de_DE", {"15.03.2027", "15.3.2027", "2027-03-15", "15. März 2027"}}};
        // The locale goes into the row name because texts such as 2027-03-15 occur under several
        // locales, and a failure should point to one row.
        for (const auto& [locale, typed] : forms)
            for (const QString& text : typed)
                QTest::newRow(qPrintable(locale + ": " + text)) << locale << text << 46461.0;
        // Refused: no such day, a time, half a date, a week date, another order.
        for (const char* text : {"2027-02-30", "2027-03-15T10:00", "15 Mar", "2027-W11-1",
                                 "13/15/2027", "31/2/2027", "tomorrow"})
            QTest::newRow(qPrintable(QStringLiteral("C refuses ") + QLatin1String(text)))
                << "C" << QString::fromLatin1(text) << 0.0;
        // The C locale reads this same text as 15 March. Under en_US the month comes first and
        // there is no month 15, so the text is refused with 0 instead of being tried in the other
        // order.
        QTest::newRow("en_US refuses day first") << "en_US" << "15/3/2027" << 0.0;
    }
    void datesAreReadInTheFormsPeopleWrite()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, days);
        QLocale::setDefault(QLocale(locale));
        TValue value(ftDate);
        value.SetAsText(typed);
        // QCOMPARE returns from the test when it fails, so the locale is restored first and cannot
        // leak into later tests.
        QLocale::setDefault(QLocale::system());
        QCOMPARE(value.Date(), days);
    }

    // A two-digit year is the year nearest to today, 50 years back to 49 ahead.
    void twoDigitYearsAreTheNearestYear_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("read");
        // The current day is passed to the parser, so the expected years hold whenever the tests
        // run. For 2027 the window is 1977 to 2076: 76 becomes 2076 and 77 becomes 1977. The
        // window counts calendar years, not days, which is why 31 December 2076 is still inside
        // it.
        const QDate in2027(2027, 1, 3);
        QTest::newRow("de_DE this year") << "de_DE"
                                         << "15.03.27" << in2027 << QDate(2027, 3, 15);
        QTest::newRow("en_US last century") << "en_US"
                                            << "1/2/99" << in2027 << QDate(1999, 1, 2);
        QTest::newRow("en_US 49 ahead") << "en_US"
                                        << "12/31/76" << in2027 << QDate(2076, 12, 31);
        QTest::newRow("en_US 50 back") << "en_US"
                                       << "1/1/77" << in2027 << QDate(1977, 1, 1);
        QTest::newRow("en_US 2000") << "en_US"
                                    << "6/1/00" << in2027 << QDate(2000, 6, 1);
        QTest::newRow("en_GB numbers") << "en_GB"
                                       << "15/03/27" << in2027 << QDate(2027, 3, 15);
        QTest::newRow("C numbers") << "C"
                                   << "15.3.27" << in2027 << QDate(2027, 3, 15);
        QTest::newRow("de_DE leap day") << "de_DE"
                                        << "29.2.28" << in2027 << QDate(2028, 2, 29);
        // Moving today moves the window. In 1960 it runs from 1910 to 2009, so 27 is 1927; in 2090
        // it runs from 2040 to 2139, so 30 is 2130.
        QTest::newRow("de_DE in 1960") << "de_DE"
                                       << "15.03.27" << QDate(1960, 5, 1) << QDate(1927, 3, 15);
        QTest::newRow("de_DE in 2090") << "de_DE"
                                       << "1.1.30" << QDate(2090, 5, 1) << QDate(2130, 1, 1);
        // A year written whole is taken as written.
        QTest::newRow("en_US whole year") << "en_US"
                                          << "1/2/1927" << in2027 << QDate(1927, 1, 2);
        QTest::newRow("de_DE whole year") << "de_DE"
                                          << "15.03.1927" << in2027 << QDate(1927, 3, 15);
        // The century is settled first and the day must then exist in that year. 2027 is no leap
        // year, so the result is an invalid QDate, while 29.2.28 above is accepted.
        QTest::newRow("en_US no such day") << "en_US"
                                           << "2/29/27" << in2027 << QDate();
    }
    void twoDigitYearsAreTheNearestYear()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QDate, today);
        QFETCH(QDate, read);
        QLocale::setDefault(QLocale(locale));
        const QDate date = ParseDateText(typed, today);
        // Restored before the comparison, which leaves the test early on failure.
        QLocale::setDefault(QLocale::system());
        QCOMPARE(date, read);
    }

    void refusalNamesTheFormsRead_data()
    {
        // The samples in the hints are texts that the reading test above accepts under the same
        // locale. A change to the accepted forms must keep the hint in step.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("hint");
        QTest::newRow("C") << "C" << "Write a date as 15 Mar 2027, 2027-03-15 or 15/3/2027.";
        QTest::newRow("en_US") << "en_US"
                               << "Write a date as 3/15/2027, 2027-03-15 or March 15, 2027.";
        QTest::newRow("de_DE") << "de_DE" << "Write a date as 15.03.2027, 2027-03-15 or 15.3.2027.";
    }
    void refusalNamesTheFormsRead()
    {
        QFETCH(QString, locale);
        QFETCH(QString, hint);
        QLocale::setDefault(QLocale(locale));
        const QString shown = DateFormatsHint();
        QLocale::setDefault(QLocale::system());
        QCOMPARE(shown, hint);
    }

    // Copying an item or remapping its values keeps a date exactly, time of
    // day and century included.
    void datesSurviveAssignAndRemap_data() { datesShowInTheShortFormatWithTheWholeYear_data(); }
    // Borrows the rows of the display test for their locales and day counts; the "shown" column is
    // not fetched here.
    void datesSurviveAssignAndRemap()
    {
        QFETCH(QString, locale);
        QFETCH(double, days);
        QLocale::setDefault(QLocale(locale));
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftDate}, 1);
        // The half day is the probe: a copy made by way of the displayed text would drop it and
        // return the whole day.
        group->Items[0]->Values[1]->SetDate(days + 0.5);
        TItemObject copy(group);
        copy.Assign(*group->Items[0]);
        QCOMPARE(copy.Values[1]->Date(), days + 0.5);
        // SourceIndex names the old column a field takes its values from. Add sets it to the
        // field's own position, so it is overwritten afterwards. Here field 0 takes old column 1,
        // field 2 takes old column 0, and -1 leaves field 1 without a source.
        group->Fields.Add(std::make_unique<TField>("moved", ftString))->SourceIndex = 0;
        group->Fields[0]->SourceIndex = 1; // the date moves to the front
        group->Fields[0]->FieldType = ftDate;
        group->Fields[1]->SourceIndex = -1;
        group->Items.RemapValues();
        QCOMPARE(group->Items[0]->Values[0]->Date(), days + 0.5);
        QCOMPARE(group->Items[0]->Values[2]->Text(), QByteArray("r0c0"));
        QLocale::setDefault(QLocale::system());
    }

    void textsSurviveAssignAndRemapByteForByte()
    {
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftMemo}, 1);
        // A leading byte order mark and bytes that are not valid UTF-8. Decoding to QString and
        // encoding again would change them, so equality shows that the bytes are copied directly
        // between text kinds.
        const QByteArray odd("\xEF\xBB\xBF" "mark, then \xff and Latin-1 \xe9");
        group->Items[0]->Values[0]->SetText(odd);
        TItemObject copy(group);
        copy.Assign(*group->Items[0]);
        QCOMPARE(copy.Values[0]->Text(), odd);
        // Both fields now draw on old column 0, as field 0 still has its own position as source.
        // One old value may feed several fields, so remapping must not move it away on first use.
        group->Fields[1]->SourceIndex = 0;
        group->Items.RemapValues();
        QCOMPARE(group->Items[0]->Values[1]->Text(), odd);
        // Shown, the mark stays a character of the text.
        QCOMPARE(FromStored(odd).at(0), QChar(0xFEFF));
    }

    // Up to four values live in the item, more elsewhere: every way of
    // copying, moving and growing keeps each value in its place.
    void valuesKeepTheirPlaces_data()
    {
        // The counts lie on both sides of the limit of four: empty, one, exactly full, one past it
        // and well past it.
        QTest::addColumn<int>("count");
        for (int count : {0, 1, 4, 5, 9})
            QTest::addRow("%d values", count) << count;
    }
    void valuesKeepTheirPlaces()
    {
        QFETCH(int, count);
        TValues values;
        for (int i = 0; i < count; ++i) {
            // A date among the texts.
            if (i == 2)
                values.Add(TValue(ftDate))->SetDate(40000.5);
            else
                values.Add(TValue(ftString))->SetText("v" + QByteArray::number(i));
        }
        // QCOMPARE leaves by a plain return, so the lambda must return void. It checks the count,
        // then walks the list in order, expecting the date at index 2 and a text with its own
        // number elsewhere.
        const auto check = [count](const TValues& list) {
            QCOMPARE(list.Count(), count);
            int i = 0;
            for (const TValue& value : list) {
                if (i == 2)
                    QCOMPARE(value.Date(), 40000.5);
                else
                    QCOMPARE(value.Text(), "v" + QByteArray::number(i));
                ++i;
            }
        };
        // Taken before the source is moved from, and used as the untouched reference for the rest
        // of the test.
        const TValues copy = values;
        check(copy);
        TValues moved = std::move(values);
        check(moved);
        // A moved-from list must report no values. The standard does not promise this for types in
        // general, so it is a rule that TValues has to keep itself.
        QCOMPARE(values.Count(), 0);
        TValues swapped;
        swapped.Add(TValue(ftString))->SetText("other");
        // The other list has a single value, so with 5 or 9 values the swap exchanges one list
        // stored in place with one stored elsewhere.
        std::swap(swapped, moved);
        check(swapped);
        QCOMPARE(moved.Count(), 1);
        QCOMPARE(moved[0]->Text(), QByteArray("other"));
        // Assigns over a list that already holds "other", which must be replaced and not added to.
        moved = copy;
        check(moved);
        // With four values this add is the step that outgrows the in-place storage. The reference
        // copy is checked afterwards to show that the two lists share nothing.
        moved.Add(TValue(ftString))->SetText("last");
        QCOMPARE(moved[count]->Text(), QByteArray("last"));
        check(copy);
    }

    // A text given as a view stays a view; anything else is held, and a copy
    // of a view holds its own bytes.
    void valueTextsAreViewsOrHeld()
    {
        QByteArray bytes("a secret");
        TValue view(ftString);
        // fromRawData does not copy, so the view covers the first four bytes of the buffer, "a
        // se". The buffer must outlive the view and must not be reallocated meanwhile.
        view.SetText(QByteArray::fromRawData(bytes.constData(), 4));
        QCOMPARE(view.Text(), QByteArray("a se"));
        QCOMPARE(view.Text().constData(), bytes.constData());
        TValue copy = view;
        QCOMPARE(copy.Text(), QByteArray("a se"));
        QVERIFY(copy.Text().constData() != bytes.constData());
        // No other QByteArray shares this buffer by reference count, so the write happens in
        // place. The view therefore shows the X, while the copy made earlier does not.
        bytes[0] = 'X';
        QCOMPARE(view.Text(), QByteArray("X se"));
        QCOMPARE(copy.Text(), QByteArray("a se"));

        // Setters of the wrong kind are ignored: a date keeps no text and a text keeps no date.
        // TakeFrom is the way across, since it converts to the kind of the receiving value.
        TValue date(ftDate);
        date.SetText("not for a date");
        QVERIFY(date.Text().isEmpty());
        date.SetDate(45000);
        TValue text(ftString);
        text.SetDate(45000);
        QCOMPARE(text.Date(), 0.0);
        text.TakeFrom(date);
        QVERIFY(!text.Text().isEmpty());
        // Reads back the text just produced from the date. 45000 is a whole day, so nothing is
        // lost on the way through text.
        date.TakeFrom(text);
        QCOMPARE(date.Date(), 45000.0);
    }

    void dayCountsFollowTheEpoch_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<double>("days");
        // Day 0 is 30 December 1899, and the fraction is the part of the day gone by, so noon adds
        // 0.5.
        QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("1900-01-01") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
        QTest::newRow("noon") << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << 36526.5;
        // Before the epoch the fraction still counts forward from midnight but is written after
        // the minus sign. 29 December is day -1 and 06:00 is a quarter, giving -1.25, where a
        // straight time line would give -0.75. Both conversions must follow this or the round trip
        // breaks.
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
        // The copy keeps the names and types of the fields, which are needed below after the
        // group's own list has been cleared.
        edited->Assign(*group);
        QCOMPARE(edited->Fields[2]->SourceIndex, 2);
        // Clearing the fields does not touch the items. Their values stay in the old column order
        // until RemapValues runs, and that is what the source numbers refer to.
        group->Fields.Clear();
        for (int source : {0, 2}) {
            auto field = std::make_unique<TField>(edited->Fields[source]->Name,
                                                  edited->Fields[source]->FieldType);
            group->Fields.Add(std::move(field))->SourceIndex = source;
        }
        group->Fields.Add(std::make_unique<TField>("new", ftString))->SourceIndex = -1;
        // Remapping is a change to the group's layout, not an edit of its items, so the
        // modification time must stay as it is.
        const double modified = group->Items[0]->Modified;
        group->Items.RemapValues();

        for (int row = 0; row < 3; ++row) {
            const TItemObject& item = *group->Items[row];
            QCOMPARE(item.Values.Count(), 3);
            QCOMPARE(item.Values[0]->Text(), QStringLiteral("r%1c0").arg(row).toUtf8());
            QVERIFY(item.Values[1]->IsDate());
            QCOMPARE(item.Values[2]->GetAsText(), QString());
        }
        QCOMPARE(group->Items[0]->Values[1]->GetAsText(), firstDate);
        QCOMPARE(group->Items[0]->Modified, modified);
        // After a remap the sources are the fields' own positions again, so the values and sources
        // agree and the next edit starts from the new layout.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(group->Fields[i]->SourceIndex, i);
    }

    // The fields keep their own positions as sources, so only the kinds change. Text that is no
    // date becomes 0, "5/17/2020" becomes day 43968, and 47922.25 becomes "3/15/2031" without its
    // time. The en_US locale is needed for both directions.
    void remapConvertsBetweenKindsThroughText()
    {
        QLocale::setDefault(QLocale("en_US"));
        TGroupContainer groups;
        TGroupObject* group = FilledGroup(groups, {ftString, ftString, ftDate}, 1);
        group->Items[0]->Values[1]->SetText("5/17/2020");
        group->Items[0]->Values[2]->SetDate(47922.25);
        group->Fields[0]->FieldType = ftDate; // "r0c0" is no date
        group->Fields[1]->FieldType = ftDate;
        group->Fields[2]->FieldType = ftString;
        group->Items.RemapValues();
        const TValues& values = group->Items[0]->Values;
        QVERIFY(values[0]->IsDate() && values[1]->IsDate() && !values[2]->IsDate());
        QCOMPARE(values[0]->Date(), 0.0);
        QCOMPARE(values[1]->Date(), 43968.0);
        QCOMPARE(values[2]->Text(), QByteArray("3/15/2031"));
        QLocale::setDefault(QLocale::system());
    }

    // The result has one value for each field of the receiving item's group, and the key is taken
    // over along with the values.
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
        shorter.Values.Add(TValue(ftString))->SetText("only");
        // The copy still holds r0c0 and r0c1 from the first Assign, so the empty second text also
        // shows that old values do not linger.
        copy.Assign(shorter);
        QCOMPARE(Texts(copy), QStringList({"only", ""}));
    }

    // Created is taken from the source but Modified is not, because receiving new content counts
    // as an edit of the target.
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
        // Built with its own moment in 2002, so that both the source's time from 2001 and a fresh
        // stamp would show up as a difference.
        TItemObject frozen(group, QDateTime(QDate(2002, 2, 2), QTime(2, 0)));
        const double before = frozen.Modified;
        frozen.Assign(source);
        QCOMPARE(frozen.Modified, before);
    }

    // Id, template, settings and fields are carried over, while the copy has no items. This suits
    // a working copy for editing a group's definition.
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
        // QCOMPARE wants the same type on both sides, hence the cast of the constant to the
        // field's storage type.
        QCOMPARE(copy.Fields[1]->FieldType, uint8_t(ftDate));
        QCOMPARE(copy.Items.Count(), 0);
    }

    // Duplicate names are allowed in the list, and a lookup returns the lowest index, or -1 when
    // nothing matches.
    void fieldLookupIgnoresCaseAndTakesTheFirst()
    {
        TFields fields;
        fields.Add(std::make_unique<TField>("Login", ftString));
        fields.Add(std::make_unique<TField>("LOGIN", ftMemo));
        QCOMPARE(fields.IndexOfName("login"), 0);
        QCOMPARE(fields.IndexOfName("password"), -1);
        QCOMPARE(fields[1]->SourceIndex, 1);
    }

    // An empty title becomes "New database", while a given one is kept. The comparison relies on
    // EncodeText giving the same result for the same text.
    void repositoryKeepsThePasswordEncoded()
    {
        TRepository repository("/nonexistent/x.svd", "s3cret", QByteArray());
        QCOMPARE(repository.Title, QByteArray("New database"));
        QCOMPARE(repository.GetPassword(), QByteArray("s3cret"));
        QVERIFY(!repository.EncodedPassword().contains("s3cret"));
        QCOMPARE(repository.EncodedPassword(), EncodeText("s3cret"));
        QVERIFY(SameDigest(repository.PasswordDigest(), DigestOfText("s3cret")));
        QCOMPARE(repository.Created, daycount::Today());
        QCOMPARE(repository.HeaderKey.size(), 28);

        // Without a password the encoded form is empty, but the digest is not left out: it is the
        // digest of an empty text, so comparing digests works the same way in both cases.
        TRepository open("/nonexistent/y.svd", QByteArray(), "Mine");
        QVERIFY(open.EncodedPassword().isEmpty());
        QVERIFY(SameDigest(open.PasswordDigest(), DigestOfText(QByteArray())));
    }

    // Setting the title already in place neither notifies nor writes, shown by the file still
    // being absent. "home" differs from "Home" only in case, yet it counts as a change and creates
    // the file. Once read-only, the password stays "pw" and Save reports false.
    void repositoryChangesNotifyAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("home.svd");
        TRepository repository(path, QByteArray(), "Home");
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
        QCOMPARE(repository.GetPassword(), QByteArray("pw"));
        QVERIFY(!repository.Save());
    }

    void failedSaveLeavesTheDatabaseAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("home.svd");
        TRepository repository(path, "old", "Home");
        QVERIFY(repository.Save());
        // Something that is no file sits where the new content goes.
        QVERIFY(QDir().mkpath(PassingName(path, "new")));
        int changes = 0;
        repository.OnChange = [&](TRepository&) { ++changes; };
        // A setter that cannot save must undo its change: it returns false, the old title,
        // password and digest are back together, and OnChange stays silent.
        QVERIFY(!repository.SetTitle("Renamed"));
        QCOMPARE(repository.Title, QByteArray("Home"));
        QVERIFY(!repository.SetPassword("new"));
        QCOMPARE(repository.GetPassword(), QByteArray("old"));
        QVERIFY(SameDigest(repository.PasswordDigest(), DigestOfText("old")));
        QCOMPARE(changes, 0);
    }

    // An exact copy of groups read from a file owns its bytes: with the
    // file's body gone, the copies put back in their places (Insert,
    // Replace) still write what the file held.
    void exactCopiesWriteWhatTheFileHeld()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("db.svd");
        QVERIFY(WriteTestDatabase(path, {{"Web",
                                          {{"Login", ftString}, {"Since", ftDate}},
                                          {{"anna", "45000.25"}, {"", "0"}},
                                          false,
                                          "<Login>{ENTER}",
                                          false},
                                         {"Frozen", {{"Note", ftMemo}}, {{"ice\r\ncold"}}, true},
                                         {"Bare"}}));
        // Declared outside the inner block so that the expected bytes and the copies outlive the
        // repository, which is destroyed at the end of that block together with what it read.
        QByteArray written;
        std::vector<std::unique_ptr<TGroupObject>> copies;
        {
            TRepository read(path, QByteArray(), QByteArray());
            QVERIFY(read.OpenForReading());
            TByteWriter out(written);
            read.Groups()->SaveToStream(out);
            for (const auto& group : *read.Groups())
                copies.push_back(group->ExactCopy());
        }
        TGroupContainer groups;
        // The calls rebuild the original order step by step: Bare, then Web before it, then a copy
        // of the Frozen copy between them, which Replace finally swaps for the first copy. The
        // order matters because the written bytes are compared as a whole.
        groups.Insert(0, std::move(copies[2]));
        groups.Insert(0, std::move(copies[0]));
        groups.Insert(1, copies[1]->ExactCopy());
        groups.Replace(1, std::move(copies[1]));
        QByteArray again;
        TByteWriter out(again);
        groups.SaveToStream(out);
        QCOMPARE(again, written);
        // Items must carry their position and point to the group they now live in, since the group
        // they were copied from no longer exists.
        QCOMPARE(groups.At(0)->Items[1]->Index, 1);
        QCOMPARE(groups.At(0)->Items[1]->Group, groups.At(0));
    }

    // Only the part after the last dot of the file name is replaced. A name without a dot gets the
    // ending appended, and a dot in a folder name must not be taken for an extension.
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

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc include
// has to follow because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
