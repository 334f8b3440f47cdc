/*
 * Drives the login, password and create dialogs from outside, through the blocking functions that
 * open them. A test first queues handlers in a TModalScript, by dialog class, then makes the call;
 * the handler runs while that call is still waiting, fills boxes and presses buttons by name, and
 * the checks on the result follow once the call has returned. Handlers have to be queued before
 * the call, because it does not come back until the dialog is closed. A message box or balloon
 * raised by a dialog takes a handler of its own.
 */
#include "../support/dialogdriver.h"
#include "../support/modalscript.h"
#include "createdialog.h"
#include "logindialog.h"
#include "msgdialog.h"
#include "passworddialog.h"
#include "strengthbar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void loginAcceptsTheRightPassword()
    {
        TModalScript script;
        // QVERIFY and QCOMPARE return from the enclosing function, which here is the lambda. A
        // failed check therefore skips the rest of the handler, including the typing and the
        // button press.
        script.On<TfrmLogin>([](QWidget* d) {
            QVERIFY(static_cast<TfrmLogin*>(d)->InfoLabel->text().contains("home.svd"));
            QVERIFY(
                static_cast<TfrmLogin*>(d)->InfoLabel->text().contains("is password protected"));
            Type(d, "Edit1", "s3cret");
            Press(d, "OK");
        });
        // The prompt is handed only a digest of the password. What comes back is the plain text
        // the user typed, once it matches.
        QCOMPARE(AskDatabasePassword(DigestOfText("s3cret"), "/home/user/Documents/home.svd"),
                 QStringLiteral("s3cret"));
        // Nothing left in the script proves that the handler ran, and its checks with it.
        QCOMPARE(script.Remaining(), 0);
    }

    // Asked before the main window is shown, the prompt is centred on the screen.
    void promptWithoutAShownWindowIsCentred()
    {
        // This parent is never shown. Its own centre is (49,49), so a prompt centred on it instead
        // of on the screen would miss the mark on any ordinary screen.
        QWidget hidden;
        hidden.setGeometry(0, 0, 100, 100);
        QPoint centre, screenCentre;
        TModalScript script;
        script.On<TfrmLogin>([&](QWidget* d) {
            // Both points are measured inside the handler, while the dialog is up, and compared
            // after the call.
            centre = d->frameGeometry().center();
            screenCentre = d->screen()->availableGeometry().center();
            Press(d, "Cancel");
        });
        AskDatabasePassword(DigestOfText("x"), "/x.svd", &hidden);
        // manhattanLength adds the two distances, so the tolerance is shared: 15 across and 20
        // down make 35 and pass, 25 and 20 make 45 and fail.
        QVERIFY2((centre - screenCentre).manhattanLength() < 40,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }

    // Three tries are allowed. After the third message the call gives up by itself and returns an
    // empty string, the same result as a cancelled prompt.
    void threeWrongPasswordsCancel()
    {
        TModalScript script;
        QStringList messages;
        for (int i = 0; i < 3; ++i) {
            // A try takes two handlers, queued in the order the windows appear: the login dialog,
            // then the message box that OK raises.
            script.On<TfrmLogin>([](QWidget* d) {
                Type(d, "Edit1", "guess");
                Press(d, "OK");
            });
            script.On<QMessageBox>([&messages](QWidget* box) {
                messages << static_cast<QMessageBox*>(box)->text();
                static_cast<QMessageBox*>(box)->accept();
            });
        }
        QCOMPARE(AskDatabasePassword(DigestOfText("right"), "/x.svd"), QString());
        QCOMPARE(messages, QStringList(3, "Wrong password!"));
        // Giving up has to clear the shown state as well, not just return.
        QVERIFY(!IsLoginDialogShown());
    }

    // The second request is made from inside the handler of the first, while that prompt is open.
    // It has to return empty without a prompt of its own; the script holds one login handler, so a
    // second dialog would find none.
    void secondRequestReturnsAtOnce()
    {
        TModalScript script;
        // The starting text differs from the expected empty result, so the test fails if the
        // handler never gets as far as the second request.
        QString second = "not asked";
        int dialogs = 0;
        script.On<TfrmLogin>([&](QWidget* d) {
            for (QWidget* w : QApplication::topLevelWidgets())
                dialogs += qobject_cast<TfrmLogin*>(w) && w->isVisible() ? 1 : 0;
            second = AskDatabasePassword(DigestOfText("pw"), "/y.svd");
            static_cast<QDialog*>(d)->reject();
        });
        QCOMPARE(AskDatabasePassword(DigestOfText("pw"), "/x.svd"), QString());
        QCOMPARE(second, QString());
        QCOMPARE(dialogs, 1);
    }

    // A record without a current password makes the dialog one for setting a password, with the
    // current box and its label disabled. A record holding "old" gives "Change password" instead,
    // as in changePasswordChecksBothBoxes.
    void setPasswordHasNoCurrentBox()
    {
        TModalScript script;
        script.On<TfrmPassword>([](QWidget* d) {
            auto* dialog = static_cast<TfrmPassword*>(d);
            QCOMPARE(dialog->lblGroupName->text(), QStringLiteral("Set password"));
            QVERIFY(!dialog->Edit1->isEnabled());
            QVERIFY(!dialog->CurrentLabel->isEnabled());
            Type(d, "Edit2", "first");
            Type(d, "Edit3", "first");
            Press(d, "OK");
        });
        // The record goes both ways: it tells the dialog what the password is now and receives the
        // new one when OK succeeds.
        TPSWRecord record;
        QVERIFY(ExecutePasswordDialog(record));
        QCOMPARE(record.NewPassword, QStringLiteral("first"));
    }

    // The new database password is estimated as it is typed.
    void passwordDialogsShowTheStrength()
    {
        QStringList shown;
        TModalScript script;
        script.On<TfrmPassword>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmPassword*>(d);
            Type(d, "Edit2", "Dagger");
            // Read straight after typing, with no waiting, so the estimate has to be updated
            // within the text change itself.
            shown << dialog->Strength->Text->text();
            Type(d, "Edit2", "kG7#pQ2!xZ9@mW4$vB8&");
            shown << dialog->Strength->Text->text();
            static_cast<QDialog*>(d)->reject();
        });
        script.On<TfrmCreate>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmCreate*>(d);
            // Nothing has been typed yet, and an empty box shows no estimate at all rather than
            // "weak".
            shown << dialog->Strength->Text->text();
            Type(d, "Edit3", "password");
            shown << dialog->Strength->Text->text();
            QCOMPARE(dialog->Strength->Bar->accessibleName(), QString("Password strength"));
            static_cast<QDialog*>(d)->reject();
        });
        TPSWRecord record;
        QVERIFY(!ExecutePasswordDialog(record));
        ExecuteCreateDialog(QDir::tempPath());
        // The count is checked before the indexing below; a handler that stopped early would
        // otherwise leave shown[3] out of range.
        QCOMPARE(shown.size(), 4);
        // The exponent after 10^ is left open, so a change in the estimate's arithmetic does not
        // break the test as long as the verdict stays.
        QVERIFY2(shown[0].startsWith("weak, about 10^"), qPrintable(shown[0]));
        QVERIFY2(shown[1].startsWith("strong, about 10^"), qPrintable(shown[1]));
        QCOMPARE(shown[2], QString());
        QVERIFY2(shown[3].startsWith("weak, about 10^"), qPrintable(shown[3]));
    }

    // Covers two refusals that end differently. An unequal confirmation leaves the dialog open for
    // correction, while a wrong current password ends it with false.
    void changePasswordChecksBothBoxes()
    {
        QString balloon;
        TPSWRecord record{"old", {}};
        {
            // The block ends this script before the one for the wrong password is made.
            TModalScript script;
            script.On<TfrmPassword>([](QWidget* d) {
                QCOMPARE(static_cast<TfrmPassword*>(d)->lblGroupName->text(),
                         QStringLiteral("Change password"));
                Type(d, "Edit1", "old");
                Type(d, "Edit2", "new");
                Type(d, "Edit3", "neu");
                // The press runs the balloon and its handler to the end before it returns, so the
                // next check sees the dialog after the message.
                Press(d, "OK");
                // Still open after the message; now make them equal.
                QVERIFY(d->isVisible());
                // Type replaces the content of the box: the confirmation goes from "neu" to "new",
                // not to "neunew".
                Type(d, "Edit3", "new");
                Press(d, "OK");
            });
            script.On<TfRgnDialog>([&](QWidget* d) {
                balloon = static_cast<TfRgnDialog*>(d)->Message->text();
                Press(d, "OK");
            });
            QVERIFY(ExecutePasswordDialog(record));
            QCOMPARE(balloon, QStringLiteral("Password and confirmation not equal!"));
            QCOMPARE(record.NewPassword, QStringLiteral("new"));
        }

        TModalScript wrong;
        wrong.On<TfrmPassword>([](QWidget* d) {
            // "OLD" against "old" shows that the comparison respects case. The handler does not
            // close the dialog itself; the refusal does.
            Type(d, "Edit1", "OLD");
            Press(d, "OK");
        });
        wrong.On<TfRgnDialog>([&](QWidget* d) {
            balloon = static_cast<TfRgnDialog*>(d)->Message->text();
            Press(d, "OK");
        });
        QVERIFY(!ExecutePasswordDialog(record));
        QCOMPARE(balloon, QStringLiteral("Wrong password!"));
    }

    // Create is pressed four times with one more fault mended each time. The refusals come in a
    // fixed order, title, file name, confirmation, and the fourth press goes through.
    void createRefusesWhatIsMissing()
    {
        TModalScript script;
        QList<QPair<QString, int>> refusals;
        // Text and pointer position are noted before the click, because the click closes the
        // balloon.
        auto note = [&refusals](QWidget* d) {
            auto* dialog = static_cast<TfRgnDialog*>(d);
            refusals << qMakePair(dialog->Message->text(), dialog->PointerPosition());
            dialog->findChild<QPushButton*>("OK")->click();
        };
        script.On<TfrmCreate>([](QWidget* d) {
            auto* dialog = static_cast<TfrmCreate*>(d);
            QCOMPARE(dialog->Edit1->text(), QStringLiteral("My database"));
            Type(d, "Edit1", "");
            Press(d, "Create");
            // Focus is back at the refused box. The second half lets the test pass where the
            // application has no active window and so no focus widget.
            QVERIFY(dialog->Edit1->hasFocus() || !QApplication::focusWidget());
            Type(d, "Edit1", "Family");
            Press(d, "Create");
            Type(d, "Edit2", "/tmp/family");
            Type(d, "Edit3", "one");
            Type(d, "Edit4", "two");
            Press(d, "Create");
            Type(d, "Edit4", "one");
            Press(d, "Create");
        });
        script.On<TfRgnDialog>(note).On<TfRgnDialog>(note).On<TfRgnDialog>(note);
        const TDatabaseRec created = ExecuteCreateDialog(QDir::tempPath());
        QCOMPARE(refusals.size(), 3);
        QCOMPARE(refusals[0].first, QStringLiteral("Incorrect database title!"));
        QVERIFY(refusals[0].second == 3 || refusals[0].second == 7); // a balloon at the title box
        QCOMPARE(refusals[1].first, QStringLiteral("Wrong database file name!"));
        QVERIFY(refusals[1].second != 0);
        QCOMPARE(refusals[2].first, QStringLiteral("Password and Confirmation not equal!"));
        QCOMPARE(refusals[2].second, 0);
        // A name typed by hand is kept as typed: no extension is added.
        QCOMPARE(created.Title, QStringLiteral("Family"));
        QCOMPARE(created.FileName, QStringLiteral("/tmp/family"));
        QCOMPARE(created.Password, QStringLiteral("one"));
    }

    // Opened with the keyboard in mind: the first box has the focus, a
    // proposed text is selected so typing replaces it, labels have mnemonics.
    void dialogsOpenReadyForTyping()
    {
        TModalScript script;
        script.On<TfrmCreate>([](QWidget* d) {
            auto* dialog = static_cast<TfrmCreate*>(d);
            // Focus arrives with the window's activation, some time after the dialog is shown, so
            // the check is repeated until it holds or times out.
            QTRY_COMPARE(QApplication::focusWidget(), dialog->Edit1);
            QCOMPARE(dialog->Edit1->selectedText(), QStringLiteral("My database"));
            // A mnemonic in a QLabel works only with a buddy to pass the focus to, so both are
            // demanded. Labels without text are skipped.
            for (QLabel* label : d->findChildren<QLabel*>()) {
                if (!label->text().isEmpty())
                    QVERIFY2(label->buddy() && label->text().contains('&'),
                             qPrintable(label->text()));
            }
            Press(d, "Cancel");
        });
        ExecuteCreateDialog(QDir::tempPath());
        QCOMPARE(script.Remaining(), 0);
    }

    void wrongPasswordIsSelectedForTheNextTry()
    {
        TModalScript script;
        QString selected;
        script.On<TfrmLogin>([](QWidget* d) {
            Type(d, "Edit1", "guess");
            Press(d, "OK");
        });
        script.On<QMessageBox>([](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); });
        script.On<TfrmLogin>([&selected](QWidget* d) {
            auto* dialog = static_cast<TfrmLogin*>(d);
            // The selection is read before anything is typed, since typing replaces it. The next
            // try thus overwrites the wrong password without deleting it first.
            selected = dialog->Edit1->selectedText();
            QVERIFY(dialog->Edit1->hasFocus() || !QApplication::focusWidget());
            Type(d, "Edit1", "right");
            Press(d, "OK");
        });
        QCOMPARE(AskDatabasePassword(DigestOfText("right"), "/x.svd"), QStringLiteral("right"));
        QCOMPARE(selected, QStringLiteral("guess"));
    }

    void cancelledCreateIsEmpty()
    {
        TModalScript script;
        script.On<TfrmCreate>([](QWidget* d) { Press(d, "Cancel"); });
        // Create refuses an empty title, so an empty Title in the result can stand for a cancelled
        // dialog.
        QVERIFY(ExecuteCreateDialog(QDir::tempPath()).Title.isEmpty());
    }
};

// QTEST_MAIN supplies the application object that widgets need. The .moc has to be included after
// the class, because a Q_OBJECT class defined in a .cpp has no header for moc to work from.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
