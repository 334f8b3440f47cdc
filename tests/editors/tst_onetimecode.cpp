/*
 * Checks that one-time codes can be set up from pasted text or from a picture of a QR code, by
 * running the real dialogs and comparing them with outside programs. Pictures come from qrencode
 * and expected codes from oathtool, so both must be installed for these tests to pass. Dialogs
 * that block in their own event loop are answered by a TModalScript filled beforehand, and a
 * Remaining() of 0 then shows that the expected dialogs did appear. The tests share one temporary
 * folder, where each picks its own file name, so they don't depend on the order they run in.
 */
#include "../support/answers.h"
#include "../support/dialogdriver.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "itemdialog.h"
#include "model.h"
#include "msgdialog.h"
#include "onetimecodedialog.h"
#include "qrcodes.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each parameter differs from the usual TOTP defaults (SHA1, 6 digits, 30 seconds), so a reader
// that ignored one of them would show other codes. The oathtool options of the "key URI" row in
// dialogShowsTheFirstCode_data repeat these values and must change along with them.
const QString kUri = QStringLiteral(
    "otpauth://totp/Big%20Bank:bob@example.com?secret=GEZDGNBVGY3TQOJQ&issuer=Big%20Bank&"
    "algorithm=SHA256&digits=8&period=60");

// A QR code of `text` drawn by the qrencode program, as a PNG file.
bool Qrencode(const QString& text, const QString& path, const QStringList& options = {})
{
    QProcess qrencode;
    qrencode.start(QStringLiteral("qrencode"), options + QStringList{"-o", path, text});
    // waitForFinished() is also false when the program can't be started, so a missing qrencode
    // gives false here.
    return qrencode.waitForFinished() && qrencode.exitCode() == 0;
}

// The codes oathtool makes of a base32 seed from `from` to `to`.
QStringList Oathtool(const QString& seed, qint64 from, qint64 to, const QStringList& options = {})
{
    QStringList codes;
    // Both ends count: from 100 to 102 makes three runs, for 100, 101 and 102.
    for (qint64 time = from; time <= to; ++time) {
        QProcess oathtool;
        oathtool.start("oathtool", QStringList{"--base32", QStringLiteral("--now=@%1").arg(time)} +
                                       options + QStringList{seed});
        // A run that fails adds nothing, so without oathtool the list is empty and the caller
        // finds no match.
        if (oathtool.waitForFinished() && oathtool.exitCode() == 0)
            codes << QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
    }
    return codes;
}

// Splits a code in halves as the dialog shows it: "123456" becomes "123 456" and "12345678"
// becomes "1234 5678".
QString Grouped(const QString& code)
{
    return code.left(code.size() / 2) + ' ' + code.mid(code.size() / 2);
}

} // namespace

// Setting up a one-time code: pasted, or read from a picture of its QR
// code, checked by its first code; what makes no codes is never stored.
class TestOneTimeCode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    // Qt Test runs the function of the same name without _data once for each row; the column names
    // and types here must match its QFETCH lines.
    void qrCodesOfQrencodeAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("key URI") << kUri << QStringList();
        QTest::newRow("small modules, high correction")
            << kUri << QStringList{"-s", "2", "-l", "H"};
        QTest::newRow("bare seed") << QStringLiteral("MZXW6YTBOI") << QStringList{"-s", "5"};
    }
    void qrCodesOfQrencodeAreRead()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, options);
        // The rows reuse this file, each qrencode run writing over the picture before it.
        const QString path = m_folder.filePath("code.png");
        QVERIFY2(Qrencode(text, path, options), "qrencode runs (scripts/setup installs it)");
        QCOMPARE(ReadQrCodes(QImage(path)), QStringList{text});
    }

    void pictureWithoutQrCodeGivesNothing()
    {
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QCOMPARE(ReadQrCodes(blank), QStringList());
        // A null image, which is also what QImage gives for a file it can't load, must yield an
        // empty list too.
        QCOMPARE(ReadQrCodes(QImage()), QStringList());
    }

    void drawnQrCodesAreRead()
    {
        const QImage drawn = DrawQrCode(kUri, 4);
        QVERIFY(!drawn.isNull());
        // Square, with its quiet zone white.
        QCOMPARE(drawn.width(), drawn.height());
        QCOMPARE(QColor(drawn.pixel(5, 5)), QColor(Qt::white));
        QCOMPARE(ReadQrCodes(drawn), QStringList{kUri});
    }

    void dialogShowsTheFirstCode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QStringList>("options");
        // Lower case and stray spaces are deliberate: the dialog has to clean the seed before it
        // makes codes, while oathtool gets it already clean.
        QTest::newRow("bare seed") << "  mzxw 6ytb oi "
                                   << "MZXW6YTBOI" << QStringList{"--totp"};
        QTest::newRow("key URI") << kUri << "GEZDGNBVGY3TQOJQ"
                                 << QStringList{"--totp=sha256", "--digits=8", "-s60"};
    }
    void dialogShowsTheFirstCode()
    {
        QFETCH(QString, value);
        QFETCH(QString, seed);
        QFETCH(QStringList, options);
        // The dialog reads the clock itself, and a period may end while it is being built. Taking
        // the time on both sides and accepting the code of any second between them keeps the test
        // from failing at such a boundary.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        TfrmOneTimeCode dialog(value);
        const QString said = dialog.lblCode->text();
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        bool found = false;
        for (const QString& code : Oathtool(seed, before, after, options))
            found = found || said.contains(Grouped(code));
        QVERIFY2(found, qPrintable(said));
        QVERIFY(dialog.btnOK->isEnabled());
        // Value() drops only the outer spaces: "  mzxw 6ytb oi " comes back as "mzxw 6ytb oi",
        // still lower case and with its inner gaps.
        QCOMPARE(dialog.Value(), value.trimmed());
        QCOMPARE(dialog.edSecret->echoMode(), QLineEdit::Password);
        // Only the URI carries an issuer and an account; its %20 has to show as a space.
        if (value == kUri)
            QVERIFY2(said.contains("Big Bank, bob@example.com"), qPrintable(said));
        QCOMPARE(MnemonicClashes(&dialog), QStringList());
    }

    void dialogRefusesWhatMakesNoCodes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        // The "!" is outside the base32 alphabet. The next row has a good seed, so there the
        // algorithm alone is the reason to refuse.
        QTest::newRow("not base32") << "hunter2!"
                                    << "not valid base32";
        QTest::newRow("unknown algorithm") << "otpauth://totp/x?secret=MZXW6YTBOI&algorithm=MD5"
                                           << "'MD5' is not known";
    }
    void dialogRefusesWhatMakesNoCodes()
    {
        QFETCH(QString, value);
        QFETCH(QString, reason);
        TfrmOneTimeCode dialog(value);
        QVERIFY(!dialog.btnOK->isEnabled());
        QVERIFY2(dialog.lblCode->text().contains(reason), qPrintable(dialog.lblCode->text()));
        QString message;
        TModalScript script;
        // The answer must be in place before accept(), which doesn't return until the message box
        // is closed.
        script.On<TfRgnDialog>(Note(message));
        dialog.accept(); // Enter in the box reaches it too
        QCOMPARE(script.Remaining(), 0);
        QVERIFY(message.contains(reason));
        // Rejected is 0, also the result of a dialog that never finished, so this shows that
        // accept() didn't go through.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void dialogReadsTheQrCodeOfAPicture()
    {
        const QString path = m_folder.filePath("site.png");
        QVERIFY(Qrencode(kUri, path));
        // Braces are needed: with round ones, dialog(QString()) would declare a function instead
        // of an object.
        TfrmOneTimeCode dialog{QString()};
        QVERIFY(!dialog.btnOK->isEnabled());
        TModalScript script;
        script.On<QFileDialog>(Pick(path));
        dialog.btnReadImage->click();
        QCOMPARE(script.Remaining(), 0);
        QCOMPARE(dialog.Value(), kUri);
        QVERIFY(dialog.btnOK->isEnabled());
        QVERIFY(dialog.lblCode->text().contains("Big Bank"));
    }

    void dialogSaysWhenAPictureHoldsNoCode_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("said");
        QTest::newRow("no QR code") << "blank"
                                    << "No QR code was found in 'picture.png'.";
        // Any value but "blank" and "text" becomes the content of a QR code, so this picture is
        // readable but its text is unusable.
        QTest::newRow("another QR code") << "https://example.org"
                                         << "holds no one-time code";
        QTest::newRow("no picture") << "text"
                                    << "'picture.png' is no picture";
    }
    void dialogSaysWhenAPictureHoldsNoCode()
    {
        QFETCH(QString, made);
        QFETCH(QString, said);
        const QString path = m_folder.filePath("picture.png");
        // Without this, a picture left by the row before could stand in for one that wasn't
        // written.
        QFile::remove(path);
        if (made == "blank") {
            QImage blank(120, 120, QImage::Format_RGB32);
            blank.fill(Qt::white);
            QVERIFY(blank.save(path));
        } else if (made == "text") {
            // The file is closed at the end of this block, which puts its text on disk before the
            // dialog opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no picture at all");
        } else {
            QVERIFY(Qrencode(made, path));
        }
        // Starting from a working seed lets the last check show that a failed picture leaves the
        // old value alone.
        TfrmOneTimeCode dialog("MZXW6YTBOI");
        QString message;
        TModalScript script;
        script.On<QFileDialog>(Pick(path)).On<TfRgnDialog>(Note(message));
        dialog.btnReadImage->click();
        QCOMPARE(script.Remaining(), 0);
        QVERIFY2(message.contains(said), qPrintable(message));
        QCOMPARE(dialog.Value(), QStringLiteral("MZXW6YTBOI"));
    }

    // The item editor sets the field up through the dialog, and refuses a
    // seed typed into it that makes no codes.
    void itemEditorSetsUpItsCodeField()
    {
        TGroupContainer groups;
        TGroupObject* group = groups.Add(std::make_unique<TGroupObject>("Web"));
        group->Fields.Add(std::make_unique<TField>("Name", ftString));
        // The order of adding sets the index: Name is editor and value 0, this one 1. Both are
        // plain ftString, so nothing but the name marks this field as one for codes.
        group->Fields.Add(std::make_unique<TField>("2FA", ftString));
        const QString path = m_folder.filePath("setup.png");
        QVERIFY(Qrencode(kUri, path));
        TModalScript script;
        // The handlers nest: the click on btnSetUpCode opens the code dialog, whose handler clicks
        // btnReadImage, which opens the file dialog that Pick answers. Each click returns once the
        // inner dialog is closed, so the field can be checked for the URI right after it.
        script
            .On<TfrmItemProp>([](QWidget* d) {
                auto* dialog = static_cast<TfrmItemProp*>(d);
                QVERIFY(dialog->btnSetUpCode);
                QCOMPARE(dialog->btnSetUpCode->text(), QStringLiteral("Set &up one-time code..."));
                QCOMPARE(qobject_cast<QLineEdit*>(dialog->Editors[1])->echoMode(),
                         QLineEdit::Password);
                QCOMPARE(MnemonicClashes(dialog), QStringList());
                Type(d, "Editor0", "Bank");
                dialog->btnSetUpCode->click();
                QCOMPARE(qobject_cast<QLineEdit*>(dialog->Editors[1])->text(), kUri);
                Press(d, "OK");
            })
            .On<TfrmOneTimeCode>([](QWidget* d) {
                auto* dialog = static_cast<TfrmOneTimeCode*>(d);
                dialog->btnReadImage->click();
                QVERIFY(dialog->btnOK->isEnabled());
                Press(d, "OK");
            })
            .On<QFileDialog>(Pick(path));
        std::unique_ptr<TItemObject> item = RunItemDialog(*group, false, nullptr);
        QCOMPARE(script.Remaining(), 0);
        QVERIFY(item);
        QCOMPARE(item->Values[1]->GetAsText(), kUri);
    }

    void itemEditorRefusesASeedThatMakesNoCodes()
    {
        TGroupContainer groups;
        TGroupObject* group = groups.Add(std::make_unique<TGroupObject>("Web"));
        group->Fields.Add(std::make_unique<TField>("Name", ftString));
        group->Fields.Add(std::make_unique<TField>("TOTP", ftString));
        QString message;
        TModalScript script;
        script
            .On<TfrmItemProp>([](QWidget* d) {
                Type(d, "Editor0", "Bank");
                // Typed straight into the field, this skips the set-up dialog, so the item editor
                // has to make the check itself on OK.
                Type(d, "Editor1", "otpauth://totp/x?secret=MZXW6YTBOI&algorithm=MD4");
                Press(d, "OK");
                // Still open: the message kept it, and Cancel ends it.
                QVERIFY(d->isVisible());
                static_cast<QDialog*>(d)->reject();
            })
            .On<TfRgnDialog>(Note(message));
        std::unique_ptr<TItemObject> item = RunItemDialog(*group, false, nullptr);
        QCOMPARE(script.Remaining(), 0);
        // A cancelled dialog gives a null item, so the refused seed reaches no item.
        QVERIFY(!item);
        QVERIFY2(message.contains("'MD4' is not known"), qPrintable(message));
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOneTimeCode)
#include "tst_onetimecode.moc"
