/*
 * Prints the current one-time code of an item and nothing else. ShowCode checks the options, loads
 * the database and finds the item; CodeField then picks the index of the field, and CurrentCode
 * reads that field's settings and makes the code. Each step ends in Fail when it cannot go on.
 */
#include "commands.h"

#include "commandsupport.h"
#include "fieldroles.h"
#include "standardoutput.h"
#include "totp.h"

namespace cli {

int CodeField(const TItemObject& item, const QString& wanted)
{
    const TGroupObject& group = *item.Group;
    if (wanted.isEmpty()) {
        const int field = FindQuickValues(item, SecretWords()).code;
        if (field < 0)
            Fail(exBroken,
                 QStringLiteral("the item has no one-time code: no field named TOTP, OTP or 2FA "
                                "holds one"),
                 false);
        return field;
    }
    // Stops at the shorter of the two lists, so that the index is good for both Fields and Values,
    // which CurrentCode reads with it. The first field of that name wins.
    for (int i = 0; i < group.Fields.Count() && i < item.Values.Count(); ++i)
        if (SameName(wanted, group.Fields[i]->Name))
            return i;
    Fail(exBroken,
         QStringLiteral("the group '%1' has no field '%2'")
             .arg(Printable(FromStored(group.Name)), Printable(wanted)),
         false);
}

QByteArray CurrentCode(const TItemObject& item, int field)
{
    const TOtpReading reading = ReadOtpSettings(item.Values[field]->GetAsText());
    if (!reading.settings)
        Fail(exBroken,
             QStringLiteral("the field '%1' makes no one-time codes: %2")
                 .arg(Printable(FromStored(item.Group->Fields[field]->Name)), reading.error),
             false);
    // Made as late as can be, so that the code has its time left.
    return totp::Code(*reading.settings, totp::Now()).toLatin1();
}

int ShowCode(const TOptions& options)
{
    RequirePositional(options, 2);
    if (options.fields.size() > 1 || options.showSecrets || options.format)
        Fail(exUsage, QStringLiteral("--totp prints one code alone: at most one --field, no "
                                     "--show-secrets or --format"));
    const auto repository = LoadForLooking(options);
    const TItemObject& item = FindItem(*repository, options.positional[1]);
    // Without --field, value(0) is an empty string, which makes CodeField choose by itself.
    const int field = CodeField(item, options.fields.value(0));
    Output().write(CurrentCode(item, field) + '\n');
    return exDone;
}

} // namespace cli
