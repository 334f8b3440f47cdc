/*
 * Finds the QR codes in a picture with zbar and draws a text as one with libqrencode. The two
 * functions share no state: each builds its library objects, uses them and releases them through a
 * unique_ptr carrying the matching destroy call, so early returns release them too. Failure is not
 * told apart from finding nothing: it comes back as an empty list or a null image.
 */
#include "qrcodes.h"

#include "securebuffer.h"

#include <qrencode.h>
#include <zbar.h>

using namespace zbar; // its C interface, declared in a namespace under C++

#include <QPainter>

#include <cstring>
#include <memory>

QStringList ReadQrCodes(const QImage& image)
{
    if (image.isNull())
        return {};
    // The scanner reads 8-bit grey rows without padding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // QImage pads its rows to a multiple of four bytes: a picture 5 pixels wide has rows 8 bytes
    // apart. Copied whole, the rows would reach the scanner skewed, so just `width` bytes of each
    // are taken. The cast comes before the multiplication so that a large picture does not
    // overflow int.
    QByteArray pixels(qsizetype(width) * height, '\0');
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));
    // The picture holds a seed: its copy goes when the reading is done.
    const TWipeOnExit wipe(pixels);

    const std::unique_ptr<zbar_image_scanner_t, void (*)(zbar_image_scanner_t*)> scanner(
        zbar_image_scanner_create(), zbar_image_scanner_destroy);
    const std::unique_ptr<zbar_image_t, void (*)(zbar_image_t*)> frame(zbar_image_create(),
                                                                       zbar_image_destroy);
    if (!scanner || !frame)
        return {};
    // ZBAR_NONE addresses all symbologies, so this must come before QR codes are switched on
    // again.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(frame.get(), unsigned(width), unsigned(height));
    // With no cleanup handler zbar borrows the bytes: `pixels` must stay unchanged while `frame`
    // is in use, and being declared earlier it also outlives it.
    zbar_image_set_data(frame.get(), pixels.constData(), unsigned(pixels.size()), nullptr);
    QStringList texts;
    if (zbar_scan_image(scanner.get(), frame.get()) <= 0)
        return texts;
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(frame.get()); symbol;
         symbol = zbar_symbol_next(symbol)) {
        if (zbar_symbol_get_type(symbol) == ZBAR_QRCODE)
            texts << QString::fromUtf8(zbar_symbol_get_data(symbol),
                                       qsizetype(zbar_symbol_get_data_length(symbol)));
    }
    return texts;
}

QImage DrawQrCode(const QString& text, int scale)
{
    QByteArray bytes = text.toUtf8();
    const TWipeOnExit wipe(bytes);
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code || scale < 1)
        return {};
    // Four modules of white all round, as readers expect.
    constexpr int kQuiet = 4;
    // The smallest code has 21 modules a side; at scale 4 the picture is (21 + 8) * 4 = 116 pixels
    // wide.
    const int modules = code->width;
    const int side = (modules + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale,
                                 Qt::black);
    return image;
}
