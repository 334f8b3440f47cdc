/*
 * Turns a field type's number into its translated name and its picture; an unknown number such as
 * 7 gives "7" and an empty icon.
 */
#include "fieldtypes.h"

#include "icons.h"

#include <QCoreApplication>

QString FieldTypeName(int type)
{
    switch (type) {
    case 0:
        return QCoreApplication::translate("Editors", "String");
    case 1:
        return QCoreApplication::translate("Editors", "Memo");
    case 2:
        return QCoreApplication::translate("Editors", "Date");
    default:
        return QString::number(type);
    }
}

QIcon FieldTypeIcon(int type)
{
    // Indexed by the type number, so its order must match the cases above.
    static const char* const pictures[kFieldTypes] = {
        "mimetypes/text-x-generic", "apps/accessories-text-editor", "mimetypes/x-office-calendar"};
    return type >= 0 && type < kFieldTypes ? ThemeIcon(QLatin1String(pictures[type])) : QIcon();
}
