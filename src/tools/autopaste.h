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
// are inserted as literal text of the key language (KeyLiteral): typed, a
// value gives back its own characters and presses no key of its own, and
// it is never read as a reference itself. The template's own text keeps
// its key meaning. A one-time code field gives its code at `unixTime`
// (seconds since 1970), never its seed. Throws TAutoPasteError for an
// unknown field, an item without values, or a one-time code field that
// makes no codes.
QString ExpandAutoPasteTemplate(const QString& pattern, const TItemObject& item);
QString ExpandAutoPasteTemplate(const QString& pattern, const TItemObject& item, qint64 unixTime);

// `text` written in the key language so that it types exactly itself.
QString KeyLiteral(const QString& text);
