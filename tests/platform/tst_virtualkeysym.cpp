#include "virtualkeysym.h"

#include <QChar>
#include <QSet>
#include <QTest>

#include <xkbcommon/xkbcommon.h>

// What the keyboards send for a character, read back by XKB's own table of
// keysyms, the one Qt, GTK on Wayland and XWayland's programs go by.
class TestVirtualKeySym : public QObject
{
    Q_OBJECT

private slots:
    // Every character a template can hold that has a glyph or is a space.
    void everyPrintableCharacterComesBack_data()
    {
        QTest::addColumn<uint>("first");
        for (uint first = 0; first < 0x110000; first += 0x1000)
            QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(first, 4, 16, QLatin1Char('0'))))
                << first;
    }
    void everyPrintableCharacterComesBack()
    {
        QFETCH(uint, first);
        int checked = 0;
        for (uint c = std::max(first, 0x20u); c < first + 0x1000; ++c) {
            if (!QChar::isPrint(c) || QChar::isSurrogate(c))
                continue;
            const uint32_t keysym = CharacterKeySym(char32_t(c));
            if (xkb_keysym_to_utf32(keysym) != c)
                QFAIL(qPrintable(QStringLiteral("U+%1 is sent as keysym 0x%2, read as U+%3")
                                     .arg(c, 4, 16, QLatin1Char('0'))
                                     .arg(keysym, 0, 16)
                                     .arg(xkb_keysym_to_utf32(keysym), 4, 16, QLatin1Char('0'))));
            ++checked;
        }
        // The blocks of printable characters are not skipped by accident.
        if (first == 0 || first == 0x4000 || first == 0x20000)
            QVERIFY(checked > 3000);
    }

    void sendsTheseKeysyms_data()
    {
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("onLayout"); // the layout holds every legacy keysym
        QTest::addColumn<uint>("keysym");
        // Values from the keysym tables (X11's keysymdef.h).
        QTest::newRow("ASCII") << 0x61u << false << 0x61u;
        QTest::newRow("Latin-1") << 0xe9u << false << 0xe9u;
        QTest::newRow("sharp s") << 0xdfu << false << 0xdfu;
        QTest::newRow("per mille, not the legacy 0xad5") << 0x2030u << false << 0x1002030u;
        QTest::newRow("two dot leader, not 0xaaf") << 0x2025u << false << 0x1002025u;
        QTest::newRow("tilde operator, not similarequal") << 0x223cu << false << 0x100223cu;
        QTest::newRow("angle brackets") << 0x27e8u << false << 0x10027e8u;
        QTest::newRow("closing angle bracket") << 0x27e9u << false << 0x10027e9u;
        QTest::newRow("vertical rectangle") << 0x25aeu << false << 0x10025aeu;
        QTest::newRow("euro sign of no layout") << 0x20acu << false << 0x10020acu;
        QTest::newRow("euro sign on the layout: EuroSign") << 0x20acu << true << 0x20acu;
        QTest::newRow("Cyrillic zhe on the layout: Cyrillic_zhe") << 0x436u << true << 0x6d6u;
        QTest::newRow("beyond the basic plane") << 0x1f511u << true << 0x101f511u;
        QTest::newRow("line break is Return") << 0x0au << false << 0xff0du;
        QTest::newRow("carriage return is Return") << 0x0du << false << 0xff0du;
        QTest::newRow("tab") << 0x09u << false << 0xff09u;
        QTest::newRow("escape is no text") << 0x1bu << false << 0u;
        QTest::newRow("backspace is no text") << 0x08u << false << 0u;
        QTest::newRow("another control character") << 0x01u << false << 0u;
        QTest::newRow("a C1 control character") << 0x85u << false << 0u;
        QTest::newRow("half a surrogate pair") << 0xd800u << false << 0u;
        QTest::newRow("a non-character") << 0xfffeu << false << 0u;
    }
    void sendsTheseKeysyms()
    {
        QFETCH(uint, character);
        QFETCH(bool, onLayout);
        QFETCH(uint, keysym);
        const TLayoutHolds everything = [](uint32_t) { return true; };
        QCOMPARE(CharacterKeySym(char32_t(character), onLayout ? everything : TLayoutHolds()),
                 keysym);
    }

    // A legacy keysym the layout lacks is not sent, even where the layout
    // is known.
    void legacyKeysymOnlyWhereTheLayoutHasIt()
    {
        const QSet<uint32_t> layout{0x6d6}; // Cyrillic_zhe alone
        const TLayoutHolds holds = [&](uint32_t keysym) { return layout.contains(keysym); };
        QCOMPARE(CharacterKeySym(U'\u0436', holds), 0x6d6u);
        QCOMPARE(CharacterKeySym(U'\u0437', holds), 0x1000437u);
    }

    void lettersHaveCasesOthersNot_data()
    {
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("cased");
        QTest::newRow("a") << 0x61u << true;
        QTest::newRow("A") << 0x41u << true;
        QTest::newRow("e acute") << 0xe9u << true;
        QTest::newRow("Cyrillic capital zhe") << 0x416u << true;
        QTest::newRow("sharp s: its capital is no simple upper case") << 0xdfu << false;
        QTest::newRow("capital sharp s") << 0x1e9eu << false;
        QTest::newRow("dotless i: its capital is I, whose small letter is i") << 0x131u << false;
        QTest::newRow("micro sign") << 0xb5u << false;
        QTest::newRow("digit") << 0x31u << false;
        QTest::newRow("CJK") << 0x65e5u << false;
    }
    void lettersHaveCasesOthersNot()
    {
        QFETCH(uint, character);
        QFETCH(bool, cased);
        QCOMPARE(HasCaseCounterpart(char32_t(character)), cased);
    }
};

QTEST_GUILESS_MAIN(TestVirtualKeySym)
#include "tst_virtualkeysym.moc"
