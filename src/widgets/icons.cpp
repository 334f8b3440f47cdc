/*
 * Supplies the pixmaps and icons the widgets show, nearly all from resources and one drawn at run
 * time. Group pictures pass through QPixmapCache under their resource path, marked ones under a
 * separate "readonly:" key, so repeated requests load and paint nothing while the entry lasts.
 * LoadGroupImages has to run before a ":/groups" path is opened, hence the call at the head of
 * both functions that open one.
 */
#include "icons.h"

#include "contrast.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

const int kGroupImages = STROVA_GROUP_IMAGES;

// The group images are compiled into this library; referring to their
// initialiser keeps the linker from dropping them. (Its declaration must be
// at file scope.)
static void LoadGroupImages()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(groupimages);
        return true;
    }();
    (void)loaded;
}

namespace {

QPixmap Cached(const QString& file)
{
    QPixmap picture;
    if (!QPixmapCache::find(file, &picture)) {
        picture.load(file);
        QPixmapCache::insert(file, picture);
    }
    return picture;
}

} // namespace

QPixmap GroupImage(int index, int size)
{
    LoadGroupImages();
    if (index < 0 || index >= kGroupImages)
        index = 0;
    // Nothing is scaled: a size up to 16 gets the 16-pixel file, a larger one the 32-pixel file,
    // so 22 gives 32.
    return Cached(QStringLiteral(":/groups/%1/%2.png").arg(size <= 16 ? 16 : 32).arg(index));
}

QPixmap GroupImage(int index, int size, bool readOnly)
{
    const QPixmap plain = GroupImage(index, size);
    if (!readOnly)
        return plain;
    const QString key = QStringLiteral("readonly:%1:%2").arg(index).arg(size);
    QPixmap marked;
    if (QPixmapCache::find(key, &marked))
        return marked;
    // Painting detaches this copy from the cached plain picture, which stays unmarked.
    marked = plain;
    QPainter painter(&marked);
    const QPixmap mark = ReadOnlyMark();
    painter.drawPixmap(0, marked.height() - mark.height(), mark);
    // The painter must let go of the pixmap before it is cached and returned.
    painter.end();
    QPixmapCache::insert(key, marked);
    return marked;
}

QPixmap ReadOnlyMark()
{
    LoadGroupImages();
    const QPixmap mark = Cached(QStringLiteral(":/groups/16/readonly.png"));
    return mark.scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon ThemeIcon(const QString& name)
{
    QIcon icon;
    for (const char* size : {"16x16", "22x22", "32x32"}) {
        const QString file = QStringLiteral(":/theme/%1/%2.png").arg(QLatin1String(size), name);
        if (QFile::exists(file))
            icon.addFile(file);
    }
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/strova/database-%1.png").arg(size));
    return icon;
}

QIcon EyeIcon(bool struck)
{
    QIcon icon;
    for (int size : {16, 22, 32}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Coordinates lie on a 16 by 16 grid; at size 32 a unit is 2 pixels and the lid stroke
        // 2.4.
        const double unit = size / 16.0;
        // The lids in the theme's dark grey, lighter where the paper is dark.
        painter.setPen(QPen(ReadableOn(QColor(0x2e, 0x34, 0x36),
                                       QApplication::palette().color(QPalette::Base)),
                            1.2 * unit));
        QPainterPath lids;
        // A quadratic curve goes half way to its control point: with ends at 8 and controls at 0.5
        // and 15.5, the lids span 4.25 to 11.75.
        lids.moveTo(1 * unit, 8 * unit);
        lids.quadTo(8 * unit, 0.5 * unit, 15 * unit, 8 * unit);
        lids.quadTo(8 * unit, 15.5 * unit, 1 * unit, 8 * unit);
        painter.drawPath(lids);
        painter.setBrush(QColor(0x34, 0x65, 0xa4));
        painter.drawEllipse(QPointF(8 * unit, 8 * unit), 2.6 * unit, 2.6 * unit);
        if (struck) {
            painter.setPen(QPen(QColor(0xa4, 0x00, 0x00), 1.6 * unit));
            painter.drawLine(QPointF(2 * unit, 14 * unit), QPointF(14 * unit, 2 * unit));
        }
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}
