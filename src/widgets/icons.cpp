#include "icons.h"

#include <QFile>
#include <QPainter>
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
    marked = plain;
    QPainter painter(&marked);
    const QPixmap mark = ReadOnlyMark();
    painter.drawPixmap(0, marked.height() - mark.height(), mark);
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
