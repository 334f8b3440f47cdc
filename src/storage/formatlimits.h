#pragma once

#include <QString>

class TGroupContainer;

// What the database reader would refuse in these groups, as the text of its
// LoadError ("more than 255 groups"), or a value beyond its group's fields,
// which no reader can place; empty when the groups can be read back. Every
// writer asks before it writes, so that no file is made that Strova then
// refuses to open.
QString BrokenFormatLimit(const TGroupContainer& groups);
