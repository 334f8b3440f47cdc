/*
 * Runs programs under a separate probe executable and compares the lines it prints about their
 * memory and core limit. An ordinary process is probed as well, to show that the probe does get in
 * where nothing stops it; otherwise a refusal would prove little. The folders are opened to other
 * users because the probe drops to an unprivileged one when run as root.
 */
#include "../support/testdatabase.h"
#include "linuxfilesystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The programs keep their memory from other processes of the same user and
// write no core file, from their start on.
class TestHardening : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    TLinuxFileSystem m_files;

    // What the probe found about `program` run as an unprivileged user.
    QStringList Probe(int waitMs, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(STROVA_PROBE),
                    QStringList{QString::number(waitMs), program} + arguments);
        if (!probe.waitForFinished(60000))
            return {QStringLiteral("probe hung")};
        QStringList found = QString::fromLocal8Bit(probe.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A probe that gets to its end prints five lines; fewer mean an early stop, such as
        // "exited".
        if (found.size() < 5) // why it stopped
            found << QString::fromLocal8Bit(probe.readAllStandardError());
        return found;
    }
    QString Program(const char* name) const
    {
        return QDir(qEnvironmentVariable("STROVA_PROGRAM_DIR")).filePath(QString::fromLatin1(name));
    }
    // A folder the unprivileged user may write.
    QString OpenFolder(const QString& name)
    {
        const QString path = m_folder.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::WriteOther | QFileDevice::ExeOther);
        return path;
    }

private slots:
    void initTestCase()
    {
        InstallFileSystem(&m_files);
        QVERIFY(m_folder.isValid());
        // Others may pass through this folder but not list it; without that bit they could not
        // reach the folders inside.
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeOther);
    }

    // sleep stays dumpable, so the probe polls for the full 600 ms, 12 rounds of 50, and the 30
    // seconds keep it alive past that.
    void theProbeSeesAnOrdinaryProcess()
    {
        // Without the program's own start-up, everything is open.
        const QStringList found = Probe(600, QStringLiteral("/bin/sleep"), {"30"});
        QVERIFY2(found.contains("dumpable=yes"), qPrintable(found.join(' ')));
        QVERIFY2(found.contains("attach=allowed"), qPrintable(found.join(' ')));
        QVERIFY2(found.contains("mem=allowed"), qPrintable(found.join(' ')));
        QVERIFY2(found.contains("running=yes"), qPrintable(found.join(' ')));
        // Only as root does the probe lift the hard core limit; otherwise the caller's own limit
        // shows.
        if (::getuid() == 0)
            QVERIFY2(found.contains("core=unlimited"), qPrintable(found.join(' ')));
    }

    void theCommandLineCannotBeRead()
    {
        // Waiting for its password on standard input, with a database open.
        const QString folder = OpenFolder("cli");
        const QString database = folder + "/locked.svd";
        QVERIFY(WriteTestDatabase(database, {{"Web", {{"Login", ftString}}, {{"anna"}}}},
                                  "a password"));
        QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadOther);
        // Nothing is written to the probe's input, which the program inherits, so it stays blocked
        // at the password. The 20000 ms are an upper bound: the wait ends once the process shows
        // as not dumpable.
        const QStringList found =
            Probe(20000, Program("strova-cli"), {"export", database, "--password-file", "-"});
        // The whole list is compared, order included, so an early stop fails too. running=yes
        // matters because attaching to an ended process would also be refused.
        QVERIFY2(found == QStringList({"dumpable=no", "attach=refused", "mem=refused", "core=0", "running=yes"}),
                 qPrintable(found.join(' ')));
    }

    void theWindowedProgramCannotBeRead()
    {
        const QString home = OpenFolder("home");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These point into the open folder, so the unprivileged user can write there and the
        // caller's own settings stay out of the run.
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_RUNTIME_DIR", home);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Read only by an AddressSanitizer build, where it turns off the leak check.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        const QStringList found = Probe(30000, Program("strova"), {}, environment);
        QVERIFY2(found == QStringList({"dumpable=no", "attach=refused", "mem=refused", "core=0", "running=yes"}),
                 qPrintable(found.join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestHardening)
#include "tst_hardening.moc"
