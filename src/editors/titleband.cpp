#include "titleband.h"

#include "contrast.h"
#include "labels.h"

#include <QHBoxLayout>
#include <QWidget>

TTitleBand MakeTitleBand(const QString& title, QWidget* parent)
{
    auto* band = new QWidget(parent);
    band->setFixedHeight(42);
    band->setAutoFillBackground(true);
    // The palette's paper, white on a light desktop.
    band->setBackgroundRole(QPalette::Base);
    const QColor paper = band->palette().color(QPalette::Base);
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* caption = new TGradientLabel(band);
    caption->SetCaption(title);
    caption->SetBeginColor(paper);
    caption->SetEndColor(kHeaderBeginColor);
    QFont big = caption->font();
    big.setBold(true);
    big.setPixelSize(19);
    caption->setFont(big);
    QPalette ink = caption->palette();
    // Read where the caption stands, on the paper end of the gradient.
    ink.setColor(QPalette::WindowText, CaptionInk(band->palette()));
    caption->setPalette(ink);
    layout->addWidget(caption, 1);
    return {band, layout, caption};
}
