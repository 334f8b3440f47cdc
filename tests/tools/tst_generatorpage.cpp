/*
 * Drives the password generator's widgets as a user would: it sets options, triggers Generate and
 * reads back the memo, labels, enabled states and strength bar. The same settings panel is tried
 * alone, inside the page and inside the modal dialog, so a value is followed from its box to the
 * passwords and, for the dialog, back to the page. Messages are caught by a TModalScript, which
 * has to be registered before the call that opens the message. The generating tests read the
 * delivered dictionary and word list through STROVA_PROGRAM_DIR.
 */
#include "../support/answers.h"
#include "../support/dialogdriver.h"
#include "../support/modalscript.h"
#include "../support/wordlist.h"
#include "dictionary.h"
#include "generatordialog.h"
#include "generatorpage.h"
#include "generatorsettings.h"
#include "linuxfilesystem.h"
#include "msgdialog.h"
#include "strength.h"
#include "strengthbar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// With STROVA_PROGRAM_DIR unset this yields /strova.dic in the root directory, so the variable
// must name the program directory before the tests start.
QString Delivered()
{
    return qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova.dic";
}

} // namespace

// Tests build their own widgets on the stack, so they share only the temporary directory and the
// file system object, and no test relies on what another left in a page.
class TestGeneratorPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Handed over by address in initTestCase, so it is a member and lives as long as the test
    // object.
    TLinuxFileSystem m_files;

private slots:
    // What the settings file keeps comes back as it went in; the dialog,
    // which has no count, keeps the rest.
    void settingsTravelAsOptions()
    {
        // The numbers and strings differ from the defaults (length 10, count 20, another template
        // and exclusion list), so a setting that SetOptions skipped would show up as its default.
        TGeneratorOptions wanted;
        wanted.type = TGeneratorSettings::ptTemplate;
        wanted.length = 17;
        wanted.count = 5;
        wanted.pattern = "Aa9-";
        wanted.exclude = "lO0";
        TGeneratorSettings page(true);
        page.SetOptions(wanted);
        QCOMPARE(page.Type(), int(TGeneratorSettings::ptTemplate));
        QCOMPARE(page.edBit->value(), 17);
        QCOMPARE(page.edCount->value(), 5);
        const TGeneratorOptions back = page.Options();
        QCOMPARE(back.type, wanted.type);
        QCOMPARE(back.length, 17);
        QCOMPARE(back.count, 5);
        QCOMPARE(back.pattern, QString("Aa9-"));
        QCOMPARE(back.exclude, QString("lO0"));
        // Built with false, the panel drops the count of 5 it is given and reports 0, while the
        // pattern still passes through.
        TGeneratorSettings dialog(false);
        dialog.SetOptions(wanted);
        QCOMPARE(dialog.Options().count, 0);
        QCOMPARE(dialog.Options().pattern, QString("Aa9-"));
    }

    // Qt Test calls initTestCase before the first test wherever it stands in the class, so the
    // file system is in place for the tests that save or read files.
    void initTestCase() { InstallFileSystem(&m_files); }

    void strengthFollowsTheLength_data()
    {
        // The figure is 8 bits for each character: 10 gives 80, 4 gives 32 and 64 gives 512. It
        // depends on the length alone, not on the ticked classes.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << 10 << "80 bit";
        QTest::newRow("shortest") << 4 << "32 bit";
        QTest::newRow("longest") << 64 << "512 bit";
    }
    void strengthFollowsTheLength()
    {
        QFETCH(int, length);
        QFETCH(QString, shown);
        TGeneratorSettings settings(true);
        // A spin box signals only a real change. Setting 10 on a panel that already holds 10 would
        // leave the label untouched and prove nothing, so another value goes in first.
        settings.edBit->setValue(length == 10 ? 11 : 10);
        settings.edBit->setValue(length);
        QCOMPARE(settings.lblBit->text(), shown);
    }

    void controlsFollowTheType_data()
    {
        // The type numbers are the button ids in the Types group, the same ids the
        // TGeneratorSettings constants name; a changed id must be changed here too.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("templateOn");
        QTest::addColumn<bool>("classesOn");
        QTest::addColumn<bool>("excludeOn");
        QTest::addColumn<bool>("phraseOn");
        QTest::newRow("casual") << 0 << false << true << true << false;
        QTest::newRow("good-looking") << 1 << false << false << false << false;
        QTest::newRow("template") << 2 << true << false << true << false;
        QTest::newRow("passphrase") << 3 << false << false << false << true;
    }
    void controlsFollowTheType()
    {
        QFETCH(int, type);
        QFETCH(bool, templateOn);
        QFETCH(bool, classesOn);
        QFETCH(bool, excludeOn);
        QFETCH(bool, phraseOn);
        TGeneratorSettings settings(true);
        // A click takes the user's path through the button's signals. The length box is expected
        // to follow the classes group, since only casual passwords take their length from it.
        settings.Types->button(type)->click();
        QCOMPARE(settings.gbPassphrase->isEnabled(), phraseOn);
        QCOMPARE(settings.edTemplate->isEnabled(), templateOn);
        QCOMPARE(settings.gbContain->isEnabled(), classesOn);
        QCOMPARE(settings.edBit->isEnabled(), classesOn);
        QCOMPARE(settings.edExclude->isEnabled(), excludeOn);
    }

    // Symbols and the passphrase settings come back as they went in; the
    // defaults leave Symbols off and make 6 words parted by a space.
    void newSettingsTravelAsOptions()
    {
        TGeneratorSettings page(true);
        QVERIFY(!page.CheckBox4->isChecked());
        QCOMPARE(page.Options().words, 6);
        QCOMPARE(page.Options().separator, QString(" "));
        QVERIFY(!page.Options().capitals);
        // Each value is unlike its default, and the separator has two characters, so a box that
        // kept just one would fail.
        TGeneratorOptions wanted;
        wanted.type = TGeneratorSettings::ptPassphrase;
        wanted.symbols = true;
        wanted.words = 9;
        wanted.separator = "::";
        wanted.capitals = true;
        page.SetOptions(wanted);
        const TGeneratorOptions back = page.Options();
        QCOMPARE(back.type, int(TGeneratorSettings::ptPassphrase));
        QVERIFY(back.symbols);
        QCOMPARE(back.words, 9);
        QCOMPARE(back.separator, QString("::"));
        QVERIFY(back.capitals);
        // Called while the panel holds a passphrase setup, so it has to change the type back as
        // well as the values. The 80 bit label shows the length is 10 again.
        page.SetDefaults();
        QCOMPARE(page.Type(), int(TGeneratorSettings::ptCasual));
        QVERIFY(!page.CheckBox4->isChecked());
        QVERIFY(page.CheckBox1->isChecked() && page.CheckBox2->isChecked() &&
                page.CheckBox3->isChecked());
        QCOMPARE(page.lblBit->text(), QString("80 bit"));
        QCOMPARE(page.edWords->value(), 6);
    }

    // Symbols alone make passwords of the punctuation less the exclusions.
    void pageMakesSymbolsLessTheExclusions()
    {
        // With the three other classes off and Symbols not yet ticked there is nothing to draw
        // from, so Generate is disabled; ticking Symbols alone is enough to enable it.
        TPasswordGeneratorPage page(Delivered());
        page.show();
        for (QCheckBox* box :
             {page.Settings->CheckBox1, page.Settings->CheckBox2, page.Settings->CheckBox3})
            box->setChecked(false);
        QVERIFY(!page.btnGenerate->isEnabled());
        page.Settings->CheckBox4->setChecked(true);
        QVERIFY(page.btnGenerate->isEnabled());
        page.Settings->edExclude->setText("!#$%&*");
        page.Settings->edBit->setValue(30);
        page.btnGenerate->click();
        // ASCII has 32 punctuation characters; less the six excluded, these 26 remain. At 20
        // passwords of 30 characters there are 600 draws, so an exclusion that was ignored would
        // hardly go unnoticed.
        const QString allowed = "\"'()+,-./:;<=>?@[\\]^_`{|}~";
        const QStringList made = page.PswMemo->toPlainText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(made.size(), 20);
        for (const QString& line : made) {
            // Trimming cannot shorten a password here, because none of the allowed symbols is
            // white space.
            const QString password = line.trimmed();
            QCOMPARE(password.size(), 30);
            for (QChar c : password)
                QVERIFY2(allowed.contains(c), qPrintable(password));
        }
    }

    // Passphrases of the words asked for, from the delivered list; the bar
    // and the figure beside the word count show N x log2(7776) bits.
    void pageMakesPassphrasesAndShowsTheirEntropy_data()
    {
        // One word is worth about 12.925 bits. Six give 77.549, shown as 77.5; four give 51.699,
        // shown as 51.7; ten give 129.248, shown as 129.2.
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("bits");
        QTest::newRow("6 words") << 6 << "77.5";
        QTest::newRow("4 words") << 4 << "51.7";
        QTest::newRow("10 words") << 10 << "129.2";
    }
    void pageMakesPassphrasesAndShowsTheirEntropy()
    {
        QFETCH(int, words);
        QFETCH(QString, bits);
        const QStringList list =
            WordsOfTheList(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/wordlist_en_eff.txt");
        QCOMPARE(list.size(), 7776);
        TPasswordGeneratorPage page(Delivered());
        page.show();
        page.Settings->Types->button(TGeneratorSettings::ptPassphrase)->click();
        page.Settings->edWords->setValue(words);
        // The separator must not occur inside a word of the list, or the split below would count
        // too many parts.
        page.Settings->edSeparator->setText("+");
        page.Settings->cbCapitals->setChecked(true);
        page.Settings->edCount->setValue(5);
        page.btnGenerate->click();
        const QStringList made = page.PswMemo->toPlainText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(made.size(), 5);
        for (const QString& line : made) {
            const QStringList parts = line.trimmed().split('+');
            QCOMPARE(parts.size(), words);
            for (const QString& part : parts) {
                // The list is searched in lower case because Capitals raises the first letter; the
                // next check makes sure that it did.
                QVERIFY2(list.contains(part.toLower()), qPrintable(part));
                QVERIFY(part[0].isUpper());
            }
        }
        QCOMPARE(page.Settings->lblWordBits->text(), bits + " bit");
        // Cuts off the strength word before the first comma, so only the entropy figure is
        // compared, whatever word goes with it.
        QCOMPARE(page.Settings->StrengthBar->Text->text().section(", ", 1),
                 bits + " bits of entropy");
        // The other types' figure stays the length's, and shows only for them.
        QCOMPARE(page.Settings->lblBit->text(), QString("80 bit"));
        // A child widget counts as visible only when its window is shown too, so this pair of
        // checks depends on the page.show() above.
        QVERIFY(!page.Settings->lblBit->isVisible());
        page.Settings->Types->button(TGeneratorSettings::ptCasual)->click();
        QVERIFY(page.Settings->lblBit->isVisible());
    }

    // The separator's usual space cannot be seen: entering the box takes
    // it whole, so that what is typed replaces it.
    void typedSeparatorReplacesTheSpace()
    {
        TPasswordGeneratorPage page(Delivered());
        page.show();
        // Keyboard focus needs a window that is really on screen, so the test waits for it before
        // moving the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.Settings->Types->button(TGeneratorSettings::ptPassphrase)->click();
        page.Settings->edSeparator->setText(" ");
        page.Settings->edSeparator->setFocus();
        // The selection may come only once events have been handled, so it is polled. Typing
        // before it is there would add the minus to the space instead of replacing it.
        QTRY_VERIFY(page.Settings->edSeparator->hasSelectedText());
        QTest::keyClick(page.Settings->edSeparator, Qt::Key_Minus);
        QCOMPARE(page.Settings->edSeparator->text(), QString("-"));
    }

    void pageMakesClearsAndResets()
    {
        TPasswordGeneratorPage page(Delivered());
        page.show();
        // Clear and Save follow the memo: disabled while it is empty, enabled once passwords are
        // made, disabled again after clearing.
        QVERIFY(!page.btnClear->isEnabled());
        page.btnGenerate->click();
        QCOMPARE(page.PswMemo->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 20);
        QVERIFY(page.btnClear->isEnabled() && page.btnSavePswAs->isEnabled());
        page.btnClear->click();
        QVERIFY(page.PswMemo->toPlainText().isEmpty());
        QVERIFY(!page.btnSavePswAs->isEnabled());
        // Generate needs a class when casual.
        for (QCheckBox* box :
             {page.Settings->CheckBox1, page.Settings->CheckBox2, page.Settings->CheckBox3})
            box->setChecked(false);
        QVERIFY(!page.btnGenerate->isEnabled());
        // Template and length are spoiled on purpose, and the classes are still unticked, so the
        // checks after Button6 see values that were really put back.
        page.Settings->edTemplate->setText("x");
        page.Settings->edBit->setValue(33);
        page.Button6->click();
        QVERIFY(page.btnGenerate->isEnabled());
        QCOMPARE(page.Settings->edTemplate->text(), QStringLiteral("AAA09-AAA09-AAA09"));
        QCOMPARE(page.Settings->edExclude->text(), QStringLiteral("0OlI1"));
        QCOMPARE(page.Settings->edBit->value(), 10);
        QCOMPARE(page.Settings->edCount->value(), 20);
        QVERIFY(page.PswMemo->toPlainText().isEmpty()); // nothing made
    }

    void shortTemplateIsRefusedAtTheField()
    {
        TPasswordGeneratorPage page(Delivered());
        page.show();
        page.Settings->SetType(TGeneratorSettings::ptTemplate);
        // Three characters, one below the minimum of 4.
        page.Settings->edTemplate->setText("AB9");
        QString message;
        TModalScript script;
        // The answer is registered before the click, because a modal message runs its own event
        // loop and the call does not return until it is closed.
        script.On<TfRgnDialog>(Note(message));
        page.btnGenerateClick();
        QCOMPARE(message,
                 QStringLiteral("The length of a template should be not less than 4 symbols"));
        QVERIFY(page.PswMemo->toPlainText().isEmpty());
    }

    void impossibleSettingsSaySoAndKeepTheResults()
    {
        TPasswordGeneratorPage page(Delivered());
        page.show();
        page.btnGenerate->click();
        const QString before = page.PswMemo->toPlainText();
        page.Settings->SetType(TGeneratorSettings::ptTemplate);
        // Each 9 stands for a digit, and with the ten digits excluded the first position already
        // has no candidate, so the message names position 1.
        page.Settings->edTemplate->setText("9999");
        page.Settings->edExclude->setText("0123456789");
        QString message;
        {
            // Each script has its own block, so the first is gone before the second is registered
            // for the same dialog type.
            TModalScript script;
            script.On<TfRgnDialog>(Note(message));
            page.btnGenerateClick();
        }
        QCOMPARE(message, QStringLiteral("Every character of template position 1 is excluded!"));
        page.Settings->edExclude->clear();
        // The hyphens stand for themselves and only the 9 varies, which makes 10 passwords; a
        // count of 11 is one too many. The exclusions are cleared first, or the digit would be
        // refused as before.
        page.Settings->edTemplate->setText("-9--");
        page.Settings->edCount->setValue(11);
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(message));
            page.btnGenerateClick();
        }
        QCOMPARE(message, QStringLiteral("These settings can make only 10 different passwords!"));
        QCOMPARE(page.PswMemo->toPlainText(), before);
    }

    void savedPasswordsAreAPrivateTextFile()
    {
        TPasswordGeneratorPage page(Delivered());
        page.btnGenerate->click();
        const QString path = m_dir.filePath("passwords.txt");
        QString error;
        QVERIFY2(page.SaveResults(path, error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Twenty line feeds for twenty passwords means the last line is ended too. No carriage
        // return may reach the file, although the generator parts passwords with CR LF.
        QCOMPARE(text.count('\n'), 20);
        QVERIFY(!text.contains('\r'));
        struct stat info
        {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the
        // owner alone.
        QCOMPARE(int(info.st_mode & 0777), 0600);
    }

    void emptyDictionarySaysItHasNoWords()
    {
        const QString empty = m_dir.filePath("empty.dic");
        QString error;
        // An empty list still makes a valid file, so the message below is about a dictionary
        // without words, not one that cannot be read.
        QVERIFY(WriteDictionary(empty, {}, error));
        TPasswordGeneratorPage page(empty);
        page.show();
        page.Settings->SetType(TGeneratorSettings::ptGoodLooking);
        QString message;
        TModalScript script;
        script.On<TfRgnDialog>(Note(message));
        page.btnGenerateClick();
        QCOMPARE(message, QStringLiteral("The dictionary holds no words."));
        QVERIFY(page.PswMemo->toPlainText().isEmpty());
    }

    // Guessable words and figures are weak whatever their length; a long
    // random mix is strong (zxcvbn's published scale: under 10^3 guesses
    // score 0, under 10^6 score 1, ... 10^10 and more score 4).
    void strengthBarSpeaksOfThePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("word");
        QTest::newRow("top word") << "password" << "weak";
        QTest::newRow("dictionary word") << "Dagger" << "weak";
        QTest::newRow("keyboard walk") << "qwertyuiop" << "weak";
        QTest::newRow("five digits") << "84731" << "weak";
        QTest::newRow("random mix") << "kG7#pQ2!xZ9@mW4$vB8&" << "strong";
        QTest::newRow("non-ASCII mix") << "Ünïcødé-Ωmega-42-Zürich-ß" << "strong";
    }
    void strengthBarSpeaksOfThePassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, word);
        TStrengthBar bar;
        QCOMPARE(bar.Bar->accessibleName(), QString("Password strength"));
        bar.SetPassword(password);
        QVERIFY2(bar.Text->text().startsWith(word + ", about 10^"), qPrintable(bar.Text->text()));
        QCOMPARE(bar.Bar->accessibleDescription(), bar.Text->text());
        // The bar reads 5 for a strong password and at most 2 for a weak one; 0 is kept for no
        // password, as checked below.
        QVERIFY(word == "strong" ? bar.Bar->value() == 5 : bar.Bar->value() <= 2);
        // The text is also the accessible description, which a screen reader may speak, so it must
        // not repeat the password.
        QVERIFY(!bar.Text->text().contains(password));
        bar.SetPassword(QString());
        QCOMPARE(bar.Bar->value(), 0);
        QVERIFY(bar.Text->text().isEmpty());
    }

    void strengthIsDescribedByScoreAndPowerOfTen_data()
    {
        // The power of ten is rounded down: 999 is just under 10^3 and shows 10^2, and 2.5e15
        // shows 10^15. The word comes from the score, with 0 and 1 both weak.
        QTest::addColumn<double>("guesses");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("text");
        QTest::newRow("score 0") << 999.0 << 0 << "weak, about 10^2 guesses";
        QTest::newRow("score 1") << 1e3 << 1 << "weak, about 10^3 guesses";
        QTest::newRow("score 2") << 5e7 << 2 << "fair, about 10^7 guesses";
        QTest::newRow("score 3") << 1e9 << 3 << "good, about 10^9 guesses";
        QTest::newRow("score 4") << 2.5e15 << 4 << "strong, about 10^15 guesses";
    }
    void strengthIsDescribedByScoreAndPowerOfTen()
    {
        QFETCH(double, guesses);
        QFETCH(int, score);
        QFETCH(QString, text);
        TStrength strength;
        strength.guesses = guesses;
        strength.score = score;
        QCOMPARE(TStrengthBar::Describe(strength), text);
    }

    // The page's bar speaks of the password on the caret's line; the
    // length's "bit" figure stays as it was.
    void pageAndDialogShowTheStrength()
    {
        TPasswordGeneratorPage page(Delivered());
        page.show();
        // Sixteen characters at 8 bits make 128, a figure apart from the default 80.
        page.Settings->edBit->setValue(16);
        page.btnGenerate->click();
        QCOMPARE(page.Settings->lblBit->text(), QString("128 bit"));
        TStrengthBar* bar = page.Settings->StrengthBar;
        QVERIFY(bar->Bar->value() > 0);
        // setPlainText leaves the caret at the start, so the bar judges the first line, until the
        // caret is moved to the end and the second line counts.
        page.PswMemo->setPlainText("password\nkG7#pQ2!xZ9@mW4$vB8&");
        QVERIFY(bar->Text->text().startsWith("weak"));
        QTextCursor cursor = page.PswMemo->textCursor();
        cursor.movePosition(QTextCursor::End);
        page.PswMemo->setTextCursor(cursor);
        QVERIFY(bar->Text->text().startsWith("strong"));
        page.btnClear->click();
        QCOMPARE(bar->Bar->value(), 0);
        // The longest passwords stay on one line each.
        page.Settings->edBit->setValue(64);
        page.btnGenerate->click();
        // The block is one password, and its layout tells how many rows it takes on screen; more
        // than one would mean that it was wrapped.
        const QTextBlock first = page.PswMemo->document()->firstBlock();
        QCOMPARE(first.text().size(), 64);
        QCOMPARE(first.layout()->lineCount(), 1);

        TGeneratorSettings settings(true);
        TfrmGenPsw dialog(settings, Delivered());
        // Text put straight into the dialog's field is judged like a generated one. The bit label
        // keeps to the default length of 10; by the 6 letters of Dagger it would say 48.
        dialog.edPSW->setText("Dagger");
        QVERIFY(dialog.Settings->StrengthBar->Text->text().startsWith("weak"));
        QCOMPARE(dialog.Settings->lblBit->text(), QString("80 bit"));
    }

    void dialogMakesOneAndTakesItsSettingsBack()
    {
        TGeneratorSettings page(true);
        // Unticked here to show that the dialog neither takes over this class from the page nor
        // hands it back, whereas the length travels both ways: 12 in, 8 out.
        page.CheckBox3->setChecked(false);
        page.edBit->setValue(12);
        QString message;
        QString made;
        TModalScript script;
        // This runs while ShowGeneratorDialog is waiting in the modal dialog. It captures locals
        // by reference, and they are declared before the script so that they outlive it.
        script.On<TfrmGenPsw>([&](QWidget* d) {
            auto* dialog = static_cast<TfrmGenPsw*>(d);
            QCOMPARE(dialog->Settings->edBit->value(), 12);
            QVERIFY(dialog->Settings->CheckBox3->isChecked()); // ticked every time
            QVERIFY(!dialog->btnOK->isEnabled());
            for (QCheckBox* box : {dialog->Settings->CheckBox1, dialog->Settings->CheckBox2,
                                   dialog->Settings->CheckBox3})
                box->setChecked(false);
            // With no class ticked this raises the message that the second handler notes, and the
            // field stays empty.
            dialog->btnGenerateClick();
            QVERIFY(dialog->edPSW->text().isEmpty());
            dialog->Settings->CheckBox3->setChecked(true);
            dialog->Settings->edBit->setValue(8);
            dialog->btnGenerateClick();
            made = dialog->edPSW->text();
            QVERIFY(dialog->btnOK->isEnabled());
            // A second request meanwhile returns at once.
            QCOMPARE(ShowGeneratorDialog(page, Delivered()), QString());
            Press(d, "OK");
        });
        // Registered after the dialog's handler but before ShowGeneratorDialog is called, which is
        // what counts.
        script.On<TfRgnDialog>(Note(message));
        const QString password = ShowGeneratorDialog(page, Delivered());
        QCOMPARE(message, QStringLiteral("Impossible combination!"));
        QCOMPARE(password, made);
        QCOMPARE(password.size(), 8);
        QCOMPARE(page.edBit->value(), 8);
        QVERIFY(!page.CheckBox3->isChecked()); // the page's classes are its own
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGeneratorPage)
#include "tst_generatorpage.moc"
