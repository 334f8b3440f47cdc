/*
 * Turns an auto-paste template into the text to type, replacing each field name in angle brackets
 * with the item's value for it. Values pass through KeyLiteral so that their characters are typed
 * and not taken as keys, while the template's own key codes stay as written. A one-time code field
 * gives the code for the given time instead of its stored settings.
 */
#include "autopaste.h"

#include "fieldroles.h"
#include "model.h"
#include "totp.h"

namespace {

// Spaces and control characters go from both ends of a reference.
QString TrimName(const QString& name)
{
    qsizetype first = 0, last = name.size();
    while (first < last && name[first] <= QLatin1Char(' '))
        ++first;
    while (last > first && name[last - 1] <= QLatin1Char(' '))
        --last;
    return name.mid(first, last - first);
}

} // namespace

bool TakesPartInAutoPaste(const TGroupObject& group)
{
    return group.AutoPasteEnabled && !group.Template.isEmpty();
}

// One pass over the input, so the braces it adds are not escaped again: "a+{" becomes "a{+}{{}".
QString KeyLiteral(const QString& text)
{
    // The characters that mean keys in the template language, each written
    // as the brace group that types the character itself.
    static const QString kKeys = QStringLiteral("+^%~(){}");
    QString literal;
    literal.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('{'))
            literal += QStringLiteral("{{}");
        else if (c == QLatin1Char('}'))
            literal += QStringLiteral("{}}");
        else if (kKeys.contains(c))
            literal += QLatin1Char('{') + c + QLatin1Char('}');
        else
            literal += c;
    }
    return literal;
}

QString ExpandAutoPasteTemplate(const QString& pattern, const TItemObject& item)
{
    return ExpandAutoPasteTemplate(pattern, item, totp::Now());
}

// With "a+b" as the value of User, "<User>{TAB}" becomes "a{+}b{TAB}". A '<' inside a value starts
// no reference, since only the unread template is searched. The item's Group must be set, even for
// a template without references.
QString ExpandAutoPasteTemplate(const QString& pattern, const TItemObject& item, qint64 unixTime)
{
    const TGroupObject& group = *item.Group;
    QString done;           // expanded, never read again
    QString rest = pattern; // still to be read
    while (true) {
        const qsizetype open = rest.indexOf(QLatin1Char('<'));
        const qsizetype close = rest.indexOf(QLatin1Char('>'));
        const bool hasOpen = open >= 0, hasClose = close >= 0;
        // A '>' before the first '<', or a '<' without a '>'.
        if ((hasOpen && !hasClose) || (hasOpen && hasClose && close < open))
            return QString();
        // A '>' with no '<' left in the rest is plain text: "a>b" comes back unchanged.
        if (!hasOpen || !hasClose)
            return done + rest;
        const QString name = TrimName(rest.mid(open + 1, close - open - 1));
        const int field = group.Fields.IndexOfName(name);
        if (field < 0)
            throw TAutoPasteError("the template names a field the group does not have");
        if (item.Values.Count() == 0)
            throw TAutoPasteError("the item has no values");
        const TValue* value = item.Values.At(field);
        QString text = value ? value->GetAsText() : QString();
        // A blank field is typed as it stands; only other text that yields no settings throws.
        if (IsOneTimeCodeField(item, field) && !text.trimmed().isEmpty()) {
            const TOtpReading reading = ReadOtpSettings(text);
            if (!reading.settings)
                throw TAutoPasteError("the one-time code field makes no codes");
            text = totp::Code(*reading.settings, unixTime);
        }
        done += rest.left(open) + KeyLiteral(text);
        rest = rest.mid(close + 1);
    }
}
