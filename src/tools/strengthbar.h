#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
struct TStrength;

// How hard a password is to guess, shown as a coloured bar of five steps
// with a word (weak, fair, good, strong) and the estimated guesses. Only the
// estimate is kept, never the password.
class TStrengthBar : public QWidget
{
    Q_OBJECT

public:
    explicit TStrengthBar(QWidget* parent = nullptr);

    // Estimates `password`; an empty one clears the bar.
    void SetPassword(const QString& password);
    // Shows a password whose guesses are known exactly, 2^bits (a passphrase
    // of words drawn at random): the figure is its entropy, not an estimate.
    void SetEntropy(double bits);
    // The words and figures the bar shows for `strength`.
    static QString Describe(const TStrength& strength);
    static QString Word(int score);

    QProgressBar* Bar = nullptr;
    QLabel* Text = nullptr;

private:
    void Show(const TStrength* strength);
};
