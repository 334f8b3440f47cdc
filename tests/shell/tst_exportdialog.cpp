// File > Export...: the layout and the file chosen, the warning that the
// file holds the secrets in clear, the file written private to the user
// with what another manager reads, and the report.
#include "../support/accessiblenames.h"
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "databasesession.h"
#include "exportdialog.h"
#include "linuxfilesystem.h"
#include "main.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The handlers of a TModalScript are registered before the command is triggered and meet the
// dialogs in the order given. They store what they see in local variables through references, and
// the test checks these once no handler remains. Declare such variables before the script so that
// they outlive it.
class TestExportDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

    // Writes a database with one item, without a password, so no login has to be scripted. PIN is
    // there because the flat CSV has no column for it: the tests look for it in the notes there,
    // and as a string of its own in the XML.
    void OpenFamily()
    {
        const QString path = m_home.filePath("family.svd");
        QFile::remove(path);
        QVERIFY(WriteTestDatabase(path, {{"Logins",
                                          {{"Name", ftString},
                                           {"User name", ftString},
                                           {"Password", ftString},
                                           {"PIN", ftString}},
                                          {{"Mail", "ada", "pw-mail", "1234"}}}}));
        QVERIFY(m_window->Session()->Open(path));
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
        m_window = StartMainWindow(TWindowStart().Sized(QSize(900, 600)));
        QVERIFY(m_window);
    }
    void cleanup() { m_window.reset(); }

    void offeredOnlyWithADatabase()
    {
        QAction* exportAction = Parts(m_window).Command("miExport");
        QVERIFY(exportAction);
        // Called by hand before each look at the action, so that its enabled state reflects the
        // session as it is at that moment.
        Parts(m_window).UpdateCommandStates();
        QVERIFY(!exportAction->isEnabled());
        OpenFamily();
        Parts(m_window).UpdateCommandStates();
        QVERIFY(exportAction->isEnabled());
    }

    void writesTheFlatCsvPrivately()
    {
        OpenFamily();
        // Others could read a file made with the usual mask.
        const mode_t former = ::umask(022);
        const QString target = m_home.filePath("moving.csv");
        QString warning, proposed, report;
        TModalScript script;
        script
            .On<TfrmExport>([&](QWidget* dialog) {
                warning = dialog->findChild<QLabel*>("lblExportWarning")->text();
                // Chosen before the file name is read: XML is the default layout, so a proposal
                // ending in .csv shows that the name follows the choice.
                dialog->findChild<QRadioButton*>("rbFlatCsv")->click();
                auto* file = dialog->findChild<QLineEdit*>("edExportFile");
                // Has to be read before the next line overwrites it with the test's own target.
                proposed = file->text();
                file->setText(target);
                dialog->findChild<QPushButton*>("btnExport")->click();
            })
            .On<TfRgnDialog>(Note(report));
        Parts(m_window).Command("miExport")->trigger();
        // Zero means that both the export dialog and the report have been answered. The mask is
        // put back only after that, so the file is created while 022 is in force.
        QTRY_COMPARE(script.Remaining(), 0);
        ::umask(former);

        QVERIFY(warning.contains("holds every password and secret of this database in clear"));
        // Beside the database, named after it, with the layout's extension.
        QCOMPARE(proposed, m_home.filePath("family.csv"));
        QVERIFY2(report.contains("1 item(s) exported to '" + target + "'"), qPrintable(report));
        struct stat written
        {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &written), 0);
        // With a mask of 022, a file created with the usual 0666 ends up as 0644, so 0600 has to
        // come from the export itself. The 0777 cuts off the file type bits that st_mode also
        // carries.
        QCOMPARE(written.st_mode & 0777, mode_t(0600));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        // The comparison stops at the opening quote of Created, since the two times differ from
        // run to run. Up to there every byte counts: the CRLF after the header, the quotes around
        // empty fields, the group written as a path under Root, and the PIN moved into the notes
        // with its name.
        QVERIFY2(
            csv.startsWith("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\","
                           "\"TOTP\",\"Created\",\"Last Modified\"\r\n"
                           "\"Root/Logins\",\"Mail\",\"ada\",\"pw-mail\",\"\",\"PIN: 1234\",\"\",\""),
            csv.constData());
    }

    // Four dialogs in a row: an export without a file, the refusal, the export dialog once more,
    // now with a file, and the report. The second export handler is used only if the refusal leads
    // back to the dialog.
    void keepassXmlByDefaultAndRefusesNoFile()
    {
        OpenFamily();
        const QString target = m_home.filePath("moving.xml");
        QString refusal, report;
        bool defaultXml = false;
        TModalScript script;
        script
            .On<TfrmExport>([&](QWidget* dialog) {
                // Read before anything is clicked, so it is the dialog's own default. No layout is
                // chosen later either, so the file written below also rests on that default.
                defaultXml = dialog->findChild<QRadioButton*>("rbKeePassXml")->isChecked();
                // The field comes filled with a proposed name, so it must be emptied to get the
                // refusal.
                dialog->findChild<QLineEdit*>("edExportFile")->clear();
                dialog->findChild<QPushButton*>("btnExport")->click();
            })
            .On<TfRgnDialog>(Note(refusal))
            .On<TfrmExport>([&](QWidget* dialog) {
                dialog->findChild<QLineEdit*>("edExportFile")->setText(target);
                dialog->findChild<QPushButton*>("btnExport")->click();
            })
            .On<TfRgnDialog>(Note(report));
        Parts(m_window).Command("miExport")->trigger();
        QTRY_COMPARE(script.Remaining(), 0);
        QVERIFY(defaultXml);
        QCOMPARE(refusal, QStringLiteral("Name the file to export to."));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        QVERIFY(xml.contains("<KeePassFile>"));
        QVERIFY(xml.contains("<Key>PIN</Key>"));
        // PIN is declared ftString just like the user name, yet its value is expected to be marked
        // as protected.
        QVERIFY(xml.contains("<Value ProtectInMemory=\"True\">1234</Value>"));
    }

    void asksBeforeReplacingAFile()
    {
        OpenFamily();
        const QString target = m_home.filePath("taken.csv");
        {
            // The inner block closes the file at its end, so "keep" is on disk before the export
            // looks at the target.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        QString question;
        TModalScript script;
        script
            .On<TfrmExport>([&](QWidget* dialog) {
                dialog->findChild<QRadioButton*>("rbFlatCsv")->click();
                dialog->findChild<QLineEdit*>("edExportFile")->setText(target);
                dialog->findChild<QPushButton*>("btnExport")->click();
            })
            .On<TfRgnDialog>(Note(question, "No"));
        Parts(m_window).Command("miExport")->trigger();
        QTRY_COMPARE(script.Remaining(), 0);
        QCOMPARE(question, "'" + target + "' exists already. Replace it?");
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Finding the old bytes also shows that the target was not opened for writing before the
        // question was answered, since that would have truncated it.
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

    void everyControlHasAKeyAndAName()
    {
        // Built directly from a folder and a base name, so no database and no script are needed.
        // It is shown without being modal, and the test can send keys to it itself.
        TfrmExport dialog(m_home.path(), "family");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(MnemonicClashes(&dialog), QStringList());
        QCOMPARE(UnnamedControls(&dialog), QStringList());
        // The layouts (one stop: the arrows choose between them), the file,
        // its button, then the dialog's buttons.
        dialog.activateWindow();
        // Keyboard focus belongs to the active window; before activation focusWidget() could be
        // null or lie in the main window that init started.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Listed in the expected tab order, so a control added to the dialog needs its place here
        // too.
        QWidget* expected[] = {dialog.findChild<QRadioButton*>("rbKeePassXml"),
                               dialog.findChild<QLineEdit*>("edExportFile"),
                               dialog.findChild<QPushButton*>("btnExportBrowse"),
                               dialog.findChild<QPushButton*>("btnExport")};
        expected[0]->setFocus();
        // Checks a stop, then presses Tab to reach the next. With four entries i runs from 0 to 2,
        // which makes three Tabs; the last entry is compared after the loop, so no Tab leaves it.
        for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
            QCOMPARE(QApplication::focusWidget(), expected[i]);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), expected[std::size(expected) - 1]);
    }
};

QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
