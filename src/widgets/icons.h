#pragma once

#include <QIcon>
#include <QString>

// A picture of the icon theme the program carries with it (16, 22 and 32
// pixels), named as the theme names it: "actions/document-new". It looks the
// same on every desktop. A name the program does not carry gives a null icon.
QIcon ThemeIcon(const QString& name);

// The program's own icon: the database picture of its companion library.
QIcon ProgramIcon();
