/*
 * Implements the commands that look into a database: listing groups and items, showing one item,
 * copying one value to the clipboard and searching. Argument counts and option values are checked
 * before LoadForLooking opens the repository; groups, items and fields are then picked from it,
 * and the result is an exit code. Text goes through a QTextStream over Output(). For JSON a whole
 * document is built first and WriteJson writes it to Output() directly while the stream stays
 * empty, so the two forms do not mix.
 */
#include "commands.h"

#include "commandsupport.h"
#include "fieldroles.h"
#include "itemfilter.h"
#include "jsonoutput.h"
#include "shellfolders.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <vector>

namespace cli {

// The arguments choose one of three listings: DB with --all gives the items of all groups, DB
// alone gives the groups, and DB with a group name gives that group's items. The --all case must
// come before the test for a single argument, since it has just one argument too.
int List(const TOptions& options)
{
    if (options.positional.size() < 1 || options.positional.size() > 2)
        Fail(exUsage, QStringLiteral("wrong number of arguments"));
    if (options.all && options.positional.size() == 2)
        Fail(exUsage, QStringLiteral("--all lists every group: name none"));
    const bool json = WantsJson(options);
    // The group names alone need none of the items (JSON counts them).
    const auto repository =
        LoadForLooking(options, options.positional.size() == 1 && !options.all && !json);
    const QStringList secretWords = SecretWords();
    QTextStream out(&Output());
    if (options.all) {
        TJson items = TJson::array();
        for (const auto& group : *repository->Groups()) {
            for (const auto& item : group->Items) {
                if (json)
                    items.push_back(ItemSummaryJson(*item, secretWords));
                else
                    out << Printable(FromStored(group->Name)) << '\t'
                        << Printable(QString::fromUtf8(item->Key)) << '\t'
                        << Printable(FirstValue(*item)) << '\n';
            }
        }
        if (json)
            WriteJson({{"items", items}});
        return exDone;
    }
    if (options.positional.size() == 1) {
        TJson groups = TJson::array();
        for (const auto& group : *repository->Groups()) {
            // --keys matters only for text, because the JSON form of a group carries its id in any
            // case.
            if (json)
                groups.push_back(GroupWithFieldsJson(*group));
            else if (options.keys)
                out << group->Id << '\t' << Printable(FromStored(group->Name)) << '\n';
            else
                out << Printable(FromStored(group->Name)) << '\n';
        }
        if (json)
            WriteJson({{"groups", groups}});
        return exDone;
    }
    const TGroupObject* group = FindGroup(*repository, options.positional[1]);
    TJson items = TJson::array();
    for (const auto& item : group->Items) {
        if (json) {
            items.push_back(ItemSummaryJson(*item, secretWords));
            continue;
        }
        if (options.keys)
            out << Printable(QString::fromUtf8(item->Key)) << '\t';
        out << Printable(FirstValue(*item)) << '\n';
    }
    if (json)
        WriteJson({{"group", GroupWithFieldsJson(*group)}, {"items", items}});
    return exDone;
}

int Show(const TOptions& options)
{
    // Handed over before the argument count is checked, so ShowCode has to do its own checking.
    if (options.totp)
        return ShowCode(options);
    RequirePositional(options, 2);
    const bool json = WantsJson(options);
    if (json && !options.fields.isEmpty())
        Fail(exUsage, QStringLiteral("--field prints values alone: not with --format json"));
    // Only the items the name can mean are kept.
    const auto repository = LoadForLooking(options, false, ItemsNamed(options.positional[1]));
    const TItemObject& item = FindItem(*repository, options.positional[1]);
    const TGroupObject& group = *item.Group;
    const QStringList secretWords = SecretWords();
    if (!options.fields.isEmpty()) {
        // For scripts: each value alone, exactly, and one line break, in
        // the order asked; nothing printed unless every field is there.
        QList<int> positions;
        // Names are resolved to positions in a first pass and printed in a second, so a wrong last
        // name leaves standard output empty. Asking for a field twice prints it twice.
        for (const QString& wanted : options.fields) {
            int position = -1;
            // Both counts bound the loop, as an item can have fewer values than its group has
            // fields. The search stops at the first match, so with two fields of the same name the
            // earlier one wins.
            for (int i = 0; i < group.Fields.Count() && i < item.Values.Count() && position < 0; ++i)
                if (SameName(wanted, group.Fields[i]->Name))
                    position = i;
            if (position < 0)
                Fail(exBroken, QStringLiteral("the group '%1' has no field '%2'")
                                   .arg(Printable(FromStored(group.Name)), Printable(wanted)),
                     false);
            positions << position;
        }
        // Values are written here without Printable and straight to Output(), as a script needs
        // the stored text unchanged. This path does not look at --show-secrets: naming a field is
        // enough to print it.
        for (const int position : std::as_const(positions))
            Output().write(ToStored(ValueText(*item.Values[position])) + '\n');
        return exDone;
    }
    // Its attached files' names, where it has any.
    QStringList attachments;
    // Without a data folder the list stays empty, and the item is shown as one without attached
    // files.
    if (const QString data = DataHome(QCoreApplication::applicationDirPath()); !data.isEmpty())
        attachments =
            TAttachedFiles(data + kFilesFolder, TFolderOwner::Of(*repository)).Names(item.Key);
    if (json) {
        WriteJson({{"item", ItemJson(item, secretWords, options.showSecrets, attachments)}});
        return exDone;
    }
    QTextStream out(&Output());
    for (int i = 0; i < group.Fields.Count() && i < item.Values.Count(); ++i) {
        // A secret field keeps its line, with a fixed word in place of the value, so the reader
        // still sees that the field exists.
        const bool hidden = IsSecretField(item, i, secretWords) && !options.showSecrets;
        const QString value = hidden ? QStringLiteral("PROTECTED") : ValueText(*item.Values[i]);
        // Lines after the first are indented, so that every field starts a line.
        QStringList lines = value.split(QLatin1Char('\n'));
        // The carriage return is cut before Printable sees the line. A value of "a\r\nb" in a
        // field Note comes out as "Note: a", then "b" on a line indented by two spaces.
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            line = Printable(line);
        }
        out << Printable(FromStored(group.Fields[i]->Name)) << ": "
            << lines.join(QStringLiteral("\n  ")) << '\n';
    }
    if (!attachments.isEmpty())
        out << "Attached files:\n";
    for (const QString& name : std::as_const(attachments))
        out << "  " << Printable(name) << '\n';
    return exDone;
}

// The clipboard belongs to the desktop session: a helper beside the tool
// holds the value there, so that strova-cli itself needs no display.
int Clip(const TOptions& options)
{
    RequirePositional(options, 2, true);
    if (options.positional.size() > 3)
        Fail(exUsage, QStringLiteral("clip takes DB, ITEM and at most one FIELD"));
    int seconds = 0;
    // A timeout given on the command line takes precedence over the stored setting. Text that is
    // no number leaves ok false and is refused, as is 86401; 86400 is still accepted.
    if (options.timeout) {
        bool ok = false;
        seconds = options.timeout->toInt(&ok);
        // 0 keeps it, as the window's clearing time 0 does.
        if (!ok || seconds < 0 || seconds > 24 * 3600)
            Fail(exUsage, QStringLiteral("--timeout is a number of seconds from 0 to 86400"));
    } else {
        // The window's clipboard time, when it has one.
        seconds = WindowSetting(QStringLiteral("SecSettings/ClearClipboardAfter"), 30).toInt();
        if (seconds < 1)
            seconds = 30;
    }
    // The session and the helper are checked before the database is loaded, so a copy that cannot
    // succeed fails early.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        Fail(exIoError,
             QStringLiteral("no desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
             false);
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/strova-clip");
    if (!QFileInfo(helper).isExecutable())
        Fail(exIoError, QStringLiteral("'%1' is missing: it holds the clipboard").arg(helper),
             false);

    const auto repository = LoadForLooking(options);
    const TItemObject& item = FindItem(*repository, options.positional[1]);
    const TGroupObject& group = *item.Group;
    int field = -1;
    // With --totp the field name is optional: value(2) gives an empty string instead of reading
    // past the end when only DB and ITEM were given.
    if (options.totp) {
        field = CodeField(item, options.positional.value(2));
    } else if (options.positional.size() == 3) {
        for (int i = 0; i < group.Fields.Count() && i < item.Values.Count() && field < 0; ++i)
            if (SameName(options.positional[2], group.Fields[i]->Name))
                field = i;
        if (field < 0)
            Fail(exBroken,
                 QStringLiteral("the group '%1' has no field '%2'")
                     .arg(Printable(FromStored(group.Name)), Printable(options.positional[2])),
                 false);
    } else {
        field = FindQuickValues(item, SecretWords()).secret;
        if (field < 0)
            Fail(exBroken, QStringLiteral("the item has no secret field: name the field to copy"),
                 false);
    }
    QByteArray value =
        options.totp ? CurrentCode(item, field) : ToStored(ValueText(*item.Values[field]));
    const TWipeOnExit wipe(value);
    // Refused before the helper starts, so an empty field leaves the present clipboard content
    // alone.
    if (value.isEmpty())
        Fail(exBroken,
             QStringLiteral("the field '%1' is empty")
                 .arg(Printable(FromStored(group.Fields[field]->Name))),
             false);

    QProcess holder;
    // The helper's error messages go straight to this program's standard error, while its standard
    // output stays readable here for the line that reports success.
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.setReadChannel(QProcess::StandardOutput);
    holder.start(helper, {QStringLiteral("--timeout"), QString::number(seconds)});
    if (!holder.waitForStarted())
        Fail(exIoError, QStringLiteral("'%1' did not start: %2").arg(helper, holder.errorString()),
             false);
    // The value travels through standard input and not as an argument, since process listings can
    // show arguments. Closing the channel marks the end of the value once the pending bytes are
    // written.
    holder.write(value);
    holder.closeWriteChannel();
    // The helper says when the desktop holds the value; it ends at once when
    // it cannot reach the desktop.
    while (!holder.canReadLine() && holder.state() == QProcess::Running)
        holder.waitForReadyRead(1000);
    // If the helper ended without printing a line, readLine gives nothing and this branch is
    // taken. Its own non-zero exit code is passed on; a crash, or an exit code of 0 without
    // "ready", becomes exIoError.
    if (holder.readLine().trimmed() != "ready") {
        holder.waitForFinished(5000);
        return holder.exitStatus() == QProcess::NormalExit && holder.exitCode() != 0
                   ? holder.exitCode()
                   : exIoError;
    }
    QTextStream said(stderr);
    said << "Copied " << Printable(FromStored(group.Fields[field]->Name));
    if (options.totp)
        said << "'s code";
    if (seconds > 0)
        said << "; it is cleared in " << seconds << " s (Ctrl+C clears it now).\n";
    else
        said << "; it stays until something else is copied (Ctrl+C clears it now).\n";
    // Flushed now because the wait below can last for the whole timeout, and the user should read
    // the message during it.
    said.flush();
    // Ctrl+C reaches the helper too: this waits while it clears.
    std::signal(SIGINT, SIG_IGN);
    // Waits without a limit, until the helper ends. The interrupt is ignored only from this point,
    // after the helper was started, because a child process inherits an ignored signal.
    holder.waitForFinished(-1);
    std::signal(SIGINT, SIG_DFL);
    if (holder.exitStatus() != QProcess::NormalExit || holder.exitCode() != 0)
        return holder.exitStatus() == QProcess::NormalExit ? holder.exitCode() : exIoError;
    return exDone;
}

int Search(const TOptions& options)
{
    RequirePositional(options, 2);
    const bool json = WantsJson(options);
    const QString& term = options.positional[1];
    const TItemMatcher matcher(term, false);
    const QStringList secretWords = SecretWords();
    // The fields looked in, which depend on the group alone: a field named
    // by --field, secret ones only when asked.
    std::vector<bool> looked;
    // Fills the shared table that holds() reads, so it must run for a group before that group's
    // items are tested. Both conditions must be met: naming a secret field with --field still
    // finds nothing unless secrets were asked for. For a group with a plain and a secret field and
    // neither option given, the table is true, false.
    auto lookIn = [&](const TGroupObject& group) {
        looked.assign(std::size_t(group.Fields.Count()), false);
        for (int i = 0; i < group.Fields.Count(); ++i) {
            const QByteArray& name = group.Fields[i]->Name;
            looked[std::size_t(i)] =
                (!options.field || SameName(*options.field, name)) &&
                (options.secrets || !IsSecretFieldName(FromStored(name), secretWords));
        }
    };
    // A value found where it is looked for; dates also as show prints them
    // (ISO 8601).
    auto holds = [&](const TItemObject& item, const TGroupObject& group) {
        for (int i = 0; i < group.Fields.Count() && i < item.Values.Count(); ++i) {
            if (!looked[std::size_t(i)])
                continue;
            const TValue& value = *item.Values[i];
            if (matcher.Matches(value) ||
                (value.IsDate() && ValueText(value).contains(term, Qt::CaseInsensitive)))
                return true;
        }
        return false;
    };
    // Only the items that hold the term are kept.
    const TGroupObject* lookedIn = nullptr;
    const auto repository = LoadForLooking(options, false, [&](const TItemObject& item) {
        // The table is rebuilt only when the group changes, not for every item.
        if (item.Group != lookedIn) {
            lookIn(*item.Group);
            lookedIn = item.Group;
        }
        return holds(item, *item.Group);
    });
    QTextStream out(&Output());
    TJson found = TJson::array();
    bool any = false;
    for (const auto& group : *repository->Groups()) {
        // After loading, the table still describes the last group the filter met, so it is set
        // again for each group here.
        lookIn(*group);
        for (const auto& item : group->Items) {
            if (!holds(*item, *group))
                continue;
            any = true;
            if (json)
                found.push_back(ItemSummaryJson(*item, secretWords));
            else
                out << Printable(QString::fromUtf8(item->Key)) << '\t'
                    << Printable(FromStored(group->Name)) << '\t' << Printable(FirstValue(*item))
                    << '\n';
        }
    }
    if (json)
        WriteJson({{"items", found}});
    // With no match the JSON form still prints a document with an empty list; the exit code alone
    // says that nothing was found.
    return any ? exDone : exNothingFound;
}

} // namespace cli
