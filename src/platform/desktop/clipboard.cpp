#include "clipboard.h"

#include <algorithm>

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

// What one of the two buffers holds from us, and when it goes.
struct TArmed
{
    QByteArray digest; // of the text, not the secret itself
    QPointer<QTimer> timer;
};

struct TClipboardGuard
{
    std::chrono::milliseconds delay{0};
    TArmed clipboard;
    TArmed selection;
    bool watching = false;
    QPointer<QObject> listenerContext;
    std::function<void(bool)> listener;
};

TClipboardGuard& Guard()
{
    static TClipboardGuard guard;
    return guard;
}

TArmed& ArmedFor(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? Guard().selection : Guard().clipboard;
}

QByteArray Digest(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

// Whether the buffer still holds what we put there.
bool StillOurs(QClipboard::Mode mode, const QByteArray& digest)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && data->hasText() && Digest(data->text()) == digest;
}

// A clearing of the clipboard that was due is over.
void ReportClearing(QClipboard::Mode mode, bool cleared)
{
    TClipboardGuard& guard = Guard();
    if (mode == QClipboard::Clipboard && guard.listenerContext && guard.listener)
        guard.listener(cleared);
}

// The buffer's clearing is called off (a new copy, or cleared now).
void Disarm(TArmed& armed)
{
    if (armed.timer) {
        armed.timer->stop();
        armed.timer->deleteLater();
        armed.timer = nullptr;
    }
}

void ArmClearing(QClipboard::Mode mode, const QString& text)
{
    TArmed& armed = ArmedFor(mode);
    Disarm(armed);
    armed.digest = Digest(text);
    if (Guard().delay.count() <= 0)
        return;
    armed.timer = new QTimer(QGuiApplication::clipboard());
    armed.timer->setSingleShot(true);
    // On time to the second, as the status bar counts it down.
    armed.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(armed.timer, &QTimer::timeout, armed.timer, [mode] {
        TArmed& due = ArmedFor(mode);
        QClipboard* clipboard = QGuiApplication::clipboard();
        const bool clear = StillOurs(mode, due.digest) &&
                           (mode == QClipboard::Clipboard || clipboard->ownsSelection());
        if (clear)
            clipboard->clear(mode);
        due.digest.clear();
        Disarm(due);
        ReportClearing(mode, clear);
    });
    armed.timer->start(Guard().delay);
}

// Text our widgets select goes to the primary selection by itself: it is
// cleared as a copy would be.
void WatchOwnSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (Guard().watching || !clipboard->supportsSelection())
        return;
    Guard().watching = true;
    QObject::connect(clipboard, &QClipboard::selectionChanged, clipboard, [clipboard] {
        if (!clipboard->ownsSelection())
            return;
        const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
        if (data && data->hasText() && !data->text().isEmpty())
            ArmClearing(QClipboard::Selection, data->text());
    });
}

} // namespace

void SetClipboardClearDelay(std::chrono::milliseconds delay)
{
    Guard().delay = delay;
    WatchOwnSelection();
}

void CopySecretText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    // Honoured by KDE's history and the others that follow it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard only: the primary selection is pasted by a stray middle click.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ArmClearing(QClipboard::Clipboard, text);
}

void ClearOwnSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && clipboard->ownsSelection())
        clipboard->clear(QClipboard::Selection);
}

void ClearOwnClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    TArmed& copied = ArmedFor(QClipboard::Clipboard);
    const bool due = copied.timer != nullptr;
    const bool ours = !copied.digest.isEmpty() && StillOurs(QClipboard::Clipboard, copied.digest);
    if (ours)
        clipboard->clear(QClipboard::Clipboard);
    copied.digest.clear();
    Disarm(copied);
    ClearOwnSelection();
    if (due)
        ReportClearing(QClipboard::Clipboard, ours);
}

void ClearClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    TArmed& copied = ArmedFor(QClipboard::Clipboard);
    const bool due = copied.timer != nullptr;
    copied.digest.clear();
    Disarm(copied);
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        const QMimeData* data = clipboard->mimeData(mode);
        if (data && data->hasText())
            clipboard->clear(mode);
    }
    if (due)
        ReportClearing(QClipboard::Clipboard, true);
}

std::chrono::milliseconds ClipboardClearsIn()
{
    const TArmed& copied = ArmedFor(QClipboard::Clipboard);
    if (!copied.timer || !copied.timer->isActive())
        return std::chrono::milliseconds(0);
    return std::clamp(std::chrono::milliseconds(copied.timer->remainingTime()),
                      std::chrono::milliseconds(0), Guard().delay);
}

void ListenToClipboardClearing(QObject* context, std::function<void(bool cleared)> heard)
{
    Guard().listenerContext = context;
    Guard().listener = std::move(heard);
}
