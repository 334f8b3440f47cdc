#include "datetext.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The long format without its weekday ("15 March 2027" where the locale
// writes "Monday, 15 March 2027").
QString LongFormatWithoutWeekday(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
    return format.trimmed();
}

// The formats tried after the stored one and ISO 8601, most exact first.
QStringList LocaleFormats(const QLocale& locale)
{
    QStringList formats;
    auto add = [&formats](const QString& format) {
        if (!format.isEmpty() && !formats.contains(format))
            formats << format;
    };
    const QString shortFormat = ShortDateFormat();
    const QString noWeekday = LongFormatWithoutWeekday(locale);
    add(locale.dateFormat(QLocale::ShortFormat));
    add(locale.dateFormat(QLocale::LongFormat));
    add(noWeekday);
    // The month written the other way: its name where the format abbreviates
    // it, its abbreviation where the format names it.
    for (const QString& format : {shortFormat, noWeekday}) {
        if (format.contains(QLatin1String("MMMM"))) {
            add(QString(format).replace(QLatin1String("MMMM"), QLatin1String("MMM")));
        } else if (format.contains(QLatin1String("MMM"))) {
            add(QString(format).replace(QLatin1String("MMM"), QLatin1String("MMMM")));
        }
    }
    return formats;
}

// Three numbers in the order the locale's short format puts day, month and
// year, each part read as one character ("d", "M", "yyyy"), or with a
// two-digit year ("d", "M", "yy") where twoDigitYear.
QStringList NumericFormats(bool twoDigitYear = false)
{
    const QString format = ShortDateFormat();
    QList<QPair<int, QString>> parts{
        {int(format.indexOf(QLatin1Char('d'))), QStringLiteral("d")},
        {int(format.indexOf(QLatin1Char('M'))), QStringLiteral("M")},
        {int(format.indexOf(QLatin1Char('y'))),
         twoDigitYear ? QStringLiteral("yy") : QStringLiteral("yyyy")}};
    std::sort(parts.begin(), parts.end());
    QStringList formats;
    // The locale's own separator first, so an example reads as the locale writes.
    QList<QChar> separators{QLatin1Char('/'), QLatin1Char('.'), QLatin1Char('-')};
    for (const QChar c : format) {
        if (separators.contains(c)) {
            separators.move(separators.indexOf(c), 0);
            break;
        }
    }
    for (const QChar separator : separators)
        formats << parts[0].second + separator + parts[1].second + separator + parts[2].second;
    return formats;
}

// A format whose year is two digits: Qt reads those as 1900 to 1999.
bool HasTwoDigitYear(const QString& format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyy"));
}

// The year ending in the two digits of twoDigits (1900 to 1999 as Qt read
// them) that lies nearest to today, from 50 years back to 49 ahead.
int NearestYear(int twoDigits, int thisYear)
{
    const int firstYear = thisYear - 50;
    const int offset = ((twoDigits - firstYear) % 100 + 100) % 100;
    return firstYear + offset;
}

} // namespace

QString ShortDateFormat()
{
    // The default locale is the system's unless the program chose another.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QDate ParseDateText(const QString& text)
{
    return ParseDateText(text, QDate::currentDate());
}

QDate ParseDateText(const QString& text, const QDate& today)
{
    const QString trimmed = text.simplified();
    if (trimmed.isEmpty())
        return {};
    const QLocale locale;
    QDate date = locale.toDate(trimmed, ShortDateFormat());
    if (date.isValid())
        return date;
    // ISO 8601 as a whole date only: a time or a week date is not a day.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(trimmed).hasMatch())
        return QDate::fromString(trimmed, Qt::ISODate);
    for (const QString& format : LocaleFormats(locale) + NumericFormats() + NumericFormats(true)) {
        date = locale.toDate(trimmed, format);
        if (!date.isValid())
            continue;
        if (HasTwoDigitYear(format)) {
            // Moving a century keeps a 29 February Qt accepted a day: 1904
            // to 1996 and 2004 to 2096 are leap years alike.
            const int year = NearestYear(date.year() % 100, today.year());
            return QDate(year, date.month(), date.day());
        }
        return date;
    }
    return {};
}

QString DateFormatsHint()
{
    const QLocale locale;
    const QDate example(2027, 3, 15);
    QStringList shown;
    for (const QString& text :
         {locale.toString(example, ShortDateFormat()), example.toString(Qt::ISODate),
          locale.toString(example, NumericFormats().first()),
          locale.toString(example, LongFormatWithoutWeekday(locale))}) {
        if (!text.isEmpty() && !shown.contains(text))
            shown << text;
    }
    return QCoreApplication::translate("DateText", "Write a date as %1, %2 or %3.")
        .arg(shown.value(0), shown.value(1), shown.value(2));
}
