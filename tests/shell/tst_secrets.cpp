/*
 * Drives the real main window with key presses, mouse clicks and scripted modal dialogs, and
 * checks what filtering, masking, printing and copying leave on the screen, in a PDF or on the
 * clipboards. Before each test a new window opens a newly written database of three groups and
 * selects the item Mail, so the tests can address groups, rows and card lines by fixed numbers.
 * The helpers at the top of the class turn names and texts into rows and pixel positions for the
 * tests to click on. Clipboard times are set in the options in memory and need ApplyOptions before
 * the copy they govern. The home folder and its settings file are shared by the whole run, so the
 * test that changes the secret words removes them again.
 */
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/ownxserver.h"
#include "../support/testdatabase.h"
#include "commandtable.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "groupbar.h"
#include "groupselector.h"
#include "itemcardpanel.h"
#include "itemdialog.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "optionsdialog.h"
#include "quickcopies.h"
#include "searchpanel.h"
#include "urlview.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>

namespace {

// Eight bullets whatever the value: the 11 characters of Mail's password and the four of the PIN
// are both expected as this string, so the dots do not give away a length.
const QString kDots(8, QChar(0x2022));

// The text of the clipboard or, with QClipboard::Selection, of the primary selection. Empty stands
// both for no data at all and for data without text.
QString ClipboardText(QClipboard::Mode mode = QClipboard::Clipboard)
{
    // mimeData() may return null when nothing is offered, hence the check before text().
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data ? data->text() : QString();
}

} // namespace

// Finding as you type, secrets kept out of sight, and the one-key copies,
// through the real window on an X server of the test's own (the primary
// selection needs one).
class TestSecrets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Installed by pointer in initTestCase, so it has to outlive each window. It is declared
    // before m_window and is therefore destroyed after it.
    TLinuxFileSystem m_files;
    // Made by init and dropped by cleanup. Pointers to its panels, groups or items must not be
    // kept from one test to the next.
    std::unique_ptr<TfrmStrova> m_window;
    // Counts the calls of init, one for each test or data row, and so gives db1.svd, db2.svd and
    // so on: no test opens a file an earlier one has changed.
    int m_serial = 0;

    // Looked up through the window on each call, because the card belongs to the window and is
    // replaced with it.
    TRichEditURL* Card() const { return Parts(m_window).ItemCard()->reItemCard; }
    QAbstractItemView* List() const { return Parts(m_window).ItemsPanel()->CurrentItemView(); }

    // Reads what the list displays, not what is stored: a row named by a secret field gives the
    // dots here.
    QString ShownName(int row) const
    {
        return Parts(m_window).ItemsPanel()->ItemList->index(row, 0).data().toString();
    }
    // The middle of the character at `position` of the card, in its viewport.
    QPoint CardPoint(int position) const
    {
        // A cursor of its own on the document: moving it leaves the card's visible cursor and
        // selection alone.
        QTextCursor cursor(Card()->document());
        cursor.setPosition(position);
        // cursorRect() answers in viewport coordinates, so the point fits mouse events sent to
        // Card()->viewport(), not to the card itself.
        const QRect before = Card()->cursorRect(cursor);
        cursor.setPosition(position + 1);
        // Halfway between the left edges of this character and the next: edges at 40 and 48 give
        // 44. Both positions must exist and lie on one visual line, or the middle falls elsewhere.
        return QPoint((before.left() + Card()->cursorRect(cursor).left()) / 2,
                      before.center().y());
    }
    // Where the card's text holds `text` (after `from`).
    int CardPosition(const QString& text, int from = 0) const
    {
        // Gives -1 when the text is not there, which CardPoint cannot use. An index into the plain
        // text serves as a document position because each paragraph end counts as one character in
        // both.
        return int(Card()->toPlainText().indexOf(text, from));
    }
    // Looks through the rows now listed, so the item's group has to be chosen first. The first row
    // with that displayed name wins, and an item whose name is masked cannot be found this way.
    void SelectItem(const char* name)
    {
        for (int row = 0; row < Parts(m_window).ItemsPanel()->ItemList->rowCount(); ++row) {
            if (ShownName(row) == QLatin1String(name)) {
                Parts(m_window).ItemsPanel()->SelectRow(row);
                return;
            }
        }
        // QFAIL records the failure and returns from this helper; the calling test runs on with
        // the selection it had.
        QFAIL(name);
    }
    void ShowSearchBar()
    {
        // The command is run for a hidden bar alone. A bar already on screen is left as it is and
        // has to have the focus or get it soon.
        if (Parts(m_window).SearchPanel()->isHidden())
            m_window->Commands()->Run(TCommand::Search);
        QVERIFY(Parts(m_window).SearchPanel()->isVisible());
        // Focus arrives through the event loop, so it is polled for. Keys typed earlier could miss
        // the box.
        QTRY_VERIFY(Parts(m_window).SearchPanel()->cbFind->hasFocus());
    }

    // The copy by which each row copies the Mail item's value.
    void Copy(const QString& how)
    {
        // CardPoint aims at the first dot; the double click has to select the whole value behind
        // the dots.
        if (how == "card") {
            // The password, hidden behind its dots.
            QTest::mouseDClick(Card()->viewport(), Qt::LeftButton, {},
                               CardPoint(CardPosition(kDots)));
            // The copy that follows is meant to act on the card's selection, so the click must
            // have brought the focus there.
            QVERIFY(Card()->hasFocus());
            m_window->Commands()->Action(TCommand::Copy)->trigger();
            return;
        }
        // The shortcuts below are sent to the list, and the menu entry is tried from the list too,
        // so that the card's selection plays no part.
        List()->setFocus();
        QTRY_VERIFY(List()->hasFocus());
        if (how == "Ctrl+Shift+C")
            QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        else if (how == "Ctrl+B")
            QTest::keyClick(List(), Qt::Key_B, Qt::ControlModifier);
        else if (how == "Ctrl+U")
            QTest::keyClick(List(), Qt::Key_U, Qt::ControlModifier);
        else
            Parts(m_window).QuickCopies()->CopyLogin->trigger(); // the context menu's entry
    }

private slots:
    void initTestCase()
    {
        // Comes before the first window starts, so that its settings live under m_home; the tests
        // read them back from data/Strova Files/strova.ini.
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
    }
    void init()
    {
        // The order matters: the window has to be active before the tests ask for focus, and the
        // group has to be chosen before SelectItem can find Mail in it.
        m_window = StartMainWindow();
        QVERIFY(m_window);
        // The same size at the start of each test, since CardPoint works from the card's laid-out
        // text.
        m_window->resize(900, 600);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial));
        // The tests count on these values. "anna" occurs in all three groups, the password has an
        // & where a word selection would stop, and the PIN makes a card whose very name is secret.
        QVERIFY(WriteTestDatabase(
            path, {{"Web",
                    {{"Name", ftString},
                     {"Login", ftString},
                     {"Password", ftString},
                     {"Address", ftString}},
                    {{"Mail", "anna", "Tr0ub4dor&3", "https://mail.example.org"},
                     {"Bank", "bob", "hunter2", "www.bank.example"}}},
                   {"Notes",
                    {{"Title", ftString}, {"Text", ftMemo}},
                    {{"Shopping", "milk\neggs"}, {"Anna's birthday", "party"}}},
                   {"Cards", {{"PIN", ftString}, {"Holder", ftString}}, {{"4321", "anna"}}}}));
        QVERIFY(m_window->Session()->Open(path));
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(0));
        SelectItem("Mail");
        // Cleared last, so that what a test finds on the clipboard was put there by the test.
        QGuiApplication::clipboard()->clear();
    }
    // Runs after a failed test as well, so the next init never meets the old window.
    void cleanup() { m_window.reset(); }

    // ---- find as you type ----

    void typingNarrowsTheListAcrossGroups()
    {
        // Starts in Notes, so finding Mail and the card shows that the search leaves the chosen
        // group.
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(1));
        ShowSearchBar();
        // Capitals find small letters: "ANN" is in Mail's login, in the title "Anna's birthday"
        // and in the card's holder, which makes three.
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "ANN");
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Parts(m_window).ItemsPanel()->ItemList->Filtered());
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 3);
        QCOMPARE(ShownName(0), QStringLiteral("Mail"));
        QCOMPARE(ShownName(1), QStringLiteral("Anna's birthday"));
        QCOMPARE(ShownName(2), kDots); // a PIN names the card: dots in the list too
        QCOMPARE(Parts(m_window).SearchPanel()->lblMatches->text(), QStringLiteral("3 matches"));
        // keyClicks adds to what is there, so the box now holds "ANNa's", and one title alone
        // contains that.
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "a's");
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 1);
        QCOMPARE(Parts(m_window).SearchPanel()->lblMatches->text(), QStringLiteral("1 match"));
        // The box now holds "ANNa'szzz". No match is told in the label and must not open a message
        // box.
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "zzz");
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 0);
        QCOMPARE(Parts(m_window).SearchPanel()->lblMatches->text(), QStringLiteral("No match"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Qt reports the two keys under different codes, so each gets a row.
    void enterGoesToTheFirstMatch_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterGoesToTheFirstMatch()
    {
        QFETCH(int, key);
        ShowSearchBar();
        // "party" stands in the Text field of an item in Notes, while the chosen group is Web.
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "party");
        // Without a selection beforehand, the item found selected below must have been selected by
        // the key.
        Parts(m_window).ItemsPanel()->ListView1->selectionModel()->clear();
        // A real keypad Enter carries the keypad modifier, so the simulated one does too.
        QTest::keyClick(Parts(m_window).SearchPanel()->cbFind, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(List()->hasFocus());
        QVERIFY(Parts(m_window).ItemsPanel()->SelectedItem());
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->Text(),
                 QByteArray("Anna's birthday"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Escape has to undo the whole search in one go: text, filter and match count are gone, the
    // focus is in the list, and the group chosen before the search is listed again.
    void escapeClearsAndReturnsToTheGroup()
    {
        TGroupObject* notes = m_window->Repository()->Groups()->At(1);
        Parts(m_window).Groups()->Select(notes);
        ShowSearchBar();
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "anna");
        QVERIFY(Parts(m_window).ItemsPanel()->ItemList->Filtered());
        QTest::keyClick(Parts(m_window).SearchPanel()->cbFind, Qt::Key_Escape);
        QVERIFY(Parts(m_window).SearchPanel()->Text().isEmpty());
        QVERIFY(!Parts(m_window).ItemsPanel()->ItemList->Filtered());
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->Group(), notes);
        // Both items of Notes, where the filter had mixed in hits from other groups.
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2);
        QVERIFY(Parts(m_window).SearchPanel()->lblMatches->text().isEmpty());
        QTRY_VERIFY(List()->hasFocus());
    }

    void choosingAGroupEndsTheFilter()
    {
        ShowSearchBar();
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "anna");
        // Cards holds a single item, hence the one row expected below.
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(2));
        QVERIFY(!Parts(m_window).ItemsPanel()->ItemList->Filtered());
        QVERIFY(Parts(m_window).SearchPanel()->Text().isEmpty());
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 1);
    }

    void deletingAFoundItemKeepsTheOthersInPlace()
    {
        ShowSearchBar();
        // Both Mail and Bank contain an "a" and come first, at rows 0 and 1; how many others
        // follow does not matter, as the count is compared with itself.
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "a");
        TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        const int before = list->rowCount();
        TItemObject* mail = list->ItemAt(0);
        QCOMPARE(mail->Values[0]->Text(), QByteArray("Mail"));
        TItemObject* bank = list->ItemAt(1);
        // The item is removed through the editor, not through the list, so the filtered model has
        // to notice it by itself. The pointer mail is not used after this.
        QVERIFY(m_window->Session()->Editor()->RemoveItem(*mail, m_window->Session()->DataFolder));
        QCOMPARE(list->rowCount(), before - 1);
        // Bank moves up from row 1 to row 0, and row lookup and the item's own Index, once 1 and
        // now 0, must agree with that.
        QCOMPARE(list->ItemAt(0), bank);
        QCOMPARE(list->RowOf(bank), 0);
        QCOMPARE(bank->Index, 0);
    }

    void f3WalksFromHitToHit()
    {
        ShowSearchBar();
        QTest::keyClicks(Parts(m_window).SearchPanel()->cbFind, "anna");
        QString asked;
        // The handler has to be in place before the key is pressed: a modal dialog runs its own
        // event loop, and keyClick does not return until it is closed.
        TModalScript script;
        script.On<TfRgnDialog>(Note(asked, "No"));
        QTest::keyClick(Parts(m_window).SearchPanel()->cbFind, Qt::Key_F3);
        QCOMPARE(asked, QStringLiteral("Find next?"));
        // After the answer "No" the search stays on the first hit.
        QCOMPARE(Parts(m_window).ItemsPanel()->SelectedItem()->Values[0]->Text(), QByteArray("Mail"));
    }

    // ---- secrets out of sight ----

    void secretsShowAsDots()
    {
        QCOMPARE(Parts(m_window).CardLines().mid(0, 9),
                 QStringList({"Name:", "Mail", "", "Login:", "anna", "", "Password:", kDots, ""}));
        QVERIFY(!Card()->toPlainText().contains("Tr0ub4dor"));
        // One eye button for each secret field, and Password is the one such field here.
        QCOMPARE(Parts(m_window).ItemCard()->EyeButtons.size(), std::size_t(1));
        QCOMPARE(Parts(m_window).ItemCard()->EyeButtons[0]->accessibleName(), QStringLiteral("Show password"));
        // With the card put away, Details hides it as well.
        m_window->ToggleItemCard();
        Parts(m_window).ListView1SelectItem();
        QStringList details;
        // The labels are collected and searched together, so the password would be noticed in
        // whichever of them it turned up.
        for (auto* entry : Parts(m_window).CommonPanel()->Section("Details")->findChildren<QLabel*>())
            details << entry->text();
        QVERIFY(details.contains("Password: " + kDots));
        QVERIFY(!details.join(' ').contains("Tr0ub4dor"));
        // Toggled a second time, the card is on screen again when the test ends.
        m_window->ToggleItemCard();
    }

    void eyeButtonAndCtrlHShowAndHide()
    {
        QToolButton* eye = Parts(m_window).ItemCard()->EyeButtons.at(0);
        QVERIFY(eye->isVisible());
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(Parts(m_window).CardLines().at(7), QStringLiteral("Tr0ub4dor&3"));
        // The button is fetched again after the click instead of trusting the earlier pointer, in
        // case the card has rebuilt its buttons.
        QCOMPARE(Parts(m_window).ItemCard()->EyeButtons.at(0)->accessibleName(),
                 QStringLiteral("Hide password"));
        // Sent to the list, not to the card: the shortcut must work from there too.
        QTest::keyClick(List(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(Parts(m_window).CardLines().at(7), kDots);
        QTest::keyClick(List(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(Parts(m_window).CardLines().at(7), QStringLiteral("Tr0ub4dor&3"));
        // Another item comes hidden again.
        SelectItem("Bank");
        QCOMPARE(Parts(m_window).CardLines().at(7), kDots);
    }

    void editorMasksSecretsUntilAsked()
    {
        TModalScript script;
        // The lambda runs while EditItem below is waiting for the dialog, so it has to close the
        // dialog itself with reject.
        script.On<TfrmItemProp>([](QWidget* widget) {
            auto* dialog = static_cast<TfrmItemProp*>(widget);
            // Editors follow the order of the group's fields: 1 is Login, 2 is Password.
            auto* password = qobject_cast<QLineEdit*>(dialog->Editors.at(2));
            auto* login = qobject_cast<QLineEdit*>(dialog->Editors.at(1));
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QCOMPARE(login->echoMode(), QLineEdit::Normal);
            QCOMPARE(dialog->SecretEyes.size(), std::size_t(1));
            QToolButton* eye = dialog->SecretEyes[0];
            QCOMPARE(eye->accessibleName(), QStringLiteral("Show password"));
            QTest::mouseClick(eye, Qt::LeftButton);
            QCOMPARE(password->echoMode(), QLineEdit::Normal);
            QCOMPARE(eye->accessibleName(), QStringLiteral("Hide password"));
            QCOMPARE(password->text(), QStringLiteral("Tr0ub4dor&3"));
            // Selected while shown, it does not stay in the primary selection.
            password->setFocus();
            // Ctrl+A selects the shown password. Giving up the primary selection may take a turn
            // of the event loop, hence the polling.
            QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
            QTRY_VERIFY(!QGuiApplication::clipboard()->ownsSelection());
            QVERIFY(!ClipboardText(QClipboard::Selection).contains("Tr0ub4dor"));
            dialog->reject();
        });
        m_window->EditItem();
        // Nothing left in the script proves that the dialog did open and the checks inside the
        // lambda were run.
        QCOMPARE(script.Remaining(), 0);
    }

    void secretMemoHidesBehindDots()
    {
        // An item that is built for Notes but never added to it. It is declared before the dialog
        // that refers to it and so outlives it.
        TItemObject item(m_window->Repository()->Groups()->At(1), TItemObject::TLoaded{});
        // Values go in the order and with the types of the group's fields: Title as a string, then
        // Text as a memo.
        item.Values.Add(TValue(ftString))->SetText("Safe");
        item.Values.Add(TValue(ftMemo))->SetText("line one\nline two");
        // The last argument is the list of secret words. Naming "Text" there turns an otherwise
        // ordinary memo into a secret.
        TfrmItemProp dialog(item, false, false, {}, nullptr, nullptr, {QStringLiteral("Text")});
        dialog.show();
        auto* memo = qobject_cast<QPlainTextEdit*>(dialog.Editors.at(1));
        // A memo cannot show dots as a line edit does, so a separate line edit stands in its
        // place; the eye button swaps the two.
        auto* dots = dialog.findChild<QLineEdit*>("Editor1Hidden");
        QVERIFY(memo && dots);
        QVERIFY(memo->isHidden());
        QCOMPARE(dots->text(), kDots);
        dialog.SecretEyes.at(0)->click();
        QVERIFY(memo->isVisible());
        QVERIFY(dots->isHidden());
        QCOMPARE(memo->toPlainText(), QStringLiteral("line one\nline two"));
    }

    void printingMasksUnlessAsked_data()
    {
        QTest::addColumn<bool>("showSecrets");
        QTest::newRow("as dots") << false;
        QTest::newRow("shown when asked") << true;
    }
    void printingMasksUnlessAsked()
    {
        QFETCH(bool, showSecrets);
        // What the screen shows does not decide.
        Parts(m_window).ItemCard()->ToggleSecrets();
        // Both rows write to the same path; the second run replaces the first PDF.
        const QString pdf = m_home.filePath("card.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(Parts(m_window).ItemCard()->Print(printer, QString(), showSecrets));
        QProcess text;
        // The dash makes pdftotext write to its standard output. The program has to be installed,
        // or waitForFinished returns false and the test fails.
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // The login is printed in either case. Finding it shows that the text could be read at
        // all, without which a missing password would prove nothing.
        QVERIFY2(printed.contains("anna"), qPrintable(printed));
        // Either the password or the dots are printed, never both: false expects dots and no
        // password, true the reverse.
        QCOMPARE(printed.contains("Tr0ub4dor&3"), showSecrets);
        QCOMPARE(printed.contains(kDots), !showSecrets);
    }

    // The card is printed through a preview, from File > Print... and the
    // toolbar alike; a print that fails says so.
    void printingGoesThroughThePreview()
    {
        QAction* print = m_window->Commands()->Action(TCommand::Print);
        QVERIFY(print->isEnabled());
        int previews = 0;
        {
            TModalScript script;
            // Each handler answers one dialog, so two are needed for the two triggers.
            for (int i = 0; i < 2; ++i) {
                script.On<QPrintPreviewDialog>([&previews](QWidget* dialog) {
                    ++previews;
                    QVERIFY(dialog->findChild<QAction*>("acPrintSecrets"));
                    // Rejecting closes the preview without printing. Until then the trigger that
                    // opened it does not return.
                    static_cast<QDialog*>(dialog)->reject();
                });
            }
            print->trigger();
            m_window->Commands()->Action(TCommand::PrintCard)->trigger();
        }
        // Counted apart from the script, so that a command which opened no preview shows up here.
        QCOMPARE(previews, 2);
        // With no card on display there is nothing to print. The command states are refreshed by
        // hand before they are checked.
        Parts(m_window).ClearItemCard();
        Parts(m_window).UpdateCommandStates();
        QVERIFY(!print->isEnabled());
    }

    void aFailedPrintSaysWhy()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so opening the file fails and the message has to give the
        // full path.
        printer.setOutputFileName("/nonexistent/folder/card.pdf");
        QString said;
        TModalScript script;
        script.On<TfRgnDialog>(Note(said));
        QVERIFY(!m_window->PrintCardTo(printer, false));
        QCOMPARE(said, QStringLiteral("The item card was not printed: "
                                      "\"/nonexistent/folder/card.pdf\" cannot be written."));
        // The same path to a file that can be written makes the PDF.
        const QString pdf = m_home.filePath("printed.pdf");
        printer.setOutputFileName(pdf);
        // The same printer is used again with a new path. True asks for the secrets in the clear,
        // which is why the password is looked for in the PDF.
        QVERIFY(m_window->PrintCardTo(printer, true));
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        QVERIFY(text.readAllStandardOutput().contains("Tr0ub4dor&3"));
    }

    void optionsChooseTheSecretWords()
    {
        TModalScript script;
        script.On<TfrmOptions>([](QWidget* widget) {
            auto* dialog = static_cast<TfrmOptions*>(widget);
            QVERIFY(dialog->edSecretWords->text().startsWith("Password, Passwort, Mot de passe"));
            // Spaces and empty entries are to be dropped: " login ,, " is stored as "login". It
            // matches the field "Login" whatever the capitals.
            dialog->edSecretWords->setText(QStringLiteral(" login ,, "));
            dialog->btnOK->click();
        });
        m_window->ShowOptions();
        QCOMPARE(Parts(m_window).CardLines().at(4), kDots);
        QCOMPARE(Parts(m_window).CardLines().at(7), QStringLiteral("Tr0ub4dor&3"));
        QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("SecSettings/SecretFields").toString(), QStringLiteral("login"));
        // The next start reads them back.
        m_window.reset();
        m_window = StartMainWindow();
        QCOMPARE(Parts(m_window).Options().secretWords, QStringList({"login"}));
        // The settings file outlives this test. Left in place, the word would make later tests
        // show passwords and hide logins.
        ini.remove("SecSettings/SecretFields");
    }

    // ---- copies ----

    void oneKeyCopiesTakeTheValue_data()
    {
        QTest::addColumn<bool>("fromCard");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("copied");
        // The table holds keys and modifiers as plain integers; the test turns them back into Qt's
        // types.
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        // Two places times three shortcuts gives six rows. The expected value is the same whether
        // the key is pressed in the card or in the list.
        for (bool card : {false, true}) {
            const char* where = card ? "card" : "list";
            QTest::addRow("%s: Ctrl+Shift+C, the password", where)
                << card << int(Qt::Key_C) << ctrlShift << "Tr0ub4dor&3";
            QTest::addRow("%s: Ctrl+B, the user name", where)
                << card << int(Qt::Key_B) << ctrl << "anna";
            QTest::addRow("%s: Ctrl+U, the address", where)
                << card << int(Qt::Key_U) << ctrl << "https://mail.example.org";
        }
    }
    void oneKeyCopiesTakeTheValue()
    {
        QFETCH(bool, fromCard);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, copied);
        // The cast gives both branches one type, as the two pointers are of unrelated derived
        // classes.
        QWidget* target = fromCard ? static_cast<QWidget*>(Card()) : List();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ClipboardText(), copied);
        // A copy is meant for the clipboard alone and must not turn up in the primary selection,
        // which a middle click would paste.
        QVERIFY(ClipboardText(QClipboard::Selection) != copied);
    }

    void copiesAreClearedAfterTheSetTime()
    {
        // In seconds. Changed in memory first; ApplyOptions then puts it to use.
        Parts(m_window).Options().clearClipboardAfter = 1;
        m_window->ApplyOptions();
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ClipboardText(), QStringLiteral("Tr0ub4dor&3"));
        // A hint that clipboard managers following KDE's convention read: data marked "secret" is
        // not to be kept in their history.
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"),
                 QByteArray("secret"));
        // The limit is far above the one second set, to allow for a slow machine; the wait ends as
        // soon as the text is gone.
        QTRY_VERIFY_WITH_TIMEOUT(ClipboardText().isEmpty(), 30000);
    }

    // ---- what the status bar says of a copy ----

    void copyIsNamedAndCountedDownToTheClearing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("Ctrl+Shift+C") << "Ctrl+Shift+C" << "Password" << "Tr0ub4dor&3";
        QTest::newRow("Ctrl+B") << "Ctrl+B" << "Login" << "anna";
        QTest::newRow("Ctrl+U") << "Ctrl+U" << "Address" << "https://mail.example.org";
        QTest::newRow("the context menu") << "menu" << "Login" << "anna";
        QTest::newRow("the card's selection, Edit > Copy") << "card" << "Password"
                                                           << "Tr0ub4dor&3";
    }
    void copyIsNamedAndCountedDownToTheClearing()
    {
        QFETCH(QString, how);
        QFETCH(QString, field);
        QFETCH(QString, value);
        Parts(m_window).Options().clearClipboardAfter = 2;
        m_window->ApplyOptions();
        // Set up before the copy, so that the very first message is recorded.
        QSignalSpy said(m_window->statusBar(), &QStatusBar::messageChanged);
        Copy(how);
        QCOMPARE(ClipboardText(), value);
        // The pattern for each message of the count, such as "Login copied — clears in 2 s". The
        // dash is outside Latin-1, hence fromUtf8.
        const QString counting = field + QString::fromUtf8(" copied — clears in %1 s");
        QCOMPARE(m_window->statusBar()->currentMessage(), counting.arg(2));
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty() && said.last().value(0) == "Clipboard cleared",
                                 30000);
        QVERIFY(ClipboardText().isEmpty());
        // Down from 2 to the clearing, a second at a time as the loop sees
        // them, and never the value.
        QStringList messages;
        // The status bar also signals an empty text when a message is taken away; those are left
        // out.
        for (const QList<QVariant>& message : std::as_const(said))
            if (!message.value(0).toString().isEmpty())
                messages << message.value(0).toString();
        QCOMPARE(messages.first(), counting.arg(2));
        // One more than the starting figure, so that the first message with 2 passes the strict
        // comparison.
        int last = 3;
        // Stops before the last entry, which is "Clipboard cleared" and has no figure.
        for (qsizetype i = 0; i + 1 < messages.size(); ++i) {
            // The second word from the end: "Login copied — clears in 2 s" gives "2".
            const QString figure = messages[i].section(' ', -2, -2);
            QCOMPARE(messages[i], counting.arg(figure));
            // The figure must fall each time but may skip: 2 and then the clearing is fine on a
            // slow machine, 2 and 2 again is not.
            QVERIFY2(figure.toInt() < last, qPrintable(messages.join(" / ")));
            last = figure.toInt();
        }
        for (const QString& message : std::as_const(messages))
            QVERIFY(!message.contains(value));
    }

    void withoutClearingTheCopyIsOnlyNamed()
    {
        // Zero switches the clearing off, so there is nothing to count down to.
        Parts(m_window).Options().clearClipboardAfter = 0;
        m_window->ApplyOptions();
        QSignalSpy said(m_window->statusBar(), &QStatusBar::messageChanged);
        Copy("Ctrl+B");
        QCOMPARE(ClipboardText(), QStringLiteral("anna"));
        // Whatever the copy set off comes before a call queued after it.
        bool after = false;
        QMetaObject::invokeMethod(this, [&] { after = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(after);
        // A single message in all: the copy is named once, without a time and without a later
        // update.
        QCOMPARE(said.count(), 1);
        QCOMPARE(said.first().value(0).toString(), QStringLiteral("Login copied"));
    }

    void aLaterCopyReplacesTheCountdown()
    {
        Parts(m_window).Options().clearClipboardAfter = 30;
        m_window->ApplyOptions();
        Copy("Ctrl+Shift+C");
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QString::fromUtf8("Password copied — clears in 30 s"));
        // Recording starts after the first copy, so any message about Password found below would
        // come from a countdown that should have ended.
        QSignalSpy said(m_window->statusBar(), &QStatusBar::messageChanged);
        Copy("Ctrl+B");
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QString::fromUtf8("Login copied — clears in 30 s"));
        // Tools > Clear clipboard ends the count; nothing more of the first copy is said.
        m_window->Commands()->Action(TCommand::ClearClipboard)->trigger();
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Clipboard cleared"));
        QVERIFY(ClipboardText().isEmpty());
        for (const QList<QVariant>& message : std::as_const(said))
            QVERIFY(!message.value(0).toString().startsWith("Password"));
    }

    void contextMenusNameTheFields()
    {
        // Both menus share the same actions of QuickCopies, so their texts have to be right each
        // time either menu opens.
        for (QMenu* menu : {Parts(m_window).PopupMenu1(), Parts(m_window).CardMenu()}) {
            // Emitted by hand: it brings the entries up to date as opening would, without a popup
            // on screen that takes the input.
            emit menu->aboutToShow();
            QCOMPARE(Parts(m_window).QuickCopies()->CopySecret->text(), QStringLiteral("Copy Password"));
            QCOMPARE(Parts(m_window).QuickCopies()->CopyLogin->text(), QStringLiteral("Copy Login"));
            QVERIFY(Parts(m_window).QuickCopies()->OpenAddress->isEnabled());
            QVERIFY(menu->actions().contains(Parts(m_window).QuickCopies()->CopySecret));
            emit menu->aboutToHide();
        }
        // An item with no address offers none.
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(1));
        // Notes has neither a password nor an address field, so those entries are switched off,
        // while the login entry takes the field Text.
        emit Parts(m_window).PopupMenu1()->aboutToShow();
        QVERIFY(!Parts(m_window).QuickCopies()->CopyAddress->isEnabled());
        QVERIFY(!Parts(m_window).QuickCopies()->CopySecret->isEnabled());
        QCOMPARE(Parts(m_window).QuickCopies()->CopyLogin->text(), QStringLiteral("Copy Text"));
        emit Parts(m_window).PopupMenu1()->aboutToHide();
    }

    void doubleClickCopiesTheWholeValue_data()
    {
        QTest::addColumn<QString>("clickedIn");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("copied");
        // A plain word selection would stop at the &, which is why the click goes beyond it.
        QTest::newRow("a shown password, past its &") << "4dor&3" << true << 2 << "Tr0ub4dor&3";
        QTest::newRow("a hidden password") << kDots << false << 2 << "Tr0ub4dor&3";
        QTest::newRow("a triple click adds no line break") << "anna" << false << 3 << "anna";
        QTest::newRow("an address") << "example.org" << false << 2
                                    << "https://mail.example.org";
    }
    void doubleClickCopiesTheWholeValue()
    {
        QFETCH(QString, clickedIn);
        QFETCH(bool, shown);
        QFETCH(int, clicks);
        QFETCH(QString, copied);
        if (shown)
            Parts(m_window).ItemCard()->ToggleSecrets();
        // Aims at the last character of the text given: "4dor&3" starts at offset 5 of the
        // password, and 5 + 6 - 1 = 10 is its final 3, past the &.
        const QPoint at = CardPoint(CardPosition(clickedIn) + int(clickedIn.size()) - 1);
        QTest::mouseDClick(Card()->viewport(), Qt::LeftButton, {}, at);
        // A click right after a double click at the same point counts as a triple click, which
        // normally selects the paragraph.
        if (clicks == 3)
            QTest::mouseClick(Card()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(Card()->hasFocus());
        // The window's own copy command; Ctrl+C in the card is tried separately below, from an
        // emptied clipboard.
        m_window->CopyToClipboard();
        QCOMPARE(ClipboardText(), copied);
        // Ctrl+C in the card gives the same.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(Card(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ClipboardText(), copied);
    }

    void aMemoIsCopiedWithItsOwnLineBreaksOnly()
    {
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(1));
        SelectItem("Shopping");
        // The click lands in the second line of the memo, yet both lines have to be copied, joined
        // by the one line break that was stored.
        QTest::mouseDClick(Card()->viewport(), Qt::LeftButton, {}, CardPoint(CardPosition("eggs")));
        m_window->CopyToClipboard();
        QCOMPARE(ClipboardText(), QStringLiteral("milk\neggs"));
    }

    void noSecretReachesThePrimarySelection()
    {
        Parts(m_window).Options().clearClipboardAfter = 1;
        m_window->ApplyOptions();
        Parts(m_window).ItemCard()->ToggleSecrets();
        // Dragged over by the mouse, from the login to the address.
        const QPoint from = CardPoint(CardPosition("anna"));
        // The password lies between Login and Address, so the drag runs right across it while it
        // is shown in the clear.
        const QPoint to = CardPoint(CardPosition("mail.example"));
        QTest::mousePress(Card()->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Card()->viewport(), to);
        QTest::mouseRelease(Card()->viewport(), Qt::LeftButton, {}, to);
        // The selection is handed over through the event loop; reading before that could find the
        // old content.
        QTRY_VERIFY(QGuiApplication::clipboard()->ownsSelection());
        const QString primary = ClipboardText(QClipboard::Selection);
        // The neighbouring login is there as selected, but the secret is replaced by dots although
        // the card shows it.
        QVERIFY2(primary.contains("anna") && primary.contains(kDots), qPrintable(primary));
        QVERIFY(!primary.contains("Tr0ub4dor"));
        // What Strova put there goes with the clipboard time.
        QTRY_VERIFY_WITH_TIMEOUT(ClipboardText(QClipboard::Selection).isEmpty(), 30000);
        // A double-clicked secret does not go there at all.
        QTest::mouseDClick(Card()->viewport(), Qt::LeftButton, {},
                           CardPoint(CardPosition("Tr0ub4dor")));
        // Whatever the click set off comes before a call queued after it.
        bool after = false;
        QMetaObject::invokeMethod(this, [&] { after = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(after);
        QVERIFY(!ClipboardText(QClipboard::Selection).contains("Tr0ub4dor"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included after it, as below.
STROVA_OWN_X_SERVER_MAIN(TestSecrets)
#include "tst_secrets.moc"
