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
// A two-digit year is the year ending in those digits that lies nearest to
// today (50 years back to 49 ahead). An invalid date when none fits.
QDate ParseDateText(const QString& text);
QDate ParseDateText(const QString& text, const QDate& today);

// Examples of the forms ParseDateText reads, for a message that refuses one.
QString DateFormatsHint();
