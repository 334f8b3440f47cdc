/*
 * Runs the session's editor against real database files in a temporary folder, with a scripted
 * user in place of dialogs. Each test gets a new session whose editor signals are noted in
 * m_heard; a test writes a database, opens it in the session and changes it through the editor.
 * The outcome is judged from three sides: what the editor returned, which signals came and in what
 * order, and what the file holds when it is read apart from the session. Signals are connected
 * before a database is opened, so the list is cleared after opening and then holds just the
 * changes under test.
 */
#include "../support/scripteduser.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty one in a
// comparison.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Adds one value per field of the group, typed as that field is. A text missing from the list
// comes out empty, since value(i) returns a default past the end; a group without fields gives an
// item without values.
std::unique_ptr<TItemObject> NewItem(TGroupObject& group, const QByteArrayList& texts)
{
    auto item = std::make_unique<TItemObject>(&group);
    for (int i = 0; i < group.Fields.Count(); ++i)
        item->Values.Add(TValue(group.Fields[i]->FieldType))->SetText(texts.value(i));
    return item;
}

// An empty field name leaves the group without fields.
std::unique_ptr<TGroupObject> NewGroup(const QByteArray& name, const QByteArray& field)
{
    auto group = std::make_unique<TGroupObject>(name);
    if (!field.isEmpty())
        group->Fields.Add(std::make_unique<TField>(field, ftString));
    return group;
}

} // namespace

// The session's writer, without a window: each change checked, applied,
// saved at once and signalled; a change the database does not take leaves
// the file as it was and says nothing to the views.
class TestDatabaseEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    TLinuxFileSystem m_files;
    TScriptedUser m_user;
    // Asks m_user whenever it needs an answer, so answers put into m_user after the session was
    // made still count. Declared after it and reset in cleanup, so the session goes first.
    std::unique_ptr<TDatabaseSession> m_session;
    // The signals in the order they arrived, in the words given to them in Listen.
    QStringList m_heard;
    QString m_path;

    // The groups and items of the file as another program reads them:
    // "group: item, item".
    QStringList InFile() const
    {
        const QString copy = m_folder.filePath("reread.svd");
        // QFile::copy does not replace an existing file, so the copy left by the previous call has
        // to go first.
        QFile::remove(copy);
        QFile::copy(m_path, copy);
        TRepository reread(copy, QByteArray(), QByteArray());
        if (!reread.OpenForReading())
            return {"<unreadable>"};
        QStringList groups;
        for (const auto& group : *reread.Groups()) {
            QStringList items;
            for (const auto& item : group->Items)
                items << QString::fromUtf8(item->Values.Count() ? item->Values[0]->Text() : "");
            // A group without items keeps the colon and space: "Cards: ".
            groups << QString::fromUtf8(group->Name) + ": " + items.join(", ");
        }
        return groups;
    }
    void Listen()
    {
        TDatabaseEditor* editor = m_session->Editor();
        // Builds one slot per signal. The inner lambda keeps the pointer by value, which stays
        // valid because the texts are string literals.
        auto note = [this](const char* what) { return [this, what] { m_heard << what; }; };
        connect(editor, &TDatabaseEditor::GroupAboutToBeAdded, this, note("group about to be added"));
        connect(editor, &TDatabaseEditor::GroupAdded, this, note("group added"));
        connect(editor, &TDatabaseEditor::GroupChanged, this, note("group changed"));
        connect(editor, &TDatabaseEditor::GroupAboutToBeRemoved, this, note("group about to go"));
        connect(editor, &TDatabaseEditor::GroupRemoved, this, note("group removed"));
        connect(editor, &TDatabaseEditor::ItemAboutToBeAdded, this, note("item about to be added"));
        connect(editor, &TDatabaseEditor::ItemAdded, this, note("item added"));
        connect(editor, &TDatabaseEditor::ItemChanged, this, note("item changed"));
        connect(editor, &TDatabaseEditor::ItemAboutToBeRemoved, this, note("item about to go"));
        connect(editor, &TDatabaseEditor::ItemRemoved, this, note("item removed"));
    }
    // A QVERIFY that fails in here leaves this helper, not the test that called it, though the
    // test is still marked as failed.
    void Open(const QList<TTestGroup>& groups)
    {
        m_path = m_folder.filePath("db.svd");
        QFile::remove(m_path);
        QVERIFY(WriteTestDatabase(m_path, groups));
        QVERIFY(m_session->Open(m_path));
        m_heard.clear();
    }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }
    void init()
    {
        // Drops the answers and the notes of the previous test before the new session starts to
        // use them.
        m_user = TScriptedUser();
        m_session = std::make_unique<TDatabaseSession>(m_user);
        // The separator belongs to the value, as names are appended to the folder directly.
        m_session->DataFolder = m_folder.filePath("data") + QLatin1Char('/');
        QDir().mkpath(m_session->DataFolder);
        m_session->SetBackupOnOpen(false);
        Listen();
    }
    void cleanup() { m_session.reset(); }

    // Nothing here calls Save: the file is read again after every step, so a change that shows up
    // in it was written by the editor call itself.
    void eachChangeIsSavedAndSignalledInOrder()
    {
        Open({{"Web", {{"Login", ftString}}, {{"anna"}}}});
        TDatabaseEditor& editor = *m_session->Editor();
        TGroupObject* cards = editor.AddGroup(NewGroup("Cards", "Number"));
        QVERIFY(cards);
        QCOMPARE(InFile(), QStringList({"Web: anna", "Cards: "}));
        TItemObject* card = editor.AddItem(*cards, NewItem(*cards, {"4111"}));
        QVERIFY(card);
        QCOMPARE(InFile(), QStringList({"Web: anna", "Cards: 4111"}));
        // A loose item that never joins the group; its values are taken over into card, which
        // stays the group's own object and is used again below.
        const auto edited = NewItem(*cards, {"4222"});
        QVERIFY(editor.ChangeItem(*card, *edited));
        QCOMPARE(InFile(), QStringList({"Web: anna", "Cards: 4222"}));
        auto renamed = NewGroup("Bank cards", "Number");
        // The edited group stands for the same group, so it carries the same Id.
        renamed->Id = cards->Id;
        QVERIFY(editor.ChangeGroup(*cards, *renamed));
        QCOMPARE(InFile(), QStringList({"Web: anna", "Bank cards: 4222"}));
        // The pointer card is not to be used after this, nor cards after RemoveGroup.
        QVERIFY(editor.RemoveItem(*card, m_session->DataFolder));
        QCOMPARE(InFile(), QStringList({"Web: anna", "Bank cards: "}));
        QVERIFY(editor.RemoveGroup(*cards));
        QCOMPARE(InFile(), QStringList({"Web: anna"}));
        // Additions and removals signal in pairs, before and after, so that a view can prepare; a
        // change in place signals once. Six edits therefore give ten entries.
        QCOMPARE(m_heard, QStringList({"group about to be added", "group added",
                                       "item about to be added", "item added", "item changed",
                                       "group changed", "item about to go", "item removed",
                                       "group about to go", "group removed"}));
        QCOMPARE(m_user.told, QStringList());
    }

    // The row name is also the switch that picks the setup and the editor call in the test.
    void refusedChangesLeaveTheFileAlone_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change :
             {"group in a read-only database", "item in a read-only group", "item in a full group",
              "item in a group without fields", "group past the last", "group that has items",
              "read-only group", "item with files", "item of a read-only group"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void refusedChangesLeaveTheFileAlone()
    {
        QFETCH(QString, change);
        QList<QByteArrayList> full;
        // Fills the group to the limit, "n0", "n1" and so on, so that the next item is one too
        // many.
        for (int i = 0; i < kMaxListCount; ++i)
            full << QByteArrayList{"n" + QByteArray::number(i)};
        // The order matters: the test picks these groups by position, Web 0, Frozen 1 (marked
        // read-only), Full 2 and Bare 3.
        QList<TTestGroup> groups{{"Web", {{"Login", ftString}}, {{"anna"}}},
                                 {"Frozen", {{"F", ftString}}, {{"ice"}}, true},
                                 {"Full", {{"F", ftString}}, full},
                                 {"Bare", {}, {}}};
        // Four groups exist already, so the fillers start at "G4" and bring the count to
        // kMaxGroups.
        if (change == "group past the last")
            for (int i = int(groups.size()); i < kMaxGroups; ++i)
                groups << TTestGroup("G" + QByteArray::number(i));
        // The steps of Open are spelled out because the write permission has to change between
        // writing the file and opening it.
        m_path = m_folder.filePath("db.svd");
        QFile::remove(m_path);
        QVERIFY(WriteTestDatabase(m_path, groups));
        // Read-only as the user marks it: no write bit.
        if (change == "group in a read-only database")
            QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));
        QVERIFY(m_session->Open(m_path));
        m_heard.clear();
        // Taken after opening, so that only the refused change can make a difference.
        const QByteArray before = Bytes(m_path);
        TDatabaseEditor& editor = *m_session->Editor();
        TGroupContainer& all = *m_session->Repository()->Groups();
        // Starts as true, so a row that never reaches an editor call fails.
        bool done = true;
        if (change == "group in a read-only database" || change == "group past the last") {
            done = editor.AddGroup(NewGroup("More", "F")) != nullptr;
        } else if (change.startsWith("item in a")) {
            // Three rows share this branch: "read-only" picks Frozen, "full" picks Full, and the
            // one without fields falls through to Bare.
            TGroupObject& group = *all.At(change.contains("read-only") ? 1
                                          : change.contains("full")    ? 2
                                                                       : 3);
            done = editor.AddItem(group, NewItem(group, {"x"})) != nullptr;
        } else if (change == "group that has items") {
            done = editor.RemoveGroup(*all.At(0));
        } else if (change == "read-only group") {
            // Done on the model directly, past the editor, so it neither saves nor signals. With
            // no items left, the read-only mark is the one reason to refuse.
            all.At(1)->Items.Delete(0); // empty, and still read-only
            done = editor.RemoveGroup(*all.At(1));
        } else if (change == "item with files") {
            TItemObject& item = *all.At(0)->Items[0];
            const QString source = m_folder.filePath("deed.txt");
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("deed");
            file.close();
            // Stored under the item's key, which is how the editor can tell that the item has
            // files.
            TAttachedFiles(m_session->DataFolder).Attach(item.Key, source, QByteArray());
            done = editor.RemoveItem(item, m_session->DataFolder);
        } else {
            done = editor.RemoveItem(*all.At(1)->Items[0], m_session->DataFolder);
        }
        QVERIFY(!done);
        QCOMPARE(m_heard, QStringList());
        QCOMPARE(Bytes(m_path), before);
    }

    // The session asks its user, and does without an answer.
    void theSessionAsksItsUser()
    {
        // Three answers are tried in turn: no password, the right password, and a file name for
        // SaveAs. After SaveAs the session works on the copy, not on the file it opened.
        m_path = m_folder.filePath("locked.svd");
        QVERIFY(WriteTestDatabase(m_path, {{"Web", {{"Login", ftString}}, {{"anna"}}}}, "pw"));
        QVERIFY(!m_session->Open(m_path)); // no password given
        QCOMPARE(m_user.told, QStringList{"password for " + m_path});
        QVERIFY(!m_session->IsOpen());
        m_user.passwords = {"pw"};
        QVERIFY(m_session->Open(m_path));
        const QString copy = m_folder.filePath("copy.svd");
        m_user.files = {copy};
        m_session->SaveAs();
        QCOMPARE(m_session->Repository()->FileName, copy);
        QVERIFY(QFile::exists(copy));
    }
};

// Starts a QCoreApplication without a GUI, which is enough as no window is made.
QTEST_GUILESS_MAIN(TestDatabaseEditor)
#include "tst_databaseeditor.moc"
