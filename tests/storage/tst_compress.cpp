/*
 * Checks zlib compression in two forms: binary data followed by its original size in an 8-byte
 * trailer, and texts stored as upper-case hex digits. Each form is run there and back and then
 * given damaged input. They differ in how they fail: damaged binary data raises TStorageError,
 * while a damaged text decodes to an empty one. Empty input stays empty in both.
 */
#include "compress.h"
#include "errors.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

#include <QRegularExpression>

namespace {

// The in-memory forms run the stream operations over buffers.
QByteArray Compress(const QByteArray& data)
{
    return CompressBytes(data);
}

QByteArray Decompress(const QByteArray& data)
{
    return DecompressBytes(data);
}

// Builds a trailer to compare with, or to put in place of a real one. memcpy keeps the host's byte
// order, so the result matches the stored form on a little-endian host.
QByteArray SizeTrailer(qint64 size)
{
    QByteArray trailer(8, '\0');
    memcpy(trailer.data(), &size, 8);
    return trailer;
}

} // namespace

class TestCompress : public QObject
{
    Q_OBJECT

private slots:
    void streamsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("text") << QByteArray("the quick brown fox ").repeated(1000);
        // Random bytes hardly compress, so the packed side is long as well. They differ from run
        // to run.
        QByteArray random(300000, Qt::Uninitialized);
        for (auto& c : random)
            c = char(QRandomGenerator::global()->bounded(256));
        QTest::newRow("random, several chunks") << random;
    }
    void streamsRoundTrip()
    {
        QFETCH(QByteArray, data);
        const QByteArray packed = Compress(data);
        // A zlib header, then the size as a little-endian 64-bit trailer.
        QCOMPARE(uchar(packed[0]), uchar(0x78));
        QCOMPARE(packed.right(8), SizeTrailer(data.size()));
        QCOMPARE(Decompress(packed), data);
    }

    void emptySourceGivesNoBytes()
    {
        // An empty source gets neither a zlib header nor a trailer, so the reader has to accept
        // input shorter than 8 bytes in this one case.
        QCOMPARE(Compress(QByteArray()), QByteArray());
        QCOMPARE(Decompress(QByteArray()), QByteArray());
    }

    void damagedStreamsRaise_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = Compress(QByteArray("some content worth keeping ").repeated(50));
        // Byte 10 lies behind the two-byte zlib header, so the damage is in the compressed data
        // itself.
        QByteArray flipped = good;
        flipped[10] = char(flipped[10] ^ 0x55);
        QTest::newRow("garbage") << QByteArray("this is not compressed at all");
        QTest::newRow("shorter than the trailer") << QByteArray("abc");
        QTest::newRow("flipped byte") << flipped;
        // The trailer is put back whole, so only the stream is incomplete.
        QTest::newRow("cut in the middle") << good.left(good.size() / 2) + good.right(8);
        // Claims 1 GiB where the content is 50 * 27 = 1350 bytes.
        QTest::newRow("size larger than content")
            << good.left(good.size() - 8) + SizeTrailer(1 << 30);
        QTest::newRow("negative size") << good.left(good.size() - 8) + SizeTrailer(-5);
    }
    void damagedStreamsRaise()
    {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(TStorageError, Decompress(data));
    }

    void trailerLimitsTheOutput()
    {
        // A size below the real one is no error, unlike one above it: 4 in place of 10 gives the
        // first four bytes.
        const QByteArray good = Compress("0123456789");
        QCOMPARE(Decompress(good.left(good.size() - 8) + SizeTrailer(4)), QByteArray("0123"));
    }

    void textsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray("correct horse battery staple");
        QTest::newRow("zero bytes") << QByteArray("a\0b\0\0c", 6);
        QTest::newRow("utf-8") << QString::fromUtf8("пароль ключ 鍵").toUtf8();
        QTest::newRow("empty") << QByteArray();
    }
    void textsRoundTrip()
    {
        QFETCH(QByteArray, text);
        const QByteArray encoded = EncodeText(text);
        QCOMPARE(encoded.isEmpty(), text.isEmpty());
        QVERIFY(QRegularExpression("^[0-9A-F]*$").match(QString::fromLatin1(encoded)).hasMatch());
        QCOMPARE(DecodeText(encoded), text);
        QCOMPARE(HexDecode(HexEncode(text)), text);
        if (!text.isEmpty()) {
            // Level 9 with the zlib header.
            QCOMPARE(encoded.left(4), QByteArray("78DA"));
        }
    }

    void hexDecodeRules_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("either case") << QByteArray("4a4B") << QByteArray("JK");
        QTest::newRow("odd last digit ignored") << QByteArray("414") << QByteArray("A");
        // One bad pair empties the whole result; the valid 41 before it is not kept.
        QTest::newRow("non-hex pair") << QByteArray("41G1") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void hexDecodeRules()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexDecode(hex), bytes);
    }

    // A small byte keeps its leading zero, and a byte above 0x7F gives two digits with no sign
    // extension.
    void hexEncodeIsUpperCase() { QCOMPARE(HexEncode("\x0a\xff"), QByteArray("0AFF")); }

    void decodeOfBadInputIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not hex") << QByteArray("hello world");
        QTest::newRow("hex but not zlib") << QByteArray("0102030405");
        // Twelve digits are six bytes: the zlib header and four bytes of data.
        QTest::newRow("cut zlib stream") << EncodeText("some text to cut").left(12);
    }
    void decodeOfBadInputIsEmpty()
    {
        QFETCH(QByteArray, text);
        // Nothing is raised, so a caller cannot tell a damaged text from an empty one by the
        // result alone.
        QCOMPARE(DecodeText(text), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCompress)
#include "tst_compress.moc"
