#pragma once

#include <QString>

#include <functional>

class QWidget;

// Tells how far a piece of work is (bytes done of a total); false asks the
// work to stop.
using TWorkProgress = std::function<bool(qint64 done, qint64 total)>;

// Runs `work` on a thread of its own while a progress dialog (shown once
// the work takes a while) says how far it is and offers Cancel; the window
// keeps painting and answering meanwhile, and the busy guard is held. Returns
// once the work has ended; what it threw is thrown here (TCancelled after
// Cancel, or after the guard asked everything to end). The work must not
// touch any widget.
void RunInBackground(QWidget* parent, const QString& label,
                     const std::function<void(const TWorkProgress&)>& work);

// For tests: heard on the work's thread at each report of progress, before
// the work goes on; a test holds the work here for as long as it needs it
// under way, whatever the machine's speed.
extern std::function<void(qint64 done, qint64 total)> BackgroundProgressHook;
