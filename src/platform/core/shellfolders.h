#pragma once

#include <QString>

// The user's folders: "Personal" is the XDG documents folder and "AppData"
// the XDG data home. Each ends in a delimiter; empty when unknown.
QString PersonalFolder();
QString AppDataFolder();
// A copy of the program carried on a removable drive ("Take me away")
// keeps its data beside itself: the program folder holds this marker file.
inline constexpr char kPortableMarker[] = "strova.portable";
// Where a program in `programFolder` keeps its data: that folder (with its
// delimiter) when it holds the marker, else AppDataFolder().
QString DataHome(const QString& programFolder);

// The logged-on user's name, empty when it cannot be had.
QString UserName();

// Whether the program runs as the superuser, who writes for every user.
bool RunsAsRoot();

// The settings the installation wrote for every user ("Strova/strova.ini"
// in the system's configuration folders, /etc/xdg first); the first place
// when there is none.
QString MachineSettingsFile();
