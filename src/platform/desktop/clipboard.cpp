#include "clipboard.h"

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

void ArmClearing(QClipboard::Mode mode, const QString& text)
{
    TArmed& armed = ArmedFor(mode);
    if (armed.timer)
        armed.timer->deleteLater();
    armed.digest = Digest(text);
    if (Guard().delay.count() <= 0)
        return;
    armed.timer = new QTimer(QGuiApplication::clipboard());
    armed.timer->setSingleShot(true);
    QObject::connect(armed.timer, &QTimer::timeout, armed.timer, [mode] {
        TArmed& due = ArmedFor(mode);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (StillOurs(mode, due.digest) &&
            (mode == QClipboard::Clipboard || clipboard->ownsSelection()))
            clipboard->clear(mode);
        due.digest.clear();
        due.timer->deleteLater();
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
    if (!copied.digest.isEmpty() && StillOurs(QClipboard::Clipboard, copied.digest))
        clipboard->clear(QClipboard::Clipboard);
    ClearOwnSelection();
}

void ClearClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        const QMimeData* data = clipboard->mimeData(mode);
        if (data && data->hasText())
            clipboard->clear(mode);
    }
}
