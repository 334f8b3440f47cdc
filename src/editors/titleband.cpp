/*
 * Builds the strip across an editor's top as a fixed-height widget holding a row layout, with a
 * gradient caption that takes all the spare width, so whatever is added to the layout later stands
 * at the right.
 */
#include "titleband.h"

#include "labels.h"

#include <QHBoxLayout>
#include <QWidget>

TTitleBand MakeTitleBand(const QString& title, QWidget* parent)
{
    auto* band = new QWidget(parent);
    band->setFixedHeight(42);
    // Without this the child would show its parent's background and the white set below would have
    // no effect.
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    band->setPalette(white);
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* caption = new TGradientLabel(band);
    caption->SetCaption(title);
    caption->SetBeginColor(Qt::white);
    caption->SetEndColor(kHeaderBeginColor);
    QFont big = caption->font();
    big.setBold(true);
    big.setPixelSize(19);
    caption->setFont(big);
    QPalette ink = caption->palette();
    ink.setColor(QPalette::WindowText, kHeaderBeginColor);
    caption->setPalette(ink);
    layout->addWidget(caption, 1);
    return {band, layout, caption};
}
