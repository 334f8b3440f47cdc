/*
 * Reads version strings from built program files and compares them with the expected texts, then
 * checks that files without such data give empty strings. Both cases find the programs through an
 * environment variable naming their directory, which has to be set before the run.
 */
#include "versioninfo.h"

#include <QTemporaryFile>
#include <QTest>

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void deliverablesCarryTheirStrings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("description");
        const QString dir = qEnvironmentVariable("STROVA_PROGRAM_DIR");
        QTest::newRow("strova-cli") << dir + "/strova-cli"
                                    << "strova-cli"
                                    << "Strova command-line companion";
        QTest::newRow("svdlib") << dir + "/svdlib.so"
                                << "svdlib.so"
                                << "Strova companion library";
    }
    void deliverablesCarryTheirStrings()
    {
        QFETCH(QString, file);
        QFETCH(QString, original);
        QFETCH(QString, description);
        TVersionInfo info;
        info.SetFileName(file);
        QCOMPARE(info.CompanyName(), QStringLiteral("Strova"));
        QCOMPARE(info.ProductName(), QStringLiteral("Strova"));
        QCOMPARE(info.OriginalFileName(), original);
        QCOMPARE(info.FileDescription(), description);
        // Three dots mean four parts, and the product version must be their beginning: 1.2 goes
        // with 1.2.0.0.
        QVERIFY(info.FileVersion().count('.') == 3 &&
                info.FileVersion().startsWith(info.ProductVersion()));
        QVERIFY(info.LegalCopyright().contains("Strova"));
        QCOMPARE(info.LegalTradeMark(), QString());
        // baseName stops at the first dot, so svdlib.so gives svdlib.
        QCOMPARE(info.GetVersionString(vtInternalName), QFileInfo(file).baseName());
    }

    void versionlessFilesLeaveEverythingEmpty()
    {
        TVersionInfo info;
        // The same object first loads a file that has strings, so the empty results below also
        // prove that old values are dropped.
        info.SetFileName(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova-cli");
        QVERIFY(!info.CompanyName().isEmpty());
        QTemporaryFile text;
        QVERIFY(text.open());
        text.write("not an executable");
        // The reader opens the file by name, so the text has to leave the write buffer first.
        text.flush();
        info.SetFileName(text.fileName());
        // The loop relies on the enumerators from vtCompanyName to vtComments having consecutive
        // values.
        for (int type = vtCompanyName; type <= vtComments; ++type)
            QCOMPARE(info.GetVersionString(TVersionType(type)), QString());
        info.SetFileName("/nonexistent/file");
        QCOMPARE(info.ProductName(), QString());
    }
};

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
