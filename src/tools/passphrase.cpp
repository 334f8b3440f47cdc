/*
 * Reads a word list, draws passphrases from it with the caller's random source and works out the
 * entropy of such a draw.
 */
#include "passphrase.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

bool ReadWordList(const QString& fileName, QStringList& words)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Cleared only once the file is open, so a failed open leaves the caller's list as it was.
    words.clear();
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(space, Qt::SkipEmptyParts);
        if (!fields.isEmpty())
            words << fields.constLast();
    }
    return true;
}

QString Passphrases(const QStringList& list, const TPassphraseRequest& request,
                    const TRandom& random)
{
    if (list.isEmpty())
        return {};
    QString result;
    // A count below 1 still makes one passphrase.
    for (int n = 0; n < std::max(request.count, 1); ++n) {
        QStringList chosen;
        for (int i = 0; i < request.words; ++i) {
            QString word = list[random(int(list.size()))];
            if (request.capitalise && !word.isEmpty())
                word[0] = word[0].toUpper();
            chosen << word;
        }
        result += chosen.join(request.separator) + QStringLiteral("\r\n");
    }
    // Takes off just the final CR LF.
    return request.count <= 1 ? result.chopped(2) : result;
}

double PassphraseBits(int words, qsizetype listSize)
{
    // A list of one word leaves no choice, hence 0; 6 words of 7776 give 6 x 12.92, about 77.5
    // bits.
    return listSize < 2 ? 0.0 : words * std::log2(double(listSize));
}
