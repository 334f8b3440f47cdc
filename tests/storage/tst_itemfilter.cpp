/*
 * Checks which items a text filter keeps, which field names count as secret, which values are web
 * addresses, and which of an item's values are picked as its secret, login and address. The filter
 * rows share one repository, filled by initTestCase before they run, and name its items by
 * zero-based group and item positions, so reordering that data breaks the expected places. Each
 * function ending in _data supplies the rows that its namesake fetches one at a time. The other
 * tests build their own values.
 */
#include "../support/testdatabase.h"
#include "fieldroles.h"
#include "itemfilter.h"

#include <QLocale>
#include <QTest>

using TPlaces = QList<QPair<int, int>>;

class TestItemFilter : public QObject
{
    Q_OBJECT

    TRepository m_repository{QString(), QByteArray(), "Filtered"};

    // Runs the filter over the shared repository and turns the places into plain pairs that
    // QCOMPARE can compare as a list. Their order counts too: by group, then by item.
    TPlaces Filter(const QString& text, bool matchCase)
    {
        TPlaces places;
        for (const TItemPlace& place :
             FilterItems(*m_repository.Groups(), TItemMatcher(text, matchCase)))
            places.append({place.group, place.item});
        return places;
    }

private slots:
    void initTestCase()
    {
        // Dates are matched by the text they are shown as, so the locale is pinned: the date rows
        // expect month, day and year, whatever the machine is set to.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // 46461 is 15 March 2027, counted from 30 December 1899.
        AddTestGroups(m_repository,
                      {{"Web",
                        {{"User name", ftString}, {"Password", ftString}},
                        {{"anna", "Tr0ub4dor&3"}, {"bobk", "x"}, {"Carla", "secretive"}}},
                       {"Empty", {{"Name", ftString}}},
                       {"Notes",
                        {{"Title", ftString}, {"Text", ftMemo}, {"Due", ftDate}},
                        {{"\xc3\x84rger", "a SECRET plan\nline two", "46461"},
                         {"Stra\xc3\x9f" "e", "", "0"},
                         {"\xe2\x84\xaa" "elvin", "", "46461"}}}});
    }

    void keepsTheItemsHoldingTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<TPlaces>("found");
        // Group 1 has no items, so it is in no expected place; the hits lie on both sides of it,
        // "secretive" at {0, 2} and the memo at {2, 0}.
        QTest::newRow("any case, every group") << "SECRET" << false << TPlaces{{0, 2}, {2, 0}};
        QTest::newRow("case matched") << "SECRET" << true << TPlaces{{2, 0}};
        QTest::newRow("any value of the item") << "4dor&" << false << TPlaces{{0, 0}};
        QTest::newRow("inside a memo's second line") << "LINE TWO" << false << TPlaces{{2, 0}};
        QTest::newRow("across a line break") << "plan\nline" << false << TPlaces{{2, 0}};
        QTest::newRow("beyond ASCII, any case") << "\xc3\xa4rg" << false << TPlaces{{2, 0}};
        QTest::newRow("beyond ASCII, case matched") << "\xc3\xa4rg" << true << TPlaces{};
        QTest::newRow("beyond ASCII, exact") << "\xc3\x84rg" << true << TPlaces{{2, 0}};
        // The letter shares its first UTF-8 byte, C3, with letters in two stored titles, so
        // matching on that byte alone would give false hits.
        QTest::newRow("non-ASCII text in an ASCII value") << "\xc3\xa9" << false << TPlaces{};
        // Full case folding would turn the sharp s into ss and find the stored title here; this
        // row expects that not to happen.
        QTest::newRow("sharp s folds to itself") << "STRASSE" << false << TPlaces{};
        QTest::newRow("sharp s") << "\xc3\x9f" << false << TPlaces{{2, 1}};
        // The Kelvin sign folds to k, both ways.
        QTest::newRow("Kelvin sign in the value") << "kel" << false << TPlaces{{2, 2}};
        // The sign folds to a plain k, so it also finds "bobk", whose bytes are ASCII.
        QTest::newRow("Kelvin sign in the text") << "\xe2\x84\xaa" << false
                                                 << TPlaces{{0, 1}, {2, 2}};
        QTest::newRow("a date as shown") << "3/15/2027" << false << TPlaces{{2, 0}, {2, 2}};
        QTest::newRow("a date in another order") << "15/3" << false << TPlaces{};
        // The item at {2, 1} stores day 0, which would read as 30 December 1899; 0 stands for no
        // date, so that text must not find it.
        QTest::newRow("no date is no text") << "12/30/1899" << false << TPlaces{};
        QTest::newRow("the whole value") << "Tr0ub4dor&3" << true << TPlaces{{0, 0}};
        QTest::newRow("longer than any value") << "Tr0ub4dor&33" << false << TPlaces{};
        QTest::newRow("at the end of a value") << "IVE" << false << TPlaces{{0, 2}};
        QTest::newRow("none has it") << "nowhere" << false << TPlaces{};
        QTest::newRow("empty text matches nothing") << "" << false << TPlaces{};
    }
    void keepsTheItemsHoldingTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(TPlaces, found);
        QCOMPARE(Filter(text, matchCase), found);
    }

    // Values are searched in blocks of sixteen bytes: a text is found at
    // every place of values of every length around those blocks, and the
    // bytes around a value are never taken for it.
    void findsTheTextAtEveryPlace()
    {
        // Lengths 2 to 40 cover values shorter than one block, values that fill one or two
        // exactly, and values that end inside a third. A value of 40 bytes is tried with the pair
        // at 39 places, 0 to 38; at 15 the pair is split between two blocks.
        for (int length = 2; length <= 40; ++length) {
            for (int at = 0; at + 2 <= length; ++at) {
                QByteArray stored(length, 'x');
                stored[at] = 'Q';
                stored[at + 1] = 'z';
                TValue value(ftString);
                value.SetText(stored);
                QVERIFY2(TItemMatcher(QStringLiteral("qZ"), false).Matches(value),
                         qPrintable(QStringLiteral("%1 at %2").arg(length).arg(at)));
                // Both letters are present but in the other order, so finding each by itself is
                // not enough.
                QVERIFY(!TItemMatcher(QStringLiteral("zQ"), false).Matches(value));
            }
            // Only a view of the bytes before "qz": the rest is not the value's.
            const QByteArray around = QByteArray(length, 'x') + "qz";
            TValue view(ftString);
            // fromRawData copies nothing, so the bytes past the view's end are really there to be
            // misread, and the array must outlive the view. The text "xq" begins on the value's
            // last byte and ends just past it.
            view.SetText(QByteArray::fromRawData(around.constData(), length));
            QVERIFY(!TItemMatcher(QStringLiteral("qz"), false).Matches(view));
            QVERIFY(!TItemMatcher(QStringLiteral("xq"), false).Matches(view));
        }
    }

    void namesSecretFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        QTest::newRow("the word") << "Password" << true;
        QTest::newRow("any case") << "PASSWORD" << true;
        QTest::newRow("among other words") << "E-mail password (old)" << true;
        QTest::newRow("several words") << "Mot de passe" << true;
        QTest::newRow("beyond ASCII") << "contrase\xc3\x91" "a" << true;
        QTest::newRow("short word alone") << "Card PIN" << true;
        QTest::newRow("short word inside another") << "Spinner" << false;
        QTest::newRow("a longer word") << "Passwords hint" << false;
        // An underscore counts as part of a word, so pin is no word of its own here, while the
        // hyphen in the next row separates words.
        QTest::newRow("joined by an underscore") << "pin_code" << false;
        QTest::newRow("joined by a hyphen") << "SIM-PIN" << true;
        QTest::newRow("not secret") << "User name" << false;
        QTest::newRow("empty") << "" << false;
    }
    void namesSecretFields()
    {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(IsSecretFieldName(name, DefaultSecretWords()), secret);
    }

    void ownWordsReplaceTheDefaults()
    {
        // The list may hold padded and empty entries: the spaces are not part of the word, and the
        // empty entry matches no name.
        const QStringList words{QStringLiteral(" Geheim "), QString()};
        // The first Geheim is only the start of a longer word, so the search has to go on to the
        // second.
        QVERIFY(IsSecretFieldName(QStringLiteral("Geheimnis Geheim"), words));
        QVERIFY(!IsSecretFieldName(QStringLiteral("Password"), words));
        QVERIFY(!IsSecretFieldName(QStringLiteral("Name"), {}));
    }

    void findsWebAddresses_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");
        QTest::newRow("https") << "https://example.org/login" << "https://example.org/login";
        QTest::newRow("spaces around") << "  http://example.org " << "http://example.org";
        QTest::newRow("www") << "www.example.org" << "https://www.example.org";
        QTest::newRow("ftp") << "ftp://files.example.org" << "ftp://files.example.org";
        // An empty address means the value is refused: having a scheme is not enough when it does
        // not lead to a host.
        QTest::newRow("a command is no address") << "file:///bin/sh" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("no host") << "https://" << "";
        QTest::newRow("text around") << "see https://example.org" << "";
        QTest::newRow("plain text") << "anna" << "";
    }
    void findsWebAddresses()
    {
        QFETCH(QString, value);
        QFETCH(QString, address);
        QCOMPARE(WebAddressOf(value).toString(), address);
    }

    void findsTheValuesOfOneKeyCopies()
    {
        TRepository repository(QString(), QByteArray(), "Roles");
        AddTestGroups(repository, {{"Site",
                                    {{"Name", ftString},
                                     {"Address", ftString},
                                     {"PIN", ftString},
                                     {"Login", ftString},
                                     {"Password", ftString}},
                                    {{"Bank", "www.bank.example", "1234", "anna", "pw"}}},
                                   {"Bare", {{"Password", ftString}}, {{"pw"}}},
                                   {"Named", {{"Login", ftString}}, {{"anna"}}},
                                   // A login's user name heads the item; its notes come after.
                                   {"Logins",
                                    {{"User name", ftString},
                                     {"Password", ftString},
                                     {"Address", ftString},
                                     {"Notes", ftMemo}},
                                    {{"alice", "pw", "https://mail.example", "note line"}}}});
        const QStringList words = DefaultSecretWords();
        const TQuickValues site = FindQuickValues(*repository.Groups()->At(0)->Items.At(0), words);
        // The numbers are positions among the item's values. PIN and Password are both secret
        // names and the first is taken; the login is "anna" at 3, not the site's name at 0.
        QCOMPARE(site.secret, 2);
        QCOMPARE(site.login, 3);
        QCOMPARE(site.address, 1);
        const TQuickValues bare = FindQuickValues(*repository.Groups()->At(1)->Items.At(0), words);
        QCOMPARE(bare.secret, 0);
        // A kind of value that the item lacks is reported as -1, so callers have to test for it
        // before using it as an index.
        QCOMPARE(bare.login, -1);
        QCOMPARE(bare.address, -1);
        const TQuickValues named = FindQuickValues(*repository.Groups()->At(2)->Items.At(0), words);
        QCOMPARE(named.login, 0);
        QCOMPARE(named.secret, -1);
        const TQuickValues logins =
            FindQuickValues(*repository.Groups()->At(3)->Items.At(0), words);
        QCOMPARE(logins.login, 0);
        QCOMPARE(logins.secret, 1);
        QCOMPARE(logins.address, 2);
    }
};

QTEST_GUILESS_MAIN(TestItemFilter)
#include "tst_itemfilter.moc"
