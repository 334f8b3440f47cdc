/*
 * Decrypts a KeePass 2 file in memory and hands its XML to ReadKeePassXml. The outer header is
 * read first and gives the cipher, the seeds and the KDF; from these and the credentials come the
 * keys, then the decrypted content, which is unzipped if need be. KDBX 4 authenticates its blocks
 * before decryption and has an inner header before the XML, while KDBX 3 checks its block hashes
 * after decryption. The steps share one cursor into the file and the header's fields, so their
 * order is fixed. A failing step records its kind and message, and the caller's data is replaced
 * only on full success.
 */
#include "kdbxreader.h"

#include "gzipdata.h"
#include "kdbxkdf.h"
#include "keepassxml.h"

#include <QtEndian>

#include <cryptopp/aes.h>
#include <cryptopp/chacha.h>
#include <cryptopp/hmac.h>
#include <cryptopp/modes.h>
#include <cryptopp/salsa.h>
#include <cryptopp/sha.h>

#include <memory>
#include <type_traits>

namespace {

constexpr uint32_t kSignature1 = 0x9AA2D903;
constexpr uint32_t kSignature2 = 0xB54BFB67;
constexpr uint32_t kKeePass1Signature2 = 0xB54BFB65;

const QByteArray kAes256 = QByteArray::fromHex("31c1f2e6bf714350be5805216afc5aff");
const QByteArray kChaCha20 = QByteArray::fromHex("d6038a2b8b6f4cb5a524339a31dbb59a");
// Known only so that the refusal can name it.
const QByteArray kTwofish = QByteArray::fromHex("ad68f29f576f4bb9a36ad47af965346c");

// The fields of the outer header.
enum : uint8_t
{
    hEnd = 0,
    hCipher = 2,
    hCompression = 3,
    hMasterSeed = 4,
    // Fields 5, 6 and 8 to 10 are used for KDBX 3 only. KDBX 4 has its KDF in field 11 and its
    // stream's id and key in the inner header.
    hTransformSeed = 5,
    hTransformRounds = 6,
    hIv = 7,
    hStreamKey = 8,
    hStartBytes = 9,
    hStreamId = 10,
    hKdfParameters = 11,
};

// The fields of KDBX 4's inner header.
enum : uint8_t
{
    iEnd = 0,
    iStreamId = 1,
    iStreamKey = 2,
    iBinary = 3,
};

// The inner streams.
enum : uint32_t
{
    sNone = 0,
    sArcFour = 1,
    sSalsa20 = 2,
    sChaCha20 = 3,
};

const CryptoPP::byte* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const CryptoPP::byte*>(data.constData());
}

QByteArray Sha256(const QByteArray& data)
{
    QByteArray digest(CryptoPP::SHA256::DIGESTSIZE, Qt::Uninitialized);
    CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                       Bytes(data), std::size_t(data.size()));
    return digest;
}

QByteArray Sha512(const QByteArray& data)
{
    QByteArray digest(CryptoPP::SHA512::DIGESTSIZE, Qt::Uninitialized);
    CryptoPP::SHA512().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                       Bytes(data), std::size_t(data.size()));
    return digest;
}

QByteArray HmacSha256(const QByteArray& key, const QByteArray& data)
{
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(Bytes(key), std::size_t(key.size()));
    QByteArray mac(CryptoPP::SHA256::DIGESTSIZE, Qt::Uninitialized);
    hmac.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(mac.data()), Bytes(data),
                         std::size_t(data.size()));
    return mac;
}

QByteArray LittleEndian64(uint64_t value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The key of block `index` of KDBX 4's authenticated blocks.
QByteArray BlockKey(uint64_t index, const QByteArray& hmacBase)
{
    // The index goes in as eight bytes. Blocks count up from 0, and the header's own check uses
    // the highest value, so the header and each block get different keys.
    return Sha512(LittleEndian64(index) + hmacBase);
}

// A little-endian number at `at`; 0 where the bytes end first.
template <class T> T Little(const QByteArray& bytes, qsizetype at = 0)
{
    if (at < 0 || bytes.size() - at < qsizetype(sizeof(T)))
        return 0;
    // Gathered in the unsigned type so that the top byte can be shifted in without touching a sign
    // bit. Four bytes of FF read as int32_t give -1, which the block readers refuse as a size.
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::make_unsigned_t<T>(uchar(bytes.at(at + qsizetype(i)))) << (8 * i);
    return T(value);
}

// Goes through all bytes before it answers, so the time taken does not show where two values of
// equal length first differ.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= uchar(a[i] ^ b[i]);
    return difference == 0;
}

// Reads one file once: the cursor, the fields and the keys are not reset, so another Read needs a
// new object. The file and the credentials are held by reference and must outlive it.
class TReader
{
public:
    TReader(const QByteArray& file, const TKdbxCredentials& credentials)
        : m_file(file), m_credentials(credentials)
    {}

    bool Read(TImportedData& data)
    {
        if (m_file.size() > kMaxKdbxSize)
            return Fail(TKdbxFailure::Refused,
                        QStringLiteral("it is larger than %1 MiB").arg(kMaxKdbxSize >> 20));
        // KeePass 1's files share the first signature.
        if (m_file.size() >= 8 && Little<uint32_t>(m_file) == kSignature1 &&
            Little<uint32_t>(m_file, 4) == kKeePass1Signature2)
            return Fail(TKdbxFailure::Refused,
                        QStringLiteral("it is a KeePass 1 file (.kdb), which Strova does not read; "
                                       "KeePassXC or KeePass 2 turns it into a .kdbx file"));
        if (!LooksLikeKdbx(m_file) || m_file.size() < 12)
            return Fail(TKdbxFailure::Damaged, QStringLiteral("it is no KeePass 2 file"));
        // The high 16 bits are the major version and the low 16 the minor: 0x00040001 is 4.1. Only
        // the major one decides how the file is read.
        const uint32_t version = Little<uint32_t>(m_file, 8);
        m_major = version >> 16;
        if (m_major != 3 && m_major != 4)
            return Fail(TKdbxFailure::Refused,
                        QStringLiteral("it is a KDBX file of version %1.%2, which Strova does not "
                                       "read (it reads 3.1 and 4.x)")
                            .arg(m_major)
                            .arg(version & 0xFFFF));
        // Past the two signatures and the version, four bytes each. ReadHeader goes on from here.
        m_at = 12;
        if (!ReadHeader())
            return false;
        std::optional<QByteArray> content = m_major == 4 ? Kdbx4Content() : Kdbx3Content();
        if (!content)
            return false;
        // Must come before the inner header is read, since KDBX 4 compresses that together with
        // the XML. The limit bounds what a small file can expand to.
        if (m_compressed) {
            QString why;
            content = Gunzip(*content, kMaxKdbxContent, why);
            if (!content)
                return Fail(TKdbxFailure::Damaged, why);
        }
        QByteArray xml = std::move(*content);
        TKeePassXmlSource source;
        // Cuts the inner header off the front of `xml` and sets the stream's id and key, which
        // MakeInnerStream needs next. For KDBX 3 they were already set from the outer header.
        if (m_major == 4 && !ReadInnerHeader(xml, source))
            return false;
        if (!MakeInnerStream(source))
            return false;
        QString why;
        if (!ReadKeePassXml(xml, source, data, why))
            return Fail(TKdbxFailure::Damaged, why);
        return true;
    }

    QString Error() const { return m_error; }
    TKdbxFailure Failure() const { return m_failure; }

private:
    // Returns false in every case, so a step can record its failure and leave in one statement.
    bool Fail(TKdbxFailure failure, const QString& error)
    {
        m_failure = failure;
        m_error = error;
        return false;
    }

    bool Damaged(const QString& what = QString())
    {
        return Fail(TKdbxFailure::Damaged,
                    what.isEmpty() ? QStringLiteral("it is cut short or damaged") : what);
    }

    // Each field is an id byte, a size (four bytes in KDBX 4, two in KDBX 3) and the value. On
    // success the cursor stands on the first byte after the end field, where both content readers
    // start.
    bool ReadHeader()
    {
        const int sizeBytes = m_major == 4 ? 4 : 2;
        for (;;) {
            if (m_file.size() - m_at < 1 + sizeBytes)
                return Damaged();
            const uint8_t id = uchar(m_file[m_at]);
            const uint32_t size = sizeBytes == 4 ? Little<uint32_t>(m_file, m_at + 1)
                                                 : Little<uint16_t>(m_file, m_at + 1);
            m_at += 1 + sizeBytes;
            // Compared in 64 bits before the size is used, so a size past the end of the file
            // never moves the cursor.
            if (size > uint64_t(m_file.size() - m_at))
                return Damaged();
            const QByteArray value = m_file.mid(m_at, qsizetype(size));
            m_at += qsizetype(size);
            if (id == hEnd)
                break;
            // A field that comes twice keeps its last value. Unknown ids are stored too and simply
            // not looked up.
            m_fields[id] = value;
        }
        // Everything from the first signature through the end field. KDBX 4's hash and HMAC cover
        // exactly these bytes, so they are kept as they stand in the file.
        m_header = m_file.left(m_at);
        const QByteArray cipher = m_fields.value(hCipher);
        if (cipher == kTwofish)
            return Fail(TKdbxFailure::Refused,
                        QStringLiteral("it is encrypted with Twofish, which Strova does not read "
                                       "(it reads AES-256 and ChaCha20)"));
        if (cipher != kAes256 && cipher != kChaCha20)
            return Fail(TKdbxFailure::Refused,
                        QStringLiteral("it is encrypted with a cipher Strova does not know"));
        m_chacha = cipher == kChaCha20;
        const QByteArray compression = m_fields.value(hCompression);
        if (compression.size() != 4 || Little<uint32_t>(compression) > 1)
            return Damaged(QStringLiteral("its header names no known compression"));
        m_compressed = Little<uint32_t>(compression) == 1;
        // ChaCha20 takes a 12-byte nonce here, AES in CBC mode a 16-byte block. Decrypt passes
        // these lengths on without checking again.
        if (m_fields.value(hMasterSeed).size() != 32 ||
            m_fields.value(hIv).size() != (m_chacha ? 12 : 16))
            return Damaged(QStringLiteral("its header is damaged"));
        if (m_major == 4) {
            QString why;
            std::optional<TKdbxKdf> kdf = ParseKdfParameters(m_fields.value(hKdfParameters), why);
            // The parser gives only a text, so the kind of failure is read from its wording.
            // Rewording its messages can change what is reported here.
            if (!kdf)
                return Fail(why.contains(QLatin1String("damaged")) ? TKdbxFailure::Damaged
                                                                   : TKdbxFailure::Refused,
                            why);
            m_kdf = *kdf;
        } else {
            // KDBX 3 has no parameter dictionary. Its separate fields fill the same structure, so
            // the limits and TransformKey serve both versions.
            const QByteArray rounds = m_fields.value(hTransformRounds);
            if (m_fields.value(hTransformSeed).size() != 32 || rounds.size() != 8 ||
                m_fields.value(hStartBytes).size() != 32 || m_fields.value(hStreamId).size() != 4)
                return Damaged(QStringLiteral("its header is damaged"));
            m_kdf.kind = TKdbxKdf::TKind::AesKdf;
            m_kdf.seed = m_fields.value(hTransformSeed);
            m_kdf.rounds = Little<uint64_t>(rounds);
            m_streamId = Little<uint32_t>(m_fields.value(hStreamId));
            m_streamKey = m_fields.value(hStreamKey);
        }
        // Asked here so that a file with excessive costs is turned away before any key is derived.
        const QString refusal = KdfRefusal(m_kdf);
        if (!refusal.isEmpty())
            return Fail(TKdbxFailure::Refused, refusal);
        return true;
    }

    bool MakeKeys()
    {
        QString why;
        const std::optional<QByteArray> composite = CompositeKey(m_credentials, why);
        // Missing credentials and a damaged key file both count as a wrong key, since the database
        // itself may be whole.
        if (!composite)
            return Fail(TKdbxFailure::WrongKey, why);
        std::optional<QByteArray> transformed = TransformKey(m_kdf, *composite, why);
        if (!transformed)
            return Fail(TKdbxFailure::Refused, why);
        const QByteArray seed = m_fields.value(hMasterSeed);
        // Both keys start from the master seed and the transformed key. The added byte 1 and the
        // longer hash set the base of the HMAC keys apart from the cipher key; KDBX 3 makes no use
        // of that base.
        m_cipherKey = Sha256(seed + *transformed);
        m_hmacBase = Sha512(seed + *transformed + QByteArray(1, '\x01'));
        transformed->fill('\0');
        return true;
    }

    // `keyKnownGood` only chooses the message for bad AES content. KDBX 4 has proved the key by
    // then, so the fault is damage; in KDBX 3 a wrong key usually shows itself first as bad
    // padding.
    std::optional<QByteArray> Decrypt(const QByteArray& data, bool keyKnownGood)
    {
        const QByteArray iv = m_fields.value(hIv);
        QByteArray plain(data.size(), Qt::Uninitialized);
        auto* out = reinterpret_cast<CryptoPP::byte*>(plain.data());
        if (m_chacha) {
            // A stream cipher has no padding, so content of any length comes out at the same
            // length. Nothing in this branch can notice a wrong key; that is left to the checks in
            // the callers.
            CryptoPP::ChaChaTLS::Decryption chacha;
            chacha.SetKeyWithIV(Bytes(m_cipherKey), 32, Bytes(iv), 12);
            chacha.ProcessData(out, Bytes(data), std::size_t(data.size()));
            return plain;
        }
        const auto wrong = [&]() -> std::optional<QByteArray> {
            if (keyKnownGood)
                Damaged(QStringLiteral("its content is damaged"));
            else
                Fail(TKdbxFailure::WrongKey, WrongOrDamaged());
            return std::nullopt;
        };
        // CBC works on whole 16-byte blocks, and the padding check below needs at least one byte
        // to look at.
        if (data.isEmpty() || data.size() % 16 != 0)
            return wrong();
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption aes(Bytes(m_cipherKey), 32, Bytes(iv));
        aes.ProcessData(out, Bytes(data), std::size_t(data.size()));
        // The last byte tells how many padding bytes there are, and each of them holds that
        // number. 37 bytes of content end in 11 bytes of value 11, making 48; content that already
        // fills its blocks gets 16 more. As the data holds at least 16 bytes, the loop cannot step
        // before its start.
        const int pad = uchar(plain.back());
        if (pad < 1 || pad > 16)
            return wrong();
        for (int i = 1; i <= pad; ++i)
            if (uchar(plain[plain.size() - i]) != pad)
                return wrong();
        plain.chop(pad);
        return plain;
    }

    static QString WrongOrDamaged()
    {
        return QStringLiteral("the password or the key file is wrong, or the file is damaged "
                              "(a KDBX 3.1 file cannot tell which)");
    }

    // After the header come its SHA-256, its HMAC and then the blocks, each made of a 32-byte
    // HMAC, a four-byte size and the data. The blocks are joined first and decrypted as one
    // stream, since the cipher runs on across their borders.
    std::optional<QByteArray> Kdbx4Content()
    {
        // Here and below the comma operator first records the failure, then gives the empty
        // result.
        if (m_file.size() - m_at < 64)
            return Damaged(), std::nullopt;
        const QByteArray hash = m_file.mid(m_at, 32);
        const QByteArray mac = m_file.mid(m_at + 32, 32);
        m_at += 64;
        // The header's hash needs no key: it tells damage from a wrong key.
        if (!SameBytes(hash, Sha256(m_header)))
            return Damaged(QStringLiteral("its header is damaged (its check fails)")), std::nullopt;
        if (!MakeKeys())
            return std::nullopt;
        // The first test of the key. Once it passes, later mismatches are reported as damage and
        // no longer as a wrong password.
        if (!SameBytes(mac, HmacSha256(BlockKey(~uint64_t(0), m_hmacBase), m_header)))
            return Fail(TKdbxFailure::WrongKey,
                        QStringLiteral("the password or the key file is wrong")),
                   std::nullopt;
        QByteArray encrypted;
        for (uint64_t index = 0;; ++index) {
            if (m_file.size() - m_at < 36)
                return Damaged(), std::nullopt;
            const QByteArray blockMac = m_file.mid(m_at, 32);
            const int32_t size = Little<int32_t>(m_file, m_at + 32);
            m_at += 36;
            if (size < 0 || size > m_file.size() - m_at)
                return Damaged(), std::nullopt;
            const QByteArray block = m_file.mid(m_at, size);
            m_at += size;
            // The cursor is already past the block, so the size field is found by going back. For
            // a block that starts at 100 with 50 bytes of data, the cursor is at 186 and 186 - 50
            // - 4 gives 132, where the size stands. With the index and the size under the HMAC,
            // blocks that are swapped or resized fail.
            QByteArray signedPart = LittleEndian64(index) + m_file.mid(m_at - size - 4, 4) + block;
            if (!SameBytes(blockMac, HmacSha256(BlockKey(index, m_hmacBase), signedPart)))
                return Damaged(QStringLiteral("its content is damaged (block %1 fails its check)")
                                   .arg(index)),
                       std::nullopt;
            // Tested only after the HMAC, so the empty end block is authenticated as well and a
            // file cut at a block border does not pass as complete. Bytes after it are not read.
            if (size == 0)
                break;
            encrypted += block;
        }
        return Decrypt(encrypted, true);
    }

    // Here all after the header is encrypted as one piece. Decrypted, it starts with 32 known
    // bytes, followed by blocks of an index, a SHA-256, a size and the data.
    std::optional<QByteArray> Kdbx3Content()
    {
        if (!MakeKeys())
            return std::nullopt;
        std::optional<QByteArray> plain = Decrypt(m_file.mid(m_at), false);
        if (!plain)
            return std::nullopt;
        // The header holds a plain copy of these 32 bytes, so a match shows that the key is right.
        // Only a mismatch here or bad padding is put down to the key; what fails later is damage.
        if (plain->size() < 32 || !SameBytes(plain->left(32), m_fields.value(hStartBytes)))
            return Fail(TKdbxFailure::WrongKey, WrongOrDamaged()), std::nullopt;
        QByteArray content;
        qsizetype at = 32;
        for (uint32_t index = 0;; ++index) {
            // Four bytes of index, 32 of hash and four of size stand before each block's data, the
            // end block included.
            if (plain->size() - at < 40)
                return Damaged(), std::nullopt;
            const uint32_t stored = Little<uint32_t>(*plain, at);
            const QByteArray hash = plain->mid(at + 4, 32);
            const int32_t size = Little<int32_t>(*plain, at + 36);
            at += 40;
            // Indexes must count up from 0 without a gap, so a lost or moved block is noticed even
            // though its own hash is right.
            if (stored != index || size < 0 || size > plain->size() - at)
                return Damaged(), std::nullopt;
            if (size == 0) {
                // The end block has no data to hash and must carry 32 zero bytes in place of a
                // hash.
                if (hash != QByteArray(32, '\0'))
                    return Damaged(), std::nullopt;
                break;
            }
            const QByteArray block = plain->mid(at, size);
            at += size;
            if (!SameBytes(hash, Sha256(block)))
                return Damaged(QStringLiteral("its content is damaged (block %1 fails its check)")
                                   .arg(index)),
                       std::nullopt;
            content += block;
        }
        return content;
    }

    // Each field is an id byte, a four-byte size and the value, up to the end field. Unknown ids
    // are skipped.
    bool ReadInnerHeader(QByteArray& content, TKeePassXmlSource& source)
    {
        qsizetype at = 0;
        for (;;) {
            if (content.size() - at < 5)
                return Damaged();
            const uint8_t id = uchar(content[at]);
            const uint32_t size = Little<uint32_t>(content, at + 1);
            at += 5;
            if (size > uint64_t(content.size() - at))
                return Damaged();
            const QByteArray value = content.mid(at, qsizetype(size));
            at += qsizetype(size);
            if (id == iEnd)
                break;
            if (id == iStreamId) {
                if (value.size() != 4)
                    return Damaged();
                m_streamId = Little<uint32_t>(value);
            } else if (id == iStreamKey) {
                m_streamKey = value;
            } else if (id == iBinary) {
                // An attachment needs at least its flag byte. A value of that byte alone is an
                // empty attachment, and the order of the file is kept in the list.
                if (value.isEmpty())
                    return Damaged();
                // The first byte holds flags (protection in memory only).
                source.binaries << value.mid(1);
            }
        }
        // The end field's own value is dropped too, so the content now starts with the first byte
        // of the XML.
        content.remove(0, at);
        return true;
    }

    // Gives the XML reader a function that uncovers protected values in place. Both ciphers are
    // keystreams that move on with each call, so the values must be passed once each and in the
    // order in which they were hidden; one skipped or repeated garbles those after it.
    bool MakeInnerStream(TKeePassXmlSource& source)
    {
        // Also the case when an inner header named no stream, as this is the starting value.
        // `unprotect` is then left as it was.
        if (m_streamId == sNone)
            return true;
        if (m_streamId == sSalsa20) {
            // The function shares ownership of the cipher, which keeps it alive after this method
            // returns. Copies of the function go on with the same keystream instead of starting it
            // again.
            auto salsa = std::make_shared<CryptoPP::Salsa20::Encryption>();
            const QByteArray key = Sha256(m_streamKey);
            // The nonce is the same for each file, so the keystream depends on the stream key
            // alone.
            const QByteArray iv = QByteArray::fromHex("e830094b97205d2a");
            salsa->SetKeyWithIV(Bytes(key), 32, Bytes(iv), 8);
            source.unprotect = [salsa](QByteArray& bytes) {
                auto* data = reinterpret_cast<CryptoPP::byte*>(bytes.data());
                salsa->ProcessData(data, data, std::size_t(bytes.size()));
            };
            return true;
        }
        if (m_streamId == sChaCha20) {
            // Encryption and decryption are the same XOR with the keystream, so the encrypting
            // type serves here. Of the 64 hash bytes the first 32 are the key, the next 12 the
            // nonce, and the last 20 go unused.
            auto chacha = std::make_shared<CryptoPP::ChaChaTLS::Encryption>();
            const QByteArray hash = Sha512(m_streamKey);
            chacha->SetKeyWithIV(Bytes(hash), 32, Bytes(hash) + 32, 12);
            source.unprotect = [chacha](QByteArray& bytes) {
                auto* data = reinterpret_cast<CryptoPP::byte*>(bytes.data());
                chacha->ProcessData(data, data, std::size_t(bytes.size()));
            };
            return true;
        }
        // Refused even if the file may hold no protected value, since the stream is set up before
        // the XML is read.
        return Fail(TKdbxFailure::Refused,
                    m_streamId == sArcFour
                        ? QStringLiteral("its protected values are hidden with ArcFour, which "
                                         "Strova does not read")
                        : QStringLiteral("its protected values are hidden in a way Strova does "
                                         "not know"));
    }

    const QByteArray& m_file;
    const TKdbxCredentials& m_credentials;
    // Offset of the next unread byte of the file. It moves only after a check of what is left, so
    // the file's size minus it is never negative.
    qsizetype m_at = 0;
    uint32_t m_major = 0;
    // The outer header's fields by id, without the end field. A missing one reads as empty and
    // fails the length checks in ReadHeader where it is required.
    QHash<uint8_t, QByteArray> m_fields;
    QByteArray m_header;
    bool m_chacha = false;
    bool m_compressed = false;
    TKdbxKdf m_kdf;
    // From the outer header in KDBX 3, from the inner one in KDBX 4.
    uint32_t m_streamId = sNone;
    QByteArray m_streamKey;
    QByteArray m_cipherKey;
    QByteArray m_hmacBase;
    QString m_error;
    TKdbxFailure m_failure = TKdbxFailure::None;
};

} // namespace

// Needs only the first eight bytes, so the start of a file is enough. It says nothing about
// whether the version can be read.
bool LooksLikeKdbx(const QByteArray& start)
{
    return start.size() >= 8 && Little<uint32_t>(start) == kSignature1 &&
           Little<uint32_t>(start, 4) == kSignature2;
}

bool ReadKdbx(const QByteArray& file, const TKdbxCredentials& credentials, TImportedData& data,
              QString& error, TKdbxFailure* failure)
{
    TReader reader(file, credentials);
    // Filled apart from the caller's object, so a failure halfway through the XML leaves `data` as
    // it was.
    TImportedData read;
    const bool ok = reader.Read(read);
    // Written on success too, where it is None because only Fail changes it.
    if (failure)
        *failure = reader.Failure();
    if (!ok) {
        error = reader.Error();
        return false;
    }
    data = std::move(read);
    return true;
}
