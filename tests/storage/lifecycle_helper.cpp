// A second Strova process for the lifecycle tests.
//   hold DB       open DB and keep it open until standard input closes
//   saveloop DB   open DB and save the states after its own until killed
//   savebig DB    open DB under a file size limit just above its size, add
//                 a large item and try to save; exit 0 when the save failed
//   savekilled DB the same, but the size limit's signal kills the process in
//                 the middle of the save, as a crash would
//   grab DB MS    for MS milliseconds try to open DB without sharing, again
//                 and again; print how often that succeeded
//   saveloop DB N the same as saveloop, killed right after the N-th save's
//                 new content took the name
//   exchangekilled DB [THEIRS]
//                 open DB, add an item and save, killed right after the new
//                 content took the name; with THEIRS, another program renames
//                 that file over DB just before
//   otherkey DB PASSWORD
//                 write a new database DB under PASSWORD, with the header key
//                 of a build with another header passphrase
//   writeslowly SOURCE TARGET
//                 write SOURCE's bytes over TARGET in place, as a sync tool
//                 does, 4 KiB every 50 ms, holding it open throughout; says
//                 "writing" after the first piece
#include "compress.h"
#include "linuxfilesystem.h"
#include "model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The real file layer, with a kill or another program's rename at the
// moments a test names.
class TCutOffDrive : public TLinuxFileSystem
{
public:
    QString database;
    std::function<void()> beforeSwap;
    int exchangesBeforeKill = -1; // none

protected:
    void WrittenBeforeSwap(const QString& path) override
    {
        if (path == database && beforeSwap)
            std::exchange(beforeSwap, nullptr)();
    }
    void ExchangedBeforeCheck(const QString&) override
    {
        if (exchangesBeforeKill >= 0 && exchangesBeforeKill-- == 0)
            ::raise(SIGKILL);
    }
};

int WriteSlowly(const char* source, const char* target)
{
    QFile from(QString::fromLocal8Bit(source));
    if (!from.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray content = from.readAll();
    const int fd = ::open(target, O_WRONLY);
    if (fd < 0)
        return 2;
    for (qsizetype at = 0; at < content.size(); at += 4096) {
        const qsizetype piece = std::min<qsizetype>(4096, content.size() - at);
        if (::pwrite(fd, content.constData() + at, size_t(piece), at) != piece)
            return 2;
        if (at == 0)
            std::puts("writing"), std::fflush(stdout);
        QThread::msleep(50);
    }
    if (::ftruncate(fd, content.size()) != 0)
        return 2;
    ::close(fd);
    return 0;
}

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
    if (argc == 4 && std::string_view(argv[1]) == "writeslowly")
        return WriteSlowly(argv[2], argv[3]);
    TCutOffDrive files;
    InstallFileSystem(&files);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    TRepository repository(QString::fromLocal8Bit(argv[2]), QByteArray(), QByteArray());
    files.database = repository.FileName;
    QTextStream out(stdout);

    if (mode == QLatin1String("otherkey") && argc == 4) {
        TRepository made(repository.FileName, argv[3], "Elsewhere");
        made.HeaderKey = HexEncode("another build's header passphrase");
        TGroupObject* group = made.Groups()->Add(std::make_unique<TGroupObject>("g"));
        group->Fields.Add(std::make_unique<TField>("f", ftString));
        AddItem(group, "made elsewhere");
        return made.Save() ? 0 : 4;
    }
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
    if (mode == QLatin1String("exchangekilled")) {
        if (argc == 4)
            files.beforeSwap = [&] { std::rename(argv[3], argv[2]); };
        files.exchangesBeforeKill = 0;
        AddItem(group, "killed");
        (void)repository.Save();
        return 2; // the kill did not come
    }
    if (mode == QLatin1String("saveloop")) {
        if (argc == 4)
            files.exchangesBeforeKill = QByteArray(argv[3]).toInt() - 1;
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
