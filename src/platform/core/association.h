#pragma once

#include <QString>

// The .svd file type as the desktop knows it (freedesktop): a shared-mime-info
// package naming the type "Strova Data" for *.svd, the type's icon in the
// hicolor theme (from svdlib's first icon group), and a desktop entry that
// opens such files with the program.
namespace association {

constexpr char kMimeType[] = "application/x-strova-database";
constexpr char kDescription[] = "Strova Data";
constexpr char kDesktopFile[] = "strova.desktop";

struct TTarget
{
    QString shareFolder;      // XDG data home, or <prefix>/share for every user
    QString configFolder;     // where the user's default applications are kept; empty for none
    bool forEveryone = false; // readable by every user, not only this one
};

// The Exec value that runs `program` with one file; the path is quoted, and
// escaped inside the quotes, only when it holds a character launchers treat
// specially.
QString ExecLine(const QString& program);

// Writes the whole association, replacing what is there; false, with
// `error` saying why, when a file cannot be written (what was written stays).
bool Write(const TTarget& target, const QString& programFolder, const QString& executable,
           QString& error);

// Writes only what is missing: the type when its package is not there, the
// entry and icons when `programFolder` is known and the entry is not there.
// Returns whether anything was written.
bool FillIn(const TTarget& target, const QString& programFolder, const QString& executable);

// Lets the desktop know: update-mime-database and update-desktop-database,
// where present.
void Broadcast(const TTarget& target);

// The program folder the installation recorded (DefaultDir in the machine
// settings file), when it names an existing folder; else `ownFolder`. Empty
// when the machine settings have no DefaultDir at all.
QString InstalledProgramFolder(const QString& machineSettings, const QString& ownFolder);

} // namespace association
