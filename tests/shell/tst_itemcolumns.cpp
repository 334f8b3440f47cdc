#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "databasesession.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"

#include <QComboBox>
#include <QHeaderView>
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
        for (int row = 0; row < list->rowCount(); ++row) {
            const QModelIndex index = list->index(row, TItemListModel::colName);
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

    // At the window's default size the names show: the list starts wide
    // enough, and the date and the group give up room first.
    void namesShowAtTheDefaultSize_data()
    {
        QTest::addColumn<QString>("database");
        QTest::newRow("demo") << "demo";
        QTest::newRow("long names") << "long";
    }
    void namesShowAtTheDefaultSize()
    {
        QFETCH(QString, database);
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
        // The card keeps room to be read in beside the list.
        QVERIFY(Parts(m_window).ItemCard()->width() >= 220);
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
};

QTEST_MAIN(TestItemColumns)
#include "tst_itemcolumns.moc"
