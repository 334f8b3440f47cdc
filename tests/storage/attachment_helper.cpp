// Packs, unpacks or re-keys one attachment and prints how much the
// process's peak resident size grew meanwhile, in KiB; a storage error is
// printed to standard error and ends it with 4.
//   pack SOURCE TARGET PASSWORD | unpack ATTACHMENT TARGET PASSWORD
//   | rekey ATTACHMENT OLDPASSWORD NEWPASSWORD
// followed by the number of threads the application's pool allows, as a
// machine with that many cores would have it.
#include "attachment.h"
#include "errors.h"
#include "linuxfilesystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThreadPool>

namespace {

long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return 2;
    QThreadPool::globalInstance()->setMaxThreadCount(QByteArray(argv[5]).toInt());
    TLinuxFileSystem files;
    InstallFileSystem(&files);
    const long before = PeakKiB();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString from = QString::fromLocal8Bit(argv[2]);
    const QString to = QString::fromLocal8Bit(argv[3]);
    const QByteArray password(argv[4]);
    try {
        if (mode == QLatin1String("pack"))
            PackAttachment(from, to, password);
        else if (mode == QLatin1String("rekey") ? !RekeyAttachment(from, argv[3], password)
                                                : !UnpackAttachment(from, to, password))
            return 3;
    } catch (const TStorageError& e) {
        QTextStream(stderr) << e.what() << Qt::endl;
        return 4;
    }
    QTextStream(stdout) << (PeakKiB() - before) << Qt::endl;
    return 0;
}
