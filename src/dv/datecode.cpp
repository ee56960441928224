/*
 * Converts between TDateTime, a double count of days since 1899-12-30, and calendar parts, Qt
 * types and text. Encoding validates the parts, counts days with DaysFromCivil, adds EpochShift to
 * move the base from 1970 to 1899, and adds the time of day as a fraction. Decoding goes through
 * ToMsecs, which rounds to whole milliseconds and rejects NaN, infinity and instants outside years
 * 1 to 9999. It then floors to whole days and splits the remainder into time fields. The field,
 * Qt, text and DV-year helpers are all built on these two paths.
 */
#include "datecode.h"

#include <cmath>

namespace {

constexpr qint64 MsecsPerDay = 86400000;

// Days of 1899-12-30 counted from 1970-01-01.
constexpr qint64 EpochShift = 25569;

bool IsLeapYear(int y)
{
    // Examples: 1900 is not a leap year, while 2000 and 2024 are.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12. IsValidDateTime tests the month before calling here, and &&
    // short-circuits the call otherwise.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Proleptic Gregorian day count from 1970-01-01 (valid for any year).
constexpr qint64 DaysFromCivil(qint64 y, int m, int d)
{
    // Counts years from March, so a leap day falls at the end of the counted year.
    y -= m <= 2;
    // Flooring division by 400 keeps eras correct for negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 makes 1970-01-01 give 0: y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080 = 719468.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(qint64 z, int &y, int &m, int &d)
{
    // This is the inverse of DaysFromCivil, using the same March-based eras of 146097 days.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Milliseconds since 1899-12-30 of the first and the last instant that decode.
constexpr qint64 FirstMsec = (DaysFromCivil(1, 1, 1) + EpochShift) * MsecsPerDay;
// This is one millisecond before the start of the day after 9999-12-31.
constexpr qint64 LastMsec = (DaysFromCivil(9999, 12, 31) + EpochShift + 1) * MsecsPerDay - 1;

// The value rounded to whole milliseconds; false outside the decodable range.
bool ToMsecs(TDateTime value, qint64 &msecs)
{
    if (!std::isfinite(value))
        return false;
    // Example: 0.5 rounds to 43200000 ms, which is 12:00 on 1899-12-30.
    const double ms = std::round(value * double(MsecsPerDay));
    if (ms < double(FirstMsec) || ms > double(LastMsec))
        return false;
    msecs = qint64(ms);
    return true;
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    // Rounds toward minus infinity. For -0.25 days, -21600000 ms gives q=0 and a non-zero
    // remainder with opposite signs, so the result is -1. msOfDay is then 64800000 ms, which is
    // 18:00 on 1899-12-29.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

bool IsValidDateTime(int y, int m, int d, int h, int n, int s, int ms)
{
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m)
        && h >= 0 && h <= 23 && n >= 0 && n <= 59 && s >= 0 && s <= 59 && ms >= 0 && ms <= 999;
}

TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms)
{
    if (!IsValidDateTime(y, m, d, h, n, s, ms))
        return 0;
    const qint64 days = DaysFromCivil(y, m, d) + EpochShift;
    const qint64 msOfDay = ((qint64(h) * 60 + n) * 60 + s) * 1000 + ms;
    return double(days) + double(msOfDay) / double(MsecsPerDay);
}

bool DecodeDateTime(TDateTime value, TDateTimeParts &parts)
{
    qint64 msecs = 0;
    if (!ToMsecs(value, msecs))
        return false;
    const qint64 days = FloorDiv(msecs, MsecsPerDay);
    qint64 msOfDay = msecs - days * MsecsPerDay;
    CivilFromDays(days - EpochShift, parts.year, parts.month, parts.day);
    // Each step peels off one unit: milliseconds, then seconds, then minutes, leaving hours under
    // 24.
    parts.msec = int(msOfDay % 1000);
    msOfDay /= 1000;
    parts.second = int(msOfDay % 60);
    msOfDay /= 60;
    parts.minute = int(msOfDay % 60);
    parts.hour = int(msOfDay / 60);
    return true;
}

int DayOfWeek(TDateTime value)
{
    qint64 msecs = 0;
    if (!ToMsecs(value, msecs))
        return 0;
    // Day 0, 1899-12-30, was a Saturday.
    const qint64 days = FloorDiv(msecs, MsecsPerDay);
    // Day 0 gives (0+5)%7+1 = 6, Saturday; day -1 gives (6+5)%7+1 = 5, Friday. The inner +7 keeps
    // negative days in range.
    return int(((days % 7 + 7) % 7 + 5) % 7 + 1);
}

bool DatecodeFromFields(const TDatecodeFields &f, TDateTime &value)
{
    // Pack fields carry no milliseconds, so ms takes its default of 0.
    if (!IsValidDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second))
        return false;
    value = EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
    return true;
}

TDatecodeFields FieldsFromDatecode(TDateTime value)
{
    TDateTimeParts p;
    if (!DecodeDateTime(value, p))
        return {};
    // Milliseconds are dropped; an undecodable value gives default, all-zero fields.
    return {p.year, quint8(p.month), quint8(p.day), quint8(p.hour), quint8(p.minute), quint8(p.second)};
}

QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec timeSpec)
{
    TDateTimeParts p;
    if (!DecodeDateTime(value, p))
        return {};
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), timeSpec);
}

TDateTime QDateTimeToDateTime(const QDateTime &dateTime)
{
    // An invalid QDateTime gives 0. The time spec is ignored, and the date and time are encoded as
    // written.
    if (!dateTime.isValid())
        return 0;
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QString TimecodeNameText(const TTimecodeFields &tc)
{
    // Every field is padded to two digits for names; the inlay form below leaves the hours
    // unpadded.
    return QString::asprintf("%.2d.%.2d.%.2d.%.2d", int(tc.hours), int(tc.minutes), int(tc.seconds), int(tc.frames));
}

QString TimecodeInlayText(const TTimecodeFields &tc)
{
    return QString::asprintf("%d:%.2d:%.2d:%.2d", int(tc.hours), int(tc.minutes), int(tc.seconds), int(tc.frames));
}

QString DatecodeSortText(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), value);
}

bool InDvYears(TDateTime value)
{
    TDateTimeParts parts;
    // Undecodable values are false before dvyear::Holds is consulted.
    return DecodeDateTime(value, parts) && dvyear::Holds(parts.year);
}

QString OutsideDvYearsText(TDateTime value)
{
    TDateTimeParts parts;
    // An undecodable value is described in words rather than as digits.
    const QString when = DecodeDateTime(value, parts)
                             ? QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month, parts.day,
                                                 parts.hour, parts.minute, parts.second)
                             : QStringLiteral("a date beyond the calendar");
    return QStringLiteral("%1, outside the years %2 to %3 that DV frames can hold")
        .arg(when)
        .arg(dvyear::First)
        .arg(dvyear::Last);
}
