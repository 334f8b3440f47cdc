// File > Import...: the kind told from the file, the password asked only of
// a KeePass database, a preview, the items added through the database's
// writer beside what is there, and the report; a second import adds nothing.
#include "../support/accessiblenames.h"
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "createdialog.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "importcommand.h"
#include "importdialog.h"
#include "linuxfilesystem.h"
#include "main.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kBitwarden = QStringLiteral(STROVA_IMPORT_DATA "/bitwarden.json");

// Names come back in repository order, so a comparison with this list also checks where new groups
// were placed, not just that they exist.
QStringList GroupNames(const TRepository& repository)
{
    QStringList names;
    for (const auto& group : *repository.Groups())
        names << FromStored(group->Name);
    return names;
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Its address is handed to InstallFileSystem() once for the whole run, so it has to outlive
    // every window the tests open.
    TLinuxFileSystem m_files;
    // Made afresh for each test by init(), while m_home is shared by all of them; that is why each
    // test uses its own file names there.
    std::unique_ptr<TfrmStrova> m_window;

    // Imports the Bitwarden export into the open database; the preview and
    // the report.
    QPair<QString, QString> ImportBitwarden()
    {
        // The flag starts as true and the kind as empty, so an import dialog that never appears
        // shows up in the warning below instead of passing unnoticed.
        QString preview, report, kind;
        bool passwordAsked = true;
        // The steps are registered before the command is triggered, since the dialogs may open
        // while trigger() is still running. They write into this function's locals by reference.
        TModalScript script;
        script
            .On<TfrmImport>([&](QWidget* widget) {
                auto* dialog = static_cast<TfrmImport*>(widget);
                dialog->SetFile(kBitwarden);
                kind = dialog->findChild<QComboBox*>("cbImportKind")->currentText();
                passwordAsked = dialog->findChild<QLineEdit*>("edImportPassword")->isEnabled();
                // The preview is read before Import is clicked, so the text is known to come from
                // before anything was added.
                dialog->findChild<QPushButton*>("btnImportPreview")->click();
                preview = dialog->findChild<QPlainTextEdit*>("memoImportPreview")->toPlainText();
                dialog->findChild<QPushButton*>("btnImport")->click();
            })
            .On<TfRgnDialog>(Note(report));
        Parts(m_window).Command("miImport")->trigger();
        // Only a warning is possible here: QVERIFY returns without a value, which a function
        // returning a pair can't do. If the report never came, its text stays empty and the
        // caller's own checks fail.
        if (!QTest::qWaitFor([&] { return script.Remaining() == 0; }))
            qWarning("the import's dialogs did not come");
        if (kind != QLatin1String("Bitwarden JSON export (unencrypted)") || passwordAsked)
            qWarning("kind %s, password asked: %d", qPrintable(kind), passwordAsked);
        return {preview, report};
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
        UseQuietHome(m_home);
        // A failed check in init() makes Qt Test skip the test function, so the tests use m_window
        // without checking it again.
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)));
        QVERIFY(m_window);
    }
    // The old window must go here: the assignment in init() builds the new one before it would
    // destroy the old, so two would exist at once.
    void cleanup() { m_window.reset(); }

    void addsBesideWhatIsThereOnce()
    {
        const QString path = m_home.filePath("family.svd");
        QVERIFY(WriteTestDatabase(
            path, {{"Web", {{"Name", ftString}, {"Password", ftString}}, {{"Shop", "shop-pw"}}}}));
        QVERIFY(m_window->Session()->Open(path));
        TRepository& repository = *m_window->Session()->Repository();
        const TItemObject& shop = *repository.Groups()->At(0)->Items[0];
        // Copied as a number before the import, so the later comparison doesn't read the same item
        // twice.
        const double modified = shop.Modified;

        // A change Undo could take back, made before the import.
        TDatabaseEditor& editor = *m_window->Session()->Editor();
        TGroupObject* web = repository.Groups()->At(0);
        auto another = std::make_unique<TItemObject>(web);
        another->Key += ".undo";
        // One value per field, in field order and of the field's type: Values[i] belongs to
        // Fields[i], so Web's two string fields give two values.
        for (int i = 0; i < web->Fields.Count(); ++i)
            another->Values.Add(TValue(web->Fields[i]->FieldType));
        // Ownership moves to the editor and `another` is null afterwards, so the item is reached
        // as Items[1], behind Shop.
        QVERIFY(editor.AddItem(*web, std::move(another)));
        // Shows that there was something to undo; otherwise the empty caption expected after the
        // import would prove nothing.
        QVERIFY(!editor.UndoCaption().isEmpty());
        // Leaves Web with Shop alone again, which the later counts of 1 item in Web and 5 in total
        // rely on.
        QVERIFY(editor.RemoveItem(*web->Items[1], m_window->Session()->DataFolder));

        const auto [preview, report] = ImportBitwarden();
        // The import changed groups Undo would put back: it offers nothing.
        QCOMPARE(editor.UndoCaption(), QString());
        // The preview said what the import then did.
        const QString added = "4 items added, 4 groups made, 0 duplicates skipped";
        QVERIFY2(preview.contains(added), qPrintable(preview));
        QVERIFY2(report.contains(added), qPrintable(report));
        QVERIFY2(report.contains("A backup copy was made first"), qPrintable(report));
        QVERIFY2(report.contains("the linked field 'Login again'"), qPrintable(report));
        // Five names: Web, which was there, then the four groups the report counts as made, placed
        // after it.
        QCOMPARE(GroupNames(repository),
                 (QStringList{"Web", "Work / Servers", "Personal (Bank cards)", "Identities",
                              "Personal (Notes)"}));
        // What was there stays as it was.
        const TItemObject& kept = *repository.Groups()->At(0)->Items[0];
        QCOMPARE(repository.Groups()->At(0)->Items.Count(), 1);
        QCOMPARE(kept.Values[0]->Text(), QByteArray("Shop"));
        QCOMPARE(kept.Values[1]->Text(), QByteArray("shop-pw"));
        QCOMPARE(kept.Modified, modified);
        // The window shows the new groups.
        QTRY_VERIFY(Parts(m_window).GroupList()->model()->rowCount() >= 6);

        // The same file again: all 4 items are now recognised as duplicates, so no group is made
        // either.
        const auto [again, second] = ImportBitwarden();
        QVERIFY2(second.contains("0 items added, 0 groups made, 4 duplicates skipped"),
                 qPrintable(second));
        // Shop plus the 4 items of the first import; the second import left the total alone.
        QCOMPARE(repository.TotalItems(), 5);
    }

    // With no database open the items go into a new one, made as File >
    // New makes it.
    void importsIntoANewDatabase()
    {
        const QString path = m_home.filePath("moved-in.svd");
        QString offer, report;
        bool intoNew = false;
        // Four dialogs are expected in this order. Two share the type TfRgnDialog, so their order
        // here decides which text is the offer, answered with No, and which is the report.
        TModalScript script;
        script
            .On<TfrmImport>([&](QWidget* widget) {
                auto* dialog = static_cast<TfrmImport*>(widget);
                dialog->SetFile(QStringLiteral(STROVA_IMPORT_DATA "/firefox.csv"));
                // Read without clicking the button first, so it shows what the dialog chose by
                // itself with no database open.
                intoNew = dialog->findChild<QRadioButton*>("rbIntoNew")->isChecked();
                dialog->findChild<QPushButton*>("btnImport")->click();
            })
            .On<TfrmCreate>([&](QWidget* d) {
                Type(d, "Edit1", "Moved in");
                Type(d, "Edit2", path);
                Type(d, "Edit3", "new pw");
                Type(d, "Edit4", "new pw");
                Press(d, "Create");
            })
            .On<TfRgnDialog>(Note(offer, "No"))
            .On<TfRgnDialog>(Note(report));
        Parts(m_window).Command("miImport")->trigger();
        // The retrying macro can be used here, as a test slot returns void.
        QTRY_COMPARE(script.Remaining(), 0);
        QVERIFY(intoNew);
        QVERIFY(offer.contains("Logins"));
        QVERIFY2(report.contains("2 items added, 1 groups made"), qPrintable(report));
        QVERIFY(m_window->Repository());
        QCOMPARE(m_window->Repository()->FileName, path);
        QCOMPARE(GroupNames(*m_window->Repository()), QStringList{"Logins"});
        QCOMPARE(m_window->Repository()->TotalItems(), 2);
    }

    // The flat CSV Strova exports comes back in through KeePassXC's layout.
    void readsWhatFileExportWrote()
    {
        const QString csv = m_home.filePath("flat.csv");
        {
            // The inner block destroys the QFile, which flushes and closes it before the dialog
            // reads the file.
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
                       "\"Created\",\"Last Modified\"\r\n"
                       "\"Root/Web\",\"Shop\",\"ada\",\"shop-pw\",\"\",\"\",\"\","
                       "\"2024-01-09T12:00:00Z\",\"2024-01-09T12:00:00Z\"\r\n");
        }
        TImportRequest request;
        // No main window takes part: the dialog's request is passed straight to
        // ReadImportRequest(), which tests recognising and parsing the file without adding
        // anything.
        TfrmImport dialog("Family", [&](const TImportRequest& asked, QStringList&) {
            request = asked;
            return true;
        });
        dialog.SetFile(csv);
        QCOMPARE(dialog.Request().source, TImportSource::KeePassXcCsv);
        TImportedData data;
        QString error;
        QVERIFY2(ReadImportRequest(dialog.Request(), data, error), qPrintable(error));
        QCOMPARE(data.entries.size(), 1);
        // The row's group was "Root/Web"; the leading Root is dropped and only Web remains as the
        // path.
        QCOMPARE(data.entries[0].groupPath, QStringList{"Web"});
        QCOMPARE(data.entries[0].password, QStringLiteral("shop-pw"));
    }

    void aKeePassDatabaseAsksForItsPassword()
    {
        // The empty name stands for no open database; the other tests that build the dialog
        // directly pass "Family".
        TfrmImport dialog(QString(), [](const TImportRequest&, QStringList&) { return true; });
        auto* kind = dialog.findChild<QComboBox*>("cbImportKind");
        auto* password = dialog.findChild<QLineEdit*>("edImportPassword");
        auto* keyFile = dialog.findChild<QLineEdit*>("edImportKeyFile");
        // Checked before the kind changes, so that the enabled field below is known to result from
        // choosing the KeePass database.
        QVERIFY(!password->isEnabled());
        // The combo box lists its entries in the order of Sources(), so the index is looked up
        // there and survives a reordering.
        kind->setCurrentIndex(int(TfrmImport::Sources().indexOf(TImportSource::Kdbx)));
        QVERIFY(password->isEnabled());
        QVERIFY(keyFile->isEnabled());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // No database open: the items go into a new one.
        QVERIFY(!dialog.findChild<QRadioButton*>("rbIntoOpen")->isEnabled());
        QVERIFY(dialog.Request().intoOpenDatabase == false);
        QCOMPARE(dialog.Request().source, TImportSource::Kdbx);
    }

    void everyControlHasAKeyAndAName()
    {
        // With the KeePass kind chosen, the password and key file fields are enabled while the
        // controls are checked.
        TfrmImport dialog("Family", [](const TImportRequest&, QStringList&) { return true; });
        dialog.findChild<QComboBox*>("cbImportKind")
            ->setCurrentIndex(int(TfrmImport::Sources().indexOf(TImportSource::Kdbx)));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Both helpers return the offending controls, so a failed comparison with the empty list
        // has something to show.
        QCOMPARE(MnemonicClashes(&dialog), QStringList());
        QCOMPARE(UnnamedControls(&dialog), QStringList());
    }
};

// Supplies main() with a QApplication, which the widgets need; the .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
