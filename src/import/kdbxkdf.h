#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// How a KeePass file turns its composite key into the key of its content,
// with the parameters its header gives.
struct TKdbxKdf
{
    enum class TKind
    {
        AesKdf,
        Argon2d,
        Argon2id,
    } kind = TKind::AesKdf;
    QByteArray seed;     // AES-KDF's key, Argon2's salt
    uint64_t rounds = 0; // AES-KDF's rounds, Argon2's passes
    uint64_t memory = 0; // Argon2's memory in bytes
    uint32_t lanes = 1;
    uint32_t version = 0x13;
    QByteArray secret; // Argon2's optional key and associated data
    QByteArray associated;
};

// The bounds past which a file is refused before any work: no person's
// file needs more, and a hostile one would hold the machine for minutes or
// take all its memory.
constexpr uint64_t kMaxArgon2Memory = uint64_t(1) << 30;
// Passes times memory: about half a minute of Argon2 on one core.
constexpr uint64_t kMaxArgon2Work = uint64_t(32) << 30;
constexpr uint32_t kMaxArgon2Lanes = 64;
// About half a minute of AES-KDF on a machine of today.
constexpr uint64_t kMaxAesKdfRounds = 1'000'000'000;

// Parses the KDF parameters of a KDBX 4 header (a variant dictionary).
std::optional<TKdbxKdf> ParseKdfParameters(const QByteArray& dictionary, QString& error);

// Why the parameters are refused before the work, or empty.
QString KdfRefusal(const TKdbxKdf& kdf);

// The transformed key (32 bytes); nothing, with `error`, when the work
// cannot be done.
std::optional<QByteArray> TransformKey(const TKdbxKdf& kdf, const QByteArray& composite,
                                       QString& error);
