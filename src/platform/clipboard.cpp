/*
 * Puts secret text on the clipboard and takes text off it again, handling the selection the same
 * way where the platform has one.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void CopySecretText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        // Each mode needs an object of its own, because setMimeData takes ownership of it.
        auto* data = new QMimeData;
        data->setText(text);
        // Honoured by KDE's history and the others that follow it.
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        clipboard->setMimeData(data, mode);
    }
}

void ClearClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        // Each mode is judged by itself: text goes from one while a picture stays in the other.
        const QMimeData* data = clipboard->mimeData(mode);
        if (data && data->hasText())
            clipboard->clear(mode);
    }
}
