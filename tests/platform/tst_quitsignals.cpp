#include "quitsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void eachAskToEndIsHeardInTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM (kill, the session)") << int(SIGTERM);
        QTest::newRow("SIGHUP (a terminal closed)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }
    // The process lives on: the signal arrives as Received, in order.
    void eachAskToEndIsHeardInTheEventLoop()
    {
        QFETCH(int, number);
        TQuitSignals quit;
        QSignalSpy received(&quit, &TQuitSignals::Received);
        QCOMPARE(::raise(number), 0);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received[0][0].toInt(), number);
        QCOMPARE(received[1][0].toInt(), int(SIGTERM));
    }

    // Once it is gone, the signals do what they always did.
    void theDefaultsComeBack()
    {
        {
            TQuitSignals quit;
        }
        struct sigaction current
        {};
        for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
            QCOMPARE(::sigaction(number, nullptr, &current), 0);
            QVERIFY(current.sa_handler == SIG_DFL);
        }
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
