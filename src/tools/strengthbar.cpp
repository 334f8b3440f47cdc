#include "strengthbar.h"

#include "securebuffer.h"
#include "strength.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace {

// Red to green over the five scores.
const QColor kScoreColours[] = {QColor(0xcc, 0x00, 0x00), QColor(0xe0, 0x60, 0x00),
                                QColor(0xd0, 0xa0, 0x00), QColor(0x60, 0xa0, 0x20),
                                QColor(0x20, 0x80, 0x20)};

} // namespace

TStrengthBar::TStrengthBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("StrengthBar"));
    Bar->setRange(0, 5);
    Bar->setTextVisible(false);
    Bar->setFixedSize(80, 10);
    Bar->setAccessibleName(tr("Password strength"));
    Text = new QLabel(this);
    Text->setObjectName(QStringLiteral("StrengthText"));
    // The words take the room there is and never widen a form: where a
    // line is too short they go on to the next (the tooltip has them too).
    Text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Text->setMinimumWidth(0);
    Text->setWordWrap(true);
    layout->addWidget(Bar);
    layout->addWidget(Text, 1);
    Show(nullptr);
}

QString TStrengthBar::Word(int score)
{
    switch (score) {
    case 0:
    case 1:
        return tr("weak");
    case 2:
        return tr("fair");
    case 3:
        return tr("good");
    default:
        return tr("strong");
    }
}

// For 2.5e7 guesses the score is 2 and the logarithm about 7.4, so the text reads "fair, about
// 10^7 guesses". The lower limit of 1 keeps log10 away from 0.
QString TStrengthBar::Describe(const TStrength& strength)
{
    // Guesses as a power of ten: the estimate is no finer than that.
    const int power = int(std::floor(std::log10(std::max(strength.guesses, 1.0))));
    return tr("%1, about 10^%2 guesses").arg(Word(strength.score)).arg(power);
}

void TStrengthBar::SetPassword(const QString& password)
{
    // EstimateStrength would give an empty text score 0, which Show draws as one step with the
    // word weak.
    if (password.isEmpty()) {
        Show(nullptr);
        return;
    }
    QByteArray text = password.toUtf8();
    const TWipeOnExit wipe(text);
    const TStrength strength = EstimateStrength(text);
    Show(&strength);
}

void TStrengthBar::SetEntropy(double bits)
{
    TStrength strength;
    strength.bits = bits;
    strength.guesses = std::pow(2.0, bits);
    // The estimator's steps, by the guesses they stand for.
    const double digits = bits * std::log10(2.0);
    strength.score = digits < 3 ? 0 : digits < 6 ? 1 : digits < 8 ? 2 : digits < 10 ? 3 : 4;
    Show(&strength);
    const QString text =
        tr("%1, %2 bits of entropy").arg(Word(strength.score)).arg(bits, 0, 'f', 1);
    Text->setText(text);
    Bar->setAccessibleDescription(text);
    setToolTip(text);
}

void TStrengthBar::Show(const TStrength* strength)
{
    // One above the score, so that score 0 still fills a step and 0 is left for no password.
    Bar->setValue(strength ? strength->score + 1 : 0);
    QPalette palette = Bar->palette();
    palette.setColor(QPalette::Highlight, kScoreColours[strength ? strength->score : 0]);
    Bar->setPalette(palette);
    const QString text = strength ? Describe(*strength) : QString();
    Text->setText(text);
    Bar->setAccessibleDescription(text.isEmpty() ? tr("No password") : text);
    setToolTip(text);
}
