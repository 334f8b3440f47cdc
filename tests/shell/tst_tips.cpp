/*
 * Checks how TTips reads a tip file and steps through it. TipFile writes small files into a
 * temporary folder, and each test builds a TTips from a path, a start position and the header,
 * then reads it through NextTip. A start of -1 leaves the first position to a drawn number. One
 * test reads the strova.tip in the folder STROVA_PROGRAM_DIR names, so that variable has to be
 * set.
 */
#include "tips.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestTips : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString TipFile(const QByteArray& content)
    {
        // Named after the hash of the content, so rows with different content do not write over
        // each other's file.
        const QString path = m_dir.filePath(QString::number(qHash(content)) + ".tip");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

private slots:
    void deliveredTipsLoad()
    {
        TTips tips(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova.tip", -1, "[Strova Tips]");
        QVERIFY(tips.Lines.size() >= 20 && tips.Lines.size() <= 40);
        for (const QString& tip : tips.Lines)
            QVERIFY(!tip.trimmed().isEmpty());
    }

    void brokenFilesGiveTheErrorText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("header only") << QByteArray("[Strova Tips]\r\n");
        QTest::newRow("header in other case") << QByteArray("[strova tips]\nA tip\n");
        QTest::newRow("empty") << QByteArray();
    }
    void brokenFilesGiveTheErrorText()
    {
        QFETCH(QByteArray, content);
        TTips tips(TipFile(content), -1, "[Strova Tips]");
        QCOMPARE(tips.NextTip(), QStringLiteral("Error loading tips..."));
        QCOMPARE(tips.NextTip(), QStringLiteral("Error loading tips..."));
        TTips missing(m_dir.filePath("missing.tip"), -1, "[Strova Tips]");
        QCOMPARE(missing.NextTip(), QStringLiteral("Error loading tips..."));
    }

    void oneTipEveryTime()
    {
        TTips tips(TipFile("[Strova Tips]\nOnly this\n"), -1, "[Strova Tips]");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tips.NextTip(), QStringLiteral("Only this"));
    }

    void firstTipShownIsNeverTheFirst()
    {
        // A lone CR, a CRLF and the end of the file each end a line here, which makes three tips.
        const QString path = TipFile("[Strova Tips]\rfirst\rsecond\r\nthird");
        for (int i = 0; i < 40; ++i) {
            TTips tips(path, -1, "[Strova Tips]");
            QVERIFY(tips.NextTip() != QStringLiteral("first"));
        }
        // The start is drawn from 0 to count - 2, then tips follow in order.
        QList<int> ranges;
        // Three tips ask for a number below 2 and get 1. NextTip steps on before it reads, so
        // index 2 comes first, then it wraps to 0.
        TTips drawn(path, -1, "[Strova Tips]", [&](int n) { return ranges << n, n - 1; });
        QCOMPARE(ranges, QList<int>{2});
        QCOMPARE(drawn.NextTip(), QStringLiteral("third"));
        QCOMPARE(drawn.NextTip(), QStringLiteral("first"));
        QCOMPARE(drawn.NextTip(), QStringLiteral("second"));
    }

    void givenStartPositionIsKept()
    {
        TTips tips(TipFile("[Strova Tips]\na\nb\nc\n"), 0, "[Strova Tips]");
        QCOMPARE(tips.Position, 0);
        QCOMPARE(tips.NextTip(), QStringLiteral("b"));
    }
};

QTEST_GUILESS_MAIN(TestTips)
#include "tst_tips.moc"
