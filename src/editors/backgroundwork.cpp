#include "backgroundwork.h"

#include "busyguard.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>

namespace {

// Short work shows no dialog at all.
constexpr int kShowAfterMs = 400;
constexpr int kUpdateMs = 50;
// The bar counts in thousandths: a total beyond int's range fits.
constexpr int kSteps = 1000;

} // namespace

std::function<void(qint64, qint64)> BackgroundProgressHook;

void RunInBackground(QWidget* parent, const QString& label,
                     const std::function<void(const TWorkProgress&)>& work)
{
    // Until the work has ended nothing may change or free what it reads,
    // also before its dialog shows.
    const TBusyGuard::TScope busy;
    std::atomic<qint64> done{0}, total{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    QThread* const worker = QThread::create([&] {
        try {
            work([&](qint64 now, qint64 of) {
                done = now;
                total = of;
                if (BackgroundProgressHook)
                    BackgroundProgressHook(now, of);
                return !stop.load();
            });
        } catch (...) {
            failure = std::current_exception();
        }
    });

    QProgressDialog dialog(label, QProgressDialog::tr("Cancel"), 0, kSteps, parent);
    dialog.setObjectName(QStringLiteral("ProgressDialog"));
    dialog.setAccessibleName(label);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(kShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    auto cancel = [&] {
        stop = true;
        dialog.setLabelText(QProgressDialog::tr("Stopping..."));
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, cancel);
    // Closing the window, or locking it, asks the work to end.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, cancel);
    QObject::connect(&TBusyGuard::Instance(), &TBusyGuard::CancelRequested, &dialog, cancel);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &dialog, [&] {
        const qint64 of = total.load();
        if (!stop && of > 0)
            dialog.setValue(int(std::min<qint64>(kSteps - 1, done.load() * kSteps / of)));
        else if (!stop)
            dialog.setValue(0);
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    dialog.setValue(0); // starts the dialog's clock
    ticker.start(kUpdateMs);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}
