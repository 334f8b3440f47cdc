#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

class QIODevice;

// RC6 with 32-bit words, 20 rounds and a 44-word key table, in the program's
// variant: its own schedule constants and its own way of turning a key text
// of any length into the 16 key words.
namespace rc6 {

constexpr int kRounds = 20;
constexpr int kTableWords = 2 * kRounds + 4;
constexpr int kKeyWords = 16;
constexpr std::size_t kBlockSize = 16;

// The schedule constants stored files depend on.
constexpr uint32_t kStrovaP = 0xB7E15165u;
constexpr uint32_t kStrovaQ = 0x9E3779B1u;

struct TKeyTable
{
    uint32_t S[kTableWords];
};

// The RC6 key schedule over the key words L (modified in place), with the
// given constants: 3 * max(words, 44) mixing steps.
TKeyTable ExpandKey(uint32_t* L, int words, uint32_t P, uint32_t Q);

// Steps of the program's key preparation: repeat the text up to a multiple
// of 64 bytes, then fold its 32-bit words into 16.
QByteArray ExtendKeyText(const QByteArray& keyText);
void FoldKeyText(const QByteArray& extendedKey, uint32_t L[kKeyWords]);

// The whole preparation of a non-empty key text.
TKeyTable PrepareKey(const QByteArray& keyText);

void EncryptBlock(const TKeyTable& key, unsigned char* block);
void DecryptBlock(const TKeyTable& key, unsigned char* block);

// Electronic codebook over whole blocks; uses the widest vector unit the
// processor offers.
void EncryptBlocks(const TKeyTable& key, unsigned char* data, std::size_t blocks);
void DecryptBlocks(const TKeyTable& key, unsigned char* data, std::size_t blocks);

// Which implementation EncryptBlocks uses here: "avx512", "avx2" or "scalar".
const char* BlockImplementation();

} // namespace rc6

// In-memory forms: the whole 16-byte blocks among `count` bytes are processed,
// the last count mod 16 bytes stay as they are. An empty key changes nothing.
void EncryptBuffer(char* data, qint64 count, const QByteArray& keyText);
void DecryptBuffer(char* data, qint64 count, const QByteArray& keyText);

// Stream forms, from the streams' current positions. They return false when
// reading or writing fails; what was processed up to then stays as it is.
bool EncryptInPlace(QIODevice& stream, const QByteArray& keyText, qint64 count);
bool DecryptInPlace(QIODevice& stream, const QByteArray& keyText, qint64 count);
bool DecryptCopy(QIODevice& destination, QIODevice& source, const QByteArray& keyText,
                 qint64 count);
