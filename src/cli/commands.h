#pragma once

#include "keptrecords.h"

#include <QByteArray>
#include <QString>

#include <optional>

class TItemObject;
class TRepository;

namespace cli {

struct TOptions;

// The commands of strova-cli, by family; each returns its exit code and
// reports a failure by throwing TCommandError (see commandoptions.h).

// whole databases (databasecommands.cpp)
int Info(const TOptions& options);
int Create(const TOptions& options);
int Export(const TOptions& options);
int Passwd(const TOptions& options);
int Import(const TOptions& options);

// looking at the items (lookcommands.cpp)
int List(const TOptions& options);
int Show(const TOptions& options);
int Clip(const TOptions& options);
int Search(const TOptions& options);

// changing the items (changecommands.cpp)
int Add(const TOptions& options);
int Edit(const TOptions& options);
int Remove(const TOptions& options);
int MakeGroup(const TOptions& options);
int RemoveGroup(const TOptions& options);
int Move(const TOptions& options);

// the strength of the secrets, and new ones (secretcommands.cpp)
int Estimate(const TOptions& options);
int Analyze(const TOptions& options);
int Generate(const TOptions& options);

// exports other managers read (exportcommands.cpp): export --format
// keepass-xml or csv-flat
bool IsExportForElsewhere(const TOptions& options);
int ExportForElsewhere(const TOptions& options);

// another manager's file into a database (importcommands.cpp): import
// with --from, or of a file whose layout is another manager's
bool IsImportFromElsewhere(const TOptions& options);
int ImportFromElsewhere(const TOptions& options);

// attached files (attachcommands.cpp)
int Attach(const TOptions& options);
int Attachments(const TOptions& options);
int Restore(const TOptions& options);
int RemoveAttachment(const TOptions& options);

// one-time codes: show --totp, clip --totp (codecommands.cpp)
int ShowCode(const TOptions& options);
// The field of the item's code: the one named, else the first one-time code
// field; refused when there is none.
int CodeField(const TItemObject& item, const QString& wanted);
// The field's code now; refused with the reason when it makes none.
QByteArray CurrentCode(const TItemObject& item, int field);
// SSH keys in the user's agent (sshcommands.cpp)
int SshAdd(const TOptions& options);
int SshRemove(const TOptions& options);

// what a database keeps of changed and deleted items (historycommands.cpp)
int History(const TOptions& options);
int Deleted(const TOptions& options);
int Undelete(const TOptions& options);
// How much is kept, as the window's Options set it.
TKeepingLimits KeepingLimits();
// What the database keeps; none without a data folder or on removable media.
std::optional<TKeptRecords> KeptRecords(const TRepository& repository);
// Keeps what a command is about to remove; none when nothing is kept (the
// files then go with it). Fails the command, with nothing removed, when it
// cannot be kept.
std::optional<TDeletedRecord> KeepRemoved(const TRepository& repository, TDeletedRecord record);
// Keeps the item's values before a saved change among its versions.
void KeepVersion(const TRepository& repository, const TKeptItem& former, const TItemObject& item);

} // namespace cli
