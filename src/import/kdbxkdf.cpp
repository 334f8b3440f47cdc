/*
 * Turns the key derivation settings of a KeePass file into the 32-byte transformed key.
 * ParseKdfParameters reads the serialized dictionary into a hash of typed values and takes from it
 * what the KDF named by "$UUID" needs. KdfRefusal holds the result against the limits, and
 * TransformKey asks it again before any work, so parameters filled in by hand meet the same
 * limits. The narrowing casts and the thread count in TransformKey rely on that check.
 */
#include "kdbxkdf.h"

#include <QHash>
#include <QThread>
#include <QtEndian>

#include <argon2.h>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <algorithm>

namespace {

// The KDFs' identifiers in a KDBX 4 header.
const QByteArray kAesKdf = QByteArray::fromHex("c9d9f39a628a4460bf740d08c18a4fea");
// The same AES-KDF under the name some programs give it in KDBX 3.1 files.
const QByteArray kAesKdf3 = QByteArray::fromHex("7c02bb8279a74ac0927d114a00648238");
const QByteArray kArgon2d = QByteArray::fromHex("ef636ddf8c29444b91f7a9a403e30a0c");
const QByteArray kArgon2id = QByteArray::fromHex("9e298b1956db4773b23dfc3ec6f0a1e6");

// The value types of a variant dictionary.
enum : uint8_t
{
    kEnd = 0x00,
    kUInt32 = 0x04,
    kUInt64 = 0x05,
    kBool = 0x08,
    kInt32 = 0x0C,
    kInt64 = 0x0D,
    kString = 0x18,
    kBytes = 0x42,
};

struct TVariant
{
    uint8_t type = 0;
    QByteArray value;
};

// The layout is two version bytes, then entries of a type byte, a sized key and a sized value,
// closed by a kEnd byte. The error is set up front so that each early return reports damage, and
// is cleared only at the end marker. A key that comes twice keeps its last value.
bool ReadDictionary(const QByteArray& data, QHash<QByteArray, TVariant>& entries, QString& error)
{
    error = QStringLiteral("the key derivation parameters are damaged");
    if (data.size() < 2)
        return false;
    // Only the major version (the high byte) must be known.
    if (uchar(data[1]) > 1)
        return false;
    qsizetype at = 2;
    while (at < data.size()) {
        const uint8_t type = uchar(data[at++]);
        if (type == kEnd) {
            error.clear();
            return true;
        }
        // Takes one sized field: four bytes of length, then the bytes. The length is compared with
        // what is left before `at` moves, so with 10 bytes left a length of 11 fails and `at`
        // never passes the end.
        auto take = [&](QByteArray& out) {
            if (data.size() - at < 4)
                return false;
            const uint32_t size = qFromLittleEndian<uint32_t>(data.constData() + at);
            at += 4;
            if (size > uint64_t(data.size() - at))
                return false;
            out = data.mid(at, qsizetype(size));
            at += qsizetype(size);
            return true;
        };
        QByteArray key;
        TVariant variant;
        variant.type = type;
        if (!take(key) || !take(variant.value))
            return false;
        entries.insert(key, variant);
    }
    // The data ran out before a kEnd byte, which counts as damage even when the entries read so
    // far were whole.
    return false;
}

// Type and width must agree, else the entry counts as absent. Signed values come back as their
// unsigned bit pattern: an Int32 of -1 gives 4294967295.
std::optional<uint64_t> Number(const QHash<QByteArray, TVariant>& entries, const char* key)
{
    const auto found = entries.constFind(QByteArray(key));
    if (found == entries.constEnd())
        return std::nullopt;
    const QByteArray& value = found->value;
    if ((found->type == kUInt32 || found->type == kInt32) && value.size() == 4)
        return qFromLittleEndian<uint32_t>(value.constData());
    if ((found->type == kUInt64 || found->type == kInt64) && value.size() == 8)
        return qFromLittleEndian<uint64_t>(value.constData());
    return std::nullopt;
}

// Shows one decimal only when the size is no whole number of MiB: 1572864 gives "1.5", 1073741824
// gives "1024".
QString MiB(uint64_t bytes)
{
    return QString::number(double(bytes) / double(1 << 20), 'f', bytes % (1 << 20) ? 1 : 0);
}

} // namespace

std::optional<TKdbxKdf> ParseKdfParameters(const QByteArray& dictionary, QString& error)
{
    QHash<QByteArray, TVariant> entries;
    if (!ReadDictionary(dictionary, entries, error))
        return std::nullopt;
    TKdbxKdf kdf;
    const QByteArray uuid = entries.value("$UUID").value;
    error = QStringLiteral("the key derivation parameters are damaged");
    if (uuid == kAesKdf || uuid == kAesKdf3) {
        kdf.kind = TKdbxKdf::TKind::AesKdf;
        const auto rounds = Number(entries, "R");
        kdf.seed = entries.value("S").value;
        // The seed serves as an AES-256 key, so no other length will do.
        if (!rounds || kdf.seed.size() != 32)
            return std::nullopt;
        kdf.rounds = *rounds;
    } else if (uuid == kArgon2d || uuid == kArgon2id) {
        kdf.kind = uuid == kArgon2d ? TKdbxKdf::TKind::Argon2d : TKdbxKdf::TKind::Argon2id;
        const auto passes = Number(entries, "I");
        const auto memory = Number(entries, "M");
        const auto lanes = Number(entries, "P");
        const auto version = Number(entries, "V");
        kdf.seed = entries.value("S").value;
        kdf.secret = entries.value("K").value;
        kdf.associated = entries.value("A").value;
        // The lanes are checked before the cast below, which would turn 4294967297 into 1. The
        // secret and the associated data may be missing and are then empty.
        if (!passes || !memory || !lanes || !version || kdf.seed.isEmpty() ||
            *lanes > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        kdf.rounds = *passes;
        kdf.memory = *memory;
        kdf.lanes = uint32_t(*lanes);
        kdf.version = uint32_t(*version);
    } else {
        // A missing "$UUID" also ends here. The KDBX reader looks for the word "damaged" in the
        // message to choose between a damaged and a refused file, so this text must not hold it.
        error = QStringLiteral("it is made with a key derivation Strova does not know");
        return std::nullopt;
    }
    error.clear();
    return kdf;
}

QString KdfRefusal(const TKdbxKdf& kdf)
{
    if (kdf.kind == TKdbxKdf::TKind::AesKdf) {
        if (kdf.rounds > kMaxAesKdfRounds)
            return QStringLiteral("its key takes %1 rounds of AES-KDF, which would take minutes; "
                                  "Strova opens files of at most %2 rounds")
                .arg(kdf.rounds)
                .arg(kMaxAesKdfRounds);
        return QString();
    }
    if (kdf.memory > kMaxArgon2Memory)
        return QStringLiteral("its key takes %1 MiB of memory for Argon2; Strova gives it at most "
                              "%2 MiB")
            .arg(MiB(kdf.memory), MiB(kMaxArgon2Memory));
    // Argon2 needs 8 blocks of 1 KiB for each lane, so 4 lanes need at least 32768 bytes. With
    // zero lanes refused too, the memory is 8192 or more from here on, and the division below
    // cannot be by zero.
    if (kdf.rounds == 0 || kdf.memory < 8 * 1024 * uint64_t(kdf.lanes) || kdf.lanes == 0 ||
        kdf.lanes > kMaxArgon2Lanes || (kdf.version != 0x10 && kdf.version != 0x13) ||
        kdf.seed.size() < 8)
        return QStringLiteral("its Argon2 parameters are out of bounds (damaged or made to harm)");
    // Dividing avoids a product that could overflow 64 bits. At 1 GiB 32 passes are let through
    // and 33 refused; at 64 MiB the limit is 512.
    if (kdf.rounds > kMaxArgon2Work / kdf.memory)
        return QStringLiteral("its key takes %1 passes of Argon2 over %2 MiB, which would take "
                              "minutes; refused")
            .arg(kdf.rounds)
            .arg(MiB(kdf.memory));
    return QString();
}

std::optional<QByteArray> TransformKey(const TKdbxKdf& kdf, const QByteArray& composite,
                                       QString& error)
{
    error = KdfRefusal(kdf);
    if (!error.isEmpty())
        return std::nullopt;
    QByteArray key(32, '\0');
    auto* bytes = reinterpret_cast<CryptoPP::byte*>(key.data());
    if (kdf.kind == TKdbxKdf::TKind::AesKdf) {
        // KdfRefusal does not look at the AES seed's length, and the copy into the 32-byte key
        // needs a composite of that size.
        if (kdf.seed.size() != 32 || composite.size() != 32) {
            error = QStringLiteral("the key derivation parameters are damaged");
            return std::nullopt;
        }
        std::copy(composite.begin(), composite.end(), key.begin());
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(
            reinterpret_cast<const CryptoPP::byte*>(kdf.seed.constData()), 32);
        // ECB over 32 bytes encrypts the two 16-byte halves independently, each round feeding on
        // the last one's output in place. The halves meet only in the SHA-256 that follows.
        for (uint64_t round = 0; round < kdf.rounds; ++round)
            aes.ProcessData(bytes, bytes, 32);
        CryptoPP::SHA256().CalculateDigest(bytes, bytes, 32);
        return key;
    }
    argon2_context context{};
    context.out = reinterpret_cast<uint8_t*>(key.data());
    context.outlen = 32;
    // The Argon2 context takes pointers to mutable bytes, hence the local copies. They must live
    // until argon2_ctx returns.
    QByteArray password = composite;
    context.pwd = reinterpret_cast<uint8_t*>(password.data());
    context.pwdlen = uint32_t(password.size());
    QByteArray salt = kdf.seed;
    context.salt = reinterpret_cast<uint8_t*>(salt.data());
    context.saltlen = uint32_t(salt.size());
    QByteArray secret = kdf.secret;
    context.secret = secret.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(secret.data());
    context.secretlen = uint32_t(secret.size());
    QByteArray associated = kdf.associated;
    context.ad = associated.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(associated.data());
    context.adlen = uint32_t(associated.size());
    // Both casts fit: with at least 8192 bytes of memory the work limit allows at most 4194304
    // passes, and 1 GiB is 1048576 blocks of 1 KiB.
    context.t_cost = uint32_t(kdf.rounds);
    context.m_cost = uint32_t(kdf.memory / 1024);
    context.lanes = kdf.lanes;
    // Lanes change the result, threads only the speed. std::clamp needs its upper bound to be no
    // less than 1, which holds because zero lanes were refused above.
    context.threads = std::clamp(uint32_t(QThread::idealThreadCount()), 1u, kdf.lanes);
    context.version = kdf.version;
    context.flags = ARGON2_DEFAULT_FLAGS;
    const int result =
        argon2_ctx(&context, kdf.kind == TKdbxKdf::TKind::Argon2d ? Argon2_d : Argon2_id);
    // Wiped before the result is looked at, so the failing path does it too. The copy has its own
    // buffer, so the caller's composite keeps its bytes.
    password.fill('\0');
    if (result != ARGON2_OK) {
        error = QStringLiteral("Argon2 failed: %1")
                    .arg(QString::fromUtf8(argon2_error_message(result)));
        return std::nullopt;
    }
    return key;
}
