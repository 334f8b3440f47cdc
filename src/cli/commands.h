#pragma once

#include <QByteArray>
#include <QString>

class TItemObject;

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

} // namespace cli
