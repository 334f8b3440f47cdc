// A second Strova process for the lifecycle tests.
//   hold DB       open DB and keep it open until standard input closes
//   saveloop DB   open DB and save the states after its own until killed
//   savebig DB    open DB under a file size limit just above its size, add
//                 a large item and try to save; exit 0 when the save failed
//   savekilled DB the same, but the size limit's signal kills the process in
//                 the middle of the save, as a crash would
//   grab DB MS    for MS milliseconds try to open DB without sharing, again
//                 and again; print how often that succeeded
#include "linuxfilesystem.h"
#include "model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

void AddItem(TGroupObject* group, const QByteArray& text)
{
    auto item = std::make_unique<TItemObject>(group);
    item->Values.Add(TValue(ftString))->SetText(text);
    group->Items.Add(std::move(item));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    TLinuxFileSystem files;
    InstallFileSystem(&files);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    TRepository repository(QString::fromLocal8Bit(argv[2]), QByteArray(), QByteArray());
    QTextStream out(stdout);

    if (mode == QLatin1String("grab") && argc == 4) {
        QElapsedTimer timer;
        timer.start();
        int wins = 0, tries = 0;
        QString error;
        while (timer.elapsed() < QByteArray(argv[3]).toInt()) {
            ++tries;
            if (files.OpenExclusive(repository.FileName, QIODevice::ReadOnly, error))
                ++wins;
        }
        out << "wins " << wins << " tries " << tries << Qt::endl;
        return 0;
    }
    if (mode == QLatin1String("savebig") || mode == QLatin1String("savekilled")) {
        struct rlimit limit
        {};
        limit.rlim_cur = limit.rlim_max = rlim_t(QFileInfo(repository.FileName).size() + 64);
        if (mode == QLatin1String("savebig"))
            std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!repository.Open())
        return 3;
    if (mode == QLatin1String("hold")) {
        out << "ready" << Qt::endl;
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        return 0;
    }
    TGroupObject* group = repository.Groups()->At(0);
    if (mode == QLatin1String("savebig") || mode == QLatin1String("savekilled")) {
        AddItem(group, QByteArray(5000, 'x'));
        const bool saved = repository.Save();
        out << repository.LastErrorText << Qt::endl;
        return saved ? 1 : 0;
    }
    if (mode == QLatin1String("saveloop")) {
        out << "ready" << Qt::endl;
        const QByteArray title = repository.Title;
        for (int state = title.mid(6).toInt() + 1;; ++state) {
            // State n: the title "state n" and n mod 50 items "n", so that
            // files grow and shrink.
            repository.Title = "state " + QByteArray::number(state);
            while (group->Items.Count() > 0)
                group->Items.Delete(0);
            for (int i = 0; i < state % 50; ++i)
                AddItem(group, QByteArray::number(state));
            if (!repository.Save())
                return 4;
        }
    }
    return 2;
}
