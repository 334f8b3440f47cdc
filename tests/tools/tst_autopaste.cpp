/*
 * Checks how an AutoPaste template is filled from an item's fields, which keys the result presses,
 * and how the chooser dialog lists, orders and picks items. The group descriptions at the top
 * become three repositories in memory, filled by initTestCase() before the other tests run and
 * addressed by position from then on. Expanded text is compared as it is, and in two tests also
 * played through SendKeySequence() into a recording keyboard. One-time codes are compared with
 * those of the oathtool program, which has to be installed.
 */
#include "../support/recordingkeyboard.h"
#include "../support/testdatabase.h"
#include "autopaste.h"
#include "autopastedialog.h"
#include "sendkeys.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// The tests find these by position, counted from 0, so a new group belongs at the end, and the
// list the chooser test expects changes with it. Off is disabled and No template has an empty one,
// so neither takes part. Bare has one item but no fields. The passwords in Web look like
// references on purpose.
const QList<TTestGroup> kGroups{
    {"Web",
     {{"User name", ftString}, {"Password", ftString}},
     {{"me", "p<w>d"}, {"you", "<Password>"}},
     false,
     "<User name>{TAB}<Password>{ENTER}"},
    {"Off", {{"Login", ftString}}, {{"hidden"}}, false, "<Login>", false},
    {"No template", {{"Login", ftString}}, {{"plain"}}, false, ""},
    {"Cards", {{"Number", ftString}}, {{"4111"}}, false, "<Number>~"},
    {"Bare", {}, {{}}, false, "<x>"},
};

// Values holding the characters that mean keys in the template language.
const TTestGroup kKeysInValues{"Keys in values",
                               {{"User name", ftString}, {"Password", ftString}},
                               {{"a+b^c%d~e(f)g{h}i", "P4ss+word^w%f(x)y{z}9~end"},
                                {"me", "pa{ss"}},
                               false,
                               "<User name>{TAB}<Password>{ENTER}"};

// One-time code fields: a bare seed ("foobar" in base32), a key URI, and a
// seed that is no base32.
const TTestGroup kCodes{"Codes",
                        {{"Login", ftString}, {"TOTP", ftString}, {"2FA", ftString}},
                        {{"me", "MZXW6YTBOI", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=8"},
                         {"you", "not base32!", ""}},
                        false,
                        "<Login>{TAB}<TOTP>{TAB}<2fa>{ENTER}"};

// The code oathtool makes of a base32 seed at `time`.
QString Oathtool(const QString& seed, qint64 time, const QString& digits)
{
    QProcess oathtool;
    // The @ makes oathtool read the time as seconds since 1970 rather than as a date.
    oathtool.start("oathtool", {"--base32", "--totp", "--digits=" + digits,
                                QStringLiteral("--now=@%1").arg(time), seed});
    // A missing or failing oathtool gives a text no code can equal, so the comparison fails and
    // shows the reason.
    if (!oathtool.waitForFinished() || oathtool.exitCode() != 0)
        return "oathtool failed";
    return QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
}

} // namespace

// The repositories are shared by the tests, so a test has to leave them as they are; the ones that
// need other items build a repository of their own.
class TestAutoPaste : public QObject
{
    Q_OBJECT

    TRepository m_repository{"/nonexistent/autopaste.svd", QByteArray(), "AutoPaste"};
    TRepository m_keys{"/nonexistent/keys.svd", QByteArray(), "Keys"};
    TRepository m_codes{"/nonexistent/codes.svd", QByteArray(), "Codes"};

    // Both numbers count from 0: Item(3, 0) is the one item of Cards.
    const TItemObject& Item(int group, int item) const
    {
        return *(*m_repository.Groups())[group]->Items[item];
    }

private slots:
    void initTestCase()
    {
        AddTestGroups(m_repository, kGroups);
        AddTestGroups(m_keys, {kKeysInValues});
        AddTestGroups(m_codes, {kCodes});
    }

    void expandsTheTemplate_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("expanded");
        // The `<w>` inside the password comes through untouched, though it has the shape of a
        // reference.
        QTest::newRow("fields and keys")
            << "<User name>{TAB}<Password>{ENTER}" << 0 << "me{TAB}p<w>d{ENTER}";
        QTest::newRow("blanks and case in a reference") << "< user NAME >" << 0 << "me";
        QTest::newRow("control characters around a name") << "<\tUser name\n>" << 0 << "me";
        // Item 1 has the text `<Password>` as its password; expanding the result a second time
        // would find a reference in it.
        QTest::newRow("a value naming a field is typed as it is")
            << "<Password>!" << 1 << "<Password>!";
        QTest::newRow("values are not read again") << "<Password><User name>" << 0 << "p<w>dme";
        // A pattern whose brackets do not pair up gives nothing at all, not even its plain parts:
        // here {TAB} is lost too, and in the next row the x.
        QTest::newRow("a '>' before the first '<'") << ">{TAB}<User name>" << 0 << "";
        QTest::newRow("a '<' never closed") << "x<User name" << 0 << "";
        // With no '<' there is no reference to look for, and the '>' is plain text.
        QTest::newRow("a '>' without any '<' stays") << "a>b" << 0 << "a>b";
        // A reference ends at the first '>' after it, so the second one is text: x, then me, then
        // >y.
        QTest::newRow("what follows the last reference") << "x<User name>>y" << 0 << "xme>y";
        QTest::newRow("no references") << "{TAB 2}~" << 0 << "{TAB 2}~";
    }
    void expandsTheTemplate()
    {
        QFETCH(QString, pattern);
        QFETCH(int, item);
        QFETCH(QString, expanded);
        QCOMPARE(ExpandAutoPasteTemplate(pattern, Item(0, item)), expanded);
    }

    // What a value holds is typed as it is: its characters never press keys
    // of their own, and a brace it leaves open takes nothing from the
    // template after it.
    void valuesAreTypedLiterally_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("expanded");
        QTest::addColumn<QStringList>("typed");
        // What {ENTER} leaves in the recording: key 13 down, then up.
        const QStringList enter{"+13", "-13"};
        // Each of + ^ % ~ ( ) { } in a value is wrapped in braces, so `+` becomes `{+}` and `{`
        // becomes `{{}`, and is then typed as one character. The {TAB} from the template is left
        // alone and stays a key, recorded as +9 and -9.
        QTest::newRow("every key character")
            << 0
            << "a{+}b{^}c{%}d{~}e{(}f{)}g{{}h{}}i{TAB}"
               "P4ss{+}word{^}w{%}f{(}x{)}y{{}z{}}9{~}end{ENTER}"
            << QStringList{"a", "+", "b", "^", "c", "%", "d", "~", "e", "(", "f", ")", "g", "{",
                           "h", "}", "i", "+9", "-9", "P", "4", "s", "s", "+", "w", "o", "r",
                           "d", "^", "w", "%", "f", "(", "x", ")", "y", "{", "z", "}", "9", "~",
                           "e", "n", "d"} +
                   enter;
        QTest::newRow("a brace left open")
            << 1 << "me{TAB}pa{{}ss{ENTER}"
            << QStringList{"m", "e", "+9", "-9", "p", "a", "{", "s", "s"} + enter;
    }
    void valuesAreTypedLiterally()
    {
        QFETCH(int, item);
        QFETCH(QString, expanded);
        QFETCH(QStringList, typed);
        const TItemObject& record = *(*m_keys.Groups())[0]->Items[item];
        const QString text = ExpandAutoPasteTemplate(FromStored(record.Group->Template), record);
        QCOMPARE(text, expanded);
        TRecordingKeyboard keyboard;
        QVERIFY(SendKeySequence(keyboard, text, false));
        // Keys() leaves the pauses out, so the comparison does not depend on the waits between
        // keys.
        QCOMPARE(keyboard.Keys(), typed);
    }

    // A name the item's group does not have throws instead of typing nothing. Bare has no fields,
    // so even the reference in its own template fails.
    void unknownFieldsAndBareGroupsAreErrors()
    {
        QVERIFY_THROWS_EXCEPTION(TAutoPasteError, ExpandAutoPasteTemplate("<Nope>", Item(0, 0)));
        QVERIFY_THROWS_EXCEPTION(TAutoPasteError, ExpandAutoPasteTemplate("<x>", Item(4, 0)));
    }

    void oneTimeCodeFieldsTypeTheirCodeNeverTheSeed_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::newRow("2023") << qint64(1700000000);
        // Codes change every 30 seconds. The step that began at 1699999980 ends with 1700000009,
        // so this row must give the same codes as the one above; a second later they would differ.
        QTest::newRow("a step's last second") << qint64(1700000009);
        QTest::newRow("2033") << qint64(2000000000);
    }
    void oneTimeCodeFieldsTypeTheirCodeNeverTheSeed()
    {
        QFETCH(qint64, time);
        const TItemObject& record = *(*m_codes.Groups())[0]->Items[0];
        // The time is passed in, so the template and oathtool work out their codes for the same
        // moment however long the test takes.
        const QString text =
            ExpandAutoPasteTemplate(FromStored(record.Group->Template), record, time);
        // The seeds repeat those in kCodes and must be changed together with them. The bare seed
        // gives six digits, the key URI eight, as its digits=8 says.
        const QString six = Oathtool("MZXW6YTBOI", time, "6");
        const QString eight = Oathtool("GEZDGNBVGY3TQOJQ", time, "8");
        QCOMPARE(text, "me{TAB}" + six + "{TAB}" + eight + "{ENTER}");
        TRecordingKeyboard keyboard;
        QVERIFY(SendKeySequence(keyboard, text, false));
        QString typed;
        // A typed character is recorded as one character, a key press as at least two, such as +9;
        // this keeps the text and drops Tab and Enter.
        for (const QString& key : keyboard.Keys())
            if (key.size() == 1)
                typed += key;
        QCOMPARE(typed, "me" + six + eight);
    }

    // A seed no code can be made from must throw, since typing it as plain text would give it
    // away.
    void oneTimeCodeFieldWithoutCodesIsAnError()
    {
        const TItemObject& record = *(*m_codes.Groups())[0]->Items[1];
        QVERIFY_THROWS_EXCEPTION(TAutoPasteError, ExpandAutoPasteTemplate("<TOTP>", record, 0));
        // An empty one types nothing, as any empty value.
        QCOMPARE(ExpandAutoPasteTemplate("<Login>:<2FA>", record, 0), "you:");
    }

    // The chooser knows the window it types into by its title: the items
    // the title names (by name, or by the site of their address) come
    // first and the first is chosen; typing narrows the list.
    void chooserPutsTheWindowsItemsFirst_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("order");
        // The order in the repository, which stays when the title points to no item.
        const QStringList stored{"Mail", "GitHub", "bank", "ab"};
        QTest::newRow("a name in the title")
            << QString::fromUtf8("Sign in to GitHub \u2014 Mozilla Firefox")
            << QStringList{"GitHub", "Mail", "bank", "ab"};
        QTest::newRow("the site of an address")
            << "mybank: Online Banking" << QStringList{"bank", "Mail", "GitHub", "ab"};
        QTest::newRow("a host in the title")
            << "https://webmail.example.org/inbox" << QStringList{"Mail", "GitHub", "bank", "ab"};
        QTest::newRow("nothing of any item") << "Terminal" << stored;
        // The word `lab` holds the name ab, yet that item stays last: two letters are not enough
        // to count as a match.
        QTest::newRow("a name too short to tell") << "lab notes" << stored;
        QTest::newRow("no title") << "" << stored;
    }
    void chooserPutsTheWindowsItemsFirst()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, order);
        TRepository repository("/nonexistent/sites.svd", QByteArray(), "Sites");
        AddTestGroups(repository, {{"Web",
                                    {{"Name", ftString}, {"Address", ftString}},
                                    {{"Mail", "https://webmail.example.org"},
                                     {"GitHub", "https://github.com/login"},
                                     {"bank", "www.mybank.de"},
                                     {"ab", ""}},
                                    false,
                                    "<Name>"}});
        TfrmAutoPaste chooser(*repository.Groups(), {});
        chooser.PutFirst(title);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // The model the view itself shows, so the rows come in the order on the screen; the same
        // pointer is asked again after the list has been narrowed.
        const QAbstractItemModel* rows = chooser.ListView->model();
        QStringList shown;
        for (int row = 0; row < rows->rowCount(); ++row)
            shown << rows->index(row, 0).data().toString();
        QCOMPARE(shown, order);
        // QTRY_VERIFY checks again while events run, so the button may become enabled a little
        // after the window appears.
        QTRY_VERIFY(chooser.btnOK->isEnabled());
        QCOMPARE(FromStored(chooser.ChosenItem()->Values[0]->Text()), order.first());
        // Letters typed in the list narrow it to the names holding them.
        QTest::keyClicks(chooser.ListView, "ba");
        // The keys go to the list, but the text has to arrive in the search field.
        QCOMPARE(chooser.edFind->text(), QStringLiteral("ba"));
        // Of the four names only bank holds `ba`; ab has the letters the other way round. The
        // choice must move to the row that is left, away from the item that was first.
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(FromStored(chooser.ChosenItem()->Values[0]->Text()), QStringLiteral("bank"));
    }

    void chooserListsTheItemsOfTakingPartGroups()
    {
        TfrmAutoPaste chooser(*m_repository.Groups(), {});
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(chooser.windowTitle(), QString("AutoPaste"));
        const QAbstractItemModel* rows = chooser.ListView->model();
        QStringList shown;
        for (int row = 0; row < rows->rowCount(); ++row)
            shown << rows->index(row, 0).data().toString() + " | " +
                         rows->index(row, 1).data().toString();
        // Four rows from six items, as Off and No template do not take part. The item of Bare has
        // no value to show, so its first column is empty.
        QCOMPARE(shown, (QStringList{"me | <User name>{TAB}<Password>{ENTER}",
                                     "you | <User name>{TAB}<Password>{ENTER}", "4111 | <Number>~",
                                     " | <x>"}));
        QVERIFY(chooser.ListView->isVisible());
        QVERIFY(!chooser.lblEmpty->isVisible());
        QCOMPARE(chooser.ListView->header()->sectionSize(0), 150);

        // The first row is chosen at once; OK follows the selection.
        QTRY_VERIFY(chooser.btnOK->isEnabled());
        // Compares addresses: the chooser hands out the repository's own item, not a copy.
        QCOMPARE(chooser.ChosenItem(), &Item(0, 0));
        // With nothing selected the button is disabled, so the click on it must leave the dialog
        // open.
        chooser.ListView->clearSelection();
        QVERIFY(!chooser.btnOK->isEnabled());
        QTest::mouseClick(chooser.btnOK, Qt::LeftButton);
        QVERIFY(chooser.isVisible());

        // Row 2 is the Cards item: rows 0 and 1 come from Web, and the two groups between them
        // have no rows. This is why group 3 is expected below.
        const QModelIndex cards = rows->index(2, 0);
        chooser.ListView->setCurrentIndex(cards);
        // visualRect() counts from the viewport's corner, so the clicks go to the viewport and not
        // to the view.
        const QRect place = chooser.ListView->visualRect(cards);
        // An item view takes a double click only on a row it has already seen pressed, so a single
        // click goes first.
        QTest::mouseClick(chooser.ListView->viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(chooser.ListView->viewport(), Qt::LeftButton, {}, place.center());
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.ChosenItem(), &Item(3, 0));
    }

    void chooserWithoutRowsSaysSo()
    {
        TRepository empty("/nonexistent/empty.svd", QByteArray(), "Empty");
        // Both groups hold an item, so the list is empty because they do not take part, not
        // because there is nothing stored.
        AddTestGroups(empty, {kGroups[1], kGroups[2]});
        TfrmAutoPaste chooser(*empty.Groups(), {});
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // The label takes the list's place; the two are not visible together.
        QVERIFY(!chooser.ListView->isVisible());
        QVERIFY(chooser.lblEmpty->isVisible());
        QCOMPARE(chooser.lblEmpty->text(),
                 QString("There no \"AutoPaste\" items in this database file..."));
        QVERIFY(!chooser.btnOK->isEnabled());
    }

    void chooserTakesItsPlace()
    {
        // Neither dialog here is shown: the place has to be taken in the constructor and be
        // readable through Place() straight away.
        TAutoPastePlace place;
        place.known = true;
        place.normal = QRect(40, 50, 320, 240);
        TfrmAutoPaste placed(*m_repository.Groups(), place);
        // Only the size is compared, not the position 40, 50.
        QCOMPARE(placed.geometry().size(), QSize(320, 240));
        QCOMPARE(placed.Place().normal.size(), QSize(320, 240));
        QVERIFY(!placed.Place().maximised);
        QCOMPARE(placed.minimumSize(), QSize(200, 100));
        QVERIFY(!(placed.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(placed.windowFlags() & Qt::WindowStaysOnTopHint);

        // The normal rectangle stays set beside the flag, and the window state has to follow the
        // flag.
        place.maximised = true;
        TfrmAutoPaste maximised(*m_repository.Groups(), place);
        QVERIFY(maximised.windowState() & Qt::WindowMaximized);
        QVERIFY(maximised.Place().maximised);
    }
};

// Makes a QApplication before the tests run, which the dialogs need as widgets.
QTEST_MAIN(TestAutoPaste)
#include "tst_autopaste.moc"
