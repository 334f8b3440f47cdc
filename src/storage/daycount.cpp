#include "daycount.h"

#include <cmath>

namespace daycount {

namespace {

constexpr qint64 kEpochJulianDay = 2415019; // 30 December 1899
constexpr double kMinDays = -693593.0;      // 1 January 0001
constexpr double kMaxDays = 2958466.0;      // 1 January 10000
constexpr double kMsPerDay = 86400000.0;

} // namespace

double FromDateTime(const QDateTime& moment)
{
    const double days = double(moment.date().toJulianDay() - kEpochJulianDay);
    const double fraction = moment.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still adds time of day to the absolute
    // value, as the day count format defines it.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime ToDateTime(double days)
{
    if (!std::isfinite(days) || days < kMinDays || days >= kMaxDays)
        return {};
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + static_cast<qint64>(whole));
    const int ms = static_cast<int>(std::llround(fraction * kMsPerDay));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(std::min(ms, 86399999)));
}

double Today()
{
    return FromDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

double Now()
{
    return FromDateTime(QDateTime::currentDateTime());
}

} // namespace daycount
