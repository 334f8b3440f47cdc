#pragma once

#include "dictionary.h"

#include <QString>
#include <QStringList>

// The word list passphrases are drawn from, in the program folder: the EFF
// large word list, 7776 words, one a line after its five dice digits.
constexpr char kPassphraseListName[] = "wordlist_en_eff.txt";
constexpr int kPassphraseListSize = 7776;

// What a passphrase is made of.
struct TPassphraseRequest
{
    int words = 6;
    QString separator = QStringLiteral(" ");
    bool capitalise = false; // each word's first letter upper case
    int count = 1;
};

// The words of a list file: the last field of each line that is not empty
// ("11111<TAB>abacus" or "abacus"), in file order. False when the file
// cannot be read.
bool ReadWordList(const QString& fileName, QStringList& words);

// `count` passphrases of `request.words` words drawn from `list`, each
// followed by CR LF; a single one bare. Empty when the list is.
QString Passphrases(const QStringList& list, const TPassphraseRequest& request,
                    const TRandom& random = SystemRandom);

// The entropy of a passphrase of `words` words drawn from a list of
// `listSize`: words x log2(listSize) bits.
double PassphraseBits(int words, qsizetype listSize);
