// The window's way back: an item's History tab, and Edit > Recently
// Deleted, also for an item strova-cli removed with its files.
#include "../support/accessiblenames.h"
#include "../support/answers.h"
#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "attachment.h"
#include "commandtable.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "historyoptionsdialog.h"
#include "itemdialog.h"
#include "keptrecords.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "msgdialog.h"
#include "optionsdialog.h"
#include "recentlydeleteddialog.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

namespace {

// A file that cannot be opened gives "<missing>", so a failed comparison tells it apart from a
// file that is there but empty.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Where a test's screenshots go for a look, when the environment names a folder.
void Shoot(QWidget* widget, const QString& name)
{
    // Without the variable nothing is grabbed or written, so an ordinary run leaves no pictures
    // behind.
    const QString folder = qEnvironmentVariable("STROVA_SCREENSHOTS");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name + ".png"));
}

// Runs strova-cli to its end and returns its exit code, -1 if it did not start or finish within 30
// seconds, or -2 if it crashed. The callers compare with 0, so each of these fails the test, and
// the program's error output is put in the log.
int Run(const QStringList& arguments)
{
    QProcess process;
    // A session of its own leaves the child without a controlling terminal, so it cannot stop to
    // ask for a password there. Closing the write channel below does the same for standard input,
    // where it reads the end of the file at once.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral(STROVA_CLI), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return -1;
    if (process.exitCode() != 0)
        qWarning() << process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

} // namespace

// The tests share one temporary home, while init gives each of them a new window and an emptied
// folder of kept data. A test usually writes its own database, opens it through the window's
// session, changes items through the editor and then compares the session's kept records with the
// lists on the screen. Dialogs are answered by steps added to a TModalScript before the command
// that opens them.
class TestHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // Numbers the databases db1.svd, db2.svd and so on, because the files stay in the shared home
    // and a later test must not meet an earlier one's.
    int m_serial = 0;

    // Writes a database with the password "pw" and the group Web, holding Mail with the password
    // p0 in row 0 and Bank with b0 in row 1. The tests rely on this order and these values. An
    // empty path means that writing failed, and the Open that follows then has no database.
    QString NewDatabase()
    {
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial));
        if (!WriteTestDatabase(path,
                               {{"Web",
                                 {{"Name", ftString}, {"Password", ftString}},
                                 {{"Mail", "p0"}, {"Bank", "b0"}}}},
                               "pw"))
            return QString();
        return path;
    }
    // The row counts within the first group of the open database, and neither index is checked
    // here. The pointer belongs to the repository, so it is fetched again after a step that
    // removes items or opens another file.
    TItemObject* Item(int row) const
    {
        return m_window->Session()->Repository()->Groups()->At(0)->Items[row];
    }
    // Changes the password the way the editor dialog would: on a copy, which the editor then takes
    // over as one saved change. Writing to the item directly would bypass ChangeItem and keep no
    // version. Values[1] is the Password field, the second of the group.
    void SetPassword(TItemObject& item, const QByteArray& password)
    {
        TItemObject edited(item.Group, TItemObject::TLoaded{});
        edited.Assign(item);
        edited.Values[1]->SetText(password);
        // A failure here leaves only this helper; the test is marked as failed but its caller goes
        // on.
        QVERIFY(m_window->Session()->Editor()->ChangeItem(item, edited));
    }
    // The command line reads the password from this file, which spares it a prompt. The file is
    // written anew on each call, with the password on a line of its own.
    QString PasswordFile()
    {
        const QString path = m_home.filePath("pw.txt");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("pw\n");
        return path;
    }

private slots:
    void initTestCase()
    {
        UseTemporaryHome(m_home);
        QApplication::setApplicationName("Strova");
        InstallFileSystem(&m_files);
    }
    void init()
    {
        // The home outlives the single test, so what an earlier one kept or attached is removed
        // before the next window starts.
        QDir(m_home.filePath("data/Strova Files")).removeRecursively();
        UseQuietHome(m_home);
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)).Active());
        QVERIFY(m_window);
    }
    void cleanup() { m_window.reset(); }

    // Each saved change keeps what it replaced; the tab lists it with the
    // secret as dots, brings a version back for OK to save (itself a new
    // change, kept in its turn) and deletes one.
    void historyTabListsRestoresAndDeletesVersions()
    {
        const QString path = NewDatabase();
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("pw")));
        // Two changes leave two versions: p1, replaced last and listed first, and p0 below it. The
        // item itself now holds p2.
        SetPassword(*Item(0), "p1");
        SetPassword(*Item(0), "p2");
        Parts(m_window).ItemsPanel()->SelectRow(0);
        QStringList rows;
        QString question;
        {
            TModalScript script;
            script.On<TfrmItemProp>([&](QWidget* widget) {
                auto* dialog = static_cast<TfrmItemProp*>(widget);
                QVERIFY(dialog->HistoryList);
                // The list lies directly on its tab page, so its parent widget is the page to turn
                // to.
                dialog->Pages->setCurrentWidget(dialog->HistoryList->parentWidget());
                for (int i = 0; i < dialog->HistoryList->topLevelItemCount(); ++i)
                    rows << dialog->HistoryList->topLevelItem(i)->text(1) + " / " +
                                dialog->HistoryList->topLevelItem(i)->text(2);
                Shoot(dialog, "history-tab");
                QCOMPARE(MnemonicClashes(dialog), QStringList());
                QCOMPARE(UnnamedControls(dialog), QStringList());
                // The oldest: the password before the first change.
                dialog->HistoryList->setCurrentItem(dialog->HistoryList->topLevelItem(1));
                dialog->btnRestoreVersion->click();
                // Restoring goes back to the first tab and fills the editor with p0. The database
                // is unchanged until OK is clicked.
                QCOMPARE(dialog->Pages->currentIndex(), 0);
                QCOMPARE(TfrmItemProp::EditorText(dialog->Editors[1]), QString("p0"));
                // The newer one goes.
                dialog->Pages->setCurrentWidget(dialog->HistoryList->parentWidget());
                // Row 0 is p1, the version that p2 replaced; after this p0 is the one left.
                dialog->HistoryList->setCurrentItem(dialog->HistoryList->topLevelItem(0));
                dialog->btnDeleteVersion->click(); // runs the question's step
                QCOMPARE(dialog->HistoryList->topLevelItemCount(), 1);
                dialog->btnOK->click();
            });
            // This step answers the question that btnDeleteVersion raises inside the first step.
            // It must be added before EditItem, since by then the editor is already running.
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->EditItem();
            // Steps that did not run would leave their checks unmade, so the count of what remains
            // has to be zero.
            QCOMPARE(script.Remaining(), 0);
        }
        // Both rows must show the dots: neither p0 nor p1 may appear in the list as readable text.
        const QString dots = SecretDots();
        QCOMPARE(rows, (QStringList{"Password / Mail | " + dots, "Password / Mail | " + dots}));
        QVERIFY2(question.startsWith("Delete the version of"), qPrintable(question));
        QCOMPARE(Item(0)->Values[1]->Text(), QByteArray("p0"));
        // What the restore replaced (p2) is kept, beside the version left (p0).
        QStringList kept;
        // Versions come newest first. p2 was added when OK saved the restored p0, p1 was deleted
        // in the dialog, and the old p0 stays although the item holds the same password again.
        for (const TItemVersion& version : m_window->Session()->Kept()->Versions(Item(0)->Key))
            kept << QString::fromUtf8(version.item.values[1].text);
        QCOMPARE(kept, (QStringList{"p2", "p0"}));
    }

    // An item strova-cli removed with its file comes back in the window,
    // file and all; one the window deleted can go for good.
    void recentlyDeletedRestoresWithFiles()
    {
        const QString path = NewDatabase();
        const QString source = m_home.filePath("scan.bin");
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("scanned pages");
        }
        // Both commands finish before the window opens the database, so the window has to learn of
        // the deleted item from what is kept on disk and not from its own memory.
        QCOMPARE(Run({"attach", path, "Mail", source, "--password-file", PasswordFile()}), 0);
        QCOMPARE(Run({"rm", path, "Mail", "--yes", "--password-file", PasswordFile()}), 0);
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("pw")));
        QCOMPARE(Parts(m_window).ListRows(), QStringList{"Bank"});

        // The window deletes Bank, asking as always; the status bar says
        // that it can come back.
        QString question;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(question, "Yes"));
            Parts(m_window).ItemsPanel()->SelectRow(0);
            Parts(m_window).Command("miDeleteItem")->trigger();
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(question,
                 QString("Confirm Delete Item.\n\nAre you sure you want to delete 'Bank'?"));
        // The message names the menu path and the time allowed, here 30 days, so the user can find
        // the way back without the help.
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QString("'Bank' was deleted: Edit > Recently Deleted restores it for 30 days."));
        QCOMPARE(Parts(m_window).ListRows(), QStringList());

        QStringList listed;
        QString discard;
        {
            TModalScript script;
            script.On<TfrmRecentlyDeleted>([&](QWidget* widget) {
                auto* dialog = static_cast<TfrmRecentlyDeleted*>(widget);
                for (int i = 0; i < dialog->DeletedList->topLevelItemCount(); ++i)
                    listed << dialog->DeletedList->topLevelItem(i)->text(0) + " in " +
                                  dialog->DeletedList->topLevelItem(i)->text(1);
                Shoot(dialog, "recently-deleted");
                QCOMPARE(MnemonicClashes(dialog), QStringList());
                QCOMPARE(UnnamedControls(dialog), QStringList());
                // The last deleted first: Bank, then Mail.
                dialog->DeletedList->setCurrentItem(dialog->DeletedList->topLevelItem(1));
                // Mail is restored from row 1, which leaves Bank as the one row. The next click
                // deletes it without selecting it again, so the dialog has to move its current row
                // by itself.
                dialog->btnRestore->click();
                QCOMPARE(dialog->DeletedList->topLevelItemCount(), 1);
                dialog->btnDeleteNow->click(); // Bank, after the question's step
                QCOMPARE(dialog->DeletedList->topLevelItemCount(), 0);
                dialog->reject();
            });
            // Answers the question raised by btnDeleteNow while the dialog's own step is still
            // running, so it is added up front.
            script.On<TfRgnDialog>(Note(discard, "Yes"));
            Parts(m_window).Command("miRecentlyDeleted")->trigger();
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(listed, (QStringList{"Bank in Web", "Mail in Web"}));
        QVERIFY2(discard.startsWith("Delete 'Bank' for good"), qPrintable(discard));
        QCOMPARE(Parts(m_window).ListRows(), QStringList{"Mail"});
        const TItemObject* mail = Item(0);
        // The password that Mail had before the command line removed it is back as well.
        QCOMPARE(mail->Values[1]->Text(), QByteArray("p0"));
        const TAttachedFiles files(m_window->Session()->DataFolder);
        QCOMPARE(files.Names(mail->Key), QStringList{"scan.bin"});
        const QString restored = m_home.filePath("restored.bin");
        // FolderOf ends with a separator, so the name is simply appended. Unpacking with the
        // database password and comparing the bytes shows that the contents survived, not just the
        // name.
        QVERIFY(UnpackAttachment(files.FolderOf(mail->Key) + "scan.bin", restored, "pw"));
        QCOMPARE(Read(restored), QByteArray("scanned pages"));
        // Both ways out of the list are covered: Mail left it by being restored, Bank by being
        // deleted for good.
        QVERIFY(m_window->Session()->Kept()->Deleted().empty());
    }

    // A password change takes what is kept along (the records and a
    // deleted item's files); Save As gives the copy a store of its own.
    void passwordChangeAndSaveAsTakeWhatIsKept()
    {
        const QString path = NewDatabase();
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("pw")));
        SetPassword(*Item(0), "p1");
        // A copy of the key is taken first, because the item leaves the group with the next call
        // and the key is needed for the comparison after Save As.
        const QByteArray key = Item(1)->Key;
        QVERIFY(
            m_window->Session()->Editor()->RemoveItem(*Item(1), m_window->Session()->DataFolder));
        QVERIFY(m_window->Session()->SetPasswordWithFiles("pw", "new one"));
        // The one version of Mail and the one deleted item must still be readable through the
        // session after the change from "pw" to "new one".
        QCOMPARE(m_window->Session()->Kept()->Versions(Item(0)->Key).size(), std::size_t(1));
        QCOMPARE(m_window->Session()->Kept()->Deleted().size(), std::size_t(1));
        // The same folder and owner read with the old password must show no deleted item;
        // otherwise the records would have been left under it.
        QVERIFY(TKeptRecords(m_window->Session()->DataFolder,
                             TFolderOwner::Of(*m_window->Session()->Repository()), "pw")
                    .Deleted()
                    .empty());

        const QString original = m_window->Session()->Kept()->Folder();
        const QString copy = m_home.filePath("copy.svd");
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(copy));
            m_window->Session()->SaveAs();
        }
        // After Save As the session works on the copy, so the calls below ask for the copy's
        // records and no longer for the original's.
        QCOMPARE(m_window->Session()->Repository()->FileName, copy);
        const std::optional<TKeptRecords> copied = m_window->Session()->Kept();
        QVERIFY(copied->Folder() != original); // its own
        QCOMPARE(copied->Versions(Item(0)->Key).size(), std::size_t(1));
        // A deleted record carries the key of its item as its id, so this is the same Bank and not
        // just some record.
        QCOMPARE(copied->Deleted().front().id, QString::fromUtf8(key));
        // The original keeps its own.
        m_window->Session()->Close();
        // The original is opened with the new password, which was set before the copy was made.
        // Its deleted item must still be there after its records were copied.
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("new one")));
        QCOMPARE(m_window->Session()->Kept()->Deleted().size(), std::size_t(1));
    }

    // Complete file removal of a database offers to remove what is kept of it.
    void completeRemovalOffersToRemoveWhatIsKept()
    {
        const QString path = NewDatabase();
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("pw")));
        // One change makes sure that there is a folder of kept records, which the offer to remove
        // depends on.
        SetPassword(*Item(0), "p1");
        // The folder is asked for while the database is open, since it comes from the session, and
        // is remembered for the check after closing.
        const QString folder = m_window->Session()->Kept()->Folder();
        QVERIFY(QFileInfo(folder).isDir());
        m_window->Session()->Close();
        QString first, second;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(path));
            // Two questions follow the choice of the file: the first confirms the removal of the
            // database, the second offers to remove what is kept of it. Each is answered and noted
            // by its own step.
            script.On<TfRgnDialog>(Note(first, "Yes"));
            script.On<TfRgnDialog>(Note(second, "Yes"));
            m_window->Commands()->Action(TCommand::SafelyDelete)->trigger();
            QCOMPARE(script.Remaining(), 0);
        }
        QVERIFY(!QFileInfo::exists(path));
        // The second text is checked so that a Yes to some other question cannot pass for this
        // offer.
        QVERIFY2(second.contains("Remove them too"), qPrintable(second));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Options > "History..." shows and gives back the three figures, each
    // a control of its own with its own key; Cancel there keeps them.
    void optionsHoldTheHistoryFigures()
    {
        // Three different figures are used, so two that were swapped on the way to the dialog or
        // back would show.
        TProgramOptions options;
        options.historyVersions = 3;
        options.historyVersionDays = 7;
        options.deletedDays = 5;
        TfrmOptions dialog(options, m_home.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Shoot(&dialog, "options");
        QCOMPARE(MnemonicClashes(&dialog), QStringList());
        QList<int> shown;
        {
            TModalScript script;
            // The first opening notes the figures, sets the days to 0 and cancels. The second
            // makes the same change and accepts it, so the way the dialog is closed is the one
            // thing that decides.
            script.On<TfrmHistoryOptions>([&](QWidget* widget) {
                auto* history = static_cast<TfrmHistoryOptions*>(widget);
                shown << history->edHistoryVersions->value() << history->edHistoryDays->value()
                      << history->edDeletedDays->value();
                Shoot(history, "history-options");
                QCOMPARE(MnemonicClashes(history), QStringList());
                QCOMPARE(UnnamedControls(history), QStringList());
                history->edDeletedDays->setValue(0);
                history->reject();
            });
            script.On<TfrmHistoryOptions>([&](QWidget* widget) {
                auto* history = static_cast<TfrmHistoryOptions*>(widget);
                history->edDeletedDays->setValue(0);
                history->accept();
            });
            dialog.btnHistory->click();
            // Checked between the two clicks: 5 is still there, so the cancelled 0 was not taken
            // over.
            QCOMPARE(dialog.Values().deletedDays, 5);
            dialog.btnHistory->click();
            QCOMPARE(script.Remaining(), 0);
        }
        QCOMPARE(shown, (QList<int>{3, 7, 5}));
        QCOMPARE(dialog.Values().deletedDays, 0);
        // The two figures that were not touched must come through an accepted dialog unchanged.
        QCOMPARE(dialog.Values().historyVersions, 3);
        QCOMPARE(dialog.Values().historyVersionDays, 7);
    }

    // Undo of a delete brings the item back, and it leaves the deleted
    // ones; Redo deletes it again, kept as a delete keeps it; Undo of a
    // restore takes it out again.
    void undoAndRecentlyDeletedAgree()
    {
        const QString path = NewDatabase();
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("pw")));
        TDatabaseEditor& editor = *m_window->Session()->Editor();
        QVERIFY(editor.RemoveItem(*Item(1), m_window->Session()->DataFolder));
        QCOMPARE(m_window->Session()->Kept()->Deleted().size(), std::size_t(1));
        // Undo and Redo answer with a text, which is expected to be empty when the step has gone
        // through.
        QCOMPARE(editor.Undo(), QString());
        QCOMPARE(Parts(m_window).ListRows(), (QStringList{"Mail", "Bank"}));
        QVERIFY(m_window->Session()->Kept()->Deleted().empty());
        QCOMPARE(editor.Redo(), QString());
        QCOMPARE(Parts(m_window).ListRows(), QStringList{"Mail"});
        // The list is held as a copy, so its record stays valid while RestoreDeleted takes the
        // stored one away.
        const std::vector<TDeletedRecord> deleted = m_window->Session()->Kept()->Deleted();
        QCOMPARE(deleted.size(), std::size_t(1));
        QCOMPARE(deleted.front().items.front().Name(), QString("Bank"));
        QVERIFY(editor.RestoreDeleted(deleted.front()));
        // The restore is an undo step of its own, with the item's name in its caption; the earlier
        // delete is no longer the next one to undo.
        QCOMPARE(editor.UndoCaption(), QString("Restore Item 'Bank'"));
        QCOMPARE(Parts(m_window).ListRows(), (QStringList{"Mail", "Bank"}));
        QVERIFY(m_window->Session()->Kept()->Deleted().empty());
        QCOMPARE(editor.Undo(), QString());
        QCOMPARE(Parts(m_window).ListRows(), QStringList{"Mail"});
        // Undoing the restore does not lose Bank: it is out of the list but back among the deleted
        // ones, where it can be restored again.
        QCOMPARE(m_window->Session()->Kept()->Deleted().size(), std::size_t(1));
    }

    // A read-only database keeps nothing, and says so once.
    void aReadOnlyDatabaseKeepsNoHistory()
    {
        const QString path = NewDatabase();
        // Only the owner's read permission is left, so the file can be opened but not written.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QVERIFY(m_window->Session()->Open(path, QStringLiteral("pw")));
        // Confirmed first, because the checks below mean nothing unless the database was really
        // opened as read-only.
        QVERIFY(m_window->Session()->Repository()->ReadOnly);
        QVERIFY2(m_window->statusBar()->currentMessage().contains("no history"),
                 qPrintable(m_window->statusBar()->currentMessage()));
        // Kept() gives an empty optional here. The other tests use it without asking, which is
        // right only for a database that can be written.
        QVERIFY(!m_window->Session()->Kept());
        QVERIFY(!Parts(m_window).Command("miRecentlyDeleted")->isEnabled());
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
