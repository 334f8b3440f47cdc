/*
 * Drives the backup features through the real main window and checks what ends up on disk: the
 * copy made when a database opens, the page that lists copies, restoring, deleting, clearing, and
 * the settings kept between runs. Start writes the backup settings and then builds the window;
 * opening a database in its session triggers the copy, and the page is read after the
 * BackupManager command has shown it. Folder and database names carry a serial number, which keeps
 * tests apart in the one home folder they share. Dialogs are modal, so their answers are queued in
 * a TModalScript before the action that raises them.
 */
#include "../support/answers.h"
#include "../support/files.h"
#include "../support/mainwindow.h"
#include "../support/testdatabase.h"
#include "backupcopy.h"
#include "backuppage.h"
#include "backuptool.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "main.h"

#include <QCheckBox>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

class TestBackup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Installed by address for the whole run, so it has to outlive the windows. Members are
    // destroyed in reverse order, and m_window stands below it.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // Raised by init before each test function and each data row, so the first one works with
    // copies1/ and db1.svd.
    int m_serial = 0;

    // Ends in a slash, because file names are appended to it directly and it is compared with
    // folders that end in one too.
    QString Folder() const { return m_home.filePath(QStringLiteral("copies%1/").arg(m_serial)); }
    // QDir sorts by name unless told otherwise, which is what gives first() and last() a meaning
    // for the callers.
    QStringList Copies() const { return QDir(Folder()).entryList({"*.svb"}, QDir::Files); }
    // Looked up anew at each call, since the page belongs to the window and a test may replace the
    // window midway.
    TBackupManagerPage* Page() const { return Parts(m_window).Backups()->Page; }

    // The ini file is written and synced before the window is built, so the settings are on disk
    // when the window starts. An empty folder argument means the folder of the current test.
    void Start(bool enabled = true, const QString& folder = QString())
    {
        QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
        ini.setValue("Backup/Enabled", enabled ? 1 : 0);
        ini.setValue("Backup/Folder", folder.isEmpty() ? Folder() : folder);
        ini.sync();
        m_window = StartMainWindow();
        QVERIFY(m_window);
    }
    // Writes the file at the first call of a test and afterwards only returns its path, so a later
    // call does not undo changes made meanwhile. The name becomes the group's name and has no
    // effect once the file exists.
    QString Database(const QByteArray& name = "Family")
    {
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(m_serial));
        if (!QFile::exists(path))
            WriteTestDatabase(path, {{name, {{"Login", ftString}}, {{"me"}}}});
        return path;
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
    }
    void init() { ++m_serial; }
    // QtTest calls this after a failed test as well, so no window is left over when the next one
    // starts.
    void cleanup() { m_window.reset(); }

    void openingMakesACopyThePageLists()
    {
        Start();
        QVERIFY(QFileInfo(Folder()).isDir());
        const QString path = Database();
        // Read before opening, because the copy has to hold the file as it stood then.
        const QByteArray before = Read(path);
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(Copies().size(), 1);
        const QByteArray copy = Read(Folder() + Copies().first());
        // A copy is a header followed by the database's bytes unchanged; the header includes the
        // path the copy was taken from.
        QVERIFY(copy.endsWith(before));
        QVERIFY(copy.contains(QFile::encodeName(path)));

        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        QCOMPARE(Parts(m_window).PageControl()->currentWidget(), Parts(m_window).BackupManagerSheet());
        QTreeWidget* list = Page()->BackupListView;
        QCOMPARE(list->topLevelItemCount(), 1);
        // The first column is the database's title, which is Browsed here, and not the group name
        // Family. The second is the path of the original, not of the copy.
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Browsed"));
        QCOMPARE(list->topLevelItem(0)->text(1), path);
        // The list starts with no row chosen, and the buttons that work on a copy wait for one.
        QVERIFY(!Page()->btnRestoreFromBackup->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(Page()->btnRestoreFromBackup->isEnabled());
        QVERIFY(Page()->btnBackupDelete->isEnabled());
    }

    // A file that is no readable copy is named, and hides no copy after it.
    void listGoesPastAnUnreadableFile()
    {
        Start();
        QVERIFY(m_window->Session()->Open(Database()));
        // The two names lie near the low and the high end of the sort order, so a listing that
        // stopped at the first bad file would be noticed.
        for (const char* name : {"000000000000.svb", "zzz.svb"}) {
            QFile junk(Folder() + name);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("\xff\xff\xff\xff junk");
        }
        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        QCOMPARE(Page()->BackupListView->topLevelItemCount(), 1);
        QCOMPARE(Page()->BackupListView->topLevelItem(0)->text(0), QString("Browsed"));
        QVERIFY(!Page()->lblUnreadable->isHidden());
        QCOMPARE(Page()->lblUnreadable->text(),
                 QString("Not readable as backup copies: 000000000000.svb, zzz.svb"));
    }

    // Each copy shows its size, its items when the open database's password
    // reads it, and its time to the second; listing changes no copy.
    void copiesShowTheirSizeItemsAndSecond()
    {
        Start();
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(m_serial));
        QVERIFY(WriteTestDatabase(path, {{"Family", {{"Login", ftString}}, {{"me"}, {"you"}}},
                                         {"Notes", {{"Text", ftMemo}}, {{"one"}}}}));
        // A copy of another database, under a password of its own.
        const QString other = m_home.filePath(QStringLiteral("other%1.svd").arg(m_serial));
        QVERIFY(
            WriteTestDatabase(other, {{"Secret", {{"Login", ftString}}, {{"x"}}}}, "elsewhere"));
        // Made before the session opens its own database, so the folder holds two copies once that
        // has happened.
        const QString foreign = MakeBackupCopy(Folder(), 100, "Other", QFile::encodeName(other),
                                               other, QDateTime(QDate(2026, 11, 5), QTime(9, 0)));
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(Copies().size(), 2);
        const QString own = Folder() + Copies().last();
        // A moment whose seconds the list must show.
        const QDateTime moment(QDate(2026, 11, 5), QTime(13, 7, 9));
        {
            QFile file(own);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(moment, QFileDevice::FileModificationTime));
        }
        const QByteArray ownBytes = Read(own);
        const QByteArray foreignBytes = Read(foreign);
        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        QTreeWidget* list = Page()->BackupListView;
        QCOMPARE(list->headerItem()->text(3), QString("Size"));
        QCOMPARE(list->headerItem()->text(4), QString("Items"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QTreeWidgetItem* ownRow = list->findItems("Browsed", Qt::MatchExactly).value(0);
        QTreeWidgetItem* foreignRow = list->findItems("Other", Qt::MatchExactly).value(0);
        QVERIFY(ownRow && foreignRow);
        // Two items in Family and one in Notes: the count runs over all groups. The cell of the
        // other copy stays empty, as the open database's password does not read it.
        QCOMPARE(ownRow->text(4), QString("3"));
        QCOMPARE(foreignRow->text(4), QString());
        // The text expected next counts plain bytes, so the size is first shown to be under 1024.
        QVERIFY(ownBytes.size() < 1024);
        QCOMPARE(ownRow->text(3), QStringLiteral("%1 Bytes").arg(ownBytes.size()));
        // Only minutes and seconds of 13:07:09 are compared, so the check holds whether the locale
        // writes hours in 12 or 24.
        QVERIFY2(ownRow->text(2).contains(":07:09"), qPrintable(ownRow->text(2)));
        QCOMPARE(Read(own), ownBytes);
        QCOMPARE(Read(foreign), foreignBytes);
        QCOMPARE(QFileInfo(own).lastModified(), moment);
    }

    void noCopyWhenDisabledOrReadOnly_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("disabled") << false << false;
        QTest::newRow("read-only database") << true << true;
    }
    void noCopyWhenDisabledOrReadOnly()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, readOnly);
        Start(enabled);
        const QString path = Database();
        if (readOnly)
            QVERIFY(m_files.SetReadOnly(path, true));
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(Copies(), QStringList());
        // The number box follows the option alone: in the read-only row it stays enabled although
        // no copy was made.
        QVERIFY(!Page()->edBackupNumber->isEnabled() == !enabled);
    }

    void failedCopyStillOpensAndSaysWhyOnce()
    {
        // The backup folder is a file: no copy can go there.
        const QString blocked = m_home.filePath("blocked");
        // Opening the temporary QFile creates an empty file and closes it again at the end of the
        // statement. A path below it then fails with the system's "Not a directory".
        QFile(blocked).open(QIODevice::WriteOnly);
        Start(true, blocked + "/");
        QStringList messages;
        {
            TModalScript script;
            script.On<TfRgnDialog>([&](QWidget* dialog) {
                messages << static_cast<TfRgnDialog*>(dialog)->Message->text();
                Press(dialog, "OK");
            });
            QVERIFY(m_window->Session()->Open(Database()));
        }
        QVERIFY(m_window->Repository());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains("backup copy") &&
                     messages.first().contains("Not a directory"),
                 qPrintable(messages.first()));
    }

    void restoreBringsTheCopyBackAndOpensIt()
    {
        Start();
        const QString path = Database();
        const QByteArray original = Read(path);
        QVERIFY(m_window->Session()->Open(path));
        // Changed and saved after the copy was made.
        QVERIFY(m_window->Repository()->SetTitle("Changed"));
        // The file already differs here, so setting the title has saved it without a separate
        // step.
        const QByteArray changed = Read(path);
        QVERIFY(changed != original);
        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        QTreeWidget* list = Page()->BackupListView;
        list->setCurrentItem(list->topLevelItem(0));
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            Page()->btnRestoreFromBackup->click();
        }
        QCOMPARE(question, QString("Restore \"Browsed\" database from backup?\n\n"
                                   "The present content of \"%1\" is replaced; a backup copy "
                                   "of it is made first.")
                               .arg(path));
        // Equal byte for byte, so the header in front of the copy was left behind.
        QCOMPARE(Read(path), original);
        // The work since that copy is in a copy of its own, listed.
        QStringList titles;
        bool kept = false;
        const QString folder = Page()->BackupFolder();
        for (const QString& name : QDir(folder).entryList({"*.svb"}, QDir::Files)) {
            // ReadBackupHeader leaves the file positioned behind the header, so the readAll that
            // follows yields just the database's bytes, which can be compared with the changed
            // file.
            QFile copy(folder + name);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            const auto header = ReadBackupHeader(copy);
            QVERIFY(header);
            kept = kept || (header->title == "Changed" && copy.readAll() == changed);
        }
        QVERIFY(kept);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            titles << list->topLevelItem(i)->text(0);
        QVERIFY2(titles.contains("Changed"), qPrintable(titles.join(", ")));
        QVERIFY(m_window->Repository());
        QCOMPARE(m_window->Repository()->FileName, path);
        QCOMPARE(m_window->Repository()->Title, QByteArray("Browsed"));
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask 0077 covers the rights of group and others. Mode 0600 gives 0 and passes; 0644
        // would give 0044 and fail.
        QCOMPARE(info.st_mode & 0077, mode_t(0));
    }

    void restoreAsWritesAnotherFile()
    {
        Start();
        const QString path = Database();
        QVERIFY(m_window->Session()->Open(path));
        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        QTreeWidget* list = Page()->BackupListView;
        list->setCurrentItem(list->topLevelItem(0));
        const QString other = m_home.filePath("restored/again.svd");
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(other));
            Page()->btnRestoreFromBackupAs->click();
        }
        // Nothing was changed since the copy was made, so the file written elsewhere equals the
        // one still at the old path. The session then continues on the new file.
        QCOMPARE(Read(other), Read(path));
        QCOMPARE(m_window->Repository()->FileName, other);
    }

    void deleteAndClear()
    {
        Start();
        QVERIFY(m_window->Session()->Open(Database()));
        // A file that is no backup copy and a subfolder lie beside the copies, so that clearing
        // can be seen to take the first and leave the second.
        QFile(Folder() + "notes.txt").open(QIODevice::WriteOnly);
        QDir().mkpath(Folder() + "kept");
        m_window->Commands()->Action(TCommand::BackupManager)->trigger();
        QTreeWidget* list = Page()->BackupListView;
        QCOMPARE(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "No"));
            Page()->btnBackupDelete->click();
        }
        QCOMPARE(question, QString("Delete selected copy from backup directory?"));
        QCOMPARE(Copies().size(), 1);
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            Page()->btnBackupDelete->click();
        }
        QCOMPARE(Copies().size(), 0);
        QCOMPARE(list->topLevelItemCount(), 0);

        // Clear empties the folder of every file; folders stay.
        MakeBackupCopy(Folder(), 30, "T", "/p", Database(), QDateTime::currentDateTime());
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            Page()->btnClearBF->click();
        }
        QCOMPARE(question, "Are you sure you want to clear '" + Folder() + "'?");
        // Hidden entries and folders are listed too, so a leftover of either sort would show up.
        QCOMPARE(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"kept"});
    }

    void settingsAreKeptAcrossARestart()
    {
        Start();
        Page()->edBackupNumber->setValue(12);
        Page()->cbBackup->setChecked(false);
        const QString moved = m_home.filePath("moved copies");
        Page()->edBackupFolder->setText(moved);
        // setText does not emit editingFinished, so the signal is raised by hand to make the page
        // take the new folder. The page adds the closing slash itself.
        QMetaObject::invokeMethod(Page()->edBackupFolder, "editingFinished");
        QCOMPARE(Page()->BackupFolder(), moved + "/");
        m_window->close();
        m_window.reset();
        // Start is not used here, as it would overwrite the very settings that should have been
        // kept.
        m_window = StartMainWindow(TWindowStart().Hidden());
        QVERIFY(m_window);
        QCOMPARE(Page()->edBackupNumber->value(), 12);
        QVERIFY(!Page()->cbBackup->isChecked());
        QCOMPARE(Page()->BackupFolder(), moved + "/");
        QCOMPARE(Parts(m_window).Backups()->Folder(), moved + "/");
    }
};

// The class is declared in a source file, so the moc output is included below it, where the class
// is already known.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
