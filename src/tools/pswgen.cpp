/*
 * Makes passwords from a word list, a dictionary, a template or character classes, and works out
 * beforehand whether a request can be met. GeneratePasswords and CheckRequest choose the source in
 * the same order, and a change to one needs the same change in the other. Where passwords have to
 * differ, their lower-case forms are kept in a set and a repeat is drawn again. The drawing loops
 * here are bounded and throw TGeneratorError, because GeneratePasswords does not call CheckRequest
 * and may be given a request that cannot be met.
 */
#include "pswgen.h"

#include "passphrase.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Far more than any request that can end needs; a request still unserved
// after this many draws cannot be served.
constexpr int kDrawsPerCharacter = 100000;
constexpr int kAttemptsPerPassword = 10000;

QString Range(char first, int size)
{
    QString characters;
    for (int i = 0; i < size; ++i)
        characters += QLatin1Char(char(first + i));
    return characters;
}

// Compares exact characters: excluding 'a' still leaves 'A'.
QString Usable(const QString& characters, const QString& exclude)
{
    QString usable;
    for (QChar c : characters) {
        if (!exclude.contains(c))
            usable += c;
    }
    return usable;
}

// The candidates of a template character for a given replacement of '0'.
QString Candidates(QChar c, const QString& exclude)
{
    // A '0' gets only the ten digits here; CheckRequest adds up its wider choice itself.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return Usable(Range('0', 10), exclude);
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        return Usable(Range('A', 26), exclude);
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        return Usable(Range('a', 26), exclude);
    // Any other character stands for itself, so excluding it leaves its position with nothing.
    return exclude.contains(c) ? QString() : QString(c);
}

// How many passwords of `length` characters from `usable` with no character
// twice in a row differ when letter case is ignored.
double DifferentCasual(const QString& usable, int length)
{
    // Expects no character twice in `usable`, since a repeat would pass for a second case. For
    // "aAb1" the folded set is a, b, 1 and only a has two cases, so s is 1 and t is 2.
    QSet<QChar> folded, twoCases;
    for (QChar c : usable) {
        if (folded.contains(c.toLower()))
            twoCases.insert(c.toLower());
        folded.insert(c.toLower());
    }
    const double s = double(twoCases.size()); // may follow themselves once folded
    const double t = double(folded.size()) - s;
    double endsTwo = s, endsOne = t;
    for (int i = 1; i < length; ++i) {
        // Counts by the kind of the last character. One with two cases may follow anything, even
        // itself as "aA"; one with a single form may not follow itself, which leaves t - 1. With s
        // = 1, t = 2 and length 2 this gives 3 + 4 = 7: the nine pairs without "bb" and "11".
        const double nextTwo = (endsTwo + endsOne) * s;
        const double nextOne = endsTwo * t + endsOne * std::max(t - 1, 0.0);
        // The cap keeps long lengths from growing to infinity. It lies far above any int count, so
        // the comparison in CheckRequest is not affected.
        endsTwo = std::min(nextTwo, 1e18);
        endsOne = std::min(nextOne, 1e18);
    }
    return endsTwo + endsOne;
}

// Good-looking passwords drawn as GoodLookingPasswords draws them, each one
// met before (letter case aside) drawn again.
// The passwords one to a line, as they are saved; one alone without its
// line break.
QString Joined(const QStringList& passwords, int count)
{
    QString result;
    for (const QString& password : passwords)
        result += password + QStringLiteral("\r\n");
    return count == 1 ? result.trimmed() : result;
}

// A dictionary that cannot be read or has no words gives an empty result, while running out of
// attempts throws.
QString DifferentGoodLookingPasswords(const TGeneratorRequest& request, const TRandom& random)
{
    QStringList words;
    if (!ReadDictionary(request.dictionaryFile, words))
        return {};
    // Empty entries go before the draw, so that none can be picked as a word.
    words.removeAll(QString());
    if (words.isEmpty())
        return {};
    QStringList passwords;
    QSet<QString> made;
    // Widened before multiplying: a count of 1,000,000 gives 10,000,000,000, too much for an int.
    const qint64 bound = qint64(std::max(request.count, 1)) * kAttemptsPerPassword;
    for (qint64 attempts = 0; passwords.size() < request.count; ++attempts) {
        if (attempts > bound)
            throw TGeneratorError("the dictionary cannot make that many different passwords");
        const QString password =
            GoodLookingVariant(words[random(int(words.size()) - 1)], random);
        if (made.contains(password.toLower()))
            continue;
        made.insert(password.toLower());
        passwords << password;
    }
    return Joined(passwords, request.count);
}

} // namespace

// These are 32 characters, a number CheckRequest also uses as a literal; adding or removing one
// means changing it there too.
QString SymbolCharacters()
{
    return QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
}

// Makes no draws; it counts what the generator could produce and reports the first problem it
// meets.
TGeneratorCheck CheckRequest(const TGeneratorRequest& request)
{
    TGeneratorCheck check;
    if (request.passphraseWords > 0)
        return check; // words may repeat: any count ends
    // A dictionary that is named but does not exist is passed over, and the template or the
    // classes decide, just as in GeneratePasswords.
    if (!request.dictionaryFile.isEmpty() && QFileInfo::exists(request.dictionaryFile)) {
        if (!request.differentWords)
            return check; // words may repeat: any count ends
        QStringList words;
        if (!ReadDictionary(request.dictionaryFile, words))
            return check; // no signature: no passwords at all, as GoodLookingPasswords says
        const QStringList drawn = DrawnWords(words);
        const qint64 possible = DifferentGoodLooking(drawn);
        if (!drawn.isEmpty() && request.count > possible) {
            check.problem = TGeneratorCheck::TooMany;
            check.possible = double(possible);
        }
        return check;
    }
    double possible = 1;
    if (!request.templateText.isEmpty()) {
        // The choices of the positions multiply: "a9" gives 26 x 10 = 260. Each letter position
        // draws from one case only, so ignoring case makes no two of these alike.
        for (int i = 0; i < request.templateText.size(); ++i) {
            const QChar c = request.templateText[i];
            double here = double(Candidates(c, request.exclude).size());
            if (c == QLatin1Char('0')) {
                // Either replacement may be drawn; each must leave a candidate.
                const double letters = double(Candidates(QLatin1Char('A'), request.exclude).size());
                // TemplatePassword settles on a letter or a digit before it draws and does not go
                // back, so one empty side can fail the whole password. With nothing excluded a '0'
                // gives 26 + 10 = 36.
                const double digits = double(Candidates(QLatin1Char('9'), request.exclude).size());
                here = letters == 0 || digits == 0 ? 0 : letters + digits;
            }
            if (here == 0) {
                check.problem = TGeneratorCheck::TemplatePosition;
                check.position = i;
                return check;
            }
            possible = std::min(possible * here, 1e18);
        }
    } else {
        QString classes;
        if (request.useUpper)
            classes += Range('A', 26);
        if (request.useLower)
            classes += Range('a', 26);
        if (request.useDigits)
            classes += Range('0', 10);
        if (request.useSymbols)
            classes += SymbolCharacters();
        const QString usable = Usable(classes, request.exclude);
        const int length = std::max(request.length, 1);
        // An empty set passes when the length is below 1, as the empty password is then a possible
        // result.
        if (usable.isEmpty() && request.length >= 1) {
            check.problem = TGeneratorCheck::NoCharacters;
            return check;
        }
        if (usable.size() == 1 && length >= 2) {
            check.problem = TGeneratorCheck::NoCharacters; // no character may follow itself
            return check;
        }
        possible = DifferentCasual(usable, length);
        // With no length to reach, a single draw may also add nothing.
        const bool emptyPossible =
            request.length < 1 && usable.size() < 62 + (request.useSymbols ? 32 : 0);
        // 62 is 26 + 26 + 10, the full letters and digits. With fewer usable characters a draw can
        // miss, and below length 1 CasualPassword stops after that single draw with an empty
        // password. Digits alone at length 0 thus give 10 + 1 = 11.
        if (emptyPossible)
            possible += 1;
    }
    if (request.count > possible) {
        check.problem = TGeneratorCheck::TooMany;
        check.possible = possible;
    }
    return check;
}

QString CasualPassword(bool useUpper, bool useLower, bool useDigits, const QString& exclude,
                       int length, const TRandom& random)
{
    return CasualPassword(useUpper, useLower, useDigits, false, exclude, length, random);
}

QString CasualPassword(bool useUpper, bool useLower, bool useDigits, bool useSymbols,
                       const QString& exclude, int length, const TRandom& random)
{
    // Without symbols the draws are the three classes' as they always were;
    // symbols take two more of ten.
    static const QString symbols = SymbolCharacters();
    QString password;
    QChar previous;
    bool any = false;
    // The budget covers the whole password: length 10 allows 1,000,000 draws. In an int the
    // product would overflow from length 21,475 on.
    const qint64 bound = qint64(std::max(length, 1)) * kDrawsPerCharacter;
    qint64 draws = 0;
    // `continue` in a do-while goes to the condition and not to the top. A missed draw therefore
    // repeats while the password is too short, but ends the loop when the length is 0 or less.
    do {
        if (++draws > bound)
            throw TGeneratorError("the characters left cannot make the password");
        // The number picks the class: 0 and 1 digits, 2 and 3 upper case, 4 to 7 lower case, 8 and
        // 9 symbols. A number of a class that is switched off is wasted, so the shares among the
        // others keep their proportions.
        const int r = random(useSymbols ? 10 : 8);
        QChar candidate;
        if (r <= 1 && useDigits)
            candidate = QLatin1Char(char('0' + random(10)));
        else if (r >= 2 && r <= 3 && useUpper)
            candidate = QLatin1Char(char('A' + random(26)));
        else if (r >= 4 && r <= 7 && useLower)
            candidate = QLatin1Char(char('a' + random(26)));
        else if (r >= 8 && useSymbols)
            candidate = symbols[random(int(symbols.size()))];
        else
            continue;
        // Only an exact repeat is refused, so "aA" may occur. `any` keeps the first character from
        // being compared with the still empty `previous`.
        if ((any && candidate == previous) || exclude.contains(candidate))
            continue;
        password += candidate;
        previous = candidate;
        any = true;
    } while (password.size() < length);
    return password;
}

QString TemplatePassword(const QString& templateText, const QString& exclude,
                         const TRandom& random)
{
    QString working = templateText;
    QString password;
    for (int i = 0; i < working.size(); ++i) {
        if (working[i] == QLatin1Char('0')) {
            // Two of five numbers give a digit and three a letter. The '9' and 'A' only name the
            // class; the character itself is drawn below.
            const int r = random(5);
            working[i] = r >= 2 ? QLatin1Char('A') : QLatin1Char('9');
        }
        const QChar c = working[i];
        // Each position has its own budget. A literal character gives the same candidate each
        // time, so an excluded one runs through the budget and throws. Unlike CasualPassword,
        // neighbours may be equal here.
        for (int draws = 0;; ++draws) {
            if (draws > kDrawsPerCharacter)
                throw TGeneratorError("a template position has no character left");
            QChar candidate = c;
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                candidate = QLatin1Char(char('0' + random(10)));
            else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                candidate = QLatin1Char(char('A' + random(26)));
            else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                candidate = QLatin1Char(char('a' + random(26)));
            if (!exclude.contains(candidate)) {
                password += candidate;
                break;
            }
        }
    }
    return password;
}

QString GeneratePasswords(const TGeneratorRequest& request, const TRandom& random)
{
    if (request.passphraseWords > 0) {
        QStringList words;
        // An empty list throws here, since Passphrases would return an empty text without a word
        // of why.
        if (!ReadWordList(request.wordListFile, words) || words.isEmpty())
            throw TGeneratorError("the word list of passphrases cannot be read");
        // The braces fill TPassphraseRequest by position, so the order of its members matters.
        // Passphrases are not checked for repeats.
        return Passphrases(
            words, {request.passphraseWords, request.separator, request.capitalise, request.count},
            random);
    }
    if (!request.dictionaryFile.isEmpty() && QFileInfo::exists(request.dictionaryFile)) {
        if (!request.differentWords)
            return GoodLookingPasswords(request.dictionaryFile, request.count, random);
        return DifferentGoodLookingPasswords(request, random);
    }
    QStringList passwords;
    QSet<QString> made; // compared without regard to letter case
    const qint64 bound = qint64(std::max(request.count, 1)) * kAttemptsPerPassword;
    // A count of 0 or less makes no attempt and gives an empty text.
    for (qint64 attempts = 0; passwords.size() < request.count; ++attempts) {
        if (attempts > bound)
            throw TGeneratorError("the settings cannot make that many different passwords");
        const QString password =
            request.templateText.isEmpty()
                ? CasualPassword(request.useUpper, request.useLower, request.useDigits,
                                 request.useSymbols, request.exclude, request.length, random)
                : TemplatePassword(request.templateText, request.exclude, random);
        // "Ab1x" and "aB1X" count as the same password, which is also how DifferentCasual counts
        // them.
        if (made.contains(password.toLower()))
            continue;
        made.insert(password.toLower());
        passwords << password;
    }
    return Joined(passwords, request.count);
}

QString GeneratePasswords(bool useUpper, bool useLower, bool useDigits, const QString& templateText,
                          const QString& exclude, int length, int count,
                          const QString& dictionaryFile, const TRandom& random)
{
    // Symbols, passphrases and the other settings without a parameter here stay as
    // TGeneratorRequest sets them up.
    TGeneratorRequest request;
    request.useUpper = useUpper;
    request.useLower = useLower;
    request.useDigits = useDigits;
    request.templateText = templateText;
    request.exclude = exclude;
    request.length = length;
    request.count = count;
    request.dictionaryFile = dictionaryFile;
    return GeneratePasswords(request, random);
}
