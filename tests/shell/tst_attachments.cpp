#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/dialogdriver.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "attachment.h"
#include "attachmentcommands.h"
#include "attachmentlist.h"
#include "backgroundwork.h"
#include "databasesession.h"
#include "filepassworddialog.h"
#include "filepropertiesdialog.h"
#include "filespanel.h"
#include "itemdialog.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "msgdialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <atomic>

namespace {

// A file that cannot be opened gives a marker text, so a lost file does not pass for an empty one.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records the files the desktop is asked to open.
class TOpenedFiles : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this method by its name and calls it with the address, so it has to
    // stay a slot that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

// The list shows a folder somewhere inside the model, so rows are counted below the root index and
// not at the model's top.
int Rows(const TAttachmentList* list)
{
    return list->model()->rowCount(list->rootIndex());
}

// Compares the name shown in the first column and gives an invalid index when no row has it.
QModelIndex FindFile(const TAttachmentList* list, const QString& name)
{
    for (int row = 0; row < Rows(list); ++row) {
        const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

void SelectFile(TAttachmentList* list, const QString& name)
{
    // The model learns of files from a watcher thread: a file written beside
    // its target may still show under its temporary name for a moment.
    QTRY_VERIFY2(FindFile(list, name).isValid(), qPrintable("no file " + name));
    // Looked up afresh, because a plain model index must not be kept while the model may still
    // change.
    list->setCurrentIndex(FindFile(list, name));
}

} // namespace

class TestAttachments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Installed by address for the whole run, so it has to live as long as the test object.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    TOpenedFiles m_opened;
    // Numbers the databases and also the source folders, so that db1.svd goes with src1 and no
    // test meets the files of another.
    int m_serial = 0;

    void Open(const QList<TTestGroup>& groups)
    {
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial));
        QVERIFY(WriteTestDatabase(path, groups));
        QVERIFY(m_window->Session()->Open(path));
    }
    void OpenOneItem() { Open({{"Web", {{"Login", ftString}}, {{"me"}, {"you"}}}}); }

    // A file of the user's, somewhere under the home folder.
    QString Source(const QString& relative, const QByteArray& content)
    {
        const QString path = m_home.filePath("src%1/%2").arg(m_serial).arg(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return path;
    }
    QString FolderOf(const TItemObject* item) const
    {
        return TAttachedFiles(m_window->Session()->DataFolder).FolderOf(item->Key);
    }
    void Attach(const QStringList& sources)
    {
        AttachFiles(m_window.get(), m_window->Attachments(), *Parts(m_window).ItemsPanel()->SelectedItem(), sources,
                    {});
        Parts(m_window).FilesPanel()->ShowItem(Parts(m_window).ItemsPanel()->SelectedItem());
    }
    // Focus as a click gives it: the window active again after a dialog.
    void Focus(QWidget* widget)
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        widget->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }
    TAttachmentList* List() const { return Parts(m_window).FilesPanel()->FileList; }

private slots:
    void initTestCase()
    {
        UseTemporaryHome(m_home);
        QApplication::setApplicationName("Strova");
        InstallFileSystem(&m_files);
        QDesktopServices::setUrlHandler("file", &m_opened, "open");
    }
    void init()
    {
        // Items made within one second share their keys: each test starts
        // without the folders of the one before.
        QDir(m_home.filePath("data/Strova Files")).removeRecursively();
        UseQuietHome(m_home, {{"MainWindow/FilesPanel_Visible", 1}});
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)).Active());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_opened.opened.clear();
    }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    // Two files of one name in one run: the second asks, and on Yes takes
    // the place and the recorded origin of the first.
    void sameNameTwiceAsksBeforeReplacing_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void sameNameTwiceAsksBeforeReplacing()
    {
        QFETCH(bool, replace);
        OpenOneItem();
        const QString first = Source("a/notes.txt", "from the first folder");
        const QString second = Source("b/notes.txt", "from the second folder");
        QString question;
        {
            TModalScript script;
            script.On<QMessageBox>(Answer(question, replace ? QMessageBox::Yes : QMessageBox::No));
            Attach({first, second});
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(question,
                 QStringLiteral("'Web\\me\\notes.txt' already exists. Do you want to replace it?"));
        const TItemObject* item = Parts(m_window).ItemsPanel()->SelectedItem();
        const QString folder = FolderOf(item);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"notes.txt"});
        const QString out = m_home.filePath("restored.txt");
        QVERIFY(UnpackAttachment(folder + "notes.txt", out, QByteArray()));
        QCOMPARE(Read(out), replace ? QByteArray("from the second folder")
                                    : QByteArray("from the first folder"));
        QCOMPARE(TAttachedFiles(m_window->Session()->DataFolder).Origin(item->Key, "notes.txt"),
                 QFileInfo(replace ? second : first).path() + "/");
    }

    void toolbarFollowsTheSelectedItemAndFile()
    {
        OpenOneItem();
        QVERIFY(!Parts(m_window).FilesPanel()->isHidden());
        QVERIFY(m_window->Commands()->Action(TCommand::AddFile)->isEnabled());
        QCOMPARE(List()->Folder(), Parts(m_window).EmptyFolder());
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(Source("card.pdf", "%PDF")));
            m_window->Commands()->Action(TCommand::AddFile)->trigger();
        }
        const TItemObject* item = Parts(m_window).ItemsPanel()->SelectedItem();
        QCOMPARE(List()->Folder() + "/", FolderOf(item));
        QTRY_COMPARE(Rows(List()), 1);
        QVERIFY(!m_window->Commands()->Action(TCommand::RestoreFile)->isEnabled());

        // In the list the delete button deletes files, and only a selected one.
        Focus(List());
        QVERIFY(!m_window->Commands()->Action(TCommand::DeleteItemOrFile)->isEnabled());
        SelectFile(List(), "card.pdf");
        QVERIFY(m_window->Commands()->Action(TCommand::RestoreFile)->isEnabled());
        QVERIFY(m_window->Commands()->Action(TCommand::DeleteItemOrFile)->isEnabled());
        List()->clearSelection();
        QVERIFY(!m_window->Commands()->Action(TCommand::DeleteItemOrFile)->isEnabled());
        QVERIFY(!m_window->Commands()->Action(TCommand::RestoreFile)->isEnabled());
        // Back in the item list it deletes items again.
        Focus(Parts(m_window).ItemsPanel()->ListView1);
        QVERIFY(m_window->Commands()->Action(TCommand::DeleteItemOrFile)->isEnabled());

        // Another item without files shows the empty folder.
        Parts(m_window).ItemsPanel()->SelectRow(1);
        QCOMPARE(List()->Folder(), Parts(m_window).EmptyFolder());
        Parts(m_window).ItemsPanel()->SelectRow(0);
        QCOMPARE(List()->Folder() + "/", FolderOf(item));
    }

    // A file added in the Files panel is a change Edit > Undo takes back
    // and Redo makes again; the list and the paperclip follow.
    void fileAddedInThePanelIsUndoneAndRedone()
    {
        OpenOneItem();
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(Source("card.pdf", "%PDF")));
            m_window->Commands()->Action(TCommand::AddFile)->trigger();
        }
        QTRY_COMPARE(Rows(List()), 1);
        const TItemObject* item = Parts(m_window).ItemsPanel()->SelectedItem();
        const QString folder = FolderOf(item);
        const QByteArray stored = Read(folder + "card.pdf");
        QAction* undo = m_window->Commands()->Action(TCommand::Undo);
        QAction* redo = m_window->Commands()->Action(TCommand::Redo);
        QCOMPARE(undo->text(), QString("&Undo Attach File 'card.pdf'"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QTRY_COMPARE(Rows(List()), 0);
        QCOMPARE(TAttachedFiles(m_window->Session()->DataFolder).Names(item->Key), QStringList());
        QCOMPARE(redo->text(), QString("&Redo Attach File 'card.pdf'"));
        redo->trigger();
        QTRY_COMPARE(Rows(List()), 1);
        QCOMPARE(Read(folder + "card.pdf"), stored);
    }

    void restoreStartsWhereTheFileCameFromAndOpensIt()
    {
        OpenOneItem();
        const QString source = Source("docs/report.txt", "quarterly report");
        Attach({source});
        SelectFile(List(), "report.txt");
        const QString target = m_home.filePath("restored-report.txt");
        {
            TModalScript script;
            script.On<QFileDialog>([&](QWidget* dialog) {
                auto* files = static_cast<QFileDialog*>(dialog);
                QCOMPARE(files->windowTitle(), QStringLiteral("Restore File"));
                QCOMPARE(files->directory().absolutePath(), QFileInfo(source).path());
                QCOMPARE(files->findChild<QLineEdit*>("fileNameEdit")->text(),
                         QStringLiteral("report.txt"));
                QCOMPARE(files->nameFilters(), QStringList{"*.txt (*.txt)"});
                QCOMPARE(files->defaultSuffix(), QStringLiteral("txt"));
                Pick(target)(dialog);
            });
            m_window->Commands()->Action(TCommand::RestoreFile)->trigger();
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(Read(target), QByteArray("quarterly report"));
        QCOMPARE(m_opened.opened, QList<QUrl>{QUrl::fromLocalFile(target)});
    }

    // A file left under an earlier password asks for it; giving up restores
    // nothing and says so.
    void earlierPasswordIsAskedFor_data()
    {
        QTest::addColumn<QStringList>("answers"); // "" cancels
        QTest::addColumn<bool>("restored");
        QTest::newRow("right at once") << QStringList{"earlier"} << true;
        QTest::newRow("wrong, then right") << QStringList{"guess", "earlier"} << true;
        QTest::newRow("cancelled") << QStringList{""} << false;
    }
    void earlierPasswordIsAskedFor()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, restored);
        OpenOneItem();
        const TAttachedFiles files(m_window->Session()->DataFolder);
        const QByteArray key = Parts(m_window).ItemsPanel()->SelectedItem()->Key;
        PackAttachment(Source("old.txt", "kept under the earlier password"),
                       files.MakeFolder(key) + "old.txt", "earlier");
        Parts(m_window).FilesPanel()->ShowItem(Parts(m_window).ItemsPanel()->SelectedItem());
        SelectFile(List(), "old.txt");
        const QString target = m_home.filePath("old-%1.txt").arg(QTest::currentDataTag());
        QString message;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(target));
            for (const QString& answer : answers) {
                script.On<TfrmFilePassword>([answer](QWidget* dialog) {
                    if (answer.isEmpty()) {
                        Press(dialog, "Cancel");
                        return;
                    }
                    static_cast<TfrmFilePassword*>(dialog)->Edit1->setText(answer);
                    Press(dialog, "OK");
                });
            }
            if (!restored)
                script.On<TfRgnDialog>(Note(message));
            m_window->RestoreAttachedFile();
            QCOMPARE(script.Remaining(), 0);
        }
        if (restored) {
            QCOMPARE(Read(target), QByteArray("kept under the earlier password"));
        } else {
            QCOMPARE(message, QStringLiteral("Error!\nFile old.txt not restored!"));
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(m_opened.opened.isEmpty());
        }
    }

    void damagedAttachmentLeavesTheChosenFileAlone()
    {
        OpenOneItem();
        const QString folder =
            TAttachedFiles(m_window->Session()->DataFolder).MakeFolder(Parts(m_window).ItemsPanel()->SelectedItem()->Key);
        QByteArray text;
        for (int i = 0; i < 4000; ++i)
            text += "line " + QByteArray::number(i) + " of a long note\n";
        PackAttachment(Source("long.txt", text), folder + "long.txt", QByteArray());
        QByteArray packed = Read(folder + "long.txt");
        for (int i = 40; i < 80; ++i)
            packed[i] = char(packed[i] ^ 0x33);
        QFile damaged(folder + "long.txt");
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(packed);
        damaged.close();
        const QString target = Source("mine.txt", "the user's own file");

        Parts(m_window).FilesPanel()->ShowItem(Parts(m_window).ItemsPanel()->SelectedItem());
        SelectFile(List(), "long.txt");
        QString replace, error;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(target));
            script.On<QMessageBox>(Answer(replace, QMessageBox::Yes)); // the dialog's own question
            script.On<QMessageBox>(Answer(error, QMessageBox::Ok));
            m_window->RestoreAttachedFile();
            QCOMPARE(script.Remaining(), 0);
        }
        QVERIFY2(error.contains("is damaged"), qPrintable(error));
        QCOMPARE(Read(target), QByteArray("the user's own file"));
        QVERIFY(m_opened.opened.isEmpty());
    }

    // Deleting asks first, then moves the file to the trash; the folder
    // stays with the item.
    void deleteMovesTheFileToTheTrash_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteMovesTheFileToTheTrash()
    {
        QFETCH(bool, confirmed);
        OpenOneItem();
        Attach({Source("old-scan.png", "picture")});
        const QString folder = FolderOf(Parts(m_window).ItemsPanel()->SelectedItem());
        Focus(List());
        SelectFile(List(), "old-scan.png");
        const QByteArray packed = Read(folder + "old-scan.png");
        QString question;
        bool pointsAtTheList = false;
        {
            TModalScript script;
            script.On<TfRgnDialog>([&](QWidget* balloon) {
                // The balloon's tip is at the file list, not at the window's corner.
                const QPoint tip = List()->mapToGlobal(QPoint(40, 10));
                pointsAtTheList = balloon->frameGeometry().adjusted(-30, -30, 30, 30).contains(tip);
                Note(question, confirmed ? "Yes" : "No")(balloon);
            });
            m_window->Commands()->Action(TCommand::DeleteItemOrFile)->trigger();
            QCOMPARE(script.Remaining(), 0);
        }
        QVERIFY(pointsAtTheList);
        QCOMPARE(question,
                 QStringLiteral("Are you sure you want to move 'old-scan.png' to the trash?"));
        QCOMPARE(QFileInfo::exists(folder + "old-scan.png"), !confirmed);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2); // the item stays
        if (confirmed)
            QCOMPARE(Read(m_home.filePath("data/Trash/files/old-scan.png")), packed);
    }

    // A file deleted in the panel comes back from the trash with Undo, and
    // goes there again with Redo.
    void deletedFileComesBackWithUndo()
    {
        OpenOneItem();
        Attach({Source("card-scan.png", "picture")});
        const QString folder = FolderOf(Parts(m_window).ItemsPanel()->SelectedItem());
        const QByteArray packed = Read(folder + "card-scan.png");
        Focus(List());
        SelectFile(List(), "card-scan.png");
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->Commands()->Action(TCommand::DeleteItemOrFile)->trigger();
        }
        QVERIFY(!QFileInfo::exists(folder + "card-scan.png"));
        QAction* undo = m_window->Commands()->Action(TCommand::Undo);
        QCOMPARE(undo->text(), QString("&Undo Delete File 'card-scan.png'"));
        undo->trigger();
        QCOMPARE(Read(folder + "card-scan.png"), packed);
        QTRY_COMPARE(Rows(List()), 1);
        QVERIFY(!QFileInfo::exists(m_home.filePath("data/Trash/files/card-scan.png")));
        QVERIFY(!QFileInfo::exists(m_home.filePath("data/Trash/info/card-scan.png.trashinfo")));
        m_window->Commands()->Action(TCommand::Redo)->trigger();
        QTRY_COMPARE(Rows(List()), 0);
        QCOMPARE(Read(m_home.filePath("data/Trash/files/card-scan.png")), packed);
    }

    // A plain copy of the database names the original's folders: a file
    // deleted there stays, with the reason; a folder no database has
    // claimed goes only once the user takes it as this database's.
    void deletingInACopyKeepsTheOriginalsFile_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::newRow("a plain copy") << true;
        QTest::newRow("a folder no one claimed") << false;
    }
    void deletingInACopyKeepsTheOriginalsFile()
    {
        QFETCH(bool, marked);
        OpenOneItem();
        Attach({Source("old-scan.png", "picture")});
        const QString original = m_window->Repository()->FileName;
        const QString folder = FolderOf(Parts(m_window).ItemsPanel()->SelectedItem());
        const QByteArray packed = Read(folder + "old-scan.png");
        m_window->Session()->Close();
        if (!marked)
            QVERIFY(QFile::remove(folder + TAttachedFiles::MarkerName()));
        const QString copy = m_home.filePath(QStringLiteral("copy%1.svd").arg(m_serial));
        QVERIFY(QFile::copy(original, copy));
        QVERIFY(m_window->Session()->Open(copy));
        Parts(m_window).ItemsPanel()->SelectRow(0);
        Parts(m_window).FilesPanel()->ShowItem(Parts(m_window).ItemsPanel()->SelectedItem());
        Focus(List());
        SelectFile(List(), "old-scan.png");
        QString said;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(said, marked ? "OK" : "Yes"));
            m_window->Commands()->Action(TCommand::DeleteItemOrFile)->trigger();
        }
        if (marked) {
            QCOMPARE(said, "'old-scan.png' is not deleted: the item's folder belongs to '" +
                               original + "', which may still need the file. Only that "
                                          "database deletes it.");
            QCOMPARE(Read(folder + "old-scan.png"), packed);
        } else {
            QVERIFY2(said.startsWith("The item's folder was made before Strova recorded"),
                     qPrintable(said));
            QVERIFY(!QFileInfo::exists(folder + "old-scan.png"));
            // The folder is the copy's now: the original leaves it alone.
            QCOMPARE(TAttachedFiles(m_window->Session()->DataFolder,
                                    TFolderOwner::Of(*m_window->Repository()))
                         .Claim(Parts(m_window).ItemsPanel()->SelectedItem()->Key)
                         .state,
                     TFolderClaim::Own);
        }
    }

    // Files added to a new item land at once and stay when the dialog is
    // cancelled; the tab's commands need a selected file.
    // A copy made with Save As has folders of its own: a file deleted there
    // stays with the original.
    void saveAsGivesTheCopyFilesOfItsOwn()
    {
        OpenOneItem();
        const QString original = m_window->Repository()->FileName;
        TItemObject* item = m_window->Repository()->Groups()->At(0)->Items[0];
        // A copy of its own: the key's bytes live in the database's body.
        const QByteArray key(item->Key.constData(), item->Key.size());
        AttachFiles(m_window.get(), m_window->Attachments(), *item,
                    {Source("deed.pdf", "%PDF deed")}, {});
        const QString copy = m_home.filePath("copy.svd");
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(copy));
            m_window->Session()->SaveAs();
        }
        QCOMPARE(m_window->Repository()->FileName, copy);
        const QByteArray copyKey = m_window->Repository()->Groups()->At(0)->Items[0]->Key;
        QVERIFY(copyKey != key);
        const TAttachedFiles files(m_window->Session()->DataFolder);
        QCOMPARE(files.Names(copyKey), QStringList{"deed.pdf"});
        QVERIFY(QFile::remove(files.FolderOf(copyKey) + "deed.pdf"));
        QCOMPARE(files.Names(key), QStringList{"deed.pdf"});
        // The original still names its own folder.
        m_window->Session()->Close();
        QVERIFY(m_window->Session()->Open(original));
        QCOMPARE(m_window->Repository()->Groups()->At(0)->Items[0]->Key, key);
    }

    // A large file is packed beside the window: it keeps answering, and
    // Esc on the progress stops the work with nothing left behind. The
    // work is held once under way until the progress has been seen, so
    // that no machine is fast enough to finish before the dialog shows.
    // (How long the window may go without answering: bench/.)
    void largeAttachKeepsTheWindowAnsweringAndCancels()
    {
        OpenOneItem();
        TItemObject* item = m_window->Repository()->Groups()->At(0)->Items[0];
        const QString source = m_home.filePath("large.bin");
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray piece(1 << 20, Qt::Uninitialized);
            QRandomGenerator generator(7);
            for (int i = 0; i < 200; ++i) {
                generator.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
                QCOMPARE(file.write(piece), piece.size());
            }
        }
        std::atomic<bool> hold{true};
        BackgroundProgressHook = [&](qint64 done, qint64) {
            while (done > 0 && hold)
                QThread::msleep(1);
        };
        auto progress = [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(window); dialog && dialog->isVisible())
                    return dialog;
            }
            return static_cast<QProgressDialog*>(nullptr);
        };
        bool seen = false;
        QTimer cancel;
        cancel.setInterval(20);
        connect(&cancel, &QTimer::timeout, this, [&] {
            if (QProgressDialog* dialog = progress(); dialog && dialog->value() > 0 && !seen) {
                seen = true;
                QTest::keyClick(dialog, Qt::Key_Escape);
                hold = false;
            }
        });
        cancel.start();
        AttachFiles(m_window.get(), m_window->Attachments(), *item, {source}, {});
        cancel.stop();
        BackgroundProgressHook = nullptr;
        QVERIFY(seen);
        const QString folder = FolderOf(item);
        // Only the marker naming the database the folder belongs to is there.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{".~strova~owner"});

        AttachFiles(m_window.get(), m_window->Attachments(), *item, {source}, {});
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".~strova~owner", "large.bin"}));
        QFile::remove(source);
    }

    // A file stored under another password is marked in the list, and
    // restoring it offers to store it under the database's password.
    // A file stored under another password is restored with it, and may be
    // stored anew under the database's; not a file in a folder another
    // database owns (this one may be a copy of it), which keeps its password.
    void fileUnderAnotherPasswordIsMarkedAndCanBeStoredAnew_data()
    {
        QTest::addColumn<bool>("othersFolder");
        QTest::newRow("this database's folder") << false;
        QTest::newRow("another database's folder") << true;
    }
    void fileUnderAnotherPasswordIsMarkedAndCanBeStoredAnew()
    {
        QFETCH(bool, othersFolder);
        OpenOneItem();
        TItemObject* item = m_window->Repository()->Groups()->At(0)->Items[0];
        const TAttachedFiles files(
            m_window->Session()->DataFolder,
            othersFolder ? TFolderOwner::At(m_home.filePath("elsewhere.svd"), 1) : TFolderOwner());
        files.Attach(item->Key, Source("old.txt", "old secret"), "former");
        Parts(m_window).ItemsPanel()->SelectRow(0);
        Parts(m_window).FilesPanel()->ShowItem(item);
        SelectFile(List(), "old.txt");
        QVERIFY(List()->SelectedHasOtherPassword());
        const QModelIndex row = List()->selectionModel()->selectedRows().first();
        QVERIFY(row.data(Qt::ToolTipRole).toString().contains("another password"));
        const QString target = m_home.filePath(QStringLiteral("restored-old%1.txt").arg(m_serial));
        QString question;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(target));
            script.On<TfrmFilePassword>([](QWidget* dialog) {
                static_cast<TfrmFilePassword*>(dialog)->Edit1->setText("former");
                Press(dialog, "OK");
            });
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->RestoreAttachedFile();
            // Another database's file: the question is not asked.
            QCOMPARE(script.Remaining(), othersFolder ? 1 : 0);
        }
        QCOMPARE(Read(target), QByteArray("old secret"));
        if (othersFolder) {
            QVERIFY(question.isEmpty());
            QVERIFY(AttachmentHasPassword(files.FolderOf(item->Key) + "old.txt", "former"));
            return;
        }
        QVERIFY2(question.contains("another password"), qPrintable(question));
        QVERIFY(AttachmentHasPassword(files.FolderOf(item->Key) + "old.txt",
                                      m_window->Repository()->GetPassword()));
        QTRY_VERIFY(!List()->SelectedHasOtherPassword());
    }

    // The size shown is the one attached, not the packed one; a file under
    // another password shows what it takes on the disk.
    void filesPanelShowsTheSizeAttached()
    {
        OpenOneItem();
        QByteArray text;
        while (text.size() < 50000)
            text += "the same line of an ordinary text file\n";
        text.truncate(50000);
        Attach({Source("long.txt", text)});
        const QString stored = FolderOf(Parts(m_window).ItemsPanel()->SelectedItem()) + "long.txt";
        QVERIFY(QFileInfo(stored).size() < 5000);
        QTRY_VERIFY(FindFile(List(), "long.txt").isValid());
        const QModelIndex size = FindFile(List(), "long.txt").siblingAtColumn(1);
        // 50000 bytes are 48.83 KiB.
        QCOMPARE(size.data().toString(), QLocale::system().formattedDataSize(50000));
        QVERIFY(size.data().toString().startsWith(QLocale::system().toString(48.83, 'f', 2)));
        List()->SetPassword("another");
        QCOMPARE(FindFile(List(), "long.txt").siblingAtColumn(1).data().toString(),
                 QLocale::system().formattedDataSize(QFileInfo(stored).size()));
    }

    // "Add files" opens in the folder files were last added from, kept in
    // the settings file, and in the documents folder before or once it is gone.
    void addFilesStartsInTheFolderLastUsed()
    {
        OpenOneItem();
        const QString documents = m_home.filePath("Documents");
        QDir().mkpath(documents);
        const QString source = Source("photos/scan.png", "PNG");
        QStringList starts;
        auto addFile = [&](const QString& path) {
            TModalScript script;
            script.On<QFileDialog>([&](QWidget* dialog) {
                starts << static_cast<QFileDialog*>(dialog)->directory().absolutePath();
                Pick(path)(dialog);
            });
            m_window->Commands()->Action(TCommand::AddFile)->trigger();
            QCOMPARE(script.Remaining(), 0);
        };
        addFile(source);
        const QString settings = m_window->SettingsFileName();
        QCOMPARE(QSettings(settings, QSettings::IniFormat).value("MainWindow/AddFiles_Folder"),
                 QVariant(QFileInfo(source).path()));
        // Kept across a restart.
        m_window.reset();
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)).Active());
        QVERIFY(m_window);
        OpenOneItem();
        const QString other = Source("other.txt", "other");
        addFile(other);
        QDir(QFileInfo(other).path()).removeRecursively();
        addFile(source);
        QCOMPARE(starts, (QStringList{documents, QFileInfo(source).path(), documents}));
    }

    void newItemsFilesTabActsAtOnce()
    {
        Open({{"Web", {{"Login", ftString}}, {}}});
        const QString source = Source("key.asc", "-----BEGIN PGP-----");
        QByteArray key;
        qint64 size = -1;
        QStringList enabled;
        QString properties;
        {
            TModalScript script;
            script.On<TfrmItemProp>([&](QWidget* dialog) {
                auto* item = static_cast<TfrmItemProp*>(dialog);
                item->findChild<QTabWidget*>()->setCurrentIndex(1);
                for (QPushButton* button :
                     {item->btnProperties, item->btnRestore, item->btnDeleteFile, item->Button1})
                    if (button->isEnabled())
                        enabled << button->text();
                item->Button1->click(); // runs the file dialog's step
                SelectFile(item->FileList, "key.asc");
                QVERIFY(item->btnRestore->isEnabled() && item->btnDeleteFile->isEnabled());
                item->btnProperties->click(); // runs the properties' step
                Press(dialog, "Cancel");
            });
            script.On<QFileDialog>(Pick(source));
            script.On<TfrmFileProperties>([&](QWidget* dialog) {
                auto* sheet = static_cast<TfrmFileProperties*>(dialog);
                properties = sheet->edName->text() + " | " + sheet->edSize->text();
                key = QFileInfo(sheet->edLocation->text()).fileName().toLatin1();
                size = QFileInfo(QDir(sheet->edLocation->text()).filePath("key.asc")).size();
                dialog->close();
            });
            m_window->NewItem(nullptr);
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(enabled, QStringList{"&Add..."});
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 0);
        QVERIFY2(properties.startsWith("key.asc | ") &&
                     properties.endsWith(QStringLiteral("(%1 bytes)").arg(size)),
                 qPrintable(properties));
        // Cancel took back what the dialog added: the file and the new
        // item's folder.
        QVERIFY(!key.isEmpty());
        QVERIFY(!QFileInfo::exists(m_window->Session()->DataFolder + key + "/key.asc"));
        QVERIFY(!QFileInfo::exists(m_window->Session()->DataFolder + key));
    }
};

QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
