/*
 * Checks the search for the next item holding a text, which starts at a given place and goes
 * forward through the groups without wrapping round. The tests share one repository, filled by
 * initTestCase, and the expected places are zero-based group and item positions in it. The last
 * test checks the callback that is told of the groups as the search enters them.
 */
#include "../support/testdatabase.h"
#include "itemsearch.h"

#include <QTest>

// addColumn and QFETCH carry values through Qt's meta-type system, so the optional is declared to
// it before they use it.
Q_DECLARE_METATYPE(std::optional<TItemPlace>)

namespace {
const std::optional<TItemPlace> kNone;
std::optional<TItemPlace> At(int group, int item)
{
    return TItemPlace{group, item};
}
} // namespace

class TestItemSearch : public QObject
{
    Q_OBJECT

    TRepository m_repository{QString(), QByteArray(), "Searched"};

private slots:
    void initTestCase()
    {
        AddTestGroups(m_repository,
                      {{"Web",
                        {{"User name", ftString}, {"Password", ftString}},
                        {{"anna", "Secret"}, {"bob", "x"}, {"Carla", "secretive"}}},
                       {"Empty", {{"Name", ftString}}},
                       {"Notes",
                        {{"Title", ftString}, {"Text", ftString}},
                        {{"\xc3\x84rger", "a SECRET plan"}, {"", ""}}}});
    }

    void findsTheNextItemHoldingTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("fromGroup");
        QTest::addColumn<int>("fromItem");
        QTest::addColumn<std::optional<TItemPlace>>("found");
        QTest::newRow("first item, any case") << "SECRET" << false << 0 << 0 << At(0, 0);
        QTest::newRow("from the hit itself") << "secret" << false << 0 << 0 << At(0, 0);
        QTest::newRow("after the first hit") << "secret" << false << 0 << 1 << At(0, 2);
        // Item 3 is one past the end of group 0 and still a valid start: the search goes on
        // through the empty group 1 to group 2.
        QTest::newRow("over an empty group") << "secret" << false << 0 << 3 << At(2, 0);
        QTest::newRow("case matched skips other cases") << "Secret" << true << 0 << 1 << kNone;
        QTest::newRow("case matched") << "SECRET" << true << 0 << 0 << At(2, 0);
        QTest::newRow("any value of the item") << "x" << false << 0 << 0 << At(0, 1);
        QTest::newRow("beyond ASCII, any case") << "\xc3\xa4rg" << false << 0 << 0 << At(2, 0);
        QTest::newRow("beyond ASCII, case matched") << "\xc3\xa4rg" << true << 0 << 0 << kNone;
        QTest::newRow("none has it") << "nowhere" << false << 0 << 0 << kNone;
        QTest::newRow("empty text finds nothing") << "" << false << 0 << 0 << kNone;
        QTest::newRow("past the last group") << "a" << false << 3 << 0 << kNone;
        // The only "anna" lies before the start, so a search that went back to the beginning would
        // find it.
        QTest::newRow("past a group's last item") << "anna" << false << 0 << 9 << kNone;
    }
    void findsTheNextItemHoldingTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(int, fromGroup);
        QFETCH(int, fromItem);
        QFETCH(std::optional<TItemPlace>, found);
        const auto place =
            FindNextItem(*m_repository.Groups(), text, matchCase, TItemPlace{fromGroup, fromItem});
        // Compared first, because a failing QCOMPARE leaves the function: below, place holds a
        // value whenever found does.
        QCOMPARE(place.has_value(), found.has_value());
        if (found) {
            QCOMPARE(place->group, found->group);
            QCOMPARE(place->item, found->item);
        }
    }

    void walkSaysWhichGroupItEnters()
    {
        QList<int> entered;
        const auto note = [&entered](int group) { entered << group; };
        QVERIFY(!FindNextItem(*m_repository.Groups(), "nowhere", false, {}, note));
        // Group 1 is reported although it has no items. The second walk also reports the group it
        // starts in, and the hit in group 2 ends it.
        QCOMPARE(entered, (QList<int>{0, 1, 2}));
        entered.clear();
        QVERIFY(FindNextItem(*m_repository.Groups(), "plan", false, {1, 0}, note));
        QCOMPARE(entered, (QList<int>{1, 2}));
    }
};

QTEST_GUILESS_MAIN(TestItemSearch)
#include "tst_itemsearch.moc"
