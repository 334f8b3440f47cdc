#include "filesettling.h"

#include "filesystem.h"

#include <QElapsedTimer>
#include <QFile>

#include <thread>

namespace {

// How long ago the file last changed, by the system's clock; a change time
// in the future (a server's clock ahead) counts as now.
std::chrono::nanoseconds ChangedAgo(const TFileStamp& stamp)
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return std::max(now - std::chrono::nanoseconds(stamp.changedNs), std::chrono::nanoseconds(0));
}

} // namespace

bool SleepFor(std::chrono::milliseconds time)
{
    if (time.count() > 0)
        std::this_thread::sleep_for(time);
    return true;
}

bool WaitWhileWritten(const QFile& file, bool quiet, const QDeadlineTimer& deadline,
                      const TWait& wait)
{
    TFileSystem& files = FileSystem();
    std::optional<TFileStamp> seen;
    QElapsedTimer seenFor;
    bool waited = false;
    auto settled = [&] {
        if (waited)
            wait(std::chrono::milliseconds::zero());
        return true;
    };
    for (;;) {
        const std::optional<bool> writing = files.OpenForWritingElsewhere(file);
        const std::optional<TFileStamp> stamp = files.StampOf(file);
        if (!stamp)
            return settled(); // nothing more to learn: reading it will say
        if (stamp != seen) {
            seen = stamp;
            seenFor.start();
        }
        const auto unchanged = std::max<std::chrono::nanoseconds>(
            ChangedAgo(*stamp), std::chrono::nanoseconds(seenFor.nsecsElapsed()));
        // A program may keep a file open for writing without writing it.
        const auto needed = writing == true ? kIdleWriterTime : kQuietTime;
        if ((writing == false && !quiet) || unchanged >= needed)
            return settled();
        if (deadline.hasExpired() || !wait(kSettlingStep))
            return false;
        waited = true;
    }
}

bool WaitWhileWritten(const QString& path, bool quiet, const TWait& wait)
{
    QString error;
    const std::unique_ptr<QFile> file = FileSystem().OpenToRead(path, error);
    return !file || WaitWhileWritten(*file, quiet, QDeadlineTimer(kSettlingPatience), wait);
}
