/*
 * Opens the real group and item dialogs, works them as a user would, and checks what they write
 * back to the data objects. RunGroupDialog and RunItemDialog block until their dialog closes, so a
 * test first registers handlers with a TModalScript, in the order the dialogs will appear, and
 * then makes the call. Handlers pass what they saw to the test through captured locals, which must
 * outlive that call. The groups are built anew in each test; the default locale and the clipboard
 * are shared by the whole process.
 */
#include "../support/answers.h"
#include "../support/dialogdriver.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "datebutton.h"
#include "daycount.h"
#include "fielddialog.h"
#include "groupdialog.h"
#include "iconsdialog.h"
#include "itemdialog.h"
#include "model.h"
#include "msgdialog.h"
#include "strengthbar.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCalendarWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The container takes ownership of the group. The pointer returned is for use while the container
// lives, so tests declare the container first.
TGroupObject* AddGroup(TGroupContainer& groups, const QByteArray& name,
                       const QList<QPair<QByteArray, uint8_t>>& fields = {})
{
    TGroupObject* group = groups.Add(std::make_unique<TGroupObject>(name));
    for (const auto& [field, type] : fields)
        group->Fields.Add(std::make_unique<TField>(field, type));
    return group;
}

// Keeps the rule that an item has one value per field, in field order and of the field's type.
// Where texts is shorter than the field list, QList::value gives an empty text for the rest.
void AddItem(TGroupObject* group, const QByteArrayList& texts)
{
    auto item = std::make_unique<TItemObject>(group);
    for (int i = 0; i < group->Fields.Count(); ++i)
        item->Values.Add(TValue(group->Fields[i]->FieldType))->SetText(texts.value(i));
    group->Items.Add(std::move(item));
}

// The cast is not checked at run time, so this may be called only from a handler for
// TfrmGroupProp.
QTreeWidget* Fields(QWidget* dialog)
{
    return static_cast<TfrmGroupProp*>(dialog)->FieldsListView;
}

QStringList Rows(QWidget* dialog)
{
    QStringList rows;
    for (int i = 0; i < Fields(dialog)->topLevelItemCount(); ++i)
        rows << Fields(dialog)->topLevelItem(i)->text(0);
    return rows;
}

} // namespace

class TestEditors : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this after each test function and each data row, even a failed one, so a locale
    // set for reading dates does not leak into the next test.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    // ---- group dialog

    void duplicateNameInAnotherCaseIsRefused()
    {
        TGroupContainer groups;
        AddGroup(groups, "NEW GROUP");
        // A group that is not in the container is opened with true as the second argument; the
        // tests that edit a group from the container pass false.
        TGroupObject group("New group");
        QString message;
        bool stayed = false;
        TModalScript script;
        script.On<TfrmGroupProp>([&](QWidget* d) {
            Press(d, "OK");
            // Press returns once the message has been answered, so this sees whether OK left the
            // dialog open. It has to be read before Cancel closes it.
            stayed = d->isVisible();
            Press(d, "Cancel");
        });
        script.On<TfRgnDialog>(Note(message));
        QVERIFY(!RunGroupDialog(group, true, groups, false, nullptr));
        QCOMPARE(message, QStringLiteral("Group name 'NEW GROUP' already exists!"));
        QVERIFY(stayed);
    }

    void emptyNameIsRefusedAtTheBox()
    {
        TGroupContainer groups;
        TGroupObject group("New group");
        QString message;
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            Type(d, "edName", "");
            Press(d, "OK");
            Press(d, "Cancel");
        });
        script.On<TfRgnDialog>([&](QWidget* d) {
            message = static_cast<TfRgnDialog*>(d)->Message->text();
            QVERIFY(static_cast<TfRgnDialog*>(d)->PointerPosition() != 0);
            // The message is modal: the Press of OK in the group dialog's handler does not return
            // until this one closes it.
            Press(d, "OK");
        });
        RunGroupDialog(group, true, groups, false, nullptr);
        QCOMPARE(message, QStringLiteral("Enter a group name!"));
    }

    void groupKeepsItsNameInAnotherCase()
    {
        TGroupContainer groups;
        TGroupObject* mail = AddGroup(groups, "Mail");
        AddGroup(groups, "Web");
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            // The new name equals the group's own but for its letter case. The check for
            // duplicates must leave out the group being edited, or a change of case could not be
            // made.
            Type(d, "edName", "MAIL");
            Press(d, "OK");
        });
        QVERIFY(RunGroupDialog(*mail, false, groups, false, nullptr));
        QCOMPARE(mail->Name, QByteArray("MAIL"));
    }

    void fieldNamesDifferBeyondLetterCase()
    {
        TGroupContainer groups;
        TGroupObject group("New group");
        QString message;
        QStringList rows;
        TModalScript script;
        script.On<TfrmGroupProp>([&](QWidget* d) {
            // Each press opens a field dialog and returns when that has closed. The first adds
            // Login; the second is refused and cancelled, so the list still has one row.
            Press(d, "New field...");
            Press(d, "New field...");
            rows = Rows(d);
            Press(d, "OK");
        });
        script.On<TfrmFieldProp>([](QWidget* d) {
            Type(d, "Edit1", "Login");
            Press(d, "OK");
        });
        script.On<TfrmFieldProp>([](QWidget* d) {
            Type(d, "Edit1", "login");
            Press(d, "OK");
            Press(d, "Cancel");
        });
        script.On<TfRgnDialog>(Note(message));
        QVERIFY(RunGroupDialog(group, true, groups, false, nullptr));
        // The message gives the name in capitals, neither as it is stored nor as it was typed.
        QCOMPARE(message, QStringLiteral("Field name 'LOGIN' already exists!"));
        QCOMPARE(rows, QStringList({"Login"}));
        QCOMPARE(group.Fields.Count(), 1);
        QCOMPARE(group.Fields[0]->SourceIndex, 0);
    }

    // The values follow their fields: a deleted one goes, the others keep
    // their values in their new places, a new one starts empty.
    void deletingAndAddingFieldsKeepsTheOtherValues()
    {
        TGroupContainer groups;
        TGroupObject* group =
            AddGroup(groups, "G", {{"A", ftString}, {"B", ftString}, {"C", ftMemo}});
        AddItem(group, {"a1", "b1", "c1"});
        AddItem(group, {"a2", "b2", "c2"});
        QString question;
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            // Row 1 is field B. It stays the current row after the answer No, so the second press
            // of Delete asks about the same field.
            Fields(d)->setCurrentItem(Fields(d)->topLevelItem(1));
            Press(d, "Delete");
            Press(d, "Delete");
            Press(d, "New field...");
            Press(d, "OK");
        });
        script.On<TfRgnDialog>(Note(question, "No")); // the first time: keep it
        script.On<TfRgnDialog>(Note(question, "Yes"));
        script.On<TfrmFieldProp>([](QWidget* d) {
            Type(d, "Edit1", "D");
            Press(d, "OK");
        });
        QVERIFY(RunGroupDialog(*group, false, groups, false, nullptr));
        QCOMPARE(question, QStringLiteral("Do you really want to delete the field 'B'?"));
        // The values are moved to their fields' new places here, after the dialog, so this must
        // come before they are read by index. With B deleted and D added, a1, b1, c1 becomes a1,
        // c1 and an empty value.
        group->Items.RemapValues();
        QCOMPARE(group->Fields.Count(), 3);
        QCOMPARE(group->Fields[2]->Name, QByteArray("D"));
        for (int row = 0; row < 2; ++row) {
            const TValues& values = group->Items[row]->Values;
            const QByteArray n = QByteArray::number(row + 1);
            QCOMPARE(values[0]->Text(), "a" + n);
            QCOMPARE(values[1]->Text(), "c" + n);
            QCOMPARE(values[2]->Text(), QByteArray());
        }
    }

    void stringToDateKeepsTheDatesOnly()
    {
        // The text 5/17/2020 is a date with the month first, so the test cannot depend on the
        // locale of the machine.
        QLocale::setDefault(QLocale("en_US"));
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"When", ftString}});
        AddItem(group, {"5/17/2020"});
        AddItem(group, {"someday"});
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            Fields(d)->setCurrentItem(Fields(d)->topLevelItem(0));
            Press(d, "Edit...");
            QCOMPARE(Fields(d)->topLevelItem(0)->text(1), QStringLiteral("Date"));
            Press(d, "OK");
        });
        script.On<TfrmFieldProp>([](QWidget* d) {
            // Uses the type constant as the index, so the entries of the box must stand in the
            // order of the ft constants.
            static_cast<TfrmFieldProp*>(d)->cbTypes->setCurrentIndex(ftDate);
            Press(d, "OK");
        });
        QVERIFY(RunGroupDialog(*group, false, groups, false, nullptr));
        group->Items.RemapValues();
        // Dates are counted in days from 30 December 1899: 1 January 2020 is 43831, and 17 May is
        // 137 days later, which gives 43968. A text that is no date becomes 0, which stands for no
        // date.
        QCOMPARE(group->Items[0]->Values[0]->Date(), 43968.0);
        QCOMPARE(group->Items[1]->Values[0]->Date(), 0.0);
    }

    void templateTakesFieldsAndKeys()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"E-mail", ftString}});
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            auto* dialog = static_cast<TfrmGroupProp*>(d);
            dialog->PageControl1->setCurrentIndex(1);
            QMenu* fields = dialog->btnInsertField->menu();
            // The menu is not really opened here, so the signal is sent by hand to have the
            // group's fields put into it. The key menu is read without that.
            emit fields->aboutToShow();
            QCOMPARE(fields->actions().size(), 1);
            fields->actions().first()->trigger();
            QMenu* keys = dialog->btnInsertKey->menu();
            QCOMPARE(keys->actions().size(), 30);
            // The entry is found by its text, so the test does not depend on its place in the
            // menu.
            for (QAction* key : keys->actions()) {
                if (key->text() == "Tab")
                    key->trigger();
            }
            Press(d, "OK");
        });
        QVERIFY(RunGroupDialog(*group, false, groups, false, nullptr));
        // A field goes in as its name in angle brackets and a key as its name in braces, in the
        // order they were chosen.
        QCOMPARE(group->Template, QByteArray("<E-mail>{TAB}"));
    }

    void readOnlyGroupOpensLocked()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "Frozen", {{"F", ftString}});
        group->ReadOnly = true;
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            auto* dialog = static_cast<TfrmGroupProp*>(d);
            QVERIFY(dialog->edName->isReadOnly());
            // Goes through the locked controls in one loop and names the one that fails. The name
            // box is checked apart because it is read-only and not disabled.
            for (QWidget* locked : std::initializer_list<QWidget*>{
                     dialog->bntSelIcon, dialog->bntNewField, dialog->FieldsListView,
                     dialog->edTemplate, dialog->btnInsertField, dialog->btnInsertKey})
                QVERIFY2(!locked->isEnabled(), qPrintable(locked->objectName()));
            QVERIFY(dialog->cbReadOnly->isEnabled());
            // Where the window is not active there is no focus widget at all, which is accepted
            // too.
            QVERIFY(dialog->btnCancel->hasFocus() || !QApplication::focusWidget());
            // The controls must unlock within the dialog, before OK, while the group itself is
            // checked after the dialog has closed.
            dialog->cbReadOnly->click(); // unlocks at once
            QVERIFY(!dialog->edName->isReadOnly());
            QVERIFY(dialog->bntNewField->isEnabled());
            Press(d, "OK");
        });
        QVERIFY(RunGroupDialog(*group, false, groups, false, nullptr));
        QVERIFY(!group->ReadOnly);
    }

    void imageChooserOffersTheImageTheDialogOpenedWith()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G");
        group->IconIndex = 5;
        QList<int> offered;
        TModalScript script;
        script.On<TfrmGroupProp>([](QWidget* d) {
            Press(d, "Select Image");
            Press(d, "Select Image");
            Press(d, "OK");
        });
        script.On<TfrmIcons>([&](QWidget* d) {
            auto* chooser = static_cast<TfrmIcons*>(d);
            // The choice of 12 made in the first chooser does not change what the second one
            // offers: it is again 5, the image the group had when its dialog opened.
            offered << chooser->Chosen();
            QCOMPARE(chooser->ListView1->count(), 67);
            // The captions count from 1, while rows and IconIndex count from 0, so row 12 is
            // stored as 12.
            QCOMPARE(chooser->ListView1->item(0)->text(), QStringLiteral("1"));
            chooser->ListView1->setCurrentRow(12);
            Press(d, "OK");
        });
        script.On<TfrmIcons>([&](QWidget* d) {
            offered << static_cast<TfrmIcons*>(d)->Chosen();
            Press(d, "Cancel");
        });
        QVERIFY(RunGroupDialog(*group, false, groups, false, nullptr));
        QCOMPARE(offered, QList<int>({5, 5}));
        // Cancelling the second chooser must keep the image picked in the first.
        QCOMPARE(group->IconIndex, 12);
    }

    // ---- limits where the user types

    void textsStopAtTheFileLimits()
    {
        TGroupContainer groups;
        TGroupObject group("New group");
        QString message;
        QString name;
        TModalScript script;
        script.On<TfrmGroupProp>([&](QWidget* d) {
            auto* edit = static_cast<TfrmGroupProp*>(d)->edName;
            // All letters here take one byte in UTF-8, so 255 characters are exactly the 255 bytes
            // allowed. The cursor goes to the end without a selection, because a selection would
            // be replaced by the key and leave room for it.
            edit->setText(QString(255, 'n'));
            edit->setFocus();
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_A); // the 256th byte
            name = edit->text();
            // Said once the keystroke is over.
            QTRY_VERIFY(!message.isEmpty());
            Press(d, "Cancel");
        });
        script.On<TfRgnDialog>(Note(message));
        RunGroupDialog(group, true, groups, false, nullptr);
        QCOMPARE(name.size(), 255);
        QCOMPARE(message, QStringLiteral("This text can hold at most 255 bytes."));
    }

    void valueOfMoreThan10240BytesCannotBeEntered()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"Line", ftString}, {"Memo", ftMemo}});
        QStringList messages;
        int lineBytes = 0, memoBytes = 0;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            // One byte more than the limit of 10240.
            QGuiApplication::clipboard()->setText(QString(10241, 'x'));
            for (QWidget* editor : dialog->Editors) {
                // The count before each paste is kept, so that the line and the memo must each
                // bring exactly one message of their own.
                const qsizetype said = messages.size();
                editor->setFocus();
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                // Said once the paste is over.
                QTRY_COMPARE(messages.size(), said + 1);
            }
            lineBytes = int(TfrmItemProp::EditorText(dialog->Editors[0]).toUtf8().size());
            memoBytes = int(TfrmItemProp::EditorText(dialog->Editors[1]).toUtf8().size());
            Press(d, "Cancel");
        });
        auto note = [&](QWidget* d) {
            messages << static_cast<TfRgnDialog*>(d)->Message->text();
            Press(d, "OK");
        };
        // Two handlers, since each of the two refused pastes brings up one message.
        script.On<TfRgnDialog>(note).On<TfRgnDialog>(note);
        QVERIFY(!RunItemDialog(*group, false, nullptr));
        // An oversized paste is refused as a whole. Were it cut at the limit, the sizes would be
        // 10240.
        QCOMPARE(lineBytes, 0);
        QCOMPARE(memoBytes, 0);
        QCOMPARE(messages, QStringList(2, "This text can hold at most 10240 bytes."));
    }

    // ---- item dialog

    void itemDialogBuildsOneEditorPerField()
    {
        QLocale::setDefault(QLocale("en_US"));
        TGroupContainer groups;
        TGroupObject* group =
            AddGroup(groups, "Cards", {{"Name", ftString}, {"Notes", ftMemo}, {"Expires", ftDate}});
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("New Item"));
            QCOMPARE(int(dialog->Editors.size()), 3);
            QCOMPARE(dialog->Labels[1]->text(), QStringLiteral("Notes:"));
            QVERIFY(qobject_cast<QLineEdit*>(dialog->Editors[0]));
            QVERIFY(qobject_cast<QPlainTextEdit*>(dialog->Editors[1]));
            QCOMPARE(dialog->Editors[2]->width(), 121);
            // The focus arrives only once the window has become active, hence the wait.
            QTRY_VERIFY(dialog->Editors[0]->hasFocus());
            QVERIFY(!dialog->btnMakePsw->isEnabled());
            Type(d, "Editor0", "Anna");
            static_cast<QPlainTextEdit*>(dialog->Editors[1])->setPlainText("two\nlines");
            Press(d, "OK");
        });
        // Taken before the dialog opens, so a creation time set at any moment of the call is not
        // earlier than this.
        const double before = daycount::Now();
        std::unique_ptr<TItemObject> item = RunItemDialog(*group, false, nullptr);
        QVERIFY(item);
        QVERIFY(item->Created >= before);
        QCOMPARE(item->Values.Count(), 3);
        QCOMPARE(item->Values[0]->Text(), QByteArray("Anna"));
        QCOMPARE(item->Values[1]->Text(), QByteArray("two\nlines"));
        // A date box left empty is no error: the value is still there, with 0 for no date.
        QCOMPARE(item->Values[2]->Date(), 0.0); // left empty
    }

    void invalidDateKeepsTheDialogOnThatBox()
    {
        QLocale::setDefault(QLocale("en_US"));
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"Name", ftString}, {"Expires", ftDate}});
        QString message;
        bool focusOnDate = false;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            Type(d, "Editor0", "x");
            // OK is refused for this text. Press returns after the message has been answered, and
            // the dialog must then be open with the focus back on the date box, so that the text
            // can be corrected.
            Type(d, "Editor1", "not a date");
            Press(d, "OK");
            focusOnDate = dialog->Editors[1]->hasFocus() || !QApplication::focusWidget();
            QVERIFY(d->isVisible());
            Type(d, "Editor1", "3/15/2031");
            Press(d, "OK");
        });
        script.On<TfRgnDialog>(Note(message));
        std::unique_ptr<TItemObject> item = RunItemDialog(*group, false, nullptr);
        QCOMPARE(message, QStringLiteral("'not a date' - not valid date!\nWrite a date as 3/15/2027, "
                                         "2027-03-15 or March 15, 2027."));
        QVERIFY(focusOnDate);
        QVERIFY(item);
        QCOMPARE(item->Values.Count(), 2);
        // The first OK stored nothing; the item carries the corrected date. 15 March 2031 is 1461
        // days, four years with one leap day, after 46461 for 15 March 2027.
        QCOMPARE(item->Values[1]->Date(), 47922.0);
    }

    void calendarWritesTheChosenDay()
    {
        QLocale::setDefault(QLocale("en_US"));
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"Name", ftString}, {"Expires", ftDate}});
        QString typed, shownByButton;
        bool calendarOpened = false, startsAtTheTypedDay = false;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            Type(d, "Editor0", "x");
            Type(d, "Editor1", "2027-03-15"); // any form: the calendar opens at that day
            auto* date = d->findChild<QLineEdit*>("Editor1");
            auto* button = d->findChild<TDateButton*>("btnCalendar1");
            QVERIFY(button);
            QCOMPARE(button->accessibleName(), QString("Choose a date"));
            date->setFocus();
            // Alt+Down in the text box opens the calendar, without the button being clicked.
            QTest::keyClick(date, Qt::Key_Down, Qt::AltModifier);
            QTRY_VERIFY(button->Calendar());
            calendarOpened = true;
            QCalendarWidget* calendar = button->Calendar();
            startsAtTheTypedDay = calendar->selectedDate() == QDate(2027, 3, 15);
            // A week on with the keyboard, then Enter takes it.
            QTest::keyClick(calendar->focusWidget(), Qt::Key_Down);
            QTest::keyClick(calendar->focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(!button->Calendar());
            typed = date->text();
            // Esc leaves the box as it was.
            button->click();
            QTRY_VERIFY(button->Calendar());
            QTest::keyClick(button->Calendar()->focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!button->Calendar());
            shownByButton = date->text();
            Press(d, "OK");
        });
        std::unique_ptr<TItemObject> item = RunItemDialog(*group, false, nullptr);
        QLocale::setDefault(QLocale::system());
        QVERIFY(calendarOpened);
        QVERIFY(startsAtTheTypedDay);
        QCOMPARE(typed, QString("3/22/2027"));
        QCOMPARE(shownByButton, QString("3/22/2027"));
        QVERIFY(item);
        // 15 March 2027 is day 46461, and the week added makes 46468.
        QCOMPARE(item->Values[1]->Date(), 46468.0);
    }

    // When typing ends, the box shows the day it read with the whole year.
    void dateBoxShowsTheDateItRead_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("days");
        QTest::newRow("de_DE two-digit year") << "de_DE"
                                              << "15.3.27"
                                              << "15.03.2027" << 46461.0;
        QTest::newRow("en_US ISO") << "en_US"
                                   << "2027-03-15"
                                   << "3/15/2027" << 46461.0;
        // The -1 marks a row where no date can be read, so only the text in the box is compared.
        // It must stay as typed.
        QTest::newRow("en_US no date") << "en_US"
                                       << "soon"
                                       << "soon" << -1.0;
    }
    void dateBoxShowsTheDateItRead()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, days);
        QLocale::setDefault(QLocale(locale));
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"Name", ftString}, {"Expires", ftDate}});
        QString after;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            Type(d, "Editor0", "x");
            auto* date = d->findChild<QLineEdit*>("Editor1");
            date->clear();
            // Real keystrokes, so that the box sees the typing and the Return that ends it as it
            // would from a user.
            QTest::keyClicks(date, typed);
            // Return ends the editing; the dialog's default button is not
            // reached from a date box that refuses its text.
            QTest::keyClick(date, Qt::Key_Return);
            // The widget can still be read when Return has closed the dialog, since the handler
            // runs inside the blocking call.
            after = date->text();
            // In the rows with a proper date Return may have accepted the dialog already; Cancel
            // is for a dialog that stayed open.
            if (d->isVisible())
                Press(d, "Cancel");
        });
        // Answers the message that a refused date brings up.
        script.On<TfRgnDialog>([](QWidget* d) { Press(d, "OK"); });
        std::unique_ptr<TItemObject> item = RunItemDialog(*group, false, nullptr);
        QLocale::setDefault(QLocale::system());
        QCOMPARE(after, shown);
        if (days > 0) {
            QVERIFY(item);
            QCOMPARE(item->Values[1]->Date(), days);
        }
    }

    // A secret line has its strength under it, estimated as it is typed;
    // other fields have none.
    void secretLineShowsItsStrength()
    {
        TGroupContainer groups;
        // Site and Password have the same type, so the name is what sets the secret line apart.
        // PIN is a memo and gets no bar, which leaves one bar for three fields.
        TGroupObject* group =
            AddGroup(groups, "G", {{"Site", ftString}, {"Password", ftString}, {"PIN", ftMemo}});
        AddItem(group, {"example.org", "Dagger", "1234"});
        QString before, after;
        int bars = -1;
        TModalScript script;
        script.On<TfrmItemProp>([&](QWidget* d) {
            bars = int(d->findChildren<TStrengthBar*>().size());
            // The number in the object name is the index of the field, so Strength1 belongs to
            // Editor1.
            auto* bar = d->findChild<TStrengthBar*>("Strength1");
            QVERIFY(bar);
            before = bar->Text->text();
            Type(d, "Editor1", "kG7#pQ2!xZ9@mW4$vB8&");
            // Read right after the typing: the estimate must be up to date without the focus
            // leaving the box.
            after = bar->Text->text();
            static_cast<QDialog*>(d)->reject();
        });
        RunItemDialog(*group->Items[0], false, nullptr);
        QCOMPARE(bars, 1);
        QVERIFY2(before.startsWith("weak"), qPrintable(before));
        QVERIFY2(after.startsWith("strong"), qPrintable(after));
    }

    // A value left as it was stays exactly as stored.
    void untouchedValuesStayExact()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"Odd", ftString}, {"When", ftDate}});
        // The bytes fc and df are not valid UTF-8, so turning the text into a QString and back
        // would change them. The literal is split because the letter e is a hex digit and would be
        // taken as part of the escape before it.
        AddItem(group, {"Gr\xfc\xdf"
                        "e"});
        TItemObject* item = group->Items[0];
        // The .75 is a time of day, 18:00. A date box gives back whole days, so writing its text
        // to the value again would lose it.
        item->Values[1]->SetDate(47922.75);
        TModalScript script;
        // OK without any typing: the dialog is accepted, yet neither value may be written from its
        // editor.
        script.On<TfrmItemProp>([](QWidget* d) { Press(d, "OK"); });
        QVERIFY(RunItemDialog(*item, false, nullptr));
        QCOMPARE(item->Values[0]->Text(), QByteArray("Gr\xfc\xdf"
                                                     "e"));
        QCOMPARE(item->Values[1]->Date(), 47922.75);
    }

    void itemOfAReadOnlyGroupCannotBeStored()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "Frozen", {{"Name", ftString}});
        AddItem(group, {"kept"});
        group->ReadOnly = true;
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            // The group's lock carries over to its items: the title says so, OK is disabled and
            // the editor takes no typing. Cancel is the way out used here.
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Item properties (Read-only)"));
            QVERIFY(!dialog->btnOK->isEnabled());
            QVERIFY(static_cast<QLineEdit*>(dialog->Editors[0])->isReadOnly());
            Press(d, "Cancel");
        });
        QVERIFY(!RunItemDialog(*group->Items[0], false, nullptr));
    }

    void copyTakesTheWholeTextWithoutASelection()
    {
        TGroupContainer groups;
        TGroupObject* group = AddGroup(groups, "G", {{"Name", ftString}});
        AddItem(group, {"whole text"});
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            auto* line = static_cast<QLineEdit*>(dialog->Editors[0]);
            line->setFocus();
            QTRY_VERIFY(dialog->btnCopy->isEnabled());
            // A cursor inside the text with nothing selected. After the copy it must still be at 3
            // with no selection, so the text may not be left selected for the user to type over.
            line->setCursorPosition(3);
            dialog->btnCopy->click();
            QCOMPARE(line->cursorPosition(), 3);
            QVERIFY(!line->hasSelectedText());
            Press(d, "Cancel");
        });
        RunItemDialog(*group->Items[0], false, nullptr);
        // Read after the dialog has closed, so the copy must outlast it.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("whole text"));
    }
    // "Copy to clipboard" and "Create password" are reached by Tab after
    // the fields and work by their keys from within a field.
    void copyAndCreateWorkFromTheKeyboard()
    {
        TGroupContainer groups;
        TGroupObject* group =
            AddGroup(groups, "Web", {{"Name", ftString}, {"Password", ftString}});
        AddItem(group, {"mail", "old"});
        int made = 0;
        TPasswordCommands passwords;
        // The number shows how often a password was made. Each step below expects the next one, so
        // a key that did nothing or fired twice would be noticed.
        passwords.asSet = [&made] { return QStringLiteral("made-%1").arg(++made); };
        TModalScript script;
        script.On<TfrmItemProp>([](QWidget* d) {
            auto* dialog = static_cast<TfrmItemProp*>(d);
            // Two controls with the same Alt key would make the key presses below ambiguous.
            QCOMPARE(MnemonicClashes(dialog), QStringList());
            auto* password = static_cast<QLineEdit*>(dialog->Editors[1]);
            password->setFocus();
            QTRY_VERIFY(password->hasFocus());
            // Ctrl+G works at once, so its result is compared without waiting, unlike the button's
            // Alt key below.
            QTest::keyClick(password, Qt::Key_G, Qt::ControlModifier);
            QCOMPARE(password->text(), QStringLiteral("made-1"));
            // A button's own key presses it as a click would, a moment later.
            QTest::keyClick(password, Qt::Key_E, Qt::AltModifier);
            QTRY_COMPARE(password->text(), QStringLiteral("made-2"));
            QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("made-2"));
            // The shortcuts must leave the focus in the field, so that the user can go on typing.
            QVERIFY(password->hasFocus());

            // Tab: the field's eye, then the two buttons, then OK.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(password, Qt::Key_Tab);
            // The eyes are counted by secret field, not by field: Password is editor 1 but has eye
            // 0.
            QCOMPARE(QApplication::focusWidget(), dialog->SecretEyes[0]);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog->btnCopy);
            // The button stays enabled while it has the focus itself; if it were disabled on
            // leaving the field, Tab could not reach it.
            QVERIFY(dialog->btnCopy->isEnabled());
            QTest::keyClick(dialog->btnCopy, Qt::Key_Space);
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("made-2"));
            QTest::keyClick(dialog->btnCopy, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog->btnMakePsw);
            QVERIFY(dialog->btnMakePsw->isEnabled());
            QTest::keyClick(dialog->btnMakePsw, Qt::Key_Space);
            QTRY_COMPARE(password->text(), QStringLiteral("made-3"));
            // Sets the focus anew, so that the next Tab starts from this button wherever the press
            // before left it.
            dialog->btnMakePsw->setFocus();
            QTest::keyClick(dialog->btnMakePsw, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog->btnOK);
            // Away from the fields they rest.
            QVERIFY(!dialog->btnCopy->isEnabled());
            QVERIFY(!dialog->btnMakePsw->isEnabled());
            Press(d, "Cancel");
        });
        RunItemDialog(*group->Items[0], false, nullptr, passwords);
        // Shows that the handler did run. Its checks are inside it, so without a dialog they would
        // not have been made at all.
        QCOMPARE(script.Remaining(), 0);
    }
};

// Widgets need a full QApplication, which this macro creates. The .moc include serves the Q_OBJECT
// class defined in this source file.
QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
