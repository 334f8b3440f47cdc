#pragma once

#include <QByteArray>

// How hard a password is to guess, by the zxcvbn estimator (dictionaries,
// keyboard patterns, sequences, dates, repeats).
struct TStrength
{
    double bits = 0;    // log2 of the guesses
    double guesses = 1;
    // 0 too guessable, 1 very guessable, 2 somewhat, 3 safely unguessable,
    // 4 very unguessable: fewer than 10^3, 10^6, 10^8, 10^10 guesses, or more.
    int score = 0;
};

TStrength EstimateStrength(const QByteArray& password);
