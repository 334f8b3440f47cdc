#include "secrettransport.h"

#include <QTest>

namespace {

// The 1024-bit prime of RFC 2409's second group, as published.
QByteArray Prime()
{
    return QByteArray::fromHex("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
                               "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                               "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
                               "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                               "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                               "FFFFFFFFFFFFFFFF");
}

} // namespace

// How secrets cross the bus: the sessions a client may open, and the keys
// and ciphertexts that are refused.
class TestSecretTransport : public QObject
{
    Q_OBJECT

private slots:
    void plainPassesSecretsAsTheyAre()
    {
        QByteArray output = "untouched";
        const auto transport = TSecretTransport::Open("plain", {}, output);
        QVERIFY(transport);
        QVERIFY(!transport->IsEncrypted());
        QVERIFY(output.isEmpty());
        QByteArray parameters = "x";
        QByteArray value;
        QVERIFY(transport->Encode("secret", parameters, value));
        QVERIFY(parameters.isEmpty());
        QCOMPARE(value, QByteArray("secret"));
    }

    void unknownAlgorithmIsRefused()
    {
        QByteArray output;
        QVERIFY(!TSecretTransport::Open("dh-ietf1024-sha1-aes128-cbc-pkcs7", "\x02", output));
    }

    void keysThatAreNoKeysAreRefused_data()
    {
        QTest::addColumn<QByteArray>("key");
        QByteArray minusOne = Prime();
        minusOne[minusOne.size() - 1] = char(0xFE);
        QTest::newRow("none") << QByteArray();
        QTest::newRow("zero") << QByteArray(1, '\0');
        QTest::newRow("one") << QByteArray(1, '\1');
        QTest::newRow("p - 1") << minusOne;
        QTest::newRow("p") << Prime();
        QTest::newRow("longer than p") << QByteArray(1, '\1') + Prime();
    }
    void keysThatAreNoKeysAreRefused()
    {
        QFETCH(QByteArray, key);
        QByteArray output;
        QVERIFY(!TSecretTransport::Open(TSecretTransport::kAgreed, key, output));
    }

    void agreedSessionEncryptsWithAFreshIv()
    {
        // 2 is the group's generator, a public key as good as any.
        QByteArray output;
        const auto transport = TSecretTransport::Open(TSecretTransport::kAgreed, "\x02", output);
        QVERIFY(transport);
        QVERIFY(transport->IsEncrypted());
        QCOMPARE(output.size(), 128);
        QByteArray parameters;
        QByteArray value;
        QVERIFY(transport->Encode("sixteen bytes!!!", parameters, value));
        QCOMPARE(parameters.size(), 16);
        // PKCS#7 adds a whole block to a text of whole blocks.
        QCOMPARE(value.size(), 32);
        QByteArray again;
        QByteArray otherParameters;
        QVERIFY(transport->Encode("sixteen bytes!!!", otherParameters, again));
        QVERIFY(otherParameters != parameters);
        QVERIFY(again != value);
        QByteArray plain;
        QVERIFY(transport->Decode(parameters, value, plain));
        QCOMPARE(plain, QByteArray("sixteen bytes!!!"));
        // A broken IV or a cut ciphertext does not decrypt to anything.
        QVERIFY(!transport->Decode(parameters.left(8), value, plain));
        QVERIFY(!transport->Decode(parameters, value.left(20), plain));
    }
};

QTEST_GUILESS_MAIN(TestSecretTransport)
#include "tst_secrettransport.moc"
