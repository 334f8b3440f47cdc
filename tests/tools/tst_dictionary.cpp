#include "compress.h"
#include "dictionary.h"
#include "pswgen.h"
#include "errors.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Random answers read from a script, recording the range of every draw.
struct TScript
{
    // Used up from the front. Once it is empty each draw gives 0, and an answer is not checked
    // against the range asked for.
    QList<int> answers;
    QList<int> ranges;
    int operator()(int n)
    {
        ranges << n;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
};

// With STROVA_PROGRAM_DIR unset the path becomes "/strova.dic".
QString DeliveredDictionary()
{
    return qEnvironmentVariable("STROVA_PROGRAM_DIR") + QStringLiteral("/strova.dic");
}

// A dictionary whose word list is exactly `list`.
QString RawDictionary(const QTemporaryDir& dir, const QByteArray& list,
                      const QByteArray& signature = "svdic")
{
    QByteArray packed;
    // QBuffer needs an array it may modify, so the constant list is copied first.
    QByteArray source = list;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QBuffer out(&packed);
    out.open(QIODevice::WriteOnly);
    CompressStream(in, out);
    // Named after the hash of its content, so that several lists can share one folder.
    const QString path = dir.filePath(QString::number(qHash(list + signature)) + ".dic");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The header is 119 bytes: a signature of 5 is followed by 114 zeros, then the packed list.
    file.write(signature + QByteArray(119 - signature.size(), '\0') + packed);
    return path;
}

} // namespace

class TestDictionary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void deliveredDictionaryHoldsPronounceableWords()
    {
        QStringList words;
        QVERIFY(ReadDictionary(DeliveredDictionary(), words));
        QVERIFY(words.size() >= 2000);
        for (const QString& word : words)
            QVERIFY2(word.size() >= 4 && word.size() <= 9 && word.toLower() == word,
                     qPrintable(word));
        // A single password carries no line break, unlike the longer lists tested below.
        const QString one = GoodLookingPasswords(DeliveredDictionary(), 1);
        QVERIFY(one.size() >= 4 && !one.contains('\n'));
    }

    void writtenWordsReadBack()
    {
        const QString path = m_dir.filePath("round.dic");
        QString error;
        QVERIFY(WriteDictionary(path, {"alpha", "bravo", "charlie"}, error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(5), QByteArray("svdic"));
        // Byte 119 is the first after the header, and 0x78 is the usual first byte of a zlib
        // stream.
        QCOMPARE(uchar(bytes[119]), uchar(0x78));
        QStringList words;
        QVERIFY(ReadDictionary(path, words));
        QCOMPARE(words, QStringList({"alpha", "bravo", "charlie"}));
        QVERIFY(!WriteDictionary(m_dir.filePath("no/folder/x.dic"), words, error));
    }

    void everyLineBreakSeparatesWords()
    {
        QStringList words;
        QVERIFY(ReadDictionary(RawDictionary(m_dir, "one\rtwo\nthree\r\nfour\r\n"), words));
        // "\r\n" yields no empty word between its two characters, and the break at the end adds
        // none.
        QCOMPARE(words, QStringList({"one", "two", "three", "four"}));
    }

    void wrongSignatureGivesNothing()
    {
        // Differs from the right signature in case only. It gives an empty result and no
        // exception, unlike a damaged list.
        const QString path = RawDictionary(m_dir, "word\n", "SVDIC");
        QStringList words;
        QVERIFY(!ReadDictionary(path, words));
        QCOMPARE(GoodLookingPasswords(path, 3), QString());
        QVERIFY(!ReadDictionary(m_dir.filePath("missing.dic"), words));
    }

    void damagedListRaises()
    {
        const QString path = m_dir.filePath("damaged.dic");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 5 + 114 = 119 bytes form a valid header, so only the packed part is wrong.
        file.write(QByteArray("svdic") + QByteArray(114, '\0') +
                   QByteArray("not a zlib stream at all"));
        // Writes are buffered: without closing, the reader could find the file still empty.
        file.close();
        QVERIFY_THROWS_EXCEPTION(TStorageError, GoodLookingPasswords(path, 1));
    }

    void variantFollowsTheDraws()
    {
        // "Cabin": two vowels, so n = Random(1) + 1 = 1; m = 1 equals n and
        // is drawn again: 3, the third of "oieauy"; then the case of
        // character Random(4) + 1 = 1 flips.
        TScript script{{0, 0, 2, 0}, {}};
        // The 'a' becomes 'e', giving "Cebin", then the 'C' flips. std::ref lets the draws be
        // recorded in this script and not in a copy.
        QCOMPARE(GoodLookingVariant("Cabin", std::ref(script)), QStringLiteral("cebin"));
        QCOMPARE(script.ranges, QList<int>({1, 6, 6, 4}));
    }

    void twoLetterWordNeverGetsAnO()
    {
        for (int i = 0; i < 200; ++i) {
            const QString variant = GoodLookingVariant("at");
            // The only vowel is number 1, so replacement 1, the 'o', is always drawn again. The
            // case draw can only hit the first of two characters, hence capitals.
            QVERIFY2(QStringLiteral("IEAUY").contains(variant[0]), qPrintable(variant));
            QCOMPARE(variant[1], QLatin1Char('t'));
        }
    }

    void wordWithoutVowelsOnlyChangesCase()
    {
        for (int i = 0; i < 50; ++i) {
            const QString variant = GoodLookingVariant("brr");
            QCOMPARE(variant.toLower(), QStringLiteral("brr"));
            QCOMPARE(variant[2], QLatin1Char('r')); // the last character never changes
            QCOMPARE(int(std::count_if(variant.cbegin(), variant.cend(),
                                       [](QChar c) { return c.isUpper(); })),
                     1);
        }
    }

    void wAndYAreVowelsButWIsNoReplacement()
    {
        for (int i = 0; i < 100; ++i) {
            const QString variant = GoodLookingVariant("www");
            // With three vowels n is Random(2) + 1, so 1 or 2, and the third is never replaced.
            QCOMPARE(variant[2], QLatin1Char('w'));
            // One of the first two has become a replacement letter.
            QString changed = variant.left(2).toLower();
            // The count has to come first, because remove() changes the string in place.
            QVERIFY2(changed.count('w') == 1 &&
                         QStringLiteral("oieauy").contains(changed.remove('w')),
                     qPrintable(variant));
        }
    }

    // Letter case aside, the replaced vowel alone tells variants apart; the
    // last word is never drawn. Counted by hand from the rules.
    void differentPasswordsAreCounted_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<qint64>("different");
        // a -> i, e, a, u, y (never o: m differs from n = 1)
        QTest::newRow("one vowel") << QStringList{"ab"} << qint64(5);
        QTest::newRow("no vowel") << QStringList{"bcd"} << qint64(1);
        QTest::newRow("the last word never drawn") << QStringList{"ab", "zz"} << qint64(5);
        // n = 1: iww eww aww uww yww; n = 2: wow wew waw wuw wyw
        QTest::newRow("w counts as a vowel") << QStringList{"www"} << qint64(10);
        // at and et both give it, et, at, ut, yt
        QTest::newRow("words that meet") << QStringList{"at", "et", "zz"} << qint64(5);
        QTest::newRow("a word twice, empty lines") << QStringList{"ab", "", "ab", "zz"} << qint64(5);
    }
    void differentPasswordsAreCounted()
    {
        QFETCH(QStringList, words);
        QFETCH(qint64, different);
        QCOMPARE(DifferentGoodLooking(DrawnWords(words)), different);
    }

    // Asked for different passwords, the generator makes them all, and
    // refuses at once a count the dictionary cannot reach.
    void differentWordPasswordsOrARefusal()
    {
        TGeneratorRequest request;
        request.dictionaryFile = RawDictionary(m_dir, "ab\n");
        request.differentWords = true;
        request.count = 5;
        QCOMPARE(CheckRequest(request).problem, TGeneratorCheck::Fine);
        for (int round = 0; round < 20; ++round) {
            QStringList made = GeneratePasswords(request).split("\r\n", Qt::SkipEmptyParts);
            for (QString& password : made)
                password = password.toLower();
            made.sort();
            QCOMPARE(made, (QStringList{"ab", "eb", "ib", "ub", "yb"}));
        }
        request.count = 6;
        const TGeneratorCheck check = CheckRequest(request);
        QCOMPARE(check.problem, TGeneratorCheck::TooMany);
        QCOMPARE(check.possible, 5.0);
    }

    void countsAndTheLastWord()
    {
        const QString single = RawDictionary(m_dir, "sun\n");
        const QString twenty = GoodLookingPasswords(single, 20);
        // Here the last line ends in a break too, so there are as many breaks as passwords.
        QCOMPARE(twenty.count("\r\n"), 20);
        for (const QString& line : twenty.split("\r\n", Qt::SkipEmptyParts))
            QCOMPARE(line.toLower().size(), 3);
        // The draw covers words 0 to N - 2: the last word is never picked.
        const QString pair = RawDictionary(m_dir, "first\nzzzz\n");
        // With two words the draw can only give 0, so all 30 lines come from "first".
        for (const QString& line : GoodLookingPasswords(pair, 30).split("\r\n", Qt::SkipEmptyParts))
            QVERIFY(line.toLower() != QStringLiteral("zzzz"));
        // A list of nothing but line breaks holds no words and gives an empty result.
        QCOMPARE(GoodLookingPasswords(RawDictionary(m_dir, "\n\n"), 2), QString());
    }
};

QTEST_GUILESS_MAIN(TestDictionary)
#include "tst_dictionary.moc"
