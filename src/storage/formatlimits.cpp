/*
 * Walks the groups, their fields, items and values, and returns the text for the first limit
 * exceeded, so later ones go unreported until that one is mended. A size equal to its maximum
 * passes. Nothing is changed, and a null QString means that all the tests passed.
 */
#include "formatlimits.h"

#include "model.h"

QString BrokenFormatLimit(const TGroupContainer& groups)
{
    if (groups.Count() > kMaxGroups)
        return LoadErrorText(leGroupCount);
    for (const auto& group : groups) {
        if (group->Name.size() > kMaxNameLength)
            return LoadErrorText(leGroupName);
        if (group->Template.size() > kMaxTemplateLength)
            return LoadErrorText(leTemplate);
        if (group->Fields.Count() > kMaxListCount)
            return LoadErrorText(leFieldCount);
        for (const auto& field : group->Fields) {
            if (field->Name.size() > kMaxNameLength)
                return LoadErrorText(leFieldName);
        }
        if (group->Items.Count() > kMaxListCount)
            return LoadErrorText(leItemCount);
        for (const auto& item : group->Items) {
            if (item->Key.size() > kMaxNameLength)
                return LoadErrorText(leItemKey);
            if (item->Values.Count() > kMaxListCount)
                return LoadErrorText(leValueCount);
            // Compared with this group's own fields, so it can fail far below kMaxListCount: three
            // values in a group of two fields are refused. Fewer values than fields are accepted.
            if (item->Values.Count() > group->Fields.Count())
                return QStringLiteral("an item with more values than its group has fields");
            for (const TValue& value : item->Values) {
                if (value.TextView().size() > kMaxValueLength)
                    return LoadErrorText(leValueLength);
            }
        }
    }
    return QString();
}
