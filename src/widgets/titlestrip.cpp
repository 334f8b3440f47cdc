/*
 * Builds a 20-pixel gradient strip with a white caption and a close button. The button is a child
 * of the strip, so the pointer handed back through `close` dies with the strip.
 */
#include "titlestrip.h"

#include "closeimage.h"

#include <QHBoxLayout>

TGradientLabel* TitleStrip(const QString& caption, QWidget* parent, TCloseImage** close,
                           const QColor& begin, const QColor& end)
{
    auto* strip = new TGradientLabel(parent);
    strip->SetCaption(caption);
    strip->SetBeginColor(begin);
    strip->SetEndColor(end);
    strip->setFixedHeight(20);
    QPalette white = strip->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(white);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 3, 4, 3);
    layout->addStretch(1);
    *close = new TCloseImage(strip);
    layout->addWidget(*close);
    return strip;
}
