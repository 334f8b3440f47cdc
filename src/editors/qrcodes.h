#pragma once

#include <QImage>
#include <QStringList>

// QR codes as sites show one-time code seeds: read from a picture, and
// drawn for a phone's camera.

// The texts of the QR codes in `image`, in the order they were found; none
// when it holds none.
QStringList ReadQrCodes(const QImage& image);

// `text` as a QR code, black modules on white with the quiet zone around
// them, `scale` pixels a module; a null image when it does not fit in one.
QImage DrawQrCode(const QString& text, int scale);
