#pragma once

#include "dictionary.h"

#include <QString>

#include <stdexcept>

// What the generator is asked for: the classes, template and exclusions of
// casual and template passwords, or a dictionary for good-looking ones.
struct TGeneratorRequest
{
    bool useUpper = true;
    bool useLower = true;
    bool useDigits = true;
    QString templateText; // empty: casual rules
    QString exclude;
    int length = 10;
    int count = 1;
    QString dictionaryFile; // used when it names an existing file
    // Good-looking passwords, too, all different (letter case aside), as
    // casual and template ones always are; a dictionary's words may repeat
    // otherwise.
    bool differentWords = false;
    // Casual passwords from ASCII punctuation too (SymbolCharacters).
    bool useSymbols = false;
    // Passphrases instead, of this many words (0: none) from the word list
    // file, parted by the separator, each word capitalised when asked.
    int passphraseWords = 0;
    QString wordListFile{};
    QString separator = QStringLiteral(" ");
    bool capitalise = false;
};

// The "Symbols" class: the 32 punctuation characters of ASCII.
QString SymbolCharacters();

// Why a request can never be served, found before anything is made.
struct TGeneratorCheck
{
    enum TProblem
    {
        Fine,
        NoCharacters,     // the ticked classes leave too few characters to use
        TemplatePosition, // a template position whose every candidate is excluded
        TooMany,          // more passwords than the settings can make different
    };
    TProblem problem = Fine;
    int position = -1;  // the template position (from 0) for TemplatePosition
    double possible = 0; // how many different passwords there are, for TooMany
};
TGeneratorCheck CheckRequest(const TGeneratorRequest& request);

// A request that ran out of attempts: the core never loops without bound.
class TGeneratorError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The passwords, each followed by CR LF; a single one bare (trimmed). Throws
// TGeneratorError when the request cannot be served in a bounded number of
// attempts or a passphrase's word list cannot be read, and TStorageError
// when a dictionary's word list is damaged.
QString GeneratePasswords(bool useUpper, bool useLower, bool useDigits, const QString& templateText,
                          const QString& exclude, int length, int count,
                          const QString& dictionaryFile, const TRandom& random = SystemRandom);
QString GeneratePasswords(const TGeneratorRequest& request, const TRandom& random = SystemRandom);

// One password by each rule, as the core makes them.
QString CasualPassword(bool useUpper, bool useLower, bool useDigits, const QString& exclude,
                       int length, const TRandom& random = SystemRandom);
QString CasualPassword(bool useUpper, bool useLower, bool useDigits, bool useSymbols,
                       const QString& exclude, int length, const TRandom& random = SystemRandom);
QString TemplatePassword(const QString& templateText, const QString& exclude,
                         const TRandom& random = SystemRandom);
