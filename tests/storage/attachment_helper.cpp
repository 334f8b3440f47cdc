// Packs or unpacks one attachment and prints how much the process's peak
// resident size grew meanwhile, in KiB.
//   pack SOURCE TARGET PASSWORD | unpack ATTACHMENT TARGET PASSWORD
#include "attachment.h"
#include "linuxfilesystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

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
    if (argc != 5)
        return 2;
    TLinuxFileSystem files;
    InstallFileSystem(&files);
    const long before = PeakKiB();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString from = QString::fromLocal8Bit(argv[2]);
    const QString to = QString::fromLocal8Bit(argv[3]);
    const QByteArray password(argv[4]);
    if (mode == QLatin1String("pack"))
        PackAttachment(from, to, password);
    else if (!UnpackAttachment(from, to, password))
        return 3;
    QTextStream(stdout) << (PeakKiB() - before) << Qt::endl;
    return 0;
}
