#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
