/*
 * Works the main window the way a person does, with keys, clicks, menu commands and dialog
 * answers, and checks what the views show, what the open repository holds and, after closing, what
 * the file stores. Before each test init builds a new window, and Open writes a numbered database
 * and opens it there. A modal dialog blocks the call that raises it, so answers are queued in a
 * TModalScript first and run while that call is still under way. Further tests walk the pages and
 * dialogs to check Alt keys, shortcuts and the names a screen reader gets.
 */
#include "../support/accessiblenames.h"
#include "../support/answers.h"
#include "../support/dialogdriver.h"
#include "../support/grouplist.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "../support/wordlist.h"
#include "busyguard.h"
#include "createdialog.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "fielddialog.h"
#include "fieldroles.h"
#include "generatordialog.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "generatortool.h"
#include "groupbar.h"
#include "groupdialog.h"
#include "groupkinddialog.h"
#include "groupselectdialog.h"
#include "groupselector.h"
#include "helpwindow.h"
#include "itemcardpanel.h"
#include "itemdialog.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "model.h"
#include "msgdialog.h"
#include "optionsdialog.h"
#include "passworddialog.h"
#include "propertiesdialog.h"
#include "searchpanel.h"
#include "urlview.h"
#include "welcomepanel.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

class TestBrowser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Stands above m_window so that it is destroyed after it; the installed pointer refers to this
    // object for the whole run.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // Counted up by Open and not by init, so a second database in one test gets a file of its own.
    int m_serial = 0;

    // Returns the path, or an empty string when writing or opening failed. A group is given as its
    // name, its fields, its items and optionally a read-only flag; an item lists its values as
    // text in the order of the fields, with dates as day numbers.
    QString Open(const QList<TTestGroup>& groups)
    {
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial));
        if (!WriteTestDatabase(path, groups))
            return QString();
        if (!m_window->Session()->Open(path))
            return QString();
        return path;
    }

    // What the list really shows, so the placeholder for a database without groups appears here as
    // an entry.
    QStringList GroupEntries() const
    {
        return ShownTexts(Parts(m_window).GroupList());
    }
    QStringList SelectorEntries() const
    {
        // What its drop-down offers: the "no groups" line is the list's only.
        QStringList entries;
        const auto* popup = qobject_cast<QListView*>(Parts(m_window).GroupsComboBox()->view());
        for (int i = 0; i < Parts(m_window).GroupsComboBox()->count(); ++i) {
            // The combo box keeps the placeholder as a row and only hides it in the popup, so
            // counting rows is not enough. Without a QListView as popup, each row is taken as
            // shown.
            if (!popup || !popup->isRowHidden(i))
                entries << Parts(m_window).GroupsComboBox()->itemText(i);
        }
        return entries;
    }
    // Sends the key to the item view itself. Tests of the window's own shortcuts send theirs to
    // m_window instead.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Parts(m_window).ItemsPanel()->CurrentItemView(), Qt::Key(key), modifiers);
    }

    // The window active, the focus in the item list.
    void ShowActive()
    {
        // The order matters: a widget reports focus only while its window is active, so the window
        // is activated and awaited first. Focus may arrive through the event loop, hence the
        // retrying check. Tests call this again after a dialog, which takes the activation away.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        Parts(m_window).ItemsPanel()->CurrentItemView()->setFocus();
        QTRY_VERIFY(Parts(m_window).ItemsPanel()->CurrentItemView()->hasFocus());
    }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }
    // The fixed size and the wait for exposure give the tests a laid-out, visible window, which
    // checks of visibility, clicks and column widths rely on.
    void init()
    {
        UseQuietHome(m_home);
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)));
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // Closing with an editor and its balloon open cancels both first: the
    // editing command returns before the database it edits is let go.
    void exitWithAnEditorAndItsBalloonOpenEndsCleanly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit, answered Yes") << "exit";
        QTest::newRow("the session ends") << "session";
    }
    void exitWithAnEditorAndItsBalloonOpenEndsCleanly()
    {
        QFETCH(QString, how);
        QVERIFY(!Open({{"Web", {{"Login", ftString}, {"Expires", ftDate}}, {{"anna", "0"}}}})
                     .isEmpty());
        // True in the exit row only. The end of a session must close the window without a
        // question, so no answer is queued for that row.
        Parts(m_window).Options().confirmationAtExit = how == "exit";
        QSignalSpy closed(m_window.get(), &TfrmStrova::Closed);
        int balloons = 0;
        TModalScript script;
        // The trailing x keeps the text from being a date, so OK raises a message and leaves the
        // editor open.
        script.On<TfrmItemProp>([](QWidget* d) {
            Type(d, "Editor1", "2027-03-15x");
            Press(d, "OK");
        });
        // Runs while EditItem, the item dialog and the message are all still on the stack. Closing
        // from here is the case under test: the inner two must end before the repository may go.
        script.On<TfRgnDialog>([&](QWidget*) {
            ++balloons;
            if (how == "exit")
                m_window->Commands()->Action(TCommand::Exit)->trigger();
            else
                m_window->EndSession();
        });
        if (how == "exit")
            script.On<QMessageBox>([](QWidget* box) {
                static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
            });
        Parts(m_window).ItemsPanel()->SelectRow(0);
        m_window->EditItem();
        // The closing is finished through the event loop after EditItem has returned, so it is
        // waited for. A balloon count of one shows that cancelling the editor did not check the
        // bad date a second time.
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(balloons, 1);
        QVERIFY(!m_window->Repository());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The lists follow each change of the writer row by row: nothing is
    // rebuilt, and what is selected stays selected.
    void listsFollowTheWriterRowByRow()
    {
        QVERIFY(!Open({{"Web", {{"Login", ftString}}, {{"me"}, {"you"}}},
                       {"Cards", {{"Number", ftString}}, {{"4111"}}}})
                     .isEmpty());
        TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        QCOMPARE(Parts(m_window).ListRows(), QStringList({"me", "you", "4111"}));
        Parts(m_window).ItemsPanel()->SelectRow(2);
        // Kept as a pointer and compared later: the insertion above moves this item from row 2 to
        // row 3, and the selection has to go with the item, not with the row.
        TItemObject* card = Parts(m_window).ItemsPanel()->SelectedItem();
        // The spies are attached once the database is shown, so filling the lists does not count.
        QSignalSpy resets(list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        TDatabaseEditor& editor = *m_window->Session()->Editor();
        TGroupObject& web = *m_window->Repository()->Groups()->At(0);
        auto item = std::make_unique<TItemObject>(&web);
        item->Values.Add(TValue(ftString))->SetText("them");
        // The editor takes ownership and hands back the item, which can be used from then on. The
        // new row lands behind the last item of Web, before those of Cards.
        TItemObject* them = editor.AddItem(web, std::move(item));
        QVERIFY(them);
        QCOMPARE(Parts(m_window).ListRows(), QStringList({"me", "you", "them", "4111"}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem(), card);
        // The change is prepared in a separate object and carried over by ChangeItem, so the item
        // in the list remains the same object throughout.
        TItemObject edited(&web, TItemObject::TLoaded{});
        edited.Assign(*them);
        edited.Values[0]->SetText("they");
        QVERIFY(editor.ChangeItem(*them, edited));
        QCOMPARE(Parts(m_window).ListRows(), QStringList({"me", "you", "they", "4111"}));
        QVERIFY(editor.RemoveItem(*web.Items[0], m_window->Session()->DataFolder));
        QCOMPARE(Parts(m_window).ListRows(), QStringList({"you", "they", "4111"}));
        QCOMPARE(removed.count(), 1);
        // A group added and removed: the group views follow, the list stays.
        QCOMPARE(GroupEntries(), QStringList({"Web", "Cards"}));
        auto group = std::make_unique<TGroupObject>("Notes");
        group->Fields.Add(std::make_unique<TField>("Text", ftMemo));
        // The group already has its field when it is handed over, so the memo added below has a
        // field to belong to.
        TGroupObject* notes = editor.AddGroup(std::move(group));
        QCOMPARE(GroupEntries(), QStringList({"Web", "Cards", "Notes"}));
        QCOMPARE(SelectorEntries(), QStringList({"All groups", "Web", "Cards", "Notes"}));
        auto memo = std::make_unique<TItemObject>(notes);
        memo->Values.Add(TValue(ftMemo))->SetText("memo");
        TItemObject* added = editor.AddItem(*notes, std::move(memo));
        QCOMPARE(Parts(m_window).ListRows(), QStringList({"you", "they", "4111", "memo"}));
        // The group is emptied before it is removed. The window refuses to delete a group that
        // still has items, and the test keeps to the same order.
        QVERIFY(editor.RemoveItem(*added, m_window->Session()->DataFolder));
        QVERIFY(editor.RemoveGroup(*notes));
        QCOMPARE(SelectorEntries(), QStringList({"All groups", "Web", "Cards"}));
        // Checked last, so it covers all the additions, changes and removals above.
        QCOMPARE(resets.count(), 0);
    }

    void viewsShowTheGroupsInStep()
    {
        QVERIFY(!Open({{"Web", {{"Login", ftString}}, {{"me"}, {"you"}}},
                       {"Cards", {{"Number", ftString}}, {{"4111"}}}})
                     .isEmpty());
        QCOMPARE(GroupEntries(), QStringList({"Web", "Cards"}));
        QCOMPARE(SelectorEntries(), QStringList({"All groups", "Web", "Cards"}));
        QCOMPARE(Parts(m_window).ItemsPanel()->lblHeader->Caption(), QStringLiteral("All groups"));
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 3);
        // Opening a database chooses the first item by itself; nothing was selected by the test.
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->Text(), QByteArray("me"));
        // Choosing a group in either view shows it in both, and its items.
        ChooseShownRow(Parts(m_window).GroupList(), 1);
        // The selector's index is one higher than the list's row, because "All groups" takes index
        // 0: row 1, Cards, is index 2 here.
        QCOMPARE(Parts(m_window).GroupsComboBox()->currentIndex(), 2);
        QCOMPARE(Parts(m_window).ItemsPanel()->lblHeader->Caption(), QStringLiteral("Cards"));
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 1);
        QCOMPARE(Parts(m_window).CurrentGroup()->Name, QByteArray("Cards"));
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        QCOMPARE(CurrentShownRow(Parts(m_window).GroupList()), 0);
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2);
        Parts(m_window).GroupsComboBox()->setCurrentIndex(0);
        // No current group means that all groups are shown.
        QVERIFY(!Parts(m_window).CurrentGroup());
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 3);
    }

    void deletingGroupZeroEndsOnAllGroups()
    {
        const QString path =
            Open({{"Empty", {{"F", ftString}}, {}}, {"Kept", {{"F", ftString}}, {{"x"}}}});
        // Index 1 of the selector is group 0 of the repository.
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        QString question;
        TModalScript script;
        script.On<TfRgnDialog>(Note(question, "Yes"));
        m_window->Commands()->Action(TCommand::DeleteGroup)->trigger();
        QVERIFY2(question.startsWith("Confirm Delete Group."), qPrintable(question));
        QVERIFY(question.endsWith("Are you sure you want to delete 'Empty'?"));
        QCOMPARE(GroupEntries(), QStringList({"Kept"}));
        QCOMPARE(SelectorEntries(), QStringList({"All groups", "Kept"}));
        // Kept now takes position 0, but the view must not slide on to it: with its group gone it
        // falls back to all groups.
        QCOMPARE(Parts(m_window).GroupsComboBox()->currentIndex(), 0);
        QVERIFY(!Parts(m_window).CurrentGroup());
        m_window->Session()->Close();
        // A second repository reads the file after the session has let go of it, so the result
        // does not depend on what the window held in memory.
        TRepository reread(path, QByteArray(), QByteArray());
        QVERIFY(reread.OpenForReading());
        QCOMPARE(reread.Groups()->Count(), 1);
    }

    void deletingTheOnlyGroupShowsThePlaceholder()
    {
        Open({{"Only", {{"F", ftString}}, {}}});
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        QString question;
        TModalScript script;
        script.On<TfRgnDialog>(Note(question, "Yes"));
        m_window->DeleteGroup();
        // The placeholder is a line of the group list only. The selector keeps offering "All
        // groups" and nothing else, and the items panel is hidden since there is no group to show.
        QCOMPARE(GroupEntries(), QStringList({"There no groups in this database..."}));
        QVERIFY(Parts(m_window).ItemsPanel()->isHidden());
        QCOMPARE(SelectorEntries(), QStringList({"All groups"}));
    }

    void groupsThatCannotGoSaySo_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only") << true << "Group 'Frozen' is Read-only!";
        QTest::newRow("not empty") << false << "Group 'Frozen' is not empty!";
    }
    void groupsThatCannotGoSaySo()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        // Both rows have an item in the group and differ only in the flag. The read-only row
        // therefore also settles which message wins when both reasons apply.
        Open({{"Frozen", {{"F", ftString}}, {{"kept"}}, readOnly}});
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        QString shown;
        TModalScript script;
        script.On<TfRgnDialog>(Note(shown));
        m_window->DeleteGroup();
        QCOMPARE(shown, message);
        QCOMPARE(GroupEntries(), QStringList({"Frozen"}));
    }

    void readOnlyGroupsCarryTheMark()
    {
        Open({{"Frozen", {{"F", ftString}}, {{"a"}}, true}, {"Open", {{"F", ftString}}, {{"b"}}}});
        const QPixmap frozen =
            Parts(m_window).ItemsPanel()->ItemList->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
        const QPixmap open =
            Parts(m_window).ItemsPanel()->ItemList->index(1, 0).data(Qt::DecorationRole).value<QPixmap>();
        QVERIFY(!frozen.isNull() && !open.isNull());
        // The pixmaps are compared as images, since QPixmap offers no comparison of its content.
        QVERIFY(frozen.toImage() != open.toImage());
    }

    void emptyGroupSaysHowToAddAndHidesTheHeaders()
    {
        Open({{"Empty", {{"F", ftString}}, {}}, {"Full", {{"F", ftString}}, {{"x"}}}});
        Parts(m_window).ItemsPanel()->SetViewStyle(3);
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        // The hint and the header are opposites: a group without items shows the hint and hides
        // the header, and a group with one item reverses both.
        QVERIFY(!Parts(m_window).ItemsPanel()->lblEmpty->isHidden());
        QVERIFY(
            Parts(m_window).ItemsPanel()->lblEmpty->text().contains("There no items in this group. Press 'Insert'"));
        QVERIFY(Parts(m_window).ItemsPanel()->ListView1->isHeaderHidden());
        Parts(m_window).GroupsComboBox()->setCurrentIndex(2);
        QVERIFY(Parts(m_window).ItemsPanel()->lblEmpty->isHidden());
        QVERIFY(!Parts(m_window).ItemsPanel()->ListView1->isHeaderHidden());
    }

    void nameIsTheFirstValueWhateverItsKind()
    {
        // A fixed locale makes the expected date text independent of the machine. It is the
        // process-wide default, so it is put back at the end for the tests that follow.
        QLocale::setDefault(QLocale("de_DE"));
        Open({{"Dated",
               {{"When", ftDate}, {"What", ftString}},
               {{"47922", "meeting"}, {"0", "x"}}}});
        // The first field is the date, so it gives the item its name: day 47922, counted from 30
        // December 1899, is 15 March 2031.
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->index(0, 0).data().toString(), QStringLiteral("15.03.2031"));
        // Day 0 is a blank date, and the name is then empty; the second field does not step in.
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->index(1, 0).data().toString(), QString());
        QLocale::setDefault(QLocale::system());
    }

    // Names in the order of the list model, which sorting and filtering change, and not in the
    // stored order of the repository. QtTest runs only slots that return void and take no
    // arguments, so this helper is not taken for a test even though it stands among the slots.
    QStringList ListedNames() const
    {
        QStringList names;
        const TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        for (int row = 0; row < list->rowCount(); ++row)
            names << list->index(row, TItemListModel::colName).data().toString();
        return names;
    }
    // Clicks the middle of the section, away from its edges, where a press would start a resize.
    // The viewport position allows for scrolling. Its parameter keeps QtTest from running it as a
    // test.
    void ClickHeader(int column)
    {
        QHeaderView* header = Parts(m_window).ItemsPanel()->ListView1->header();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    // A header click sorts up, then down, then gives the stored order back;
    // the chosen item stays chosen and the file keeps its order.
    void headerClicksSortTheList()
    {
        const QString path = Open({{"Web", {{"Site", ftString}}, {{"b10"}, {"B2"}, {"a"}, {"b2"}}},
                                   {"Cards", {{"Number", ftString}}, {{"4111"}, {"Zeta"}}}});
        TItemListPanel* panel = Parts(m_window).ItemsPanel();
        // Created: a day apart, the last made first.
        TGroupObject* web = m_window->Repository()->Groups()->At(0);
        // Gives b10 the day 40000, B2 39999, a 39998 and b2 39997, so sorting by creation must
        // list these four in the reverse of their stored order.
        for (int i = 0; i < web->Items.Count(); ++i)
            web->Items[i]->Created = 40000 - i;
        QCOMPARE(ListedNames(), QStringList({"b10", "B2", "a", "b2", "4111", "Zeta"}));
        panel->SelectRow(1); // B2
        ClickHeader(TItemListModel::colName);
        // Any case, numbers by value; equal names keep their stored order.
        QCOMPARE(ListedNames(), QStringList({"4111", "a", "B2", "b2", "b10", "Zeta"}));
        // The selection is tied to the item: B2 was on row 1 and is now on row 2.
        QCOMPARE(panel->SelectedItem()->Values[0]->Text(), QByteArray("B2"));
        QVERIFY(panel->ListView1->header()->isSortIndicatorShown());
        ClickHeader(TItemListModel::colName);
        // This is not the ascending list read backwards, which would put b2 before B2. Equal names
        // keep their stored order in both directions.
        QCOMPARE(ListedNames(), QStringList({"Zeta", "b10", "B2", "b2", "a", "4111"}));
        ClickHeader(TItemListModel::colName);
        QCOMPARE(ListedNames(), QStringList({"b10", "B2", "a", "b2", "4111", "Zeta"}));
        // The third click leaves no sorting at all, so the header shows no arrow either.
        QVERIFY(!panel->ListView1->header()->isSortIndicatorShown());
        QCOMPARE(panel->SelectedItem()->Values[0]->Text(), QByteArray("B2"));

        // The Group column is there for all groups only, and sorts too.
        QVERIFY(!panel->ListView1->isColumnHidden(TItemListModel::colGroup));
        ClickHeader(TItemListModel::colGroup);
        // Cards comes before Web by name, and within a group the stored order holds.
        QCOMPARE(ListedNames(), QStringList({"4111", "Zeta", "b10", "B2", "a", "b2"}));
        ClickHeader(TItemListModel::colCreated);
        // A click on another column starts ascending again. Only the four dated above have known
        // days among themselves, so only the first four rows are compared; the items of Cards must
        // come after them.
        QCOMPARE(ListedNames().mid(0, 4), QStringList({"b2", "a", "B2", "b10"}));
        // The order stays while another group is shown.
        ChooseShownRow(Parts(m_window).GroupList(), 0);
        QVERIFY(panel->ListView1->isColumnHidden(TItemListModel::colGroup));
        QCOMPARE(ListedNames(), QStringList({"b2", "a", "B2", "b10"}));

        // Deleting from a sorted list takes the item chosen; the file keeps
        // its order.
        panel->SelectRow(0);
        {
            TModalScript script;
            QString question;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->Commands()->Action(TCommand::DeleteItem)->trigger();
        }
        // Row 0 of the sorted list was b2, stored as the last item of Web. Going by row instead of
        // by item would have removed b10.
        QCOMPARE(ListedNames(), QStringList({"a", "B2", "b10"}));
        // The keyboard reaches the order through the View menu.
        QMenu* sort = Parts(m_window).miSortItems();
        // The menu is never opened here, so the signal that precedes its showing is sent by hand,
        // to bring the entries up to date.
        emit sort->aboutToShow();
        QList<QString> captions;
        for (QAction* entry : sort->actions())
            captions << entry->text();
        // The empty caption is the separator between the orders and the direction.
        QCOMPARE(captions, QList<QString>({"&Stored order", "&Name", "&Created", "&Group", "",
                                           "&Descending"}));
        // Entry 1 is Name, as the captions above show.
        sort->actions().at(1)->trigger();
        QCOMPARE(ListedNames(), QStringList({"a", "B2", "b10"}));
        m_window->Session()->Close();
        TRepository reread(path, QByteArray(), QByteArray());
        QVERIFY(reread.OpenForReading());
        QStringList stored;
        // Neither the sorted views nor the deletion from one may reach the file's order: it is the
        // original order without b2.
        for (const auto& item : reread.Groups()->At(0)->Items)
            stored << FromStored(item->Values[0]->Text());
        QCOMPARE(stored, QStringList({"b10", "B2", "a"}));
    }

    void listFitsItsPanelAndNamesTheNameless()
    {
        // Bare has no fields, so its item has no value to be named by. That gives "(no name)",
        // unlike a first value that exists but is blank, which gives an empty name.
        Open({{"Web", {{"Site", ftString}}, {{"example.org"}}},
              {"Bare", {}, {{}}}});
        TItemListPanel* panel = Parts(m_window).ItemsPanel();
        QCOMPARE(ListedNames(), QStringList({"example.org", "(no name)"}));
        // The panel as narrow as a first start leaves it: every column
        // within the view, the dates whole.
        panel->ListView1->resize(250, 300);
        QHeaderView* header = panel->ListView1->header();
        // The name takes what the others leave once the header and the
        // scroll bars have followed the view.
        QTRY_COMPARE(header->length(), panel->ListView1->viewport()->width());
        QTRY_VERIFY(!panel->ListView1->horizontalScrollBar()->isVisible());
        QVERIFY(header->length() <= panel->ListView1->viewport()->width());
        const QString created =
            panel->ItemList->index(0, TItemListModel::colCreated).data().toString();
        // The column has to be wider than the bare text, otherwise the date would be cut.
        QVERIFY(header->sectionSize(TItemListModel::colCreated) >
                panel->ListView1->fontMetrics().horizontalAdvance(created));
    }

    // Enter opens, Ctrl+Del deletes, Delete alone does nothing.
    void keysInTheList()
    {
        Open({{"Web", {{"Login", ftString}}, {{"first"}, {"second"}}}});
        Parts(m_window).ItemsPanel()->CurrentItemView()->setFocus();
        {
            TModalScript nothing;
            Key(Qt::Key_Delete);
            QCOMPARE(nothing.Remaining(), 0);
        }
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2);
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            // Ctrl+Del is a shortcut of the window, so it goes to the window and not to the list
            // as the plain Delete above does.
            QTest::keyClick(m_window.get(), Qt::Key_Delete, Qt::ControlModifier);
        }
        QCOMPARE(question, QStringLiteral("Confirm Delete Item.\n\nAre you sure you want to "
                                          "delete 'first'?"));
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 1);
        // The card of the deleted item is taken down even though another item remains in the list.
        QVERIFY(Parts(m_window).ItemCard()->PaperSheetPanel->isHidden());
        // The remaining item had index 1; indexes are closed up after a removal so that they go on
        // matching positions.
        QCOMPARE(m_window->Repository()->Groups()->At(0)->Items[0]->Index, 0);
    }

    // Edit > Undo and Redo say what they do, answer their keys, and bring
    // the list back as it was; a lock that clears the clipboard ends them.
    void undoAndRedoThroughTheEditMenuAndItsKeys()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}, {"b&b"}}}});
        ShowActive();
        // The two actions stay the same objects for the life of the window; only their text and
        // enabled state change, so they can be looked up once.
        QAction* undo = m_window->Commands()->Action(TCommand::Undo);
        QAction* redo = m_window->Commands()->Action(TCommand::Redo);
        QCOMPARE(undo->text(), QString("&Undo"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(Parts(m_window).EditMenu()->actions().contains(undo));
        QVERIFY(Parts(m_window).EditMenu()->actions().contains(redo));
        Parts(m_window).ItemsPanel()->SelectRow(0);
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            QTest::keyClick(m_window.get(), Qt::Key_Delete, Qt::ControlModifier);
        }
        QCOMPARE(ListedNames(), QStringList({"b&b"}));
        ShowActive(); // back from the question
        // Stands for opening the Edit menu, which is when a person would read the entry's text.
        emit Parts(m_window).EditMenu()->aboutToShow();
        QCOMPARE(undo->text(), QString("&Undo Delete Item 'anna'"));
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        // Undo puts the item back in its old place at the top, not at the end.
        QCOMPARE(ListedNames(), QStringList({"anna", "b&b"}));
        QCOMPARE(redo->text(), QString("&Redo Delete Item 'anna'"));
        QVERIFY(redo->isEnabled());
        QTest::keyClick(m_window.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(ListedNames(), QStringList({"b&b"}));
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Shift+Z is a second key for Redo. The step before has brought anna back, so a redo
        // that did nothing would leave two names here.
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ListedNames(), QStringList({"b&b"}));
        // A name's "&" shows as itself, not as a mnemonic.
        Parts(m_window).ItemsPanel()->SelectRow(0);
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            QTest::keyClick(m_window.get(), Qt::Key_Delete, Qt::ControlModifier);
        }
        // A menu text treats a single "&" as the mark of an Alt key, so the one in the name is
        // doubled. The status bar shows plain text and keeps it single.
        QCOMPARE(undo->text(), QString("&Undo Delete Item 'b&&b'"));
        undo->trigger();
        QCOMPARE(m_window->statusBar()->currentMessage(), QString("Undone: Delete Item 'b&b'"));

        // Locked without clearing, the steps stay; with it, they go.
        Parts(m_window).Options().clearClipboardAtLock = false;
        QVERIFY(m_window->Session()->Lock());
        // While the database is locked there is nothing to undo into, so the action is off even
        // though the step survives and is offered again after unlocking.
        QVERIFY(!undo->isEnabled());
        QVERIFY(m_window->Session()->UnlockWith(QString()));
        QCOMPARE(undo->text(), QString("&Undo Delete Item 'anna'"));
        QVERIFY(undo->isEnabled());
        Parts(m_window).Options().clearClipboardAtLock = true;
        // The same lock with the clipboard option on: the history is gone after unlocking, while
        // the items themselves are as before.
        QVERIFY(m_window->Session()->Lock());
        QVERIFY(m_window->Session()->UnlockWith(QString()));
        QCOMPARE(undo->text(), QString("&Undo"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QCOMPARE(ListedNames(), QStringList({"b&b"}));
    }

    // With the option on, Delete alone deletes as Ctrl+Del does: it asks
    // first, and keeps an item of a read-only group.
    void deleteKeyDeletesWhenTheOptionsSaySo()
    {
        Open({{"Web", {{"Login", ftString}}, {{"first"}, {"second"}}},
              {"Frozen", {{"F", ftString}}, {{"ice"}}, true}});
        Parts(m_window).Options().deleteKeyDeletes = true;
        // The option was written straight into the settings object, so the window has to be told
        // to act on it.
        m_window->ApplyOptions();
        Parts(m_window).ItemsPanel()->CurrentItemView()->setFocus();
        Parts(m_window).ItemsPanel()->SelectRow(0);
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "No"));
            Key(Qt::Key_Delete);
            // No answer left over means the question was really asked. Without this check, a
            // Delete key that did nothing would pass as well, since No keeps the item anyway.
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(question, QStringLiteral("Confirm Delete Item.\n\nAre you sure you want to "
                                          "delete 'first'?"));
        QCOMPARE(ListedNames(), QStringList({"first", "second", "ice"}));
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            Key(Qt::Key_Delete);
        }
        QCOMPARE(ListedNames(), QStringList({"second", "ice"}));
        // After the deletion the list is second, ice; row 1 is therefore the item of the read-only
        // group, which Delete must leave alone without asking.
        Parts(m_window).ItemsPanel()->SelectRow(1);
        {
            TModalScript nothing;
            Key(Qt::Key_Delete);
            QCOMPARE(nothing.Remaining(), 0);
        }
        QCOMPARE(ListedNames(), QStringList({"second", "ice"}));
    }

    void itemsWithFilesAreNotDeleted()
    {
        Open({{"Web", {{"Login", ftString}}, {{"with file"}, {"empty folder"}}}});
        // A reference to the live list, so its count follows the deletions below.
        const TItems& items = m_window->Repository()->Groups()->At(0)->Items;
        // The files of an item lie in a folder named by the item's key inside the session's data
        // folder. The test builds one with a file in it and one without.
        const QString withFile = m_window->Session()->DataFolder + QString::fromLatin1(items[0]->Key);
        const QString emptyFolder = m_window->Session()->DataFolder + QString::fromLatin1(items[1]->Key);
        QVERIFY(QDir().mkpath(withFile));
        QVERIFY(QDir().mkpath(emptyFolder));
        QFile attached(withFile + "/scan.pdf");
        QVERIFY(attached.open(QIODevice::WriteOnly));
        attached.close();
        QString message;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(message));
            m_window->DeleteItem();
        }
        // The first item is still the chosen one, as on opening. One file in its folder is enough
        // to refuse, and no question is asked.
        QCOMPARE(message, QStringLiteral("This item contain 1 file(s)! Cannot delete!"));
        QCOMPARE(items.Count(), 2);
        Parts(m_window).ItemsPanel()->SelectRow(1);
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(message, "Yes"));
            m_window->DeleteItem();
        }
        // An empty folder does not stand in the way; it is removed together with the item.
        QCOMPARE(items.Count(), 1);
        QVERIFY(!QFileInfo::exists(emptyFolder));
    }

    void cardShowsNameValueAndBlankForEachField()
    {
        Open({{"Web",
               {{"Login", ftString}, {"Notes", ftMemo}, {"Expires", ftDate}},
               {{"anna", "see www.example.org", "0"}}}});
        // Three lines for each field: the name with a colon, the value and a blank line. The blank
        // date still takes its value line, so three fields make nine lines.
        QCOMPARE(Parts(m_window).CardLines(), QStringList({"Login:", "anna", "", "Notes:", "see www.example.org",
                                           "", "Expires:", "", ""}));
        QVERIFY(!Parts(m_window).ItemCard()->PaperSheetPanel->isHidden());
        QVERIFY(!Parts(m_window).ItemCard()->lblCreated->text().isEmpty());
        QVERIFY(m_window->Commands()->Action(TCommand::PrintCard)->isEnabled());
        // The first value stands out.
        QTextCursor value(Parts(m_window).ItemCard()->reItemCard->document()->findBlockByNumber(1));
        // charFormat describes the character before the cursor, so the cursor has to move off the
        // start of the line. Block 1 is the second line, the first field's value.
        value.movePosition(QTextCursor::EndOfBlock);
        QVERIFY(value.charFormat().fontWeight() == QFont::Bold);
    }

    void detailsCutLongValuesAt50()
    {
        const QByteArray fifty(50, 'x');
        // Field A is exactly 50 characters long and stays whole; B has 51 and is cut to 50 with
        // dots added. Together they pin the limit from both sides.
        Open({{"Long", {{"A", ftString}, {"B", ftString}}, {{fifty, fifty + "y"}}}});
        m_window->ToggleItemCard();
        QVERIFY(Parts(m_window).ItemCard()->isHidden());
        Parts(m_window).ItemsPanel()->SelectRow(0);
        // Called directly so that the side panel's Details are filled for the chosen item now that
        // the card is hidden.
        Parts(m_window).ListView1SelectItem();
        QStringList entries;
        for (auto* entry : Parts(m_window).CommonPanel()->Section("Details")->findChildren<TLinkLabel*>())
            entries << entry->text();
        QCOMPARE(entries, QStringList({"A: " + QString(fifty), "B: " + QString(fifty) + "..."}));
        m_window->ToggleItemCard();
        QVERIFY(!Parts(m_window).ItemCard()->isHidden());
    }

    void copiedTextIsMarkedSecret()
    {
        Open({{"Web", {{"Login", ftString}}, {{"secret-login"}}}});
        // The copy command has no argument that says what to copy, so the card gets the focus and
        // a selection first.
        Parts(m_window).ItemCard()->reItemCard->setFocus();
        QTRY_VERIFY(Parts(m_window).ItemCard()->reItemCard->hasFocus());
        Parts(m_window).ItemCard()->reItemCard->selectAll();
        m_window->CopyToClipboard();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied && copied->text().contains("secret-login"));
        // This MIME type with the value "secret" is the KDE convention that asks clipboard
        // managers to keep an entry out of their history.
        QCOMPARE(copied->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    }

    void printedCardHoldsEveryField()
    {
        Open({{"Print me",
               {{"Login", ftString}, {"Notes", ftMemo}},
               {{"anna.berg", "the second line"}}}});
        const QString pdf = m_home.filePath("card.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(Parts(m_window).ItemCard()->Print(printer, QString()));
        QProcess text;
        // Needs the pdftotext program on the machine; the dash sends the extracted text to
        // standard output. The card is checked through a real PDF, so text lost in printing would
        // show.
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        const QByteArray printed = text.readAllStandardOutput();
        for (const char* expected : {"Login:", "anna.berg", "Notes:", "the second line"})
            QVERIFY2(printed.contains(expected), printed.constData());
        Parts(m_window).ClearItemCard();
        // Without an item on the card there is nothing to print, and Print reports that by
        // returning false.
        QVERIFY(!Parts(m_window).ItemCard()->Print(printer, QString()));
    }

    void viewStyleStepsThroughTheStyles()
    {
        Open({{"Web", {{"Login", ftString}}, {{"a"}}}});
        Parts(m_window).ItemsPanel()->SetViewStyle(0);
        // Style 0 is the one shown in IconView with large icons.
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemViews->currentWidget(), Parts(m_window).ItemsPanel()->IconView);
        QCOMPARE(Parts(m_window).ItemsPanel()->IconView->viewMode(), QListView::IconMode);
        QList<int> seen;
        for (int i = 0; i < 3; ++i) {
            Parts(m_window).ItemsPanel()->StepViewStyle();
            seen << Parts(m_window).ItemsPanel()->ViewStyle();
        }
        // From 0 the steps go to 2, 3 and back to 0. Style 1 is not among them, so the style is
        // not simply counted up by one.
        QCOMPARE(seen, QList<int>({2, 3, 0}));
        // The chosen item stays chosen across styles.
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->Text(), QByteArray("a"));
    }

    // ---- editing through the window

    // A person creates a group with fields, adds, edits and deletes items,
    // and finds everything in place when the database is opened again.
    void groupsAndItemsLiveThroughAReopen()
    {
        const QString path = Open({});
        {
            // Queued in the order the dialogs appear: the kind, the group, then one field dialog
            // for each press of "New field...".
            TModalScript script;
            script.On<TfrmGroupKind>([](QWidget* d) {
                static_cast<TfrmGroupKind*>(d)->Choice(TGroupKind::Empty)->click();
                Press(d, "OK");
            });
            // Each "New field..." opens a dialog of its own from inside this handler, so the field
            // handlers queued below run before this one reaches OK.
            script.On<TfrmGroupProp>([](QWidget* d) {
                Type(d, "edName", "Web");
                Press(d, "New field...");
                Press(d, "New field...");
                Press(d, "OK");
            });
            for (const char* field : {"Login", "Password"}) {
                // The field name is captured by value, because the handler runs long after the
                // loop has moved on.
                script.On<TfrmFieldProp>([field](QWidget* d) {
                    Type(d, "Edit1", field);
                    Press(d, "OK");
                });
            }
            m_window->Commands()->Action(TCommand::NewGroup)->trigger();
        }
        QCOMPARE(GroupEntries(), QStringList({"Web"}));
        QCOMPARE(Parts(m_window).CurrentGroup()->Name, QByteArray("Web"));
        QVERIFY(m_window->Commands()->Action(TCommand::AddItem)->isEnabled());
        for (const char* login : {"anna", "bob"}) {
            m_window->activateWindow();
            // Insert is a shortcut of the window and is only delivered while the window is active.
            // The item dialog of the round before had taken the activation.
            QTRY_VERIFY(m_window->isActiveWindow());
            TModalScript script;
            script.On<TfrmItemProp>([login](QWidget* d) {
                Type(d, "Editor0", login);
                Type(d, "Editor1", "secret");
                Press(d, "OK");
            });
            QTest::keyClick(m_window.get(), Qt::Key_Insert); // "Add Item..."
        }
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2);
        // A newly added item becomes the chosen one, so the Return key below edits bob.
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->Text(), QByteArray("bob"));
        {
            TModalScript script;
            script.On<TfrmItemProp>([](QWidget* d) {
                Type(d, "Editor0", "bobby");
                Press(d, "OK");
            });
            Parts(m_window).ItemsPanel()->CurrentItemView()->setFocus();
            // Return goes to the list itself, where it opens the editor for the chosen item.
            Key(Qt::Key_Return);
        }
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->index(1, 0).data().toString(), QStringLiteral("bobby"));
        QVERIFY(Parts(m_window).CardLines().contains("bobby"));
        Parts(m_window).ItemsPanel()->SelectRow(0);
        {
            QString question;
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->Commands()->Action(TCommand::DeleteItem)->trigger();
        }
        m_window->Session()->Close();
        // Opened again in the same window, so the views must be filled from the file and not from
        // what they showed before.
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(GroupEntries(), QStringList({"Web"}));
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 1);
        const TItemObject* kept = Parts(m_window).ItemsPanel()->ItemList->ItemAt(0);
        QCOMPARE(kept->Values[0]->Text(), QByteArray("bobby"));
        // Only the first box was typed into when bob became bobby, so the password must have come
        // through the edit unchanged.
        QCOMPARE(kept->Values[1]->Text(), QByteArray("secret"));
        QCOMPARE(m_window->Repository()->Groups()->At(0)->Fields[1]->Name, QByteArray("Password"));
    }

    // The item editor's password commands use the generator page's settings.
    void createPasswordFillsTheFocusedBox()
    {
        Open({{"Web", {{"Login", ftString}, {"Expires", ftDate}}, {{"anna", "0"}}}});
        // In the template, A stands for a capital, a for a small letter and 9 for a digit, while
        // the dash is taken as it is. The result is random, but its four characters can be checked
        // by kind.
        Parts(m_window).Generator()->Page->Settings->SetType(TGeneratorSettings::ptTemplate);
        Parts(m_window).Generator()->Page->Settings->edTemplate->setText("Aa9-");
        QString made;
        bool offForDates = false;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            // The button follows the focus: off in the date box, on in the text box. Both changes
            // may come through the event loop, so the focus and the button are waited for.
            dialog->Editors[1]->setFocus();
            QTRY_VERIFY(dialog->Editors[1]->hasFocus());
            offForDates = !dialog->btnMakePsw->isEnabled();
            dialog->Editors[0]->setFocus();
            QTRY_VERIFY(dialog->btnMakePsw->isEnabled());
            dialog->btnMakePsw->click();
            made = TfrmItemProp::EditorText(dialog->Editors[0]);
            Press(d, "OK");
        });
        m_window->EditItem();
        QVERIFY(offForDates);
        QCOMPARE(made.size(), 4);
        QVERIFY(made[0].isUpper() && made[1].isLower() && made[2].isDigit() && made[3] == '-');
        // The value stored after OK must be the one that was seen in the box, not one generated
        // anew.
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->GetAsText(), made);
    }

    // The editor's password menu makes a passphrase by the page's settings,
    // whatever type the page has chosen.
    void passphraseComesFromTheItemEditorsMenu()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}}}});
        Parts(m_window).Generator()->Page->Settings->edWords->setValue(5);
        // The result is split at this character later, so the count of five is right only with a
        // separator that occurs in no word.
        Parts(m_window).Generator()->Page->Settings->edSeparator->setText("/");
        QString made;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            dialog->Editors[0]->setFocus();
            QTRY_VERIFY(dialog->btnMakePsw->isEnabled());
            QAction* passphrase = nullptr;
            // The entry is looked up by its text and checked before use; an entry that was renamed
            // or removed fails the test at this point.
            for (QAction* action : dialog->btnMakePsw->menu()->actions())
                if (action->text() == "Passphrase")
                    passphrase = action;
            QVERIFY(passphrase);
            passphrase->trigger();
            made = TfrmItemProp::EditorText(dialog->Editors[0]);
            Press(d, "OK");
        });
        m_window->EditItem();
        // The list is read from the program folder named by STROVA_PROGRAM_DIR, so that variable
        // has to be set for the test to pass.
        const QStringList list =
            WordsOfTheList(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/wordlist_en_eff.txt");
        QVERIFY(!list.isEmpty());
        const QStringList words = made.split('/');
        QCOMPARE(words.size(), 5);
        for (const QString& word : words)
            QVERIFY2(list.contains(word), qPrintable(word));
    }

    void generatorPageComesFromTheToolsMenu()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}}}});
        m_window->Commands()->Action(TCommand::PasswordGenerator)->trigger();
        QCOMPARE(Parts(m_window).PageControl()->currentWidget(), Parts(m_window).PSWGeneratorSheet());
        // A tool page has no item list on it, so no item counts as selected, and the commands that
        // work on the list are off.
        QVERIFY(!Parts(m_window).ItemsPanel()->SelectedItem());
        QVERIFY(!m_window->Commands()->Action(TCommand::Find)->isEnabled());
        QVERIFY(!m_window->Commands()->Action(TCommand::ViewStyle)->isEnabled());
        Parts(m_window).Generator()->Page->btnGenerate->click();
        QVERIFY(!Parts(m_window).Generator()->Page->PswMemo->toPlainText().isEmpty());
    }

    // Without a database the sheet says how to begin; its buttons are the
    // New and Open commands.
    void firstStartSaysHowToBegin()
    {
        QVERIFY(Parts(m_window).Welcome()->isVisible());
        QVERIFY(!Parts(m_window).BrowserArea()->isVisible());
        // Checked while the welcome sheet is showing, so its buttons are compared with the rest of
        // the window for shared Alt keys.
        QVERIFY(MnemonicClashes(m_window.get()).isEmpty());
        bool created = false;
        {
            TModalScript script;
            script.On<TfrmCreate>([&](QWidget* d) {
                created = true;
                // Turned away without creating anything; the flag alone records that the button
                // led to the dialog.
                static_cast<QDialog*>(d)->reject();
            });
            Parts(m_window).Welcome()->btnNew->click();
        }
        QVERIFY(created);
        QVERIFY(!Open({{"Web", {{"Login", ftString}}, {{"anna"}}}}).isEmpty());
        QVERIFY(!Parts(m_window).Welcome()->isVisible());
        QVERIFY(Parts(m_window).BrowserArea()->isVisible());
        m_window->Session()->Close();
        // Closing the database brings the sheet back, so it depends on having no database open and
        // not on this being the first start.
        QVERIFY(Parts(m_window).Welcome()->isVisible());
    }

    // Choosing the group already chosen, in the list or the selector,
    // leaves a tool page for that group's items.
    void chosenGroupChosenAgainLeavesAToolPage()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}}}, {"Mail", {{"Box", ftString}}, {{"x"}}}});
        ChooseShownRow(Parts(m_window).GroupList(), 1);
        m_window->Commands()->Action(TCommand::PasswordGenerator)->trigger();
        QCOMPARE(Parts(m_window).PageControl()->currentWidget(), Parts(m_window).PSWGeneratorSheet());
        QListView* list = Parts(m_window).GroupList();
        const QModelIndex current = list->currentIndex();
        QVERIFY(current.isValid());
        // A click on the row that is already current changes no selection, so code that waits for
        // a change of the current row would never hear of it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(current).center());
        QCOMPARE(Parts(m_window).PageControl()->currentWidget(), Parts(m_window).GroupsSheet());
        QCOMPARE(Parts(m_window).CurrentGroup()->Name, QByteArray("Mail"));
        // "All groups" again from the selector.
        Parts(m_window).GroupsComboBox()->setCurrentIndex(0);
        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        // setCurrentIndex does not emit activated, and a change of index would not happen for the
        // entry already shown. The signal is sent by hand, as when a person picks the same entry
        // again.
        emit Parts(m_window).GroupsComboBox()->activated(0);
        QCOMPARE(Parts(m_window).PageControl()->currentWidget(), Parts(m_window).GroupsSheet());
        QVERIFY(!Parts(m_window).CurrentGroup());
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2);
    }

private:
    // Calls `check` on the main window, each of its pages and every dialog
    // reached from it, each tab shown, with where it is.
    void WalkEveryWindow(const std::function<void(QWidget*, const QString&)>& check)
    {
        // The fields give the item dialog a plain text, a password, a date and a memo, so the walk
        // meets the editors for these as well.
        Open({{"Web",
               {{"Site", ftString}, {"Password", ftString}, {"Expires", ftDate}, {"Notes", ftMemo}},
               {{"example.org", "pw", "47922", "n"}}}});
        check(m_window.get(), "main window");
        const QList<QPair<TCommand, QString>> pages{{TCommand::PasswordGenerator, "generator"},
                                                    {TCommand::BackupManager, "backup"},
                                                    {TCommand::TakeMeAway, "take"}};
        for (const auto& [command, name] : pages) {
            m_window->Commands()->Action(command)->trigger();
            check(m_window.get(), name + " page");
        }
        // Choosing the group leads from the last tool page back to the items, where the card and
        // the commands for an item are available.
        ChooseShownRow(Parts(m_window).GroupList(), 0);
        Parts(m_window).ItemsPanel()->SelectRow(0);
        check(m_window.get(), "main window with an item");
        TModalScript script;
        // Each answer is queued just before the command that needs it. The dialogs are rejected
        // after the check, so the walk leaves the database as it found it.
        script.On<TfrmGroupProp>([&](QWidget* d) {
            auto* tabs = static_cast<TfrmGroupProp*>(d)->PageControl1;
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                check(d, "group dialog, tab " + QString::number(tab));
            }
            static_cast<QDialog*>(d)->reject();
        });
        m_window->Commands()->Action(TCommand::EditGroup)->trigger();
        script.On<TfrmItemProp>([&](QWidget* d) {
            check(d, "item dialog");
            static_cast<QDialog*>(d)->reject();
        });
        m_window->Commands()->Action(TCommand::EditItem)->trigger();
        script.On<TfrmSettings>([&](QWidget* d) {
            check(d, "properties");
            static_cast<QDialog*>(d)->reject();
        });
        m_window->Commands()->Action(TCommand::Properties)->trigger();
        script.On<TfrmPassword>([&](QWidget* d) {
            check(d, "password dialog");
            static_cast<QDialog*>(d)->reject();
        });
        m_window->Commands()->Action(TCommand::ChangePassword)->trigger();
        script.On<TfrmOptions>([&](QWidget* d) {
            // The dialog's tab widget is found by type. The loop condition also covers a null
            // pointer, in which case no tab is visited.
            auto* tabs = d->findChild<QTabWidget*>();
            for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                check(d, "options, tab " + QString::number(tab));
            }
            static_cast<QDialog*>(d)->reject();
        });
        m_window->ShowOptions();
        script.On<TfrmGenPsw>([&](QWidget* d) {
            check(d, "generator dialog");
            static_cast<QDialog*>(d)->reject();
        });
        // This dialog, the create dialog and the group kind dialog are opened by their functions
        // and not by a command of the window.
        ShowGeneratorDialog(*Parts(m_window).Generator()->Page->Settings, QString());
        script.On<TfrmCreate>([&](QWidget* d) {
            check(d, "create dialog");
            static_cast<QDialog*>(d)->reject();
        });
        ExecuteCreateDialog(m_home.path());
        script.On<TfrmGroupKind>([&](QWidget* d) {
            check(d, "group kind dialog");
            static_cast<QDialog*>(d)->reject();
        });
        QVERIFY(!ChooseGroupKind(m_window.get()));
        // A dialog that failed to open would leave its answer in the queue, and its controls would
        // go unchecked unnoticed.
        QCOMPARE(script.Remaining(), 0);
    }

private slots:
    // Each Alt+letter reaches one control of the window it is pressed in.
    void noTwoControlsShareAnAltKey()
    {
        QStringList clashes;
        // The clashes are collected with the place they were found in and reported together, so
        // one run shows the whole list.
        WalkEveryWindow([&clashes](QWidget* window, const QString& where) {
            for (const QString& clash : MnemonicClashes(window))
                clashes << where + ": " + clash;
        });
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }

    // A screen reader names every control of every window, the messages and
    // the help window too.
    void everyControlHasAName()
    {
        QStringList unnamed;
        auto check = [&unnamed](QWidget* window, const QString& where) {
            for (const QString& control : UnnamedControls(window))
                unnamed << where + ": " + control;
        };
        WalkEveryWindow(check);
        // Created and shown without running it modally, so the check can look at it from here; the
        // pointer owns it and removes it at the end.
        std::unique_ptr<QDialog> message(CreateRegionMessageDialog(
            "Delete this item?", mtConfirmation, mbYes | mbNo, nullptr, 0, 0));
        message->show();
        check(message.get(), "message");
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(message.get());
        // The accessible name is the kind of message and the description is its text, so a screen
        // reader says both.
        QCOMPARE(said->text(QAccessible::Name), QString("Confirm"));
        QCOMPARE(said->text(QAccessible::Description), QString("Delete this item?"));
        // The side panel's entries are links, named without the '&'.
        const QList<TLinkLabel*> links = Parts(m_window).CommonPanel()->findChildren<TLinkLabel*>();
        QVERIFY(!links.isEmpty());
        for (TLinkLabel* link : links) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
            QCOMPARE(face->role(), QAccessible::Link);
            QVERIFY(!face->text(QAccessible::Name).contains('&'));
        }
        // Qt itself creates this button and gives it this object name, for the tools that do not
        // fit the bar. The program has to supply its accessible name.
        auto* more = Parts(m_window).Standard()->findChild<QToolButton*>("qt_toolbar_ext_button");
        QVERIFY(more);
        QCOMPARE(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name),
                 QString("More tools"));
        QVERIFY(Parts(m_window).Help()->Show(100));
        check(Parts(m_window).Help()->Window.data(), "help window");
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    }

    void oneGroupTakesNewItemsWithoutAsking()
    {
        Open({{"Only", {{"F", ftString}}, {}}});
        QVERIFY(!Parts(m_window).CurrentGroup()); // all groups are shown
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* d) {
            Type(d, "Editor0", "straight in");
            Press(d, "OK");
        });
        // A null group means that none was asked for. With a single group there is nothing to
        // choose, so the item editor must be the first dialog; no answer is queued for the group
        // selection.
        m_window->NewItem(nullptr);
        QCOMPARE(script.Remaining(), 0);
        QCOMPARE(m_window->Repository()->Groups()->At(0)->Items.Count(), 1);
    }

    // A new group starts from a kind: its fields (name and type) and its
    // AutoPaste template are in the group dialog, which OK takes as shown.
    void newGroupStartsFromAKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("autoPaste");
        // The fields are written as name and type joined by a colon, the form in which both the
        // dialog's rows and the stored fields are put together below.
        QTest::newRow("Logins") << int(TGroupKind::Logins) << "Logins"
                                << QStringList{"User name:String", "Password:String",
                                               "Address:String", "Notes:Memo"}
                                << "<User name>{TAB}<Password>{ENTER}";
        QTest::newRow("Bank cards")
            << int(TGroupKind::BankCards) << "Bank cards"
            << QStringList{"Bank:String",  "Card number:String", "Name on card:String",
                           "Expires:Date", "CVC:String",         "PIN:String",
                           "Notes:Memo"}
            << "";
        QTest::newRow("Notes") << int(TGroupKind::Notes) << "Notes"
                               << QStringList{"Title:String", "Text:Memo"} << "";
        QTest::newRow("Wi-Fi") << int(TGroupKind::WiFi) << "Wi-Fi"
                               << QStringList{"Network name:String", "Password:String",
                                              "Security:String", "Notes:Memo"}
                               << "";
        // The dialog as it always was: its proposed name, no fields.
        QTest::newRow("Empty") << int(TGroupKind::Empty) << "New group" << QStringList{} << "";
    }
    void newGroupStartsFromAKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, fields);
        QFETCH(QString, autoPaste);
        Open({});
        QString shownName, shownTemplate;
        QStringList shownRows;
        bool secretPassword = false;
        TModalScript script;
        script.On<TfrmGroupKind>([kind](QWidget* d) {
            auto* dialog = static_cast<TfrmGroupKind*>(d);
            // Logins is the choice the dialog starts with, whichever kind the row goes on to pick.
            QVERIFY(dialog->Choice(TGroupKind::Logins)->isChecked());
            dialog->Choice(TGroupKind(kind))->click();
            Press(d, "OK");
        });
        script.On<TfrmGroupProp>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmGroupProp*>(d);
            shownName = dialog->edName->text();
            shownTemplate = dialog->edTemplate->toPlainText();
            // Read before a button is pressed, so these are the dialog's proposals and not
            // something the test typed.
            for (int i = 0; i < dialog->FieldsListView->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = dialog->FieldsListView->topLevelItem(i);
                shownRows << row->text(0) + ":" + row->text(1);
            }
            if (fields.isEmpty()) // the old dialog, left as it came
                Press(d, "Cancel");
            else
                Press(d, "OK");
        });
        m_window->Commands()->Action(TCommand::NewGroup)->trigger();
        QCOMPARE(shownName, name);
        QCOMPARE(shownRows, fields);
        QCOMPARE(shownTemplate, autoPaste);
        // The Empty row was cancelled, so no group may have been added and there is nothing stored
        // to compare.
        if (fields.isEmpty()) {
            QCOMPARE(m_window->Repository()->Groups()->Count(), 0);
            return;
        }
        QCOMPARE(GroupEntries(), QStringList({name}));
        const TGroupObject* group = m_window->Repository()->Groups()->At(0);
        QStringList stored;
        // Indexed by the field type, so the order has to match its values. A type beyond the list
        // gives an empty text and fails the comparison.
        const QStringList typeNames{"String", "Memo", "Date"};
        for (const auto& field : group->Fields)
            stored << FromStored(field->Name) + ":" + typeNames.value(field->FieldType);
        QCOMPARE(stored, fields);
        QCOMPARE(FromStored(group->Template), autoPaste);
        // A password, CVC or PIN field is secret by its name.
        for (int i = 0; i < group->Fields.Count(); ++i) {
            const QString field = FromStored(group->Fields[i]->Name);
            const bool secret = IsSecretFieldName(field, DefaultSecretWords());
            QCOMPARE(secret, field == "Password" || field == "CVC" || field == "PIN");
            secretPassword = secretPassword || secret;
        }
        // Despite its name the flag is set by any secret field: Bank cards sets it through CVC and
        // PIN. Notes has none, and the Empty row has already returned.
        QCOMPARE(secretPassword, kind != int(TGroupKind::Notes));
    }

    // A second group of a kind is named apart; Cancel asks nothing more.
    void secondGroupOfAKindIsNamedApart()
    {
        Open({{"Logins", {{"F", ftString}}, {}}});
        QString shownName;
        QStringList unnamed;
        bool groupDialog = false;
        {
            TModalScript script;
            script.On<TfrmGroupKind>([&](QWidget* d) {
                // Looks at the buttons of the dialog, the kinds among them. A button without an
                // accessible name is reported by its object name.
                for (QWidget* control : d->findChildren<QAbstractButton*>()) {
                    QAccessibleInterface* accessible =
                        QAccessible::queryAccessibleInterface(control);
                    if (accessible && accessible->text(QAccessible::Name).trimmed().isEmpty())
                        unnamed << control->objectName();
                }
                Press(d, "OK");
            });
            script.On<TfrmGroupProp>([&](QWidget* d) {
                shownName = static_cast<TfrmGroupProp*>(d)->edName->text();
                Press(d, "OK");
            });
            m_window->Commands()->Action(TCommand::NewGroup)->trigger();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        // OK was pressed without choosing a kind, so this is the preselected Logins. The name is
        // taken already, and the proposal gets the number 2.
        QCOMPARE(shownName, QStringLiteral("Logins 2"));
        QCOMPARE(GroupEntries(), QStringList({"Logins", "Logins 2"}));
        {
            TModalScript script;
            script.On<TfrmGroupKind>([](QWidget* d) { Press(d, "Cancel"); });
            // Queued only to catch a dialog that must not come; after Cancel in the kind dialog it
            // stays unused and the flag stays false.
            script.On<TfrmGroupProp>([&](QWidget* d) {
                groupDialog = true;
                Press(d, "Cancel");
            });
            m_window->Commands()->Action(TCommand::NewGroup)->trigger();
        }
        QVERIFY(!groupDialog);
        QCOMPARE(m_window->Repository()->Groups()->Count(), 2);
    }

    void groupWithoutFieldsAsksForFieldsFirst()
    {
        Open({{"Bare", {}, {}}, {"Other", {{"F", ftString}}, {}}});
        QString message;
        bool groupDialog = false;
        TModalScript script;
        script.On<TfRgnDialog>(Note(message));
        script.On<TfrmGroupProp>([&](QWidget* d) {
            // After the message the program goes on to the dialog of that very group, where fields
            // can be added. The name is compared because any other group's dialog would be wrong.
            groupDialog = static_cast<TfrmGroupProp*>(d)->edName->text() == "Bare";
            Press(d, "Cancel");
        });
        // The group is passed in directly, so the choice between two groups does not arise here.
        m_window->NewItem(m_window->Repository()->Groups()->At(0));
        QCOMPARE(message, QStringLiteral("The group \"'Bare'\" does not contain fields!"));
        QVERIFY(groupDialog);
    }

    void readOnlyGroupTakesNoItems()
    {
        Open({{"Frozen", {{"F", ftString}}, {}, true}, {"Other", {{"F", ftString}}, {}}});
        QString message;
        TModalScript script;
        script.On<TfRgnDialog>(Note(message));
        m_window->NewItem(m_window->Repository()->Groups()->At(0));
        // The refusal is the only dialog expected; no answer for an item editor is queued.
        QCOMPARE(message, QStringLiteral("Group 'Frozen' is read-only!"));
    }

    void allGroupsViewChoosesTheGroupForANewItem()
    {
        Open({{"First", {{"F", ftString}}, {}}, {"Second", {{"G", ftString}}, {}}});
        TModalScript script;
        script.On<TfrmGroupSelect>([](QWidget* d) {
            auto* dialog = static_cast<TfrmGroupSelect*>(d);
            // OK stays off until a group is chosen, so no group is taken by default.
            QVERIFY(!dialog->btnOK->isEnabled());
            dialog->ListView1->setCurrentRow(1);
            Press(d, "OK");
        });
        script.On<TfrmItemProp>([](QWidget* d) {
            Type(d, "Editor0", "in second");
            Press(d, "OK");
        });
        m_window->Commands()->Action(TCommand::AddItem)->trigger();
        QCOMPARE(m_window->Repository()->Groups()->At(1)->Items.Count(), 1);
        // The view has moved from all groups to the group that received the item.
        QCOMPARE(Parts(m_window).CurrentGroup()->Name, QByteArray("Second"));
    }

    void editingAGroupMovesTheValuesAndSaves()
    {
        const QString path =
            Open({{"G", {{"A", ftString}, {"B", ftString}, {"C", ftString}}, {{"a", "b", "c"}}}});
        ChooseShownRow(Parts(m_window).GroupList(), 0);
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            auto* fields = static_cast<TfrmGroupProp*>(d)->FieldsListView;
            // Row 1 is field B, the middle one, so the value behind it has to move up.
            fields->setCurrentItem(fields->topLevelItem(1));
            Press(d, "Delete");
            Type(d, "edName", "Renamed");
            Press(d, "OK");
        });
        // Answers the question raised by Delete inside the group dialog. It is queued after that
        // dialog's handler but used while the handler is still running.
        script.On<TfRgnDialog>([](QWidget* d) { Press(d, "Yes"); });
        m_window->Commands()->Action(TCommand::EditGroup)->trigger();
        QCOMPARE(GroupEntries(), QStringList({"Renamed"}));
        QCOMPARE(Parts(m_window).ItemsPanel()->lblHeader->Caption(), QStringLiteral("Renamed"));
        // Value c has moved from position 2 to 1 along with its field. Had only the field been
        // dropped, C would show b here.
        QCOMPARE(Parts(m_window).CardLines(), QStringList({"A:", "a", "", "C:", "c", ""}));
        m_window->Session()->Close();
        TRepository reread(path, QByteArray(), QByteArray());
        QVERIFY(reread.OpenForReading());
        // The shift is checked in the file as well, read by a separate repository after closing.
        QCOMPARE(reread.Groups()->At(0)->Items[0]->Values[1]->Text(), QByteArray("c"));
    }

    // ---- search

    void searchFindsWithOrWithoutCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QStringList>("hits");
        // One hit lies in each group, so the search has to cross from People to More.
        QTest::newRow("any case") << "anna" << false << QStringList({"Anna", "ANNA"});
        QTest::newRow("exact case") << "ANNA" << true << QStringList({"ANNA"});
        QTest::newRow("nowhere") << "zoe" << false << QStringList();
    }
    void searchFindsWithOrWithoutCase()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(QStringList, hits);
        Open({{"People", {{"Name", ftString}}, {{"Anna"}, {"Bob"}}},
              {"More", {{"Name", ftString}}, {{"ANNA"}}}});
        QStringList found;
        QString warning;
        TModalScript script;
        // One answer for each expected hit. The dialog appears while the hit is selected in the
        // list, which is how the handler can note it. Yes is given at the last hit too, and the
        // search ends there.
        for (int i = 0; i < hits.size(); ++i) {
            script.On<TfRgnDialog>([&](QWidget* d) {
                found << Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->GetAsText();
                QCOMPARE(static_cast<TfRgnDialog*>(d)->Message->text(),
                         QStringLiteral("Find next?"));
                Press(d, "Yes");
            });
        }
        if (hits.isEmpty())
            script.On<TfRgnDialog>(Note(warning));
        m_window->SearchItems(text, matchCase);
        QCOMPARE(found, hits);
        if (hits.isEmpty()) {
            QCOMPARE(warning, QStringLiteral("Search string 'zoe' not found!"));
            // A text that was not found does not enter the history.
            QCOMPARE(Parts(m_window).SearchPanel()->cbFind->count(), 0);
        } else {
            QCOMPARE(Parts(m_window).SearchPanel()->cbFind->count(), 1); // added once, however many hits
        }
        // The walk holds the window busy while its questions are open; both the guard and the menu
        // bar must be free again afterwards.
        QVERIFY(!TBusyGuard::Instance().IsHeld()); // the walk has ended
        QVERIFY(m_window->menuBar()->isEnabled());
    }

    void hitInTheThirdFieldHighlightsTheFirstOccurrence()
    {
        Open({{"Hosts",
               {{"Host", ftString}, {"User", ftString}, {"Note", ftString}},
               {{"x", "y", "the host is down"}}}});
        QString selected;
        TModalScript script;
        script.On<TfRgnDialog>([&](QWidget* d) {
            selected = Parts(m_window).ItemCard()->reItemCard->textCursor().selectedText();
            // The item is found through its third value, but the highlight is looked for in the
            // card's text from the top, where field names count too. With case ignored, "Host:" at
            // position 0 comes before "the host is down".
            const int at = Parts(m_window).ItemCard()->reItemCard->textCursor().selectionStart();
            QCOMPARE(at, 0); // "Host:" on the first line comes first
            Press(d, "No");
        });
        m_window->SearchItems("host", false);
        QCOMPARE(selected, QStringLiteral("Host"));
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[2]->Text(),
                 QByteArray("the host is down"));
    }

    void historyKeepsElevenNewestFirst()
    {
        Open({{"Words",
               {{"W", ftString}},
               {{"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu"}}}});
        const QStringList words =
            QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu")
                .split(' ');
        // Twelve words are searched and eleven kept, so alpha, the oldest, drops out. No ends each
        // search at its first hit.
        for (const QString& word : words) {
            TModalScript script;
            script.On<TfRgnDialog>([](QWidget* d) { Press(d, "No"); });
            m_window->SearchItems(word, false);
        }
        QCOMPARE(Parts(m_window).SearchPanel()->cbFind->count(), 11);
        QCOMPARE(Parts(m_window).SearchPanel()->cbFind->itemText(0), QStringLiteral("mu"));
        {
            TModalScript script;
            script.On<TfRgnDialog>([](QWidget* d) { Press(d, "No"); });
            m_window->SearchItems("MU", false); // the same text in another case
        }
        // The history compares without case: MU is the same entry as mu, so it does not add a
        // second one.
        QCOMPARE(Parts(m_window).SearchPanel()->cbFind->count(), 11);
    }

    // ---- keys

    // No key of the window does two things.
    void everyShortcutOfTheWindowIsItsOwn()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}}}});
        // Maps each key to the actions and shortcuts that claim it, alternative keys included. A
        // key with two owners is ambiguous in Qt, and then neither of them runs as expected.
        QMap<QString, QStringList> owners;
        for (QAction* action : m_window->findChildren<QAction*>())
            for (const QKeySequence& key : action->shortcuts())
                owners[key.toString()] << action->objectName() + " " + action->text();
        // Shortcuts made without an action are gathered as well, since they compete for the same
        // keys.
        for (QShortcut* shortcut : m_window->findChildren<QShortcut*>())
            for (const QKeySequence& key : shortcut->keys())
                owners[key.toString()] << "shortcut " + shortcut->objectName();
        QStringList shared;
        for (auto at = owners.cbegin(); at != owners.cend(); ++at)
            if (at.value().size() > 1)
                shared << at.key() + ": " + at.value().join(", ");
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join("; ")));
        // The keys the menus had none for.
        QCOMPARE(owners.value("Ctrl+P"), QStringList{"miPrint &Print..."});
        // The values name the owner and its caption, so these lines also fail when the key moves
        // to another action.
        QCOMPARE(owners.value("Ctrl+Shift+N"), QStringList{"miNewGroup New &Group..."});
        QCOMPARE(owners.value("Ctrl+Shift+E"), QStringList{"miEditGroup &Edit Group..."});
    }

    void keysOpenTheirDialogs_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opens");
        // Keys and modifiers travel through the table as int and are turned back into Qt's types
        // when the key is sent.
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+P, File > Print...") << int(Qt::Key_P) << int(Qt::ControlModifier)
                                                 << "QPrintPreviewDialog";
        QTest::newRow("Ctrl+Shift+N, New Group")
            << int(Qt::Key_N) << ctrlShift << "TfrmGroupKind"; // the kind first
        QTest::newRow("Ctrl+Shift+E, Edit Group") << int(Qt::Key_E) << ctrlShift << "TfrmGroupProp";
    }
    void keysOpenTheirDialogs()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, opens);
        Open({{"Web", {{"Login", ftString}}, {{"anna"}}}});
        Parts(m_window).ItemsPanel()->SelectRow(0);
        ShowActive();
        QString opened;
        TModalScript script;
        // Queued for the base class QDialog, so whichever dialog opens is caught and its real
        // class name compared. Asking for the expected class would not tell which wrong dialog
        // came up.
        script.On<QDialog>([&opened](QWidget* dialog) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            static_cast<QDialog*>(dialog)->reject();
        });
        Key(key, Qt::KeyboardModifiers(modifiers));
        // The dialog may open only after the key press has been handled, so the name is waited
        // for.
        QTRY_COMPARE(opened, opens);
    }

    // Ctrl+F goes to the search box whatever the bar's state, the text in
    // it selected; the toolbar's Search and View > Search Bar hide it.
    void ctrlFAlwaysGoesToTheSearchBox()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}, {"bob"}}}});
        ShowActive();
        TSearchPanel* bar = Parts(m_window).SearchPanel();
        QVERIFY(bar->isHidden());
        Key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(bar->cbFind->hasFocus());
        QTest::keyClicks(bar->cbFind, "ann");
        // The list is filtered while typing, without Enter.
        QCOMPARE(Parts(m_window).ListRows(), QStringList{"anna"});
        ShowActive();
        Key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(bar->cbFind->hasFocus());
        // The old text is selected, so typing replaces it, and until then the filter stays in
        // force.
        QCOMPARE(bar->cbFind->lineEdit()->selectedText(), QStringLiteral("ann"));
        QCOMPARE(Parts(m_window).ListRows(), QStringList{"anna"});
        // The toggles.
        m_window->Commands()->Action(TCommand::Find)->trigger();
        // The command behind the toolbar button toggles the bar, while the Ctrl+F key only ever
        // shows it and goes to the box.
        QVERIFY(bar->isHidden());
        QAction* toggle = m_window->findChild<QAction*>("miSearchBar");
        QVERIFY(toggle);
        toggle->trigger();
        QVERIFY(bar->isVisible());
        toggle->trigger();
        QVERIFY(bar->isHidden());
    }

    void escapeInTheListEndsTheFilter()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}, {"bob"}}},
              {"Notes", {{"Title", ftString}}, {{"annual"}}}});
        // Starts from a single group, so that the end of the filter has something to return to.
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(0));
        ShowActive();
        Key(Qt::Key_F, Qt::ControlModifier);
        TSearchPanel* bar = Parts(m_window).SearchPanel();
        QTRY_VERIFY(bar->cbFind->hasFocus());
        QTest::keyClicks(bar->cbFind, "ann");
        // The filter looks through all groups: annual is in Notes although Web is chosen.
        QCOMPARE(Parts(m_window).ListRows(), (QStringList{"anna", "annual"}));
        ShowActive();
        Key(Qt::Key_Escape);
        QVERIFY(!Parts(m_window).ItemsPanel()->ItemList->Filtered());
        // Back to the items of Web alone, so the chosen group was remembered under the filter.
        QCOMPARE(Parts(m_window).ListRows(), (QStringList{"anna", "bob"}));
        QVERIFY(bar->cbFind->currentText().isEmpty());
        // Escape clears the search box without moving the focus out of the list.
        QVERIFY(Parts(m_window).ItemsPanel()->CurrentItemView()->hasFocus());
    }

    // ---- people

    // Every control a person can reach has a name a screen reader can say.
    void everyControlHasAnAccessibleName()
    {
        Open({{"Web", {{"Login", ftString}}, {{"me"}}}});
        // Shows the search bar first, as hidden controls are skipped below and its own would be
        // missed.
        m_window->Commands()->Run(TCommand::Find);
        QStringList unnamed;
        for (QWidget* widget : m_window->findChildren<QWidget*>()) {
            // Leaves out what cannot be reached by focus at the moment: hidden widgets, those that
            // take no focus, and menus.
            if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus ||
                qobject_cast<QMenu*>(widget))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            // Widgets for which Qt has no accessible interface are passed over; a name made only
            // of spaces counts as missing.
            if (accessible && accessible->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << widget->metaObject()->className() + QStringLiteral(" ") +
                               widget->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }
};

// QTEST_MAIN builds the application object that the widgets need. The moc output follows because
// the class is declared in this source file.
QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
