#pragma once

#include "attachedfiles.h"
#include "commandoptions.h"
#include "model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// What the commands of strova-cli share: reading passwords, opening and
// saving a database, finding its groups and items.

namespace cli {

// Where the program keeps the items' files, under the data folder.
inline const QString kFilesFolder = QStringLiteral("Strova Files/");

// The next line of standard input without its line break; none at its end.
// Read a byte at a time through the C stream, so that the next line (a
// prompted value after the password) is still there for the next reader.
std::optional<QByteArray> ReadStandardInputLine();

// The first line's bytes, exactly as they are (a leading U+FEFF included).
QByteArray ReadPasswordFile(const QString& path);

// The password of the new database at `path`: read from `file` (typed
// without echo when that is `-` on a terminal), else asked twice on the
// terminal; none only when `none` (--no-password) says so.
QByteArray NewPassword(const QString& path, const std::optional<QString>& file, bool none);
// The new database is the last argument; --password-file and --no-password.
QByteArray NewPassword(const TOptions& options);

enum class TAccess
{
    Look,   // reads a whole version, even of a file the window holds
    Change, // only a file nobody holds
};

// Refuses a missing file, one that is no database, and for a change one
// another process holds, each with its own exit code. Whether another
// process holds it.
bool RequireDatabase(const QString& path, TAccess access);

// What a half-written header reads as waits until the writer is done.
bool ReadSettledPasswordDigest(const QString& path, bool& isProtected, TDigest& digest);

// The password of an existing database, checked against its stored digest.
QByteArray ExistingPassword(const QString& path, const TOptions& options);

// Opens the database for looking only, or for changing it the way the
// program opens it (with its companion copy and its lock). A look at the
// groups alone keeps none of their items (TRepository::GroupsOnly).
std::unique_ptr<TRepository> LoadDatabase(const QString& path, const QByteArray& password,
                                          bool forChanging, bool groupsOnly = false,
                                          const std::function<bool(const TItemObject&)>& keep = {});

// Refuses, before anything is written, what the reader would then refuse.
void RequireReadableBack(const TRepository& repository);

// Refuses a file (or a link) at `path` unless `force`: before a password
// is asked for a database that would not be written.
void RequireNewPlace(const QString& path, bool force);

void WriteNewDatabase(TRepository& repository, bool force);

// A title from a file received from anyone reaches a terminal: its control
// characters (escape sequences, line breaks) are shown as \xNN, not obeyed,
// and a backslash as \\, so that the two never read alike.
QString Printable(const QString& text);

// Keys an imported database brings along may already name folders of
// attached files that another database's items use: the two would share
// those files. Said, not changed: the keys are the description's.
void WarnOfSharedFolders(const TRepository& repository);

// True for CSV, false for JSON; anything else is a usage error.
bool WantsCsv(const TOptions& options);

// A group by its Id, else by its name in any case.
TGroupObject* FindGroup(const TRepository& repository, const QString& wanted);

// A setting of the window's (Tools > Options), or `otherwise` where it has
// none. Only a regular file is read: a FIFO planted there would hang.
QVariant WindowSetting(const QString& key, const QVariant& otherwise);

// The words that make a field secret, as the window's Options set them. A
// list written by hand without quotes reads as a list, as in the window.
QStringList SecretWords();

QString FirstValue(const TItemObject& item);

// An item by its key, else by its first value in any case (as written
// first); a name two items share is refused with their keys.
TItemObject& FindItem(const TRepository& repository, const QString& wanted);
// The items FindItem looks among for `wanted`: those whose key or first
// value it is (a look may keep only these).
std::function<bool(const TItemObject&)> ItemsNamed(const QString& wanted);

// A value as 'show' prints it: a date in ISO 8601, text as it is.
QString ValueText(const TValue& value);

// A look keeps only the items `keep` accepts, when given.
std::unique_ptr<TRepository>
LoadForLooking(const TOptions& options, bool groupsOnly = false,
               const std::function<bool(const TItemObject&)>& keep = {});

std::unique_ptr<TRepository> LoadForChanging(const TOptions& options);

void RequireWritableGroup(const TGroupObject& group);

void SaveChanges(TRepository& repository);

// Removes the folders of attached files of removed items (their files
// only: links and folders inside stay), unless an item left still has the
// key. A folder another database owns (this one may be a copy of it), or
// one no database has claimed that still holds files, is left where it is
// and said so. Returns the folders that could not be removed.
QStringList RemoveItemFolders(const TRepository& repository, const QList<QByteArray>& keys);

// Whether removing `what` is agreed: --yes, else a "y" on the terminal;
// without a terminal to ask on, refused.
bool Confirmed(const TOptions& options, const QString& question, const QString& what);

// What a password change re-keys beside the items' folders: the folders
// of what the database keeps of changed and deleted items.
QList<QByteArray> KeptKeys(const TRepository& repository);

// Finishes (or undoes) what a cut-off password change of this database left
// in passing, and tells of changes waiting for a database that is gone.
void SettleAttachedFiles(const TAttachedFiles& files, const QString& path,
                         const TRepository& repository, const QByteArray& password);

// The item ITEM (a key or a first value) names in the database DB, which
// is read to find it.
struct TExistingItem
{
    QByteArray key;
    QByteArray password; // the database's
    TFolderOwner owner;  // the database, as the owner of its items' folders
};

TExistingItem ExistingItem(const TOptions& options, TAccess access);

TAttachedFiles AttachedFiles(const TFolderOwner& owner = {});

QString FolderOfKey(const TAttachedFiles& files, const QByteArray& key);

// `count` passwords as the generate options ask, one a line; refused at
// once when the options can never give them.
// `count` passphrases as --passphrase, --separator and --capitals ask.
QString GeneratedPassphrases(const TOptions& options, int count);

QString GeneratedPasswords(const TOptions& options, int count);

} // namespace cli
