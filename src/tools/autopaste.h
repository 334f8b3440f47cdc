#pragma once

#include <QString>

#include <stdexcept>

class TGroupObject;
class TItemObject;

// A template that names a field its group lacks, or an item it cannot be
// filled from: nothing is typed.
class TAutoPasteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether the group's items are offered for AutoPaste.
bool TakesPartInAutoPaste(const TGroupObject& group);

// The template with each <field name> replaced by the item's value of that
// field (names compared without case, spaces around them ignored). A '>'
// before the first '<', or a '<' never closed, gives an empty text. Values
// are inserted as they are and never read as references themselves.
// Throws TAutoPasteError for an unknown field or an item without values.
QString ExpandAutoPasteTemplate(const QString& pattern, const TItemObject& item);
