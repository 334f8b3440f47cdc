#include "../support/scripteduser.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "attachundo.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "desktoptrash.h"
#include "jsonformat.h"
#include "linuxfilesystem.h"
#include "model.h"
#include "trashedfile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

std::unique_ptr<TItemObject> NewItem(TGroupObject& group, const QByteArrayList& texts)
{
    auto item = std::make_unique<TItemObject>(&group);
    for (int i = 0; i < group.Fields.Count(); ++i)
        item->Values.Add(TValue(group.Fields[i]->FieldType))->SetText(texts.value(i));
    return item;
}

// The group as the group dialog hands it back: its data and fields, the
// fields' places naming where their values were.
std::unique_ptr<TGroupObject> EditedCopy(const TGroupObject& group)
{
    auto edited = std::make_unique<TGroupObject>(group.Name);
    edited->Assign(group);
    return edited;
}

} // namespace

// Undo and redo of every change the writer makes: a step back gives the
// database exactly as it was before the change (its whole export, and the
// file as another program reads it), a step forth exactly as after it.
class TestUndo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    TLinuxFileSystem m_files;
    TScriptedUser m_user;
    std::unique_ptr<TDatabaseSession> m_session;
    QString m_path;
    int m_serial = 0;

    TDatabaseEditor& Editor() { return *m_session->Editor(); }
    TGroupContainer& Groups() { return *m_session->Repository()->Groups(); }
    QByteArray Shown() { return DatabaseToJson(*m_session->Repository()); }
    // The file as another program reads it, exported the same way.
    QByteArray Stored()
    {
        const QString copy = m_folder.filePath("reread.svd");
        QFile::remove(copy);
        QFile::copy(m_path, copy);
        TRepository reread(copy, QByteArray(), QByteArray());
        if (!reread.OpenForReading())
            return "<unreadable>";
        reread.Title = m_session->Repository()->Title;
        return DatabaseToJson(reread);
    }
    void Open()
    {
        m_path = m_folder.filePath("db.svd");
        QFile::remove(m_path);
        // A date, an empty value, a read-only group and an AutoPaste
        // template, so that every byte an item or a group holds is seen.
        QVERIFY(WriteTestDatabase(
            m_path, {{"Web",
                      {{"Login", ftString}, {"Password", ftString}, {"Since", ftDate}},
                      {{"anna", "s3cret", "45000.5"}, {"ben", "", "45001"}, {"carl", "pw", "0"}},
                      false,
                      "<Login>{TAB}<Password>{ENTER}"},
                     {"Frozen", {{"Note", ftMemo}}, {{"ice\r\ncold"}}, true},
                     {"Spare", {{"Text", ftMemo}}, {}}}));
        QVERIFY(m_session->Open(m_path));
    }

    // Every file in a folder, passing ones too, with its bytes.
    static QMap<QString, QByteArray> FolderContent(const QString& folder)
    {
        QMap<QString, QByteArray> content;
        for (const QFileInfo& info :
             QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(info.filePath());
            content[info.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
        }
        return content;
    }
    QString Source(const QString& name, const QByteArray& text)
    {
        const QString path = m_folder.filePath(QStringLiteral("src%1/").arg(m_serial)) + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
        return path;
    }
    // As the Files panel attaches: each file after its step has heard of it.
    std::shared_ptr<TAttachUndo> Attach(const TItemObject& item, const QStringList& sources)
    {
        const TAttachedFiles files(m_session->DataFolder,
                                   TFolderOwner::Of(*m_session->Repository()));
        auto undo = std::make_shared<TAttachUndo>(files, item.Key);
        for (const QString& source : sources) {
            undo->Before(QFileInfo(source).fileName());
            files.Attach(item.Key, source, m_session->Repository()->GetPassword());
        }
        return undo;
    }

private slots:
    void initTestCase()
    {
        InstallFileSystem(&m_files);
        // The trash is the test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath("xdg")));
        QVERIFY(QDir().mkpath(m_folder.filePath("xdg")));
    }
    void init()
    {
        m_user = TScriptedUser();
        m_session = std::make_unique<TDatabaseSession>(m_user);
        // Each test's own: new items of one second share their keys.
        m_session->DataFolder = m_folder.filePath(QStringLiteral("data%1/").arg(++m_serial));
        QDir().mkpath(m_session->DataFolder);
        m_session->SetBackupOnOpen(false);
    }
    void cleanup() { m_session.reset(); }

    void eachChangeIsUndoneAndRedoneExactly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("caption");
        QTest::newRow("new group") << "new group"
                                   << "New Group 'Notes'";
        QTest::newRow("edit group") << "edit group"
                                    << "Edit Group 'Sites'";
        QTest::newRow("field definitions") << "field definitions"
                                           << "Edit Group 'Web'";
        QTest::newRow("delete group") << "delete group"
                                      << "Delete Group 'Spare'";
        QTest::newRow("new item") << "new item"
                                  << "Add Item 'dora'";
        QTest::newRow("edit item") << "edit item"
                                   << "Edit Item 'anna'";
        QTest::newRow("delete item") << "delete item"
                                     << "Delete Item 'ben'";
        QTest::newRow("delete the first item") << "delete the first item"
                                               << "Delete Item 'anna'";
    }
    void eachChangeIsUndoneAndRedoneExactly()
    {
        QFETCH(QString, change);
        QFETCH(QString, caption);
        Open();
        const QByteArray before = Shown();
        QCOMPARE(Stored(), before);
        QCOMPARE(Editor().UndoCaption(), QString());
        TGroupObject& web = *Groups().At(0);
        bool done = false;
        if (change == "new group") {
            auto notes = std::make_unique<TGroupObject>("Notes");
            notes->Fields.Add(std::make_unique<TField>("Text", ftMemo));
            done = Editor().AddGroup(std::move(notes)) != nullptr;
        } else if (change == "edit group") {
            auto edited = EditedCopy(web);
            edited->SetName("Sites");
            edited->IconIndex = 7;
            edited->Template = "<Login>{ENTER}";
            done = Editor().ChangeGroup(web, *edited);
        } else if (change == "field definitions") {
            // The password's field goes (its values with it), the date's
            // comes first and a new field is added.
            auto edited = EditedCopy(web);
            edited->Fields.Clear();
            edited->Fields.Add(std::make_unique<TField>("Since", ftDate))->SourceIndex = 2;
            edited->Fields.Add(std::make_unique<TField>("Login", ftString))->SourceIndex = 0;
            edited->Fields.Add(std::make_unique<TField>("Notes", ftMemo))->SourceIndex = -1;
            done = Editor().ChangeGroup(web, *edited);
        } else if (change == "delete group") {
            done = Editor().RemoveGroup(*Groups().At(2));
        } else if (change == "new item") {
            done = Editor().AddItem(web, NewItem(web, {"dora", "pa55", "45100"})) != nullptr;
        } else if (change == "edit item") {
            auto edited = std::make_unique<TItemObject>(&web);
            edited->Assign(*web.Items[0]);
            edited->Values[1]->SetText("n3w");
            done = Editor().ChangeItem(*web.Items[0], *edited);
        } else {
            const int which = change == "delete item" ? 1 : 0;
            done = Editor().RemoveItem(*web.Items[which], m_session->DataFolder);
        }
        QVERIFY(done);
        const QByteArray after = Shown();
        QVERIFY(after != before);
        QCOMPARE(Stored(), after);
        QCOMPARE(Editor().UndoCaption(), caption);
        QCOMPARE(Editor().RedoCaption(), QString());

        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(Shown(), before);
        QCOMPARE(Stored(), before);
        QCOMPARE(Editor().UndoCaption(), QString());
        QCOMPARE(Editor().RedoCaption(), caption);

        QCOMPARE(Editor().Redo(), QString());
        QCOMPARE(Shown(), after);
        QCOMPARE(Stored(), after);
        QCOMPARE(Editor().UndoCaption(), caption);

        // Back once more: the step stays the same however often it is taken.
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(Shown(), before);
        QCOMPARE(m_user.told, QStringList());
    }

    // Several changes come back one by one, latest first, and go forth
    // again in their order; a new change ends what could be redone.
    void stepsGoBackInTurnAndANewChangeEndsTheRedo()
    {
        Open();
        TGroupObject* web = Groups().At(0);
        QList<QByteArray> states{Shown()};
        QVERIFY(Editor().AddItem(*web, NewItem(*web, {"dora"})));
        states << Shown();
        QVERIFY(Editor().RemoveItem(*web->Items[0], m_session->DataFolder));
        states << Shown();
        QVERIFY(Editor().RemoveGroup(*Groups().At(2)));
        states << Shown();
        for (int i = 2; i >= 0; --i) {
            QCOMPARE(Editor().Undo(), QString());
            QCOMPARE(Shown(), states[i]);
        }
        QCOMPARE(Editor().RedoCaption(), QString("Add Item 'dora'"));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(Editor().Redo(), QString());
            QCOMPARE(Shown(), states[i]);
        }
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(Editor().Undo(), QString());
        web = Groups().At(0);
        QVERIFY(Editor().AddItem(*web, NewItem(*web, {"eve"})));
        QCOMPARE(Editor().RedoCaption(), QString());
        QCOMPARE(Editor().UndoCaption(), QString("Add Item 'eve'"));
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(Shown(), states[1]);
        QCOMPARE(Editor().UndoCaption(), QString("Add Item 'dora'"));
    }

    // An item that would go while it holds attached files stays, as
    // Delete Item keeps it; nothing changes then.
    void anItemWithFilesIsNotTakenAway()
    {
        Open();
        TGroupObject& web = *Groups().At(0);
        TItemObject* added = Editor().AddItem(web, NewItem(web, {"dora"}));
        QVERIFY(added);
        const QString source = m_folder.filePath("deed.txt");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("deed");
        file.close();
        TAttachedFiles(m_session->DataFolder).Attach(added->Key, source, QByteArray());
        const QByteArray shown = Shown();
        QCOMPARE(Editor().Undo(), QString("Item 'dora' has attached files: delete them first."));
        QCOMPARE(Shown(), shown);
        QCOMPARE(Stored(), shown);
        QCOMPARE(Editor().UndoCaption(), QString("Add Item 'dora'"));
    }

    // A deleted item comes back with its key, so its folder is its own again.
    void aDeletedItemComesBackWithItsKey()
    {
        Open();
        TItemObject& ben = *Groups().At(0)->Items[1];
        const QByteArray key = OwnedCopy(ben.Key);
        const QString folder = m_session->DataFolder + QString::fromLatin1(key);
        QVERIFY(QDir().mkpath(folder)); // empty: it goes with the item
        QVERIFY(Editor().RemoveItem(ben, m_session->DataFolder));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(Groups().At(0)->Items[1]->Key, key);
        QCOMPARE(FromStored(Groups().At(0)->Items[1]->Values[0]->Text()), QString("ben"));
    }

    // Files attached from the panel are taken back and attached again as a
    // step of their own, a replaced file coming back byte for byte; what
    // waits aside is never listed, and goes with the history.
    void attachedFilesAreTakenBackAndMadeAgain()
    {
        Open();
        TItemObject& anna = *Groups().At(0)->Items[0];
        const TAttachedFiles files(m_session->DataFolder);
        const QString folder = files.FolderOf(anna.Key);
        Editor().FilesAttached(anna, Attach(anna, {Source("deed.txt", "first deed")}));
        QCOMPARE(Editor().UndoCaption(), QString("Attach File 'deed.txt'"));
        const QMap<QString, QByteArray> once = FolderContent(folder);
        Editor().FilesAttached(
            anna, Attach(anna, {Source("deed.txt", "second deed"), Source("scan.pdf", "%PDF")}));
        QCOMPARE(Editor().UndoCaption(), QString("Attach 2 Files to 'anna'"));
        QCOMPARE(files.Names(anna.Key), QStringList({"deed.txt", "scan.pdf"}));
        const QMap<QString, QByteArray> twice = FolderContent(folder);

        QSignalSpy restored(&Editor(), &TDatabaseEditor::FilesRestored);
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(restored.count(), 1);
        QCOMPARE(restored.first().at(0).toByteArray(), anna.Key);
        QCOMPARE(files.Names(anna.Key), QStringList({"deed.txt"}));
        QCOMPARE(FolderContent(folder).value("deed.txt"), once.value("deed.txt"));
        QCOMPARE(Editor().Redo(), QString());
        QCOMPARE(FolderContent(folder), twice);
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(files.Names(anna.Key), QStringList());
        QCOMPARE(Editor().RedoCaption(), QString("Attach File 'deed.txt'"));
        QCOMPARE(Editor().Redo(), QString());
        QCOMPARE(files.Names(anna.Key), QStringList({"deed.txt"}));
        QCOMPARE(FolderContent(folder).value("deed.txt"), once.value("deed.txt"));
        // Each step keeps its own files aside, though both hold a deed.txt.
        QCOMPARE(Editor().Redo(), QString());
        QCOMPARE(FolderContent(folder), twice);
        QCOMPARE(Editor().Undo(), QString());
        // A new change ends the step taken back: its files go for good.
        QVERIFY(Editor().RemoveItem(*Groups().At(0)->Items[2], m_session->DataFolder));
        QCOMPARE(FolderContent(folder), once);
        m_session->Close();
        QCOMPARE(FolderContent(folder), once);
        QVERIFY(m_session->Open(m_path));
        QCOMPARE(files.Names(Groups().At(0)->Items[0]->Key), QStringList({"deed.txt"}));
    }

    // A file deleted in the panel went to the trash: Undo brings it back
    // from there, its trash entry gone; Redo sends it again. Once the trash
    // no longer has it, the step says so and stays.
    void aTrashedFileComesBack()
    {
        Open();
        TItemObject& anna = *Groups().At(0)->Items[0];
        const TAttachedFiles files(m_session->DataFolder);
        (void)Attach(anna, {Source("deed.txt", "the deed")});
        const QString file = files.FolderOf(anna.Key) + "deed.txt";
        QFile attached(file);
        QVERIFY(attached.open(QIODevice::ReadOnly));
        const QByteArray stored = attached.readAll();
        attached.close();
        const QString inTrash = MoveToTrash(file);
        const QString trash = m_folder.filePath("xdg/Trash/");
        QVERIFY2(inTrash.startsWith(trash), qPrintable(inTrash));
        Editor().FileDeleted("deed.txt",
                             std::make_shared<TTrashedFile>(files, anna.Key, "deed.txt", inTrash));
        QCOMPARE(Editor().UndoCaption(), QString("Delete File 'deed.txt'"));

        QCOMPARE(Editor().Undo(), QString());
        QCOMPARE(files.Names(anna.Key), QStringList({"deed.txt"}));
        QVERIFY(attached.open(QIODevice::ReadOnly));
        QCOMPARE(attached.readAll(), stored);
        attached.close();
        QCOMPARE(QDir(trash + "files").entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(trash + "info").entryList(QDir::Files | QDir::Hidden), QStringList());

        QCOMPARE(Editor().Redo(), QString());
        QCOMPARE(files.Names(anna.Key), QStringList());
        const QStringList trashed = QDir(trash + "files").entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(QDir(trash + "info").entryList(QDir::Files | QDir::Hidden).size(), 1);
        // The trash emptied meanwhile.
        QVERIFY(QFile::remove(trash + "files/" + trashed.first()));
        QCOMPARE(Editor().Undo(), QString("'deed.txt' is no longer in the trash."));
        QCOMPARE(Editor().UndoCaption(), QString("Delete File 'deed.txt'"));
        QCOMPARE(files.Names(anna.Key), QStringList());
    }

    // Taken back when the database closes, the files wait nowhere.
    void filesTakenBackGoWithTheHistory()
    {
        Open();
        TItemObject& ben = *Groups().At(0)->Items[1];
        const QString folder = TAttachedFiles(m_session->DataFolder).FolderOf(ben.Key);
        Editor().FilesAttached(ben, Attach(ben, {Source("key.txt", "one")}));
        QCOMPARE(Editor().Undo(), QString());
        QVERIFY(!FolderContent(folder).isEmpty()); // waiting aside
        m_session->Close();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void historyEndsWithTheDatabase()
    {
        Open();
        TGroupObject& web = *Groups().At(0);
        QVERIFY(Editor().AddItem(web, NewItem(web, {"dora"})));
        QSignalSpy changed(&Editor(), &TDatabaseEditor::HistoryChanged);
        m_session->Close();
        QVERIFY(changed.count() > 0);
        QVERIFY(m_session->Open(m_path));
        QCOMPARE(Editor().UndoCaption(), QString());
        QCOMPARE(Editor().Undo(), QString());
    }

    // Save As gives the copy's items with files keys of their own: a step
    // back would point them at the original's folders again, so the steps
    // end there; without such items they stay.
    void saveAsWithSeparatedFoldersEndsTheHistory_data()
    {
        QTest::addColumn<bool>("withFiles");
        QTest::newRow("no attached files") << false;
        QTest::newRow("an item with files") << true;
    }
    void saveAsWithSeparatedFoldersEndsTheHistory()
    {
        QFETCH(bool, withFiles);
        Open();
        TGroupObject& web = *Groups().At(0);
        if (withFiles) {
            const QString source = m_folder.filePath("deed.txt");
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("deed");
            file.close();
            TAttachedFiles(m_session->DataFolder, TFolderOwner::Of(*m_session->Repository()))
                .Attach(web.Items[0]->Key, source, QByteArray());
        }
        QVERIFY(Editor().RemoveItem(*web.Items[2], m_session->DataFolder));
        const QString copy = m_folder.filePath(QStringLiteral("copy%1.svd").arg(m_serial));
        m_user.files = {copy};
        m_session->SaveAs();
        QCOMPARE(m_session->Repository()->FileName, copy);
        QCOMPARE(Editor().UndoCaption(), withFiles ? QString() : QString("Delete Item 'carl'"));
    }

    // Read again after another program changed the file, the groups are
    // the merge's: the steps before it are gone, and the status bar says so.
    void readingAgainEndsTheHistory()
    {
        Open();
        TGroupObject& web = *Groups().At(0);
        QVERIFY(Editor().AddItem(web, NewItem(web, {"dora"})));
        QVERIFY(Editor().Undo().isEmpty());
        QVERIFY(Editor().Redo().isEmpty());
        QSignalSpy said(m_session.get(), &TDatabaseSession::StatusMessage);
        const QString synced = m_folder.filePath("synced.tmp");
        QFile::remove(synced);
        QVERIFY(QFile::copy(m_path, synced));
        {
            TRepository theirs(synced, QByteArray(), QByteArray());
            QVERIFY(theirs.Open());
            TGroupObject& group = *theirs.Groups()->At(0);
            group.Items.Add(NewItem(group, {"from the laptop"}));
            QVERIFY(theirs.Save());
        }
        QCOMPARE(QProcess::execute(QStringLiteral("mv"), {synced, m_path}), 0);
        m_session->Reconcile();
        QCOMPARE(m_session->Repository()->TotalItems(), 6);
        QCOMPARE(Editor().UndoCaption(), QString());
        QCOMPARE(Editor().RedoCaption(), QString());
        QVERIFY(!said.isEmpty());
        QVERIFY(said.last().at(0).toString().contains("cannot be undone step by step"));
    }
};

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
