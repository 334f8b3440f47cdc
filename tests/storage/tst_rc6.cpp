/*
 * Tests the RC6 cipher from the inside out: the block functions against known vectors, then the
 * steps that turn a key text into round keys, then the functions that work on streams and buffers,
 * and last the MD5 digest. The vectors use raw key bytes with a schedule built here, while the
 * stream and buffer functions take a key text, which is repeated to a multiple of 64 bytes and
 * folded into words. Stream tests run on QBuffer, whose position shows how far a call has read or
 * written.
 */
#include "md5.h"
#include "rc6.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

#include <cstring>

namespace {

QByteArray Hex(const char* text)
{
    // fromHex skips characters that are no hex digits, so a typing error in a vector gives a
    // shorter value and no error here.
    return QByteArray::fromHex(text);
}

// The published RC6 key schedule: key bytes as little-endian words.
rc6::TKeyTable PublishedSchedule(const QByteArray& key)
{
    constexpr uint32_t P32 = 0xB7E15163u, Q32 = 0x9E3779B9u;
    // Eight words hold the longest key used, 32 bytes. A 16-byte key fills four words and a
    // 24-byte key six; the word count passed on is the size divided by 4, so a key must be a
    // multiple of 4 bytes and no longer than 32.
    uint32_t L[8] = {};
    std::memcpy(L, key.constData(), size_t(key.size()));
    return rc6::ExpandKey(L, int(key.size() / 4), P32, Q32);
}

QByteArray RandomBytes(qsizetype size)
{
    // The bytes may start uninitialized because the loop writes each of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

class TestRc6 : public QObject
{
    Q_OBJECT

private slots:
    void blockFunctionMatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        const char* zero = "00000000000000000000000000000000";
        const char* plain = "02132435465768798a9bacbdcedfe0f1";
        QTest::newRow("128-bit zero")
            << Hex(zero) << Hex(zero) << Hex("8fc3a53656b1f778c129df4e9848a41e");
        QTest::newRow("128-bit") << Hex("0123456789abcdef0112233445566778") << Hex(plain)
                                 << Hex("524e192f4715c6231f51f6367ea43f18");
        QTest::newRow("192-bit zero") << Hex("000000000000000000000000000000000000000000000000")
                                      << Hex(zero) << Hex("6cd61bcb190b30384e8a3f168690ae82");
        QTest::newRow("192-bit") << Hex("0123456789abcdef0112233445566778899aabbccddeeff0")
                                 << Hex(plain) << Hex("688329d019e505041e52e92af95291d4");
        QTest::newRow("256-bit zero")
            << QByteArray(32, '\0') << Hex(zero) << Hex("8f5fbd0510d15fa893fa3fda6e857ec2");
        QTest::newRow("256-bit")
            << Hex("0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe") << Hex(plain)
            << Hex("c8241816f0d7e48920ad16a1674e5d48");
    }
    void blockFunctionMatchesPublishedVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        const rc6::TKeyTable table = PublishedSchedule(key);
        QByteArray block = plain;
        // The block functions work in place, so decrypting the same buffer must bring the plain
        // text back.
        rc6::EncryptBlock(table, reinterpret_cast<unsigned char*>(block.data()));
        QCOMPARE(block.toHex(), cipher.toHex());
        rc6::DecryptBlock(table, reinterpret_cast<unsigned char*>(block.data()));
        QCOMPARE(block.toHex(), plain.toHex());

        // The wide paths must agree with the single-block function.
        QByteArray many = plain.repeated(67);
        // The count is in blocks, not bytes: 67 blocks are 1072 bytes. As 67 is odd, groups of 2,
        // 4, 8 or 16 blocks leave a remainder, which must be processed too.
        rc6::EncryptBlocks(table, reinterpret_cast<unsigned char*>(many.data()), 67);
        QCOMPARE(many, cipher.repeated(67));
        rc6::DecryptBlocks(table, reinterpret_cast<unsigned char*>(many.data()), 67);
        QCOMPARE(many, plain.repeated(67));
    }

    void keyTextIsRepeatedToAMultipleOf64_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("extended");
        const QByteArray ten = "0123456789";
        const QByteArray sixtyFour = QByteArray("abcdefgh").repeated(8);
        QTest::newRow("1") << QByteArray("k") << QByteArray("k").repeated(64);
        // Six repeats give 60 bytes, and the first four characters fill up to 64.
        QTest::newRow("10") << ten << ten.repeated(6) + "0123";
        QTest::newRow("64") << sixtyFour << sixtyFour;
        // One byte over 64 needs 128 bytes: the 65 bytes once, then their first 63.
        QTest::newRow("65") << sixtyFour + "z" << sixtyFour + "z" + (sixtyFour + "z").left(63);
    }
    void keyTextIsRepeatedToAMultipleOf64()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, extended);
        QCOMPARE(rc6::ExtendKeyText(key), extended);
    }

    void keyFoldingRotatesAndXorsEachWord()
    {
        // 128 bytes: words j and j + 16 land in the same key word.
        QByteArray key(128, '\0');
        // The low five bits of a word give the rotation: 0x21 is 33, and 33 mod 32 is 1.
        const uint32_t first = 0x00000021;  // rotation 1
        const uint32_t second = 0x80000003; // rotation 3
        std::memcpy(key.data() + 4 * 5, &first, 4);
        // Word 21 starts at byte 84 and falls on word 5, since 21 - 16 = 5.
        std::memcpy(key.data() + 4 * 21, &second, 4);
        uint32_t L[16];
        // The expected value is 0x108 ^ 0x80000003 = 0x8000010b. No bit leaves the top when 0x21
        // moves by 3, so a plain shift equals the rotation. The other words see only zeros and
        // stay 0.
        rc6::FoldKeyText(key, L);
        // L5 = rotl(0, 1) ^ 0x21 = 0x21; then rotl(0x21, 3) ^ 0x80000003.
        QCOMPARE(L[5], uint32_t((0x21u << 3) ^ 0x80000003u));
        for (int j = 0; j < 16; ++j) {
            if (j != 5)
                QCOMPARE(L[j], 0u);
        }
    }

    void keyDependsOnlyOnTheExtendedText()
    {
        const QByteArray one = "k";
        // "k" and "kk" extend to the same 64 bytes: the same key by design.
        QCOMPARE(
            QByteArray::fromRawData(reinterpret_cast<const char*>(rc6::PrepareKey(one).S), 176),
            QByteArray::fromRawData(reinterpret_cast<const char*>(rc6::PrepareKey("kk").S), 176));
        // One letter in another case must change the round keys. The 176 bytes compared are 44
        // words of 4 bytes.
        QVERIFY(std::memcmp(rc6::PrepareKey("secret").S, rc6::PrepareKey("secreT").S, 176) != 0);
    }

    void inPlaceLeavesTheTailAndRoundTrips()
    {
        // 40 bytes are two blocks of 16 and a tail of 8. The tail is too short for a block and
        // stays as it is, yet the position must still move past it.
        const QByteArray original = RandomBytes(40);
        QByteArray data = original;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadWrite);
        QVERIFY(EncryptInPlace(buffer, "password", 40));
        QCOMPARE(buffer.pos(), 40);
        QVERIFY(data.left(16) != original.left(16));
        QVERIFY(data.mid(16, 16) != original.mid(16, 16));
        QCOMPARE(data.right(8), original.right(8));

        QBuffer source(&data);
        source.open(QIODevice::ReadOnly);
        QByteArray restored;
        QBuffer destination(&restored);
        destination.open(QIODevice::WriteOnly);
        // The copy must carry the tail over as well, or restored would end after 32 bytes.
        QVERIFY(DecryptCopy(destination, source, "password", 40));
        QCOMPARE(restored, original);
    }

    void emptyKeyPassesDataThrough()
    {
        const QByteArray original = RandomBytes(37);
        QByteArray data = original;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadWrite);
        QVERIFY(buffer.seek(3));
        // With no key the bytes stay the same, but the position must still advance by the size: 3
        // + 20 = 23.
        QVERIFY(EncryptInPlace(buffer, QByteArray(), 20));
        QCOMPARE(buffer.pos(), 23);
        QCOMPARE(data, original);

        buffer.seek(0);
        QByteArray copy;
        QBuffer destination(&copy);
        destination.open(QIODevice::WriteOnly);
        QVERIFY(DecryptCopy(destination, buffer, QByteArray(), 37));
        QCOMPARE(copy, original);
    }

    void equalBlocksEncryptEqually()
    {
        QByteArray data = QByteArray("sixteen bytes!!!").repeated(2);
        EncryptBuffer(data.data(), data.size(), "key");
        // Each block is encrypted on its own, without chaining, so two equal blocks of 16 bytes
        // give equal results.
        QCOMPARE(data.left(16), data.mid(16));
        QVERIFY(data.left(16) != "sixteen bytes!!!");
    }

    void largeBuffersRoundTripAcrossChunks()
    {
        // Crosses the stream chunk size and every vector group boundary.
        const QByteArray original = RandomBytes(256 * 1024 * 2 + 16 * 37 + 5);
        // The size is 524288 + 592 + 5 = 524885 bytes: two times 256 KiB, 37 more blocks and a
        // tail of 5.
        QByteArray data = original;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadWrite);
        QVERIFY(EncryptInPlace(buffer, "a longer key text that spans more than one block",
                               data.size()));
        QByteArray viaBuffer = original;
        EncryptBuffer(viaBuffer.data(), viaBuffer.size(),
                      "a longer key text that spans more than one block");
        // The stream and the buffer function must agree byte for byte, so the places where the
        // stream is cut into chunks must not show in the result.
        QCOMPARE(data, viaBuffer);
        // Encrypting left the position at the end; decrypting starts from the current position.
        buffer.seek(0);
        QVERIFY(DecryptInPlace(buffer, "a longer key text that spans more than one block",
                               data.size()));
        QCOMPARE(data, original);
    }

    void shortReadFails()
    {
        QByteArray data(20, 'x');
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadWrite);
        // Only 20 of the 64 bytes asked for exist, which must be reported as a failure and not as
        // a shorter success.
        QVERIFY(!EncryptInPlace(buffer, "key", 64));
    }

    void digestMatchesRfc1321_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    }
    void digestMatchesRfc1321()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, digest);
        const TDigest d = DigestOfText(text);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(d.data()), 16).toHex(), digest);
        // Both ways to a digest must agree, and one more character must change it, so SameDigest
        // is tested for both answers.
        QVERIFY(SameDigest(d, DigestOfBuffer(text.constData(), text.size())));
        QVERIFY(!SameDigest(d, DigestOfText(text + "x")));
    }
};

QTEST_GUILESS_MAIN(TestRc6)
#include "tst_rc6.moc"
