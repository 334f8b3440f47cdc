#include "icons.h"

#include <QFile>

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
