#pragma once

#include "labels.h"

#include <QColor>
#include <QString>

class QWidget;
class TCloseImage;

// The coloured strip above a panel or page: its caption in white on a
// gradient, and a close button at the right end (given back in `close`).
TGradientLabel* TitleStrip(const QString& caption, QWidget* parent, TCloseImage** close,
                           const QColor& begin = kHeaderBeginColor,
                           const QColor& end = kHeaderEndColor);
