#include "../support/modalscript.h"
#include "../support/recordingkeyboard.h"
#include "autopastedialog.h"
#include "sendkeys.h"

#include <QMessageBox>
#include <QTest>

class TestSendKeys : public QObject
{
    Q_OBJECT

private slots:
    void languageSendsTheseKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        const QStringList tab{"+9", "-9"};
        QTest::newRow("named key") << "{TAB}" << tab;
        QTest::newRow("name in any case, repeated") << "{tab 3}" << tab + tab + tab;
        QTest::newRow("BS") << "{BS}" << QStringList{"+8", "-8"};
        QTest::newRow("BKSP") << "{BKSP}" << QStringList{"+8", "-8"};
        QTest::newRow("BACKSPACE") << "{BACKSPACE}" << QStringList{"+8", "-8"};
        QTest::newRow("one character is upper-cased") << "{a}" << QStringList{"A"};
        // This is one entry with a count, where a repeated named key is recorded press by press.
        QTest::newRow("one character repeated") << "{1 3}" << QStringList{"1*3"};
        QTest::newRow("braces themselves") << "{{}x{}}" << QStringList{"{", "x", "}"};
        // After {{ the next character is taken for the closing brace and skipped unseen. So x
        // vanishes, and the brace after it is typed as plain text.
        QTest::newRow("the third of {{ is not read") << "{{x}" << QStringList{"{", "}"};
        QTest::newRow("special characters in braces")
            << "{+}{^}{%}{~}{(}{)}" << QStringList{"+", "^", "%", "~", "(", ")"};
        // The codes 16, 17 and 18 are Shift, Ctrl and Alt. Without parentheses a modifier covers
        // the next key alone, so its release comes right after a.
        QTest::newRow("shift for one key") << "+abc" << QStringList{"+16", "a", "-16", "b", "c"};
        QTest::newRow("shift for a group") << "+(abc)" << QStringList{"+16", "a", "b", "c", "-16"};
        QTest::newRow("ctrl") << "^c" << QStringList{"+17", "c", "-17"};
        QTest::newRow("alt held over a group") << "%(fx)" << QStringList{"+18", "f", "x", "-18"};
        QTest::newRow("all three, released in order")
            << "+^%a" << QStringList{"+16", "+17", "+18", "a", "-16", "-17", "-18"};
        QTest::newRow("tilde is Enter") << "a~" << QStringList{"a", "+13", "-13"};
        QTest::newRow("unknown name sends nothing") << "{XYZ}" << QStringList{};
        // The Windows codes are 42 for VK_PRINT and 44 for VK_SNAPSHOT.
        QTest::newRow("PRTSC is the print key, not the snapshot key")
            << "{PRTSC}" << QStringList{"+42", "-42"};
        QTest::newRow("extended keys")
            << "{DOWN 2}{DEL}{home}{INS}" << QStringList{"+40x", "-40x", "+40x", "-40x", "+46x",
                                                         "-46x", "+36x", "-36x", "+45x", "-45x"};
        QTest::newRow("not extended")
            << "{ESC}{F12}{ENTER}" << QStringList{"+27", "-27", "+123", "-123", "+13", "-13"};
        QTest::newRow("a count of 0 sends nothing") << "{TAB 0}{a 0}b" << QStringList{"b"};
        // The unknown name sends nothing and does not use up the modifier either: Shift stays down
        // until a has been typed.
        QTest::newRow("modifiers wait over a name that is unknown")
            << "+{XYZ}a" << QStringList{"+16", "a", "-16"};
        QTest::newRow("modifiers wait over an empty name")
            << "+{}a" << QStringList{"+16", "a", "-16"};
        QTest::newRow("modifiers wait over an untypable character")
            << QString::fromUtf8("+\u00e9a") << QStringList{"+16", "a", "-16"};
        QTest::newRow("an open group keeps its modifiers to the end")
            << "+(ab" << QStringList{"+16", "a", "b", "-16"};
        QTest::newRow("only twenty characters of a name count")
            << "{TABXXXXXXXXXXXXXXXXXXXXXXXXX 3}" << QStringList{};
        // In UTF-16 this character is a surrogate pair. It has to reach the keyboard whole, not as
        // two halves.
        QTest::newRow("characters beyond the basic plane")
            << QString::fromUtf8("\U0001F511") << QStringList{QString::fromUtf8("\U0001F511")};
    }
    void languageSendsTheseKeys()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        TRecordingKeyboard keyboard;
        // Makes the keyboard unable to type this letter, which one row needs; rows without it are
        // not affected.
        keyboard.untypable.insert(U'\u00e9');
        QVERIFY(SendKeySequence(keyboard, text, false));
        // Keys leaves out the pauses, which stand in events and are tested on their own.
        QCOMPARE(keyboard.Keys(), keys);
        // Begin and end are counted for rows that send no key too, such as {XYZ}.
        QCOMPARE(keyboard.begun, 1);
        QCOMPARE(keyboard.ended, 1);
    }

    // A plain character is followed by a pause of 20 even when the keyboard cannot type it, hence
    // two pauses in a row. The character in braces and the named key get none.
    void plainCharactersPauseAfterwardsTypedOrNot()
    {
        TRecordingKeyboard keyboard;
        keyboard.untypable.insert(U'\u00e9');
        QVERIFY(SendKeySequence(keyboard, QString::fromUtf8("a\u00e9{b}{TAB}c"), false));
        QCOMPARE(keyboard.events,
                 (QStringList{"a", "pause 20", "pause 20", "B", "+9", "-9", "c", "pause 20"}));
    }

    void waitingSettlesAfterEveryKeyEvent()
    {
        TRecordingKeyboard keyboard;
        QVERIFY(SendKeySequence(keyboard, "+{TAB 2}", true));
        // Shift down, two presses and releases, Shift up.
        QCOMPARE(keyboard.settled, 6);
        TRecordingKeyboard quick;
        QVERIFY(SendKeySequence(quick, "+{TAB 2}", false));
        QCOMPARE(quick.settled, 0);
    }

    // A call flips the toggle once, whatever the count: {NUMLOCK 5} adds one entry, not five. The
    // second call turns it off because the same keyboard object still has it on from the first.
    void numLockFlipsItsToggleWithoutKeyEvents()
    {
        TRecordingKeyboard keyboard;
        QVERIFY(SendKeySequence(keyboard, "{NUMLOCK}", false));
        QCOMPARE(keyboard.events, QStringList{"toggle 144 on"});
        QVERIFY(SendKeySequence(keyboard, "{NUMLOCK 5}", false));
        QCOMPARE(keyboard.events, (QStringList{"toggle 144 on", "toggle 144 off"}));
    }

    // Empty text returns false before the keyboard is begun, so there is nothing to end.
    void emptyTextSendsNothing()
    {
        TRecordingKeyboard keyboard;
        QVERIFY(!SendKeySequence(keyboard, QString(), true));
        QVERIFY(keyboard.events.isEmpty());
        QCOMPARE(keyboard.begun, 0);
    }

    // Keys ahead of the open brace have gone out by the time its partner is found missing, and
    // they stay sent. Modifiers are released whether they hold a group or, as in ^{, nothing at
    // all.
    void unclosedBraceSaysNoCloseAfterReleasing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("after plain text") << "abc{TAB" << QStringList{"a", "b", "c"};
        QTest::newRow("inside a group") << "+(ab{TAB 2" << QStringList{"+16", "a", "b", "-16"};
        QTest::newRow("a lone brace") << "^{" << QStringList{"+17", "-17"};
    }
    void unclosedBraceSaysNoCloseAfterReleasing()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        TRecordingKeyboard keyboard;
        QStringList seen;
        TModalScript script;
        // Notes the title, the text and how many keys had been recorded when the box opened, then
        // closes it. The list is still empty after the sending, which shows that no box came up
        // until ShowAutoPasteError was called.
        script.On<QMessageBox>([&](QWidget* box) {
            auto* message = static_cast<QMessageBox*>(box);
            seen << message->windowTitle() << message->text();
            // Everything was released before the box came up.
            seen << QString::number(keyboard.Keys().size());
            message->accept();
        });
        QString error;
        QVERIFY(!SendKeySequence(keyboard, text, false, error));
        // The sending says nothing itself; its caller shows what it reports.
        QVERIFY(seen.isEmpty());
        ShowAutoPasteError(error);
        QCOMPARE(seen, (QStringList{"AutoPaste", "No Close", QString::number(keys.size())}));
        QCOMPARE(keyboard.Keys(), keys);
        QCOMPARE(keyboard.ended, 1);
    }

    // A count has to be a number, not negative, and fit 16 bits; 65536 is the first that needs 17.
    // The sequence stops at the bad count, so the c after it in the first row is never sent.
    void badRepeatCountEndsWithEverythingReleased_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("not a number") << "+(ab{TAB x}c)" << QStringList{"+16", "a", "b", "-16"};
        QTest::newRow("negative") << "^{TAB -1}" << QStringList{"+17", "-17"};
        QTest::newRow("over 16 bits") << "%{a 65536}" << QStringList{"+18", "-18"};
    }
    void badRepeatCountEndsWithEverythingReleased()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        TRecordingKeyboard keyboard;
        // By the time the exception arrives the modifiers are up and the sending has ended, so a
        // caller that catches it has no keys to release.
        QVERIFY_THROWS_EXCEPTION(TKeySequenceError, SendKeySequence(keyboard, text, false));
        QCOMPARE(keyboard.Keys(), keys);
        QCOMPARE(keyboard.ended, 1);
    }

    // The language's own rule: an untypable character is skipped, silently,
    // and the rest is typed.
    void untypableCharacterIsSkippedByDefault()
    {
        TRecordingKeyboard keyboard;
        keyboard.untypable.insert(U'\u00e9');
        QString error;
        QVERIFY(SendKeySequence(keyboard, QString::fromUtf8("a\u00e9b~"), false, error));
        QVERIFY(error.isEmpty());
        QCOMPARE(keyboard.Keys(), (QStringList{"a", "b", "+13", "-13"}));
    }

    // AutoPaste's: nothing after it is typed (above all no Enter), every
    // modifier comes up, and the error names the character.
    void untypableCharacterStopsWhenAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("plain, before Enter")
            << QString::fromUtf8("ab\u00e9c~") << QStringList{"a", "b"};
        QTest::newRow("in braces, repeated")
            << QString::fromUtf8("a{\u00e9 3}{TAB}") << QStringList{"a"};
        QTest::newRow("inside a group")
            << QString::fromUtf8("+(a\u00e9b)~") << QStringList{"+16", "a", "-16"};
        QTest::newRow("held Ctrl")
            << QString::fromUtf8("^\u00e9{ENTER}") << QStringList{"+17", "-17"};
    }
    void untypableCharacterStopsWhenAsked()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        TRecordingKeyboard keyboard;
        keyboard.untypable.insert(U'\u00e9');
        QString error;
        QVERIFY(!SendKeySequence(keyboard, text, false, error, TUntypable::Stop));
        QCOMPARE(keyboard.Keys(), keys);
        QCOMPARE(keyboard.ended, 1);
        QCOMPARE(error, QString::fromUtf8(
                            "\"\u00e9\" (U+00E9) cannot be typed on this keyboard; nothing after "
                            "it was typed."));
    }

    // A keyboard that can type no further (its compositor gone) ends the
    // sequence there whatever is asked for untypable characters, saying why.
    void brokenKeyboardEndsTheSequence_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("skipping untypable characters") << false;
        QTest::newRow("stopping at them") << true;
    }
    void brokenKeyboardEndsTheSequence()
    {
        QFETCH(bool, stop);
        TRecordingKeyboard keyboard;
        keyboard.breaksAfter = 3; // Shift down, a, b
        QString error;
        QVERIFY(!SendKeySequence(keyboard, "+(abc)~", false, error,
                                 stop ? TUntypable::Stop : TUntypable::Skip));
        QCOMPARE(error, "gone");
        QCOMPARE(keyboard.Keys(), (QStringList{"+16", "a", "b", "-16"}));
        QCOMPARE(keyboard.ended, 1);
    }
};

QTEST_MAIN(TestSendKeys)
#include "tst_sendkeys.moc"
