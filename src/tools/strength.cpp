#include "strength.h"

#include "securebuffer.h"

#include <cmath>
#include <zxcvbn.h>

TStrength EstimateStrength(const QByteArray& password)
{
    TStrength strength;
    if (password.isEmpty())
        return strength;
    // A copy that ends where the password ends: the estimator reads to a NUL.
    QByteArray text(password.constData(), password.size());
    const TWipeOnExit wipe(text);
    strength.bits = ZxcvbnMatch(text.constData(), nullptr, nullptr);
    strength.guesses = std::exp2(strength.bits);
    const double thresholds[] = {1e3, 1e6, 1e8, 1e10};
    strength.score = 4;
    for (int score = 0; score < 4; ++score) {
        if (strength.guesses < thresholds[score]) {
            strength.score = score;
            break;
        }
    }
    return strength;
}
