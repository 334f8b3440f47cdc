#pragma once

#include <QDateTime>

// Dates are stored as a day count from 30 December 1899 in a double, the
// fraction being the time of day (local time).
namespace daycount {

double FromDateTime(const QDateTime& moment);
// An invalid QDateTime for counts that are not finite or lie outside the
// years 1 to 9999, so that no stored value can overflow a conversion.
QDateTime ToDateTime(double days);
double Today();
double Now();

} // namespace daycount
