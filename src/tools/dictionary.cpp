#include "dictionary.h"

#include "compress.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QRegularExpression>

namespace {

// W and Y count as vowels. The two replacement strings list the same six letters in the same
// order, so one index serves either case.
const QString kVowels = QStringLiteral("AEIOUWYaeiouwy");
const QString kUpperReplacements = QStringLiteral("OIEAUY");
const QString kLowerReplacements = QStringLiteral("oieauy");

bool IsVowel(QChar c)
{
    return kVowels.contains(c);
}

} // namespace

int RandomFrom(QRandomGenerator& generator, int n)
{
    return n <= 0 ? 0 : int(generator.bounded(quint32(n)));
}

int SystemRandom(int n)
{
    return RandomFrom(*QRandomGenerator::system(), n);
}

bool WriteDictionary(const QString& fileName, const QStringList& words, QString& error)
{
    QByteArray header(kDictionaryListOffset, '\0');
    // Both replacements put in as many bytes as they take out, so the header keeps its full length
    // and the list starts at its offset.
    header.replace(0, 5, kDictionarySignature);
    const QByteArray note = "Strova pronounceable-word dictionary";
    header.replace(8, note.size(), note);

    const QByteArray packed = CompressBytes(words.join(QStringLiteral("\r\n")).toLatin1());

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(header) != header.size() || file.write(packed) != packed.size() ||
        !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ReadDictionary(const QString& fileName, QStringList& words)
{
    // Cleared first, so a failed read leaves no words from an earlier call.
    words.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.read(5) != kDictionarySignature)
        return false;
    file.seek(kDictionaryListOffset);
    const QByteArray list = DecompressBytes(file.readAll());
    // The program's 8-bit character set; a trailing line break adds no word.
    words = QString::fromLatin1(list).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return true;
}

QString GoodLookingVariant(QString word, const TRandom& random)
{
    if (word.isEmpty())
        return word;
    const int vowels = int(std::count_if(word.cbegin(), word.cend(), IsVowel));
    if (vowels > 0) {
        const int n = random(vowels - 1) + 1;
        int m = random(6) + 1;
        while (m == n)
            m = random(6) + 1;
        int seen = 0;
        for (QChar& c : word) {
            // The counter advances only on vowels. With n = 2 and m = 1, "banana" becomes
            // "banona".
            if (IsVowel(c) && ++seen == n) {
                c = (c.isUpper() ? kUpperReplacements : kLowerReplacements)[m - 1];
                break;
            }
        }
    }
    const int p = random(int(word.size()) - 1) + 1;
    QChar& c = word[p - 1];
    // Only ASCII letters change case; a digit or an accented letter here leaves the word as it is.
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        c = c.toLower();
    else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        c = c.toUpper();
    return word;
}

QStringList DrawnWords(QStringList words)
{
    words.removeAll(QString());
    if (words.size() > 1)
        words.removeLast(); // Random(N - 1) never reaches the last word
    return words;
}

qint64 DifferentGoodLooking(const QStringList& drawn)
{
    // Letter case aside, only the vowel's replacement makes a difference.
    QSet<QString> made;
    for (const QString& word : drawn) {
        const QString lower = word.toLower();
        const int vowels = int(std::count_if(word.cbegin(), word.cend(), IsVowel));
        if (vowels == 0) {
            made.insert(lower);
            continue;
        }
        for (int n = 1; n <= std::max(vowels - 1, 1); ++n) {
            for (int m = 1; m <= 6; ++m) {
                if (m == n)
                    continue;
                QString variant = lower;
                int seen = 0;
                for (QChar& c : variant) {
                    if (IsVowel(c) && ++seen == n) {
                        c = kLowerReplacements[m - 1];
                        break;
                    }
                }
                made.insert(variant);
            }
        }
    }
    return made.size();
}

QString GoodLookingPasswords(const QString& dictionaryFile, int count, const TRandom& random)
{
    QStringList words;
    if (!ReadDictionary(dictionaryFile, words))
        return {};
    // Empty lines are no words; a list without words makes no passwords.
    words.removeAll(QString());
    if (words.isEmpty())
        return {};
    QString result;
    for (int i = 0; i < count; ++i)
        result += GoodLookingVariant(words[random(int(words.size()) - 1)], random) +
                  QStringLiteral("\r\n");
    // Trimming removes the CR LF that the loop adds after each password.
    return count == 1 ? result.trimmed() : result;
}
