#include "passphrase.h"
#include "pswgen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A list of several passwords ends its lines with CR LF, the last one too; skipping empty parts
// drops the empty piece after it.
QStringList Lines(const QString& result)
{
    return result.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// This test and the two after it accept ASCII alone, whereas QChar::isDigit and its relatives also
// take digits and letters of other scripts.
bool IsDigit(QChar c)
{
    return c >= '0' && c <= '9';
}
bool IsUpper(QChar c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsLower(QChar c)
{
    return c >= 'a' && c <= 'z';
}

} // namespace

class TestPasswordGenerator : public QObject
{
    Q_OBJECT

private slots:
    // In a template A stands for a capital, 9 for a digit and 0 for either, while the hyphen
    // stands for itself. The template also sets the length: the result has 17 characters although
    // 10 is passed.
    void defaultTemplateGivesItsShape()
    {
        for (int round = 0; round < 200; ++round) {
            const QString password =
                GeneratePasswords(false, false, false, "AAA09-AAA09-AAA09", "0OlI1", 10, 1, {});
            QCOMPARE(password.size(), 17);
            for (int i = 0; i < 17; ++i) {
                const QChar c = password[i];
                // Counted from 1: the groups AAA09 start at 1, 7 and 13, with hyphens at 6 and 12.
                const int position = i + 1;
                QVERIFY2(!QStringLiteral("0OlI1").contains(c), qPrintable(password));
                if (position == 6 || position == 12)
                    QCOMPARE(c, QChar('-'));
                else if (position == 5 || position == 11 || position == 17)
                    QVERIFY2(IsDigit(c), qPrintable(password));
                else if (position == 4 || position == 10 || position == 16)
                    QVERIFY2(IsUpper(c) || IsDigit(c), qPrintable(password));
                else
                    QVERIFY2(IsUpper(c), qPrintable(password));
            }
        }
    }

    // A letter or digit in the template asks for its kind, not for itself, so B gives some capital
    // and b some small letter. The hyphen belongs to no kind and is copied.
    void templateCharactersStandForTheirKind()
    {
        for (int round = 0; round < 100; ++round) {
            const QString password = GeneratePasswords(false, false, false, "B9b-", "", 0, 1, {});
            QCOMPARE(password.size(), 4);
            QVERIFY(IsUpper(password[0]) && IsDigit(password[1]) && IsLower(password[2]));
            QCOMPARE(password[3], QChar('-'));
        }
    }

    void exclusionIsCaseSensitive()
    {
        bool upperO = false;
        for (int round = 0; round < 300; ++round) {
            const QString password = GeneratePasswords(false, false, false, "Aaaa", "o", 0, 1, {});
            QVERIFY(!password.contains('o'));
            upperO = upperO || password[0] == 'O';
        }
        // Were O excluded along with o, it would never come up. With 26 equally likely capitals,
        // the chance of missing it in 300 rounds is (25/26)^300, about 8 in a million.
        QVERIFY(upperO);
    }

    void countsGiveDistinctPasswordsOnTheirLines()
    {
        const QString twenty = GeneratePasswords(true, true, true, {}, "0OlI1", 10, 20, {});
        QVERIFY(twenty.endsWith("\r\n"));
        const QStringList passwords = Lines(twenty);
        QCOMPARE(passwords.size(), 20);
        // Folded to lower case, since passwords that differ in case alone count as the same;
        // twenty entries in the set mean twenty distinct passwords.
        QSet<QString> folded;
        for (const QString& password : passwords)
            folded.insert(password.toLower());
        QCOMPARE(folded.size(), 20);
        // A single password comes bare, without the line end that a list has.
        const QString one = GeneratePasswords(true, true, true, {}, {}, 10, 1, {});
        QCOMPARE(one.size(), 10);
        QVERIFY(!one.contains('\n'));
    }

    void duplicatesIgnoreLetterCase()
    {
        // Draws that make "Aa" and then "aA": the second is the same password.
        QList<int> draws{2, 0, 4, 0, 4, 0, 2, 0, 2, 1, 4, 1};
        // Once the script runs dry the function answers 0, because takeFirst must not be called on
        // an empty list.
        auto scripted = [&draws](int) { return draws.isEmpty() ? 0 : draws.takeFirst(); };
        const QString result = GeneratePasswords(true, true, false, {}, {}, 2, 2, {}, scripted);
        QCOMPARE(Lines(result), QStringList({"Aa", "Bb"}));
    }

    // Without the trimming the result would have six characters, the four letters and the two
    // spaces of the template.
    void singlePasswordIsTrimmed()
    {
        const QString password = GeneratePasswords(false, false, false, " AAAA ", "", 0, 1, {});
        QCOMPARE(password.size(), 4);
    }

    // Digits alone and a length of 64 make a breach easy to catch: with free draws, a single
    // password would have no equal neighbours with a chance of 0.9^63, about 0.13 %.
    void casualNeverRepeatsACharacterDirectly()
    {
        for (int round = 0; round < 200; ++round) {
            const QString password = CasualPassword(false, false, true, {}, 64);
            QCOMPARE(password.size(), 64);
            for (int i = 1; i < password.size(); ++i)
                QVERIFY(password[i] != password[i - 1]);
        }
        // The second half looks for the opposite and stops at the first equal pair. One AAAA has
        // such a pair with a chance of about 11 %, so 200 rounds without any would be
        // extraordinary.
        bool repeated = false;
        for (int round = 0; round < 200 && !repeated; ++round) {
            const QString password = TemplatePassword("AAAA", {});
            for (int i = 1; i < 4; ++i)
                repeated = repeated || password[i] == password[i - 1];
        }
        QVERIFY(repeated); // templates may repeat
    }

    // No class, no template and length 0 give an empty string and no exception.
    void noClassAndNoLengthGiveNothing()
    {
        QCOMPARE(GeneratePasswords(false, false, false, {}, {}, 0, 1, {}), QString());
    }

    void missingDictionaryFallsBackToTheRules()
    {
        const QString password =
            GeneratePasswords(true, true, true, {}, {}, 12, 1, "/nonexistent/strova.dic");
        QCOMPARE(password.size(), 12);
    }

    // Settings that can never give the passwords are found before anything
    // is made, and the core gives up in bounded time if asked all the same.
    void impossibleRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("problem");
        // Counted from 0; -1 where the trouble is not tied to one position.
        QTest::addColumn<int>("position");
        QTest::newRow("literal excluded") << "AB-C" << "-" << true << 0 << 1
                                          << int(TGeneratorCheck::TemplatePosition) << 2;
        QTest::newRow("all digits excluded") << "A9" << "0123456789" << true << 0 << 1
                                             << int(TGeneratorCheck::TemplatePosition) << 1;
        // A 0 could still become a capital, yet the check refuses it because its digits have
        // nothing left to draw from.
        QTest::newRow("a zero whose digits are gone") << "0" << "0123456789" << true << 0 << 1
                                                      << int(TGeneratorCheck::TemplatePosition) << 0;
        // The digit 9 remains, but casual passwords never put the same character twice in a row,
        // so a length of four is out of reach.
        QTest::newRow("one digit left") << "" << "012345678" << true << 4 << 1
                                        << int(TGeneratorCheck::NoCharacters) << -1;
        QTest::newRow("nothing left") << "" << "0123456789" << true << 4 << 1
                                      << int(TGeneratorCheck::NoCharacters) << -1;
        QTest::newRow("lower-case letters all excluded")
            << "x-y-" << "abcdefghijklmnopqrstuvwxyz" << true << 0 << 1
            << int(TGeneratorCheck::TemplatePosition) << 0;
        QTest::newRow("literals only, two wanted") << "--" << "" << true << 0 << 2
                                                   << int(TGeneratorCheck::TooMany) << -1;
        QTest::newRow("ten digits, eleven wanted") << "9" << "" << true << 0 << 11
                                                   << int(TGeneratorCheck::TooMany) << -1;
        // This is the exact limit: two digits give 10 * 10 = 100 passwords, and all of them have
        // to turn up before the core gives up.
        QTest::newRow("possible") << "99" << "" << true << 0 << 100
                                  << int(TGeneratorCheck::Fine) << -1;
    }
    void impossibleRequestsAreRefused()
    {
        QFETCH(QString, templateText);
        QFETCH(QString, exclude);
        QFETCH(bool, digits);
        QFETCH(int, length);
        QFETCH(int, count);
        QFETCH(int, problem);
        QFETCH(int, position);
        // Digits are the one class that a row can switch on. Rows with a template take their
        // characters from it; rows without one depend on this flag and the length.
        const TGeneratorRequest request{false, false, digits, templateText, exclude, length, count,
                                        {}};
        const TGeneratorCheck check = CheckRequest(request);
        QCOMPARE(int(check.problem), problem);
        QCOMPARE(check.position, position);
        if (templateText == "9")
            QCOMPARE(check.possible, 10.0);
        // The bound of thirty seconds catches a search without end; it is not a measure of speed.
        QElapsedTimer clock;
        clock.start();
        if (problem == TGeneratorCheck::Fine) {
            QCOMPARE(Lines(GeneratePasswords(request)).size(), count);
        } else if (templateText == "0") {
            // Stuck only when the digit is drawn (two times in five): the
            // core ends either way.
            for (int round = 0; round < 20; ++round) {
                // Both endings are right here: a capital when a letter was drawn, an exception
                // when a digit was. A digit in the result would mean that the exclusion was
                // ignored.
                try {
                    QVERIFY(GeneratePasswords(request)[0].isUpper());
                } catch (const TGeneratorError&) {
                }
            }
            QVERIFY(clock.elapsed() < 30000);
        } else {
            QVERIFY_THROWS_EXCEPTION(TGeneratorError, GeneratePasswords(request));
            QVERIFY(clock.elapsed() < 30000);
        }
    }

    // Random(n) is uniform: an off-by-one or a modulo bias shows in a
    // chi-square test over many draws. The draws come from a generator of
    // fixed seed, so the test gives one answer every time; the system's
    // generator goes through the same rule and is checked for its range.
    void randomDrawsAreUniform_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("10") << 10;
        QTest::newRow("26") << 26;
        QTest::newRow("7") << 7;
    }
    void randomDrawsAreUniform()
    {
        QFETCH(int, n);
        constexpr int draws = 100000;
        QList<int> counts(n, 0);
        QRandomGenerator seeded(20270103);
        for (int i = 0; i < draws; ++i) {
            const int r = RandomFrom(seeded, n);
            QVERIFY(r >= 0 && r < n);
            ++counts[r];
            const int system = SystemRandom(n);
            QVERIFY(system >= 0 && system < n);
        }
        const double expected = double(draws) / n;
        double chi = 0;
        for (int c : counts)
            chi += (c - expected) * (c - expected) / expected;
        // The 0.1 % tail of chi-square with 25 degrees of freedom is 52.6;
        // fewer degrees have a lower one, so this bound is generous for all.
        QVERIFY2(chi < 52.6, qPrintable(QString::number(chi)));
        QCOMPARE(SystemRandom(0), 0);
    }

    // Symbols are ASCII's 32 punctuation characters less the exclusion list,
    // each of them drawn; with the other classes, every class shows.
    void symbolsAreThePunctuationLessTheExclusions()
    {
        const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
        QCOMPARE(SymbolCharacters(), punctuation);
        QCOMPARE(punctuation.size(), 32);
        QRandomGenerator seeded(20270315);
        auto random = [&seeded](int n) { return RandomFrom(seeded, n); };
        const QString exclude = QStringLiteral("\"'`0OlI1");
        QSet<QChar> seen;
        for (int round = 0; round < 500; ++round) {
            const QString password = CasualPassword(false, false, false, true, exclude, 40, random);
            QCOMPARE(password.size(), 40);
            for (QChar c : password) {
                QVERIFY2(punctuation.contains(c) && !exclude.contains(c), qPrintable(password));
                seen.insert(c);
            }
        }
        QCOMPARE(seen.size(), 29);
        bool upper = false, lower = false, digit = false, symbol = false;
        for (int round = 0; round < 200; ++round) {
            for (QChar c : CasualPassword(true, true, true, true, exclude, 16, random)) {
                QVERIFY(!exclude.contains(c));
                upper = upper || IsUpper(c);
                lower = lower || IsLower(c);
                digit = digit || IsDigit(c);
                symbol = symbol || punctuation.contains(c);
            }
        }
        QVERIFY(upper && lower && digit && symbol);
        // Only symbols, all excluded: nothing to make a password of.
        TGeneratorRequest request;
        request.useUpper = request.useLower = request.useDigits = false;
        request.useSymbols = true;
        request.exclude = punctuation;
        QCOMPARE(CheckRequest(request).problem, TGeneratorCheck::NoCharacters);
        request.exclude.clear();
        QCOMPARE(CheckRequest(request).problem, TGeneratorCheck::Fine);
        request.useSymbols = false;
        QCOMPARE(CheckRequest(request).problem, TGeneratorCheck::NoCharacters);
    }

    // The shipped list is the EFF large word list: 7776 different words.
    void wordListIsTheEffLargeList()
    {
        QStringList words;
        QVERIFY(ReadWordList(QStringLiteral(STROVA_WORD_LIST), words));
        QCOMPARE(words.size(), 7776);
        QCOMPARE(words.first(), QStringLiteral("abacus"));
        QCOMPARE(words[1], QStringLiteral("abdomen"));
        QCOMPARE(words.last(), QStringLiteral("zoom"));
        QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), 7776);
        QVERIFY(!ReadWordList(QStringLiteral("/nonexistent/list.txt"), words));
    }

    void passphrasesHaveTheirWordsAndSeparator_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("capitalise");
        QTest::newRow("6 spaced") << 6 << " " << false;
        QTest::newRow("4 underscored, capitals") << 4 << "_" << true;
        QTest::newRow("8 dotted") << 8 << "." << false;
        QTest::newRow("3 joined, capitals") << 3 << "" << true;
    }
    void passphrasesHaveTheirWordsAndSeparator()
    {
        QFETCH(int, words);
        QFETCH(QString, separator);
        QFETCH(bool, capitalise);
        QStringList list;
        QVERIFY(ReadWordList(QStringLiteral(STROVA_WORD_LIST), list));
        const QSet<QString> known(list.begin(), list.end());
        QRandomGenerator seeded(uint(words * 31 + int(capitalise)));
        auto random = [&seeded](int n) { return RandomFrom(seeded, n); };
        const QStringList lines =
            Lines(Passphrases(list, {words, separator, capitalise, 50}, random));
        QCOMPARE(lines.size(), 50);
        for (const QString& line : lines) {
            // The list's words are lower case: capitals start words only.
            int capitals = 0;
            for (QChar c : line)
                capitals += c.isUpper() ? 1 : 0;
            QCOMPARE(capitals, capitalise ? words : 0);
            if (separator.isEmpty())
                continue;
            const QStringList parts = line.split(separator);
            QCOMPARE(parts.size(), words);
            for (const QString& part : parts) {
                QVERIFY2(known.contains(part.toLower()), qPrintable(part));
                QCOMPARE(part[0].isUpper(), capitalise);
            }
        }
        // One alone has no line break.
        const QString one = Passphrases(list, {words, separator, capitalise, 1}, random);
        QVERIFY(!one.isEmpty() && !one.contains('\n'));
    }

    // Scripted draws give the words they name.
    void passphraseTakesTheDrawnWords()
    {
        const QStringList list{"alpha", "bravo", "charlie", "delta"};
        QList<int> draws{2, 0, 3};
        auto scripted = [&draws](int n) {
            return std::min(draws.isEmpty() ? 0 : draws.takeFirst(), n - 1);
        };
        QCOMPARE(Passphrases(list, {3, "_", true, 1}, scripted),
                 QStringLiteral("Charlie_Alpha_Delta"));
        QCOMPARE(Passphrases({}, {3, " ", false, 1}, scripted), QString());
    }

    // N words from 7776 carry N x log2(7776) bits: 12.925 each.
    void passphraseEntropyIsWordsTimesTheListsBits_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<QString>("bits");
        QTest::newRow("6 of 7776") << 6 << 7776 << "77.5";
        QTest::newRow("1 of 7776") << 1 << 7776 << "12.9";
        QTest::newRow("4 of 7776") << 4 << 7776 << "51.7";
        QTest::newRow("10 of 7776") << 10 << 7776 << "129.2";
        QTest::newRow("5 of 1024") << 5 << 1024 << "50.0";
        QTest::newRow("list of one") << 6 << 1 << "0.0";
    }
    void passphraseEntropyIsWordsTimesTheListsBits()
    {
        QFETCH(int, words);
        QFETCH(int, listSize);
        QFETCH(QString, bits);
        QCOMPARE(QString::number(PassphraseBits(words, listSize), 'f', 1), bits);
    }
};

// Without widgets a QCoreApplication is enough, so no display is needed.
QTEST_GUILESS_MAIN(TestPasswordGenerator)
#include "tst_pswgen.moc"
