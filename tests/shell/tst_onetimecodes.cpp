/*
 * Checks one-time code fields through a running window: the card with its ring, the ways of
 * copying, the QR window and the refusal of a seed that can't be read. For each test init opens a
 * new window on a newly written database and selects "Mail". Expected codes come from the oathtool
 * program, which has to be installed, and are made for the seconds before and after an action
 * because a code may change in between. Clipboard, focus and timers work with a delay, so the
 * tests poll for them.
 */
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/ownxserver.h"
#include "../support/testdatabase.h"
#include "codeqrwindow.h"
#include "codering.h"
#include "commandtable.h"
#include "databasesession.h"
#include "groupselector.h"
#include "itemcardpanel.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "otpsettings.h"
#include "qrcodes.h"
#include "quickcopies.h"
#include "urlview.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace {

// Eight dots whatever the length of the value: the passwords of "Mail" and "Bank" have 11 and 7
// characters and look the same.
const QString kDots(8, QChar(0x2022));
// "foobar" in base32, and the key URI of an 8-digit SHA-256 code.
const char kSeed[] = "MZXW6YTBOI";
// No period is given, so the standard 30 seconds apply.
const char kUri[] = "otpauth://totp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8";

// mimeData() may be null on an empty clipboard; that reads as an empty string here.
QString ClipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->text() : QString();
}

// The code oathtool makes of a base32 seed at `time`.
QString Oathtool(const QString& seed, qint64 time, const QStringList& options = {})
{
    // SHA-1 unless the options name another.
    QStringList arguments{QStringLiteral("--base32"), QStringLiteral("--now=@%1").arg(time)};
    // A second --totp would compete with one such as --totp=sha256 from the options, so the plain
    // one is added only when they have none.
    if (options.filter(QStringLiteral("--totp")).isEmpty())
        arguments << QStringLiteral("--totp");
    QProcess oathtool;
    oathtool.start(QStringLiteral("oathtool"), arguments + options + QStringList{seed});
    // A program that is not installed ends up here as well. The text returned can't equal a code,
    // so the comparing test fails instead of passing by accident.
    if (!oathtool.waitForFinished() || oathtool.exitCode() != 0)
        return QStringLiteral("oathtool failed");
    return QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
}

// The codes oathtool makes from `from` to `to`: one, or two when a new
// code began in between.
QStringList OathtoolBetween(const QString& seed, qint64 from, qint64 to,
                            const QStringList& options = {})
{
    // From 59 to 60 with 30 seconds a code, the counter goes from 1 to 2 and the list holds both
    // codes. If no new code began, it holds the same one twice, which does no harm to a search.
    QStringList codes{Oathtool(seed, from, options)};
    if (to != from)
        codes << Oathtool(seed, to, options);
    return codes;
}

// Splits in the middle, as the card does: 123456 becomes "123 456" and an 8-digit code two groups
// of four.
QString Grouped(const QString& code)
{
    return code.left(code.size() / 2) + QLatin1Char(' ') + code.mid(code.size() / 2);
}

} // namespace

// One-time code fields in the window: the card shows the code and its time,
// never the seed; Ctrl+T and the menus copy the code.
class TestOneTimeCodes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // Counts the databases written, so that each run of init gets a file name of its own in the
    // shared home.
    int m_serial = 0;

    TRichEditURL* Card() const { return Parts(m_window).ItemCard()->reItemCard; }
    QAbstractItemView* List() const { return Parts(m_window).ItemsPanel()->CurrentItemView(); }
    // Compares the first value of each row, which is the name in the test database. QFAIL marks
    // the test as failed but returns only from this helper, so the caller runs on.
    void SelectItem(const char* name)
    {
        TItemListModel* list = Parts(m_window).ItemsPanel()->ItemList;
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->ItemAt(row)->Values[0]->Text() == name) {
                Parts(m_window).ItemsPanel()->SelectRow(row);
                return;
            }
        }
        QFAIL(name);
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
    }
    // Builds everything anew for each test and each data row, so options or a lock left by one
    // can't reach the next.
    void init()
    {
        m_window = StartMainWindow();
        QVERIFY(m_window);
        m_window->resize(900, 600);
        // Keys and focus go to the active window only.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const QString path = m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial));
        // The code's field before the password: Ctrl+Shift+C still copies the password.
        QVERIFY(WriteTestDatabase(
            path, {{"Web",
                    {{"Name", ftString}, {"TOTP", ftString}, {"Password", ftString}},
                    {{"Mail", kSeed, "Tr0ub4dor&3"},
                     {"Bank", kUri, "hunter2"},
                     {"Broken", "not base32!", "x"},
                     {"Quick", "otpauth://totp/q?secret=MZXW6YTBOI&period=1", "y"}}}}));
        QVERIFY(m_window->Session()->Open(path));
        Parts(m_window).Groups()->Select(m_window->Repository()->Groups()->At(0));
        SelectItem("Mail");
        // Last of all, so that a test waiting for text on the clipboard can't be satisfied by what
        // an earlier one copied.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { m_window.reset(); }

    void cardShowsTheCodeAndItsTimeNotTheSeed_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("bare seed")
            << QByteArray("Mail") << QString::fromLatin1(kSeed) << QStringList();
        // oathtool takes only the secret, so the algorithm and the number of digits in the URI are
        // passed as options.
        QTest::newRow("key URI") << QByteArray("Bank") << QStringLiteral("GEZDGNBVGY3TQOJQ")
                                 << QStringList{QStringLiteral("--totp=sha256"),
                                                QStringLiteral("--digits=8")};
    }
    void cardShowsTheCodeAndItsTimeNotTheSeed()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, seed);
        QFETCH(QStringList, options);
        // The seconds are taken before the item is selected and after the card is read, so the
        // code shown belongs to that span.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        SelectItem(item.constData());
        const QStringList lines = Parts(m_window).CardLines();
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(lines.value(3), QStringLiteral("TOTP:"));
        QStringList expected;
        for (const QString& code : OathtoolBetween(seed, before, after, options))
            expected << Grouped(code);
        QVERIFY2(expected.contains(lines.value(4)), qPrintable(lines.value(4)));
        QCOMPARE(lines.value(7), kDots);
        const QString text = Card()->toPlainText();
        // Base32 may be written in either case, so a seed in small letters would count as shown
        // too.
        QVERIFY(!text.contains(QString::fromLatin1(kSeed), Qt::CaseInsensitive));
        QVERIFY(!text.contains(QLatin1String("otpauth")));

        // The ring says the code and its seconds, to the eye and to a reader.
        const auto& rings = Parts(m_window).ItemCard()->CodeRings();
        QCOMPARE(rings.size(), std::size_t(1));
        QVERIFY(rings[0]->isVisible());
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^code ([0-9 ]+), ([0-9]+) seconds? left$"))
                .match(rings[0]->accessibleName());
        QVERIFY2(said.hasMatch(), qPrintable(rings[0]->accessibleName()));
        // The name read aloud has to carry the same grouped code as the card, even if a new one
        // began meanwhile.
        QCOMPARE(said.captured(1), lines.value(4));
        // Never 0: when the time is up the next code has already begun, with 30 seconds left.
        QVERIFY(said.captured(2).toInt() >= 1 && said.captured(2).toInt() <= 30);

        // The seed stays behind its eye.
        QCOMPARE(Parts(m_window).ItemCard()->EyeButtons.size(), std::size_t(2));
        // The eyes follow the order of the fields: the seed's comes first, the password's second.
        QToolButton* eye = Parts(m_window).ItemCard()->EyeButtons[0];
        QCOMPARE(eye->accessibleName(), QStringLiteral("Show seed"));
        QTest::mouseClick(eye, Qt::LeftButton);
        // The eye shows the value as it is stored, so "Bank" gives its whole URI and not just the
        // secret.
        QCOMPARE(Parts(m_window).CardLines().value(4),
                 item == "Mail" ? QString::fromLatin1(kSeed) : QString::fromLatin1(kUri));
        // The ring belongs to the code and has to go while the seed stands in its place.
        QVERIFY(!rings[0]->isVisible());
        // The button is fetched again, so that the test does not rely on the one from before the
        // click still being there.
        QTest::mouseClick(Parts(m_window).ItemCard()->EyeButtons[0], Qt::LeftButton);
        QVERIFY(rings[0]->isVisible());
        QVERIFY(rings[0]->accessibleName().startsWith("code " + Parts(m_window).CardLines().value(4) + ", "));
    }

    void cardWritesTheNewCodeWhenItsTimeIsUp()
    {
        // A code of one second: the next comes within the second after.
        SelectItem("Quick");
        const QString first = Parts(m_window).CardLines().value(4);
        // The URI names no digits, so six are expected, in two groups of three.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{3} [0-9]{3}$")).match(first).hasMatch(),
                 qPrintable(first));
        // Polled until the ticker rewrites the card, without anything being selected or clicked.
        QTRY_VERIFY(Parts(m_window).CardLines().value(4) != first);
        const QString now = Parts(m_window).CardLines().value(4);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        // A code of the last seconds (the ticker may run late on a busy
        // machine), as oathtool makes it.
        QStringList expected;
        // Eleven codes, one for each second from ten before the reading up to it; -s1 gives
        // oathtool the same one-second period as the URI.
        for (qint64 time = after - 10; time <= after; ++time)
            expected << Grouped(
                Oathtool(QString::fromLatin1(kSeed), time, {QStringLiteral("-s1")}));
        QVERIFY2(expected.contains(now), qPrintable(now));
    }

    void unreadableSeedShowsDots()
    {
        // The value is neither base32 nor a key URI. The card shows the dots of a hidden value,
        // which does not give away the text, and there is no ring.
        SelectItem("Broken");
        QCOMPARE(Parts(m_window).CardLines().value(4), kDots);
        QVERIFY(Parts(m_window).ItemCard()->CodeRings().empty());
    }

    void copiesGiveTheCodeNeverTheSeed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+T in the list") << QStringLiteral("Ctrl+T list");
        QTest::newRow("Ctrl+T in the card") << QStringLiteral("Ctrl+T card");
        QTest::newRow("the list's menu") << QStringLiteral("list menu");
        QTest::newRow("the card's menu") << QStringLiteral("card menu");
        QTest::newRow("the code selected in the card") << QStringLiteral("selected");
    }
    // Five ways lead to one check at the end: the same code on the clipboard and the same message
    // in the status bar.
    void copiesGiveTheCodeNeverTheSeed()
    {
        QFETCH(QString, how);
        // The 30 comes back in the status message; ApplyOptions has to follow for the window to
        // take the changed option.
        Parts(m_window).Options().clearClipboardAfter = 30;
        m_window->ApplyOptions();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        if (how == "Ctrl+T list") {
            List()->setFocus();
            QTRY_VERIFY(List()->hasFocus());
            QTest::keyClick(List(), Qt::Key_T, Qt::ControlModifier);
        } else if (how == "Ctrl+T card") {
            Card()->setFocus();
            QTRY_VERIFY(Card()->hasFocus());
            QTest::keyClick(Card(), Qt::Key_T, Qt::ControlModifier);
        } else if (how == "selected") {
            // Fields count from 0, so 1 is the TOTP field after the name. The ordinary Copy
            // command then has to treat the selected code like the special one.
            Parts(m_window).ItemCard()->SelectValue(1);
            Card()->setFocus();
            QTRY_VERIFY(Card()->hasFocus());
            m_window->Commands()->Action(TCommand::Copy)->trigger();
        } else {
            QMenu* menu =
                m_window->findChild<QMenu*>(how == "list menu" ? "PopupMenu1" : "CardMenu");
            QVERIFY(menu);
            QAction* entry = nullptr;
            // Found by its object name, so the wording of the entry may change.
            for (QAction* action : menu->actions())
                if (action->objectName() == "acCopyCode")
                    entry = action;
            QVERIFY(entry);
            QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
            QVERIFY(entry->text().contains('&'));
            entry->trigger();
        }
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QTRY_VERIFY(!ClipboardText().isEmpty());
        const QString copied = ClipboardText();
        // Compared with the ungrouped code: the blank seen in the card must not reach the
        // clipboard, even when the text is selected there.
        QVERIFY2(OathtoolBetween(QString::fromLatin1(kSeed), before, after).contains(copied),
                 qPrintable(copied));
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QString::fromUtf8("TOTP copied — clears in 30 s"));
    }

    void codeCopyIsCleared()
    {
        Parts(m_window).Options().clearClipboardAfter = 1;
        m_window->ApplyOptions();
        Parts(m_window).QuickCopies()->CopyCode->trigger();
        // Needed before the next wait: init leaves the clipboard empty, so that one would
        // otherwise pass before anything was copied.
        QTRY_VERIFY(!ClipboardText().isEmpty());
        // The limit is far above the one second set, which leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(ClipboardText().isEmpty(), 30000);
    }

    // The code field stands before the password, so a search for the first secret field would copy
    // the wrong one.
    void passwordCopySkipsTheSeed()
    {
        List()->setFocus();
        QTRY_VERIFY(List()->hasFocus());
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(ClipboardText(), QStringLiteral("Tr0ub4dor&3"));
    }

    // Ctrl+Shift+T shows the seed as a QR code a phone reads, only then, in
    // a window that asks nothing of the database and goes when it locks.
    void qrCodeShowsTheSeedUntilTheDatabaseLocks_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("locked") << QStringLiteral("lock");
        QTest::newRow("closed") << QStringLiteral("close");
    }
    void qrCodeShowsTheSeedUntilTheDatabaseLocks()
    {
        QFETCH(QString, ending);
        QVERIFY(m_window->findChildren<TCodeQrWindow*>().isEmpty());
        List()->setFocus();
        QTRY_VERIFY(List()->hasFocus());
        QTest::keyClick(List(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(m_window->findChildren<TCodeQrWindow*>().size(), 1);
        // Becomes null when the window is deleted, which is how the test sees it go. A window that
        // was merely hidden would not pass.
        QPointer<TCodeQrWindow> window = m_window->findChildren<TCodeQrWindow*>().first();
        QTRY_VERIFY(window->isVisible());
        // The database can still be used, and locked, while the code is on the screen.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(window->windowTitle(), QStringLiteral("One-time code of Mail"));
        QCOMPARE(MnemonicOf(window->btnClose->text()), QChar('C'));
        // The picture itself is decoded, as a phone would do it, and not the text it was made
        // from.
        const QStringList read = ReadQrCodes(window->imgCode->pixmap().toImage());
        QCOMPARE(read.size(), 1);
        const TOtpReading back = ReadOtpSettings(read[0]);
        QVERIFY2(back.settings, qPrintable(back.error));
        // The key is compared as decoded bytes. A bare seed carries no account, so the item's name
        // has to fill in.
        QCOMPARE(back.settings->key, QByteArray("foobar"));
        QCOMPARE(back.settings->account, QStringLiteral("Mail"));

        // Asked again, for another item: one window, the new one.
        SelectItem("Bank");
        Parts(m_window).QuickCopies()->ShowCodeQr->trigger();
        // The old window has to be gone before the count, so that the one found is the new one.
        QTRY_VERIFY(!window);
        QTRY_COMPARE(m_window->findChildren<TCodeQrWindow*>().size(), 1);
        window = m_window->findChildren<TCodeQrWindow*>().first();
        const QStringList bank = ReadQrCodes(window->imgCode->pixmap().toImage());
        QCOMPARE(bank.size(), 1);
        // The URI has its own label, algorithm and digits, and these must be kept rather than
        // replaced by the item's name and the defaults.
        QVERIFY2(bank[0].contains("secret=GEZDGNBVGY3TQOJQ") &&
                     bank[0].contains("algorithm=SHA256") && bank[0].contains("digits=8") &&
                     bank[0].startsWith("otpauth://totp/Bank:bob?"),
                 qPrintable(bank[0]));

        // Locking and closing are separate calls, and either must take the window away, since it
        // shows the seed.
        if (ending == "lock")
            QVERIFY(m_window->Session()->Lock());
        else
            m_window->Session()->Close();
        QTRY_VERIFY(!window);
    }

    void unreadableSeedIsRefusedWithItsReason()
    {
        SelectItem("Broken");
        // A known text, so that a copy that wrote anything, or cleared the clipboard, would be
        // noticed.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QString said;
        TModalScript script;
        script.On<TfRgnDialog>(Note(said));
        Parts(m_window).QuickCopies()->CopyCode->trigger();
        // Nothing left in the script means that the dialog really came up.
        QCOMPARE(script.Remaining(), 0);
        QVERIFY2(said.contains(QLatin1String("not valid base32")), qPrintable(said));
        QCOMPARE(ClipboardText(), QStringLiteral("before"));
    }
};

// Stands where a plain test has QTEST_MAIN; here too the moc output follows for the class above.
STROVA_OWN_X_SERVER_MAIN(TestOneTimeCodes)
#include "tst_onetimecodes.moc"
