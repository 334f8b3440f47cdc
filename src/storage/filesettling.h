#pragma once

#include <QDeadlineTimer>

#include <chrono>
#include <functional>

class QFile;

// Waits for a given time while a file another program writes settles;
// false asks to stop waiting. The window keeps its events going meanwhile.
// A time of zero says the wait is over (what shows it can go).
using TWait = std::function<bool(std::chrono::milliseconds)>;

// A file unchanged for this long, and held by no writer, has settled.
inline constexpr std::chrono::milliseconds kQuietTime{1000};
// A file a program holds open for writing but has not changed for this long
// is taken as written.
inline constexpr std::chrono::milliseconds kIdleWriterTime{5000};
// How often a file that is being written is looked at.
inline constexpr std::chrono::milliseconds kSettlingStep{100};
// How long a file is waited for before it counts as still being written.
inline constexpr std::chrono::seconds kSettlingPatience{30};

// Sleeps; what a program without an event loop waits with.
bool SleepFor(std::chrono::milliseconds time);

// Waits until no other program is writing the file `file` is open on: no
// one holds it open for writing, or, where the file layer cannot tell, and
// always with `quiet`, it has not changed for kQuietTime (by its own change
// time, or as seen here); a file held open for writing counts once it has
// not changed for kIdleWriterTime. False when `deadline` passed or `wait`
// stopped first. Sync tools and editors that write a file in place are met
// here.
bool WaitWhileWritten(const QFile& file, bool quiet, const QDeadlineTimer& deadline,
                      const TWait& wait);
// The same for the file at `path`, for at most kSettlingPatience; true
// also when it cannot be opened (what reads it next says why).
bool WaitWhileWritten(const QString& path, bool quiet, const TWait& wait);
