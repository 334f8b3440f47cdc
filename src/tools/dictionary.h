#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QRandomGenerator;

// The pronounceable-word dictionary "strova.dic": the signature "svdic", 114
// reserved bytes, then the word list (one word a line) as a compressed block.
constexpr char kDictionarySignature[] = "svdic";
constexpr qint64 kDictionaryListOffset = 119;

// Writes a dictionary file of `words`. False, with `error`, on a write error.
bool WriteDictionary(const QString& fileName, const QStringList& words, QString& error);

// The words of a dictionary file, in file order. False when the file cannot
// be opened or does not begin with the signature; a block that cannot be
// decompressed throws TStorageError.
bool ReadDictionary(const QString& fileName, QStringList& words);

// Random(n): 0 to n - 1; Random(0) gives 0.
using TRandom = std::function<int(int)>;
// Random(n) from the system's cryptographically strong generator.
int SystemRandom(int n);
// Random(n) from `generator` (SystemRandom's own rule, for any generator).
int RandomFrom(QRandomGenerator& generator, int n);

// `count` passwords made from dictionary words, each followed by CR LF; with a
// count of 1 the bare password. Empty when the file has no signature or no
// words. Throws TStorageError when the word list cannot be decompressed.
QString GoodLookingPasswords(const QString& dictionaryFile, int count,
                             const TRandom& random = SystemRandom);

// One password from `word`, as GoodLookingPasswords makes it.
QString GoodLookingVariant(QString word, const TRandom& random = SystemRandom);

// The words GoodLookingPasswords draws from: all but the last (the one word
// of a list of one), empty lines left out.
QStringList DrawnWords(QStringList words);
// How many passwords that differ other than in letter case GoodLookingVariant
// can make from these words, counted by making every one of them.
qint64 DifferentGoodLooking(const QStringList& drawn);
