#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/offscreenscreen.h"
#include "../support/testdatabase.h"
#include "attachmentcommands.h"
#include "databasesession.h"
#include "filespanel.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// The delegate's own picture of a cell, as it lays out what it draws.
class TCellLayout : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
};

// The room the item view gives a cell's text: what the style lays out for
// it, less the margins it keeps on both sides when it draws (and elides).
int TextRoom(const QTreeView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.font = view->font();
    option.decorationSize = QSize(16, 16);
    option.showDecorationSelected = true;
    TCellLayout().initStyleOption(&option, index);
    QStyle* style = view->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    return text.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// Names that a narrow list cuts, and a long group name beside them.
QList<TTestGroup> LongNames()
{
    return {{"Household and family accounts",
             {{"Name", ftString}, {"Password", ftString}},
             {{"anna.berg@correspondence.example.org", "x"},
              {"4111 1111 1111 1111", "x"},
              {"Wi-Fi at the summer house by the lake", "x"}}},
            {"Web", {{"Login", ftString}}, {{"aberg"}, {"anna.berg@example.org"}}}};
}

// A list too long to shape every name (a group holds at most 1,024): the
// widest name comes last, as long in bytes as nearly all the others, and
// the names of fewer bytes are wide too.
QList<TTestGroup> ManyNames()
{
    QList<QByteArrayList> first, second;
    for (int i = 0; i < 999; ++i)
        (i < 700 ? first : second).append({QByteArray(24, 'i')});
    for (int i = 0; i < 300; ++i)
        (i < 150 ? first : second).append({QByteArray(10, 'W')});
    second.append({QByteArray(24, 'M')});
    return {{"Accounts", {{"Name", ftString}}, first}, {"Other", {{"Name", ftString}}, second}};
}

// Logins whose user names and addresses can be shown beside their names.
QList<TTestGroup> Logins()
{
    return {{"Logins",
             {{"Name", ftString},
              {"User name", ftString},
              {"Password", ftString},
              {"Address", ftString}},
             {{"Mail", "zoe", "Tulip-Harbor-42", "https://mail.example.org"},
              {"Shop", "anna", "quiet-Lantern-7", "https://shop.example.com"}}},
            {"Notes", {{"Title", ftString}, {"Text", ftMemo}}, {{"Wi-Fi", "at home"}}}};
}

QStringList Captions(QMenu* menu)
{
    emit menu->aboutToShow();
    QStringList captions;
    for (QAction* entry : menu->actions())
        captions << (entry->isChecked() ? "[x] " : "[ ] ") + entry->text();
    return captions;
}

QAction* Entry(QMenu* menu, const QString& caption)
{
    emit menu->aboutToShow();
    for (QAction* entry : menu->actions())
        if (entry->text() == caption)
            return entry;
    return nullptr;
}

} // namespace

class TestItemColumns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

    QString Settings() const { return m_home.filePath("data/Strova Files/strova.ini"); }
    QTreeView* List() const { return Parts(m_window).ItemsPanel()->ListView1; }

    // The window as a first run makes it, at its default size, with the
    // database given on the command line.
    void Start(const QString& path, const QByteArray& password = {},
               const QSize& size = QSize(730, 618))
    {
        TModalScript script;
        script.On<TfrmLogin>([&](QWidget* dialog) {
            Type(dialog, "Edit1", QString::fromUtf8(password));
            Press(dialog, "OK");
        });
        TWindowStart start;
        start.WithArguments({path});
        if (size != QSize(730, 618))
            start.Sized(size);
        m_window = StartMainWindow(start);
        QVERIFY(m_window);
        QVERIFY(m_window->Repository());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->size(), size);
    }

    // Every name of the list shows whole, or its first 20 characters do.
    void VerifyNamesShown()
    {
        const QFontMetrics metrics(List()->font());
        const TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        QVERIFY(list->rowCount() > 0);
        // The columns reach the list's edge, and every row has room for its icon.
        QVERIFY2(List()->header()->length() >= List()->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(List()->header()->length())
                                .arg(List()->viewport()->width())));
        const int icon = List()->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, List());
        for (int row = 0; row < list->rowCount(); ++row) {
            const QModelIndex index = list->index(row, TItemListModel::colName);
            QVERIFY2(List()->visualRect(index).height() >= icon,
                     qPrintable(QString::number(List()->visualRect(index).height())));
            const QString name = index.data().toString();
            const int room = TextRoom(List(), index);
            const bool whole = metrics.horizontalAdvance(name) <= room;
            const bool twenty = metrics.horizontalAdvance(name.left(20) + QChar(0x2026)) <= room;
            QVERIFY2(whole || twenty, qPrintable(QStringLiteral("'%1' has %2 px of %3")
                                                     .arg(name)
                                                     .arg(room)
                                                     .arg(metrics.horizontalAdvance(name))));
        }
    }
    void VerifyEveryViewShowsNames()
    {
        // All groups first, then each group alone.
        QTRY_VERIFY(Parts(m_window).ItemsPanel()->width() >=
                    Parts(m_window).ItemsPanel()->minimumWidth());
        VerifyNamesShown();
        for (int group = 1; group < Parts(m_window).GroupsComboBox()->count(); ++group) {
            Parts(m_window).GroupsComboBox()->setCurrentIndex(group);
            QVERIFY(!m_window->Repository() || Parts(m_window).CurrentGroup());
            VerifyNamesShown();
        }
        Parts(m_window).GroupsComboBox()->setCurrentIndex(0);
    }

    // Drags the handle between the list and the card by `by` pixels.
    void DragSplitter(int by)
    {
        QSplitterHandle* handle = Parts(m_window).BrowserSplitter()->handle(1);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(by, 0));
    }

private slots:
    void initTestCase()
    {
        UseTemporaryHome(m_home);
        QApplication::setApplicationName("Strova");
        InstallFileSystem(&m_files);
    }
    void init() { UseQuietHome(m_home); }
    void cleanup()
    {
        m_window.reset();
        QFile::remove(Settings());
    }

    // The narrow form keeps the locale's order and marks, with a two-digit
    // year; a month's name stays, abbreviated.
    void narrowDatesKeepTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German") << "de_DE"
                                << "15.03.27";
        QTest::newRow("American") << "en_US"
                                  << "3/15/27";
        QTest::newRow("French") << "fr_FR"
                                << "15/03/27";
        QTest::newRow("C") << "C"
                           << "15 Mar 27";
    }
    void narrowDatesKeepTheLocalesOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QString text =
            QLocale().toString(QDate(2027, 3, 15), TItemListModel::NarrowDateFormat());
        QLocale::setDefault(before);
        QCOMPARE(text, shown);
    }

    // At the window's default size the names show: the list starts wide
    // enough, and the date and the group give up room first.
    void namesShowAtTheDefaultSize_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("chosenWidth"); // dragged in an earlier run; 0 none
        QTest::newRow("demo") << "demo" << 0;
        QTest::newRow("long names") << "long" << 0;
        QTest::newRow("demo, the list's width chosen before") << "demo" << 420;
    }
    void namesShowAtTheDefaultSize()
    {
        QFETCH(QString, database);
        QFETCH(int, chosenWidth);
        QSettings(Settings(), QSettings::IniFormat).remove("MainWindow");
        if (chosenWidth > 0) {
            QSettings ini(Settings(), QSettings::IniFormat);
            ini.setValue("MainWindow/ItemsPanel_Chosen", 1);
            ini.setValue("MainWindow/ItemsPanel_Width", chosenWidth);
        }
        QString path = m_home.filePath(database + ".svd");
        QByteArray password;
        if (database == "demo") {
            QFile::remove(path);
            QVERIFY(QFile::copy(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/demo.svd", path));
            password = "Strova demo";
        } else {
            QVERIFY(WriteTestDatabase(path, LongNames()));
        }
        Start(path, password);
        VerifyEveryViewShowsNames();
        // The card keeps room to be read in beside the list it fitted.
        if (chosenWidth == 0)
            QVERIFY(Parts(m_window).ItemCard()->width() >= 200);
    }

    // The list of all groups, too long to shape every name, still makes
    // room for its widest name, wider than the least the column has.
    void aLongListMakesRoomForItsWidestName()
    {
        const QString path = m_home.filePath("many.svd");
        QVERIFY(WriteTestDatabase(path, ManyNames()));
        Start(path, {}, QSize(1400, 700));
        const TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        QCOMPARE(list->rowCount(), 1300);
        const QModelIndex widest = list->index(1299, TItemListModel::colName);
        const QString name = widest.data().toString();
        QCOMPARE(name, QString(24, 'M'));
        const QFontMetrics metrics(List()->font());
        QVERIFY(metrics.horizontalAdvance(name) > metrics.horizontalAdvance(QString(10, 'W')));
        QVERIFY(metrics.horizontalAdvance(name) > Parts(m_window).ItemsPanel()->NameMinimum());
        QTRY_VERIFY2(TextRoom(List(), widest) >= metrics.horizontalAdvance(name),
                     qPrintable(QStringLiteral("%1 px of %2")
                                    .arg(TextRoom(List(), widest))
                                    .arg(metrics.horizontalAdvance(name))));
    }

    // What the user drags stays, across a restart, and the names keep their
    // room however far the handle goes.
    void draggedListWidthIsKept()
    {
        const QString path = m_home.filePath("long.svd");
        QVERIFY(WriteTestDatabase(path, LongNames()));
        // Wide enough for the list to fit the longest name and to be made
        // narrower than that.
        const QSize size(1000, 618);
        Start(path, {}, size);
        TItemListPanel* panel = Parts(m_window).ItemsPanel();
        QTRY_VERIFY(panel->width() >= panel->FittingWidth());
        const int fitted = panel->width();
        DragSplitter(-150);
        const int dragged = panel->width();
        QVERIFY2(dragged < fitted - 100 && dragged > panel->minimumWidth(),
                 qPrintable(QStringLiteral("%1 of %2").arg(dragged).arg(fitted)));
        VerifyEveryViewShowsNames();
        QVERIFY(m_window->close());
        QSettings ini(Settings(), QSettings::IniFormat);
        QCOMPARE(ini.value("MainWindow/ItemsPanel_Width").toInt(), dragged);
        QCOMPARE(ini.value("MainWindow/ItemsPanel_Chosen").toInt(), 1);
        m_window.reset();

        Start(path, {}, size);
        panel = Parts(m_window).ItemsPanel();
        QCoreApplication::processEvents(); // a fit, were one wrongly queued
        QCOMPARE(panel->width(), dragged);
        // Dragged far to the left, the list stops where the names keep 20
        // characters.
        DragSplitter(-400);
        QCOMPARE(panel->width(), panel->minimumWidth());
        VerifyEveryViewShowsNames();
    }

    // The user chooses columns from the group's fields through the header's
    // menu; a secret field shows dots; the choice is the group's, and kept.
    void columnsAreChosenPerGroupAndKept()
    {
        const QString path = m_home.filePath("logins.svd");
        QVERIFY(WriteTestDatabase(path, Logins()));
        Start(path);
        QComboBox* groups = Parts(m_window).GroupsComboBox();
        groups->setCurrentIndex(1); // Logins
        QHeaderView* header = List()->header();
        auto* menu = header->findChild<QMenu*>("ColumnsMenu");
        QVERIFY(menu);
        QCOMPARE(Captions(menu),
                 QStringList({"[x] &Created", "[x] &Attached files", "[ ] &Modified",
                              "[ ] &User name", "[ ] &Password", "[ ] A&ddress"}));
        // The header's context menu is this one.
        emit header->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        Entry(menu, "&User name")->trigger();
        Entry(menu, "&Password")->trigger();
        TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        auto shown = [&](const QString& caption) {
            for (int column = 0; column < list->columnCount(); ++column)
                if (list->headerData(column, Qt::Horizontal, Qt::DisplayRole) == caption)
                    return List()->isColumnHidden(column) ? -1 : column;
            return -1;
        };
        const int user = shown("User name");
        const int password = shown("Password");
        QVERIFY(user > 0 && password > 0 && shown("Address") < 0);
        QCOMPARE(list->index(0, user).data().toString(), QStringLiteral("zoe"));
        QCOMPARE(list->index(1, user).data().toString(), QStringLiteral("anna"));
        // The password is dots, to the eye and to a screen reader.
        for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)}) {
            const QString dots = list->index(0, password).data(role).toString();
            QCOMPARE(dots, QString(8, QChar(0x2022)));
        }
        QVERIFY(List()->header()->sectionSize(TItemListModel::colName) >=
                Parts(m_window).ItemsPanel()->NameMinimum());
        VerifyNamesShown();
        // Sorted by the user name, as by any column.
        emit header->sectionClicked(user);
        QCOMPARE(list->index(0, TItemListModel::colName).data().toString(), QStringLiteral("Shop"));
        QSettings ini(Settings(), QSettings::IniFormat);
        QCOMPARE(ini.value("ItemColumns/LOGINS").toStringList(),
                 QStringList({"Name", "Created", "Files", "#User name", "#Password"}));

        // Another group has its own; the list of all groups its own too.
        groups->setCurrentIndex(2);
        QCOMPARE(Captions(menu), QStringList({"[x] &Created", "[x] &Attached files",
                                              "[ ] &Modified", "[ ] &Text"}));
        groups->setCurrentIndex(0);
        Entry(menu, "&Modified")->trigger();
        QVERIFY(!List()->isColumnHidden(TItemListModel::colModified));
        QVERIFY(!list->index(0, TItemListModel::colModified).data().toString().isEmpty());
        ini.sync();
        QCOMPARE(ini.value("MainWindow/AllGroups_Columns").toStringList(),
                 QStringList({"Name", "Created", "Files", "Modified"}));
        groups->setCurrentIndex(1);
        QCOMPARE(shown("User name"), user);
        QVERIFY(List()->isColumnHidden(TItemListModel::colModified));

        // Kept across a restart; the View menu offers the same entries.
        QVERIFY(m_window->close());
        m_window.reset();
        Start(path);
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        list = Parts(m_window).ItemsPanel()->ItemList;
        QVERIFY(shown("User name") > 0 && shown("Password") > 0);
        auto* view = m_window->findChild<QMenu*>("miColumns");
        QVERIFY(view);
        QCOMPARE(Captions(view),
                 QStringList({"[x] &Created", "[x] &Attached files", "[ ] &Modified",
                              "[x] &User name", "[x] &Password", "[ ] A&ddress"}));
    }

    // An item with attached files shows a paperclip, named for screen
    // readers, as soon as a file comes.
    void paperclipMarksItemsWithFiles()
    {
        const QString path = m_home.filePath("logins.svd");
        QVERIFY(WriteTestDatabase(path, Logins()));
        Start(path);
        Parts(m_window).GroupsComboBox()->setCurrentIndex(1);
        TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        QVERIFY(!List()->isColumnHidden(TItemListModel::colFiles));
        QCOMPARE(list->headerData(TItemListModel::colFiles, Qt::Horizontal, Qt::AccessibleTextRole),
                 QVariant("Attached files"));
        auto clip = [&](int row) { return list->index(row, TItemListModel::colFiles); };
        QVERIFY(clip(0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(clip(0).data(Qt::AccessibleTextRole).toString(), QString());
        Parts(m_window).ItemsPanel()->SelectRow(1);
        const QString source = m_home.filePath("scan.pdf");
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF");
        }
        AttachFiles(m_window.get(), m_window->Attachments(),
                    *Parts(m_window).ItemsPanel()->SelectedItem(), {source}, {});
        Parts(m_window).FilesPanel()->ShowItem(Parts(m_window).ItemsPanel()->SelectedItem());
        QTRY_VERIFY(!clip(1).data(Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(clip(1).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("has attached files"));
        QVERIFY(clip(0).data(Qt::DecorationRole).value<QIcon>().isNull());
        // A list made anew sees it at once.
        Parts(m_window).GroupsComboBox()->setCurrentIndex(0);
        QCOMPARE(list->index(1, TItemListModel::colFiles).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("has attached files"));
    }
};

namespace {

// Room for the widest window the tests make: windows are kept on their
// screen, and the offscreen platform's own is 800 x 600.
class TWideScreen : public TOffscreenScreen
{
public:
    TWideScreen() : TOffscreenScreen(1600, 1200, 1, false) {}
};

} // namespace

STROVA_ENVIRONMENT_MAIN(TWideScreen, TestItemColumns, QApplication)
#include "tst_itemcolumns.moc"
