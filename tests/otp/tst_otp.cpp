/*
 * Checks base32 coding, the reading and writing of one-time password settings, and the codes made
 * from them, against published vectors, the oathtool program and hand-worked values. Qt Test calls
 * each private slot; where a slot has a partner ending in _data, that partner runs first and fills
 * a table, and the slot then runs once per row. The slots share no state, so each row builds its
 * own settings, either directly through Settings() or by parsing text with ReadOtpSettings(). A
 * failed check returns from the slot at once, which is why an optional is verified before it is
 * dereferenced.
 */
#include "base32.h"
#include "otpsettings.h"
#include "totp.h"

#include <QProcess>
#include <QTest>

using TAlgorithm = TOtpSettings::TAlgorithm;
// Lets the enum travel through QVariant-style storage, which addColumn and QFETCH rely on. The
// macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(TAlgorithm)

namespace {

// The seeds of RFC 6238's Appendix B: the ASCII digits repeated to the
// length of each hash.
QByteArray RfcSeed(int length)
{
    // Grows ten bytes at a time and then cuts the surplus: for 32 the loop stops at 40 bytes and
    // left() keeps 32, so the seed ends in "12". For 20 nothing is cut.
    QByteArray seed;
    while (seed.size() < length)
        seed += "1234567890";
    return seed.left(length);
}

// Leaves issuer and account at their defaults, since a code doesn't depend on them. The two int
// parameters sit side by side and would swap silently: digits come first, then the period in
// seconds.
TOtpSettings Settings(const QByteArray& key, TAlgorithm algorithm, int digits, int period)
{
    TOtpSettings settings;
    settings.key = key;
    settings.algorithm = algorithm;
    settings.digits = digits;
    settings.period = period;
    return settings;
}

} // namespace

class TestOtp : public QObject
{
    Q_OBJECT

private slots:
    // The pairing goes by name alone: renaming a test without its _data partner leaves it with no
    // table, and its QFETCH calls then fail.
    void base32MatchesRfc4648_data();
    void base32MatchesRfc4648();
    void base32ReadsSeedsAsSitesShowThem_data();
    void base32ReadsSeedsAsSitesShowThem();
    void base32RefusesWhatIsNotBase32_data();
    void base32RefusesWhatIsNotBase32();
    void codesMatchRfc6238_data();
    void codesMatchRfc6238();
    void codesMatchOathtool_data();
    void codesMatchOathtool();
    void secondsLeftCountDownToTheNextCode();
    void readsKeyUris_data();
    void readsKeyUris();
    void readsBareSeedsAsTheDefaults();
    void refusesWhatCannotMakeCodes_data();
    void refusesWhatCannotMakeCodes();
    void uriReadsBackToTheSameSettings();
    void groupsCodesInTwo();
};

void TestOtp::base32MatchesRfc4648_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // RFC 4648, section 10.
    QTest::newRow("empty") << QByteArray() << QString();
    // One byte is 8 bits and a symbol holds 5, so "f" (01100110) becomes 01100 and 11000, that is
    // M and Y, and six '=' fill the group of eight.
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("MY======");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("MZXQ====");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("MZXW6===");
    QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("MZXW6YQ=");
    QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("MZXW6YTB");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("MZXW6YTBOI======");
}

void TestOtp::base32MatchesRfc4648()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Compares the padding too, so Encode must write full groups of eight. The empty row needs
    // Decode to return an empty array rather than no value.
    QCOMPARE(base32::Encode(bytes), text);
    const std::optional<QByteArray> decoded = base32::Decode(text);
    QVERIFY(decoded);
    QCOMPARE(*decoded, bytes);
}

void TestOtp::base32ReadsSeedsAsSitesShowThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lower case") << QStringLiteral("mzxw6ytboi") << QByteArray("foobar");
    QTest::newRow("groups of four") << QStringLiteral("MZXW 6YTB OI") << QByteArray("foobar");
    // Ten symbols would need six '=' to fill the second group, and this row has two: an incomplete
    // run of padding is accepted as well as none.
    QTest::newRow("hyphens, a line break")
        << QStringLiteral("MZXW-6YTB\nOI==") << QByteArray("foobar");
    QTest::newRow("no padding") << QStringLiteral("MZXW6YQ") << QByteArray("foob");
}

void TestOtp::base32ReadsSeedsAsSitesShowThem()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> decoded = base32::Decode(text);
    QVERIFY(decoded);
    QCOMPARE(*decoded, bytes);
}

// The alphabet is A to Z and 2 to 7. In the first four rows only the last character is wrong, and
// the seven before it already form a permitted length, so a decoder that skipped unknown
// characters would wrongly succeed.
void TestOtp::base32RefusesWhatIsNotBase32_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("digit one") << QStringLiteral("MZXW6YT1");
    QTest::newRow("digit zero") << QStringLiteral("MZXW6YT0");
    QTest::newRow("digit eight") << QStringLiteral("MZXW6YT8");
    QTest::newRow("punctuation") << QStringLiteral("MZXW6YT!");
    QTest::newRow("letter after padding") << QStringLiteral("MY======MY");
    // Whole bytes leave 0, 2, 4, 5 or 7 symbols in the last group. Nine symbols leave 1, which is
    // 5 bits and less than a byte; the next two rows cover the other impossible remainders, 3 and
    // 6.
    QTest::newRow("one symbol over") << QStringLiteral("MZXW6YTBO");
    QTest::newRow("three symbols") << QStringLiteral("MZX");
    QTest::newRow("six symbols") << QStringLiteral("MZXW6Y");
    // The escape takes exactly four hex digits, so the 6 after it is a symbol of its own. Dropping
    // the umlaut would leave the valid MZXW6YTB, and so the row proves that it is refused, not
    // ignored.
    QTest::newRow("an umlaut") << QStringLiteral("MZXW\u00c46YTB");
}

void TestOtp::base32RefusesWhatIsNotBase32()
{
    QFETCH(QString, text);
    QVERIFY(!base32::Decode(text));
}

void TestOtp::codesMatchRfc6238_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<TAlgorithm>("algorithm");
    QTest::addColumn<QString>("code");
    // RFC 6238, Appendix B: 8 digits, 30 seconds.
    const struct
    {
        // The last time, 20000000000, doesn't fit in 32 bits. The times 1111111109 and 1111111111
        // lie on either side of a step boundary, 37037037 * 30 = 1111111110.
        qint64 time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    } rows[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const auto& row : rows) {
        // The algorithm is part of the row name because each time appears three times, and a name
        // is what picks out a row in the report or on the command line.
        QTest::addRow("%lld SHA1", row.time)
            << row.time << TAlgorithm::Sha1 << QString::fromLatin1(row.sha1);
        QTest::addRow("%lld SHA256", row.time)
            << row.time << TAlgorithm::Sha256 << QString::fromLatin1(row.sha256);
        QTest::addRow("%lld SHA512", row.time)
            << row.time << TAlgorithm::Sha512 << QString::fromLatin1(row.sha512);
    }
}

void TestOtp::codesMatchRfc6238()
{
    QFETCH(qint64, time);
    QFETCH(TAlgorithm, algorithm);
    QFETCH(QString, code);
    // The published codes use a seed as long as the hash's output: 20, 32 or 64 bytes. The 20-byte
    // seed would give other codes for SHA256 and SHA512.
    const int length = algorithm == TAlgorithm::Sha1     ? 20
                       : algorithm == TAlgorithm::Sha256 ? 32
                                                         : 64;
    QCOMPARE(totp::Code(Settings(RfcSeed(length), algorithm, 8, 30), time), code);
}

void TestOtp::codesMatchOathtool_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<TAlgorithm>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("time");
    // The casts to qint64 are needed: Qt Test checks that a streamed value has exactly its
    // column's type, and a plain literal would be an int.
    QTest::newRow("defaults") << QStringLiteral("JBSWY3DPEHPK3PXP") << TAlgorithm::Sha1 << 6 << 30
                              << qint64(1700000000);
    QTest::newRow("a leading zero is kept")
        << QStringLiteral("GEZDGNBVGY3TQOJQ") << TAlgorithm::Sha1 << 6 << 30 << qint64(1500000123);
    QTest::newRow("SHA256, 7 digits, a minute")
        << QStringLiteral("KRSXG5CTMVSWIMJSGM") << TAlgorithm::Sha256 << 7 << 60
        << qint64(1799999999);
    QTest::newRow("SHA512, 8 digits, 45 s")
        << QStringLiteral("ONSWG4TFOQQHGZLFMQ2DEX3MN5XGO2LTNBQW4ZDTN5WWK3DPNZTWK4Q")
        << TAlgorithm::Sha512 << 8 << 45 << qint64(1234567);
    // Together with the next row this brackets a boundary: 1700000009 is second 29 of step
    // 56666666, and 1700000010 opens step 56666667. An error of one in the division would show up
    // in one of them.
    QTest::newRow("a step's last second")
        << QStringLiteral("JBSWY3DPEHPK3PXP") << TAlgorithm::Sha1 << 6 << 30 << qint64(1700000009);
    QTest::newRow("a step's first second")
        << QStringLiteral("JBSWY3DPEHPK3PXP") << TAlgorithm::Sha1 << 6 << 30 << qint64(1700000010);
}

void TestOtp::codesMatchOathtool()
{
    QFETCH(QString, seed);
    QFETCH(TAlgorithm, algorithm);
    QFETCH(int, digits);
    QFETCH(int, period);
    QFETCH(qint64, time);
    const char* mode = algorithm == TAlgorithm::Sha1     ? "sha1"
                       : algorithm == TAlgorithm::Sha256 ? "sha256"
                                                         : "sha512";
    // The expected code is computed at run time, so the test needs oathtool on the PATH. Arguments
    // go as a list, with no shell to quote for.
    QProcess oathtool;
    oathtool.start(QStringLiteral("oathtool"),
                   {QStringLiteral("--base32"),
                    QStringLiteral("--totp=%1").arg(QLatin1String(mode)),
                    QStringLiteral("--digits=%1").arg(digits),
                    QStringLiteral("--time-step-size=%1s").arg(period),
                    QStringLiteral("--now=@%1").arg(time), seed});
    // False both when the program can't be started and when it outlasts the default timeout of 30
    // seconds.
    QVERIFY2(oathtool.waitForFinished(), "oathtool runs (scripts/setup installs it)");
    QCOMPARE(oathtool.exitCode(), 0);
    const QString expected = QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
    // Makes sure the tool printed one code of the requested width, leading zeros included, before
    // it serves as the reference.
    QCOMPARE(expected.size(), digits);

    // Goes through the URI parser instead of Settings(), so the parameters and the code are tested
    // in one pass. The first arg() fills %1 and %2 together; the later ones each take the lowest
    // marker left.
    const TOtpReading reading = ReadOtpSettings(
        QStringLiteral("otpauth://totp/Test:someone?secret=%1&algorithm=%2&digits=%3&period=%4")
            .arg(seed, QString::fromLatin1(mode).toUpper())
            .arg(digits)
            .arg(period));
    QVERIFY2(reading.settings, qPrintable(reading.error));
    QCOMPARE(totp::Code(*reading.settings, time), expected);
}

void TestOtp::secondsLeftCountDownToTheNextCode()
{
    const TOtpSettings settings = Settings("key", TAlgorithm::Sha1, 6, 30);
    // 1700000010 starts a step of 30 seconds (1700000010 = 56666667 * 30).
    QCOMPARE(totp::SecondsLeft(settings, 1700000010), 30);
    // The value is the period minus the time's remainder: 30 - 1 = 29 at this second, and 30 - 29
    // = 1 at 1700000039. A new step starts again at 30, so 0 is never expected.
    QCOMPARE(totp::SecondsLeft(settings, 1700000011), 29);
    QCOMPARE(totp::SecondsLeft(settings, 1700000039), 1);
    QCOMPARE(totp::SecondsLeft(settings, 1700000040), 30);
    // With a period of 60 the same moment is half-way through a step: 1700000010 = 28333333 * 60 +
    // 30, which leaves 30.
    QCOMPARE(totp::SecondsLeft(Settings("key", TAlgorithm::Sha1, 6, 60), 1700000010), 30);
}

void TestOtp::readsKeyUris_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<TAlgorithm>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("account");
    QTest::newRow("issuer in label and parameter")
        << QStringLiteral(
               "otpauth://totp/Example:alice@example.com?secret=MZXW6YTBOI&issuer=Example")
        << QByteArray("foobar") << TAlgorithm::Sha1 << 6 << 30 << QStringLiteral("Example")
        << QStringLiteral("alice@example.com");
    // Scheme, type, seed and algorithm each appear in the less usual case, and %20 in the label
    // must come back as a space.
    QTest::newRow("every parameter, any case")
        << QStringLiteral("OTPAUTH://TOTP/Big%20Bank:bob?secret=mzxw6ytboi&algorithm=sha512&"
                          "digits=8&period=60")
        << QByteArray("foobar") << TAlgorithm::Sha512 << 8 << 60 << QStringLiteral("Big Bank")
        << QStringLiteral("bob");
    // A label without a colon is the account alone, and the issuer stays empty. %3D is an encoded
    // '=', so the secret reads as MZXW6YQ= once decoded; the absent period falls back to 30.
    QTest::newRow("account alone, SHA256, 7 digits")
        << QStringLiteral("otpauth://totp/carol?secret=MZXW6YQ%3D&algorithm=SHA256&digits=7")
        << QByteArray("foob") << TAlgorithm::Sha256 << 7 << 30 << QString()
        << QStringLiteral("carol");
    QTest::newRow("issuer parameter wins")
        << QStringLiteral("otpauth://totp/Old:dave?secret=MY&issuer=New%20Name") << QByteArray("f")
        << TAlgorithm::Sha1 << 6 << 30 << QStringLiteral("New Name") << QStringLiteral("dave");
}

void TestOtp::readsKeyUris()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, key);
    QFETCH(TAlgorithm, algorithm);
    QFETCH(int, digits);
    QFETCH(int, period);
    QFETCH(QString, issuer);
    QFETCH(QString, account);
    const TOtpReading reading = ReadOtpSettings(uri);
    QVERIFY2(reading.settings, qPrintable(reading.error));
    QCOMPARE(reading.settings->key, key);
    QCOMPARE(reading.settings->algorithm, algorithm);
    QCOMPARE(reading.settings->digits, digits);
    QCOMPARE(reading.settings->period, period);
    QCOMPARE(reading.settings->issuer, issuer);
    QCOMPARE(reading.settings->account, account);
}

void TestOtp::readsBareSeedsAsTheDefaults()
{
    // Text that isn't a URI is taken as the seed itself, with the spaces and line break of a paste
    // tolerated.
    const TOtpReading reading = ReadOtpSettings(QStringLiteral("  mzxw 6ytb oi\n"));
    QVERIFY2(reading.settings, qPrintable(reading.error));
    QCOMPARE(reading.settings->key, QByteArray("foobar"));
    QCOMPARE(reading.settings->algorithm, TAlgorithm::Sha1);
    QCOMPARE(reading.settings->digits, 6);
    QCOMPARE(reading.settings->period, 30);
}

// Each row pairs an input with a fragment of the message it must give, so a refusal for some other
// reason fails the test.
void TestOtp::refusesWhatCannotMakeCodes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("no seed");
    // Letters and the 2 are all in the base32 alphabet and seven symbols is a permitted length, so
    // the '!' alone causes the refusal.
    QTest::newRow("seed not base32")
        << QStringLiteral("hunter2!") << QStringLiteral("not valid base32");
    QTest::newRow("seed of a wrong length")
        << QStringLiteral("MZX") << QStringLiteral("not valid base32");
    QTest::newRow("URI seed not base32")
        << QStringLiteral("otpauth://totp/x?secret=AB01") << QStringLiteral("not valid base32");
    QTest::newRow("unknown algorithm")
        << QStringLiteral("otpauth://totp/x?secret=MZXW6YTBOI&algorithm=MD5")
        << QStringLiteral("algorithm 'MD5' is not known");
    // Five and nine lie just outside the accepted range of 6 to 8.
    QTest::newRow("five digits") << QStringLiteral("otpauth://totp/x?secret=MZXW6YTBOI&digits=5")
                                 << QStringLiteral("6, 7 or 8 digits");
    QTest::newRow("nine digits") << QStringLiteral("otpauth://totp/x?secret=MZXW6YTBOI&digits=9")
                                 << QStringLiteral("6, 7 or 8 digits");
    // The step number is the time divided by the period, so zero has to be turned away while
    // reading.
    QTest::newRow("period zero") << QStringLiteral("otpauth://totp/x?secret=MZXW6YTBOI&period=0")
                                 << QStringLiteral("period '0'");
    // The match is case-sensitive and the input has "hotp", so merely echoing the URI in the error
    // wouldn't satisfy it.
    QTest::newRow("counter-based")
        << QStringLiteral("otpauth://hotp/x?secret=MZXW6YTBOI&counter=1") << QStringLiteral("HOTP");
    QTest::newRow("no secret") << QStringLiteral("otpauth://totp/x?issuer=Example")
                               << QStringLiteral("no secret");
    QTest::newRow("another kind") << QStringLiteral("otpauth://motp/x?secret=MZXW6YTBOI")
                                  << QStringLiteral("otpauth://totp/");
}

void TestOtp::refusesWhatCannotMakeCodes()
{
    QFETCH(QString, value);
    QFETCH(QString, reason);
    const TOtpReading reading = ReadOtpSettings(value);
    QVERIFY(!reading.settings);
    QVERIFY2(reading.error.contains(reason), qPrintable(reading.error));
}

void TestOtp::uriReadsBackToTheSameSettings()
{
    TOtpSettings settings = Settings(RfcSeed(32), TAlgorithm::Sha256, 8, 60);
    // The '&' and the spaces must be percent-encoded by Uri(): a bare '&' would end the issuer
    // parameter, and "Big " would be read back.
    settings.issuer = QStringLiteral("Big & Small Bank");
    settings.account = QStringLiteral("erin@example.com");
    // 32 bytes are 256 bits, hence 52 symbols, the last carrying one bit. The '&' that ends the
    // expected text below shows that no '=' follows the seed, and also requires another parameter
    // after it.
    const QString uri = settings.Uri();
    QVERIFY2(uri.startsWith(QLatin1String("otpauth://totp/")), qPrintable(uri));
    // The seed as authenticator apps take it: base32 without padding.
    QVERIFY2(
        uri.contains(QLatin1String("secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA&")),
        qPrintable(uri));
    const TOtpReading back = ReadOtpSettings(uri);
    QVERIFY2(back.settings, qPrintable(back.error));
    QCOMPARE(back.settings->key, settings.key);
    QCOMPARE(back.settings->algorithm, settings.algorithm);
    QCOMPARE(back.settings->digits, 8);
    QCOMPARE(back.settings->period, 60);
    QCOMPARE(back.settings->issuer, settings.issuer);
    QCOMPARE(back.settings->account, settings.account);
}

void TestOtp::groupsCodesInTwo()
{
    QCOMPARE(totp::Grouped(QStringLiteral("123456")), QStringLiteral("123 456"));
    // An odd length puts the extra digit in the second group: 7 / 2 = 3, then 4.
    QCOMPARE(totp::Grouped(QStringLiteral("1234567")), QStringLiteral("123 4567"));
    QCOMPARE(totp::Grouped(QStringLiteral("12345678")), QStringLiteral("1234 5678"));
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class declared in a .cpp file; without it the test
// doesn't link.
QTEST_GUILESS_MAIN(TestOtp)
#include "tst_otp.moc"
