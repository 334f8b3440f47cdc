#include "clipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

struct TClipboardGuard
{
    std::chrono::milliseconds delay{0};
    QByteArray copied; // a digest of the text, not the secret itself
    QPointer<QTimer> timer;
};

TClipboardGuard& Guard()
{
    static TClipboardGuard guard;
    return guard;
}

QByteArray Digest(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

// Whether the clipboard still holds what we put there.
bool StillOurs(const QByteArray& digest)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasText() && Digest(data->text()) == digest;
}

void ArmClearing(const QString& text)
{
    TClipboardGuard& guard = Guard();
    if (guard.timer)
        guard.timer->deleteLater();
    guard.copied = Digest(text);
    if (guard.delay.count() <= 0)
        return;
    guard.timer = new QTimer(QGuiApplication::clipboard());
    guard.timer->setSingleShot(true);
    QObject::connect(guard.timer, &QTimer::timeout, guard.timer, [] {
        TClipboardGuard& armed = Guard();
        if (StillOurs(armed.copied))
            ClearClipboard();
        armed.copied.clear();
        armed.timer->deleteLater();
    });
    guard.timer->start(guard.delay);
}

} // namespace

void SetClipboardClearDelay(std::chrono::milliseconds delay)
{
    Guard().delay = delay;
}

void CopySecretText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        auto* data = new QMimeData;
        data->setText(text);
        // Honoured by KDE's history and the others that follow it.
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        clipboard->setMimeData(data, mode);
    }
    ArmClearing(text);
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
