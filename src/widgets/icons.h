#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// A picture of the icon theme the program carries with it (16, 22 and 32
// pixels), named as the theme names it: "actions/document-new". It looks the
// same on every desktop. A name the program does not carry gives a null icon.
QIcon ThemeIcon(const QString& name);

// The number of group images (indexes 0 to kGroupImages - 1).
extern const int kGroupImages;
// Group image `index` at 16 or 32 pixels; an index out of range gives image 0.
QPixmap GroupImage(int index, int size);
// The same with the read-only mark over its lower left corner when asked.
QPixmap GroupImage(int index, int size, bool readOnly);
// The small mark of a read-only group (10 pixels).
QPixmap ReadOnlyMark();

// The program's own icon: the database picture of its companion library.
QIcon ProgramIcon();

// An eye, struck through when asked: the button that shows (or hides) a
// secret. Drawn, as the theme has no such picture.
QIcon EyeIcon(bool struck);
