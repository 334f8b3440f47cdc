#pragma once

#include <QDate>
#include <QString>

// The short date format of the user's locale with the whole year, so that a
// date shown or copied as text never moves a century.
QString ShortDateFormat();

// Reads a date as people write it: as ShortDateFormat shows it, in ISO 8601
// (2027-03-15), in the locale's short and long formats (with or without the
// weekday, the month as a name or its abbreviation), or as three numbers in
// the locale's order of day, month and year, parted by '/', '.' or '-'.
// An invalid date when none fits.
QDate ParseDateText(const QString& text);

// Examples of the forms ParseDateText reads, for a message that refuses one.
QString DateFormatsHint();
