/*
 * Splits a serial date-time value into the calendar and clock fields that a format section shows,
 * after rounding the time to the finest unit the section displays. Serials of the 1904 system are
 * shifted onto the 1900 counting before the calendar conversion. The returned status tells the
 * caller whether the value can be shown. Non-finite or huge values are refused, as are Hijri dates
 * with no counterpart and, for date sections, values outside the supported range.
 */
#include "numfmt/internal/FormatDateTime.h"

#include "numfmt/internal/FormatCalendar.h"

#include <cmath>

namespace numfmt {

namespace {

constexpr double kDaySeconds = 86400;
constexpr double kMaxSerial1900 = 2958466; // 1 January 10000

} // namespace

DateTimeStatus computeDateTime(double value, const FormatSection& section, DateSystem system, DateTimeFields& f)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e12)
        return DateTimeStatus::OutOfRange;
    // trunc is used, not floor, so for -1.25 the date is -1 and t is -21600 seconds, keeping the
    // time negative for negative values.
    f.date = static_cast<long long>(std::trunc(value));
    const double t = kDaySeconds * (value - static_cast<double>(f.date));
    f.time = static_cast<long long>(std::floor(t));
    double subsec = t - static_cast<double>(f.time);
    // A fraction within a microsecond of a whole second is dropped, and one above 0.9999 carries
    // into the next second.
    if (std::fabs(subsec) < 1e-6) {
        subsec = 0;
    } else if (subsec > 0.9999) {
        subsec = 0;
        f.time += 1;
    }
    if (subsec != 0) {
        // round the time to the smallest unit shown
        const int minU = (section.dateUnits & kUnitMilliSecond) ? kUnitMilliSecond
            : (section.dateUnits & kUnitCentiSecond)            ? kUnitCentiSecond
            : (section.dateUnits & kUnitDeciSecond)             ? kUnitDeciSecond
                                                                : 0;
        // Example: with tenths shown, 0.96 s rounds up to the next second while 0.94 s stays as a
        // fraction. With no sub-second field, the cut is half a second.
        if ((minU == kUnitMilliSecond && subsec > 0.9995) || (minU == kUnitCentiSecond && subsec > 0.995)
            || (minU == kUnitDeciSecond && subsec > 0.95) || (!minU && subsec >= 0.5)) {
            ++f.time;
            subsec = 0;
        }
    }
    f.subsec = subsec;
    constexpr int kTimeUnits
        = kUnitHour | kUnitMinute | kUnitSecond | kUnitDeciSecond | kUnitCentiSecond | kUnitMilliSecond;
    // Applies only when a clock field is shown. A date-only section keeps 86400 seconds within the
    // same day.
    if (f.time == 86400 && (section.dateUnits & kTimeUnits)) {
        // a time shown as midnight belongs to the next day
        f.time = 0;
        f.date += 1;
    }
    const long long shift = system == DateSystem::Date1904 ? 1462 : 0;
    // Adds any carried day to the value before taking the floor. For example, 2.9999999 rounded up
    // to midnight gives serial 3.
    const double whole = std::floor(value + static_cast<double>(f.date) - std::trunc(value));
    const long long serial = static_cast<long long>(whole) + shift;
    const calendar::Ymd ymd = section.hijri ? calendar::hijriFromSerial1900(serial) : calendar::fromSerial1900(serial);
    if (section.hijri && ymd.month == 0)
        return DateTimeStatus::NoSuchDate;
    f.year = ymd.year;
    f.month = ymd.month;
    f.day = ymd.day;
    if (f.time) {
        // A negative time counts back from midnight: -21600 becomes 64800, which is 18:00.
        const long long x = f.time < 0 ? 86400 + f.time : f.time;
        f.second = static_cast<int>(x % 60);
        f.minute = static_cast<int>((x / 60) % 60);
        f.hour = static_cast<int>((x / 3600) % 60);
    }
    // Serial 0 gives 6, Saturday, and serial 1 gives 0, Sunday. Negative results are wrapped by
    // the name lookup.
    f.weekday = static_cast<int>((6 + f.date + shift) % 7);
    // a date outside 1900..9999 cannot be shown; elapsed fields alone can
    const double max = system == DateSystem::Date1904 ? kMaxSerial1900 - 1462 : kMaxSerial1900;
    const double rounded = static_cast<double>(f.date) + static_cast<double>(f.time) / kDaySeconds;
    // Only non-elapsed fields set dateEval, so a section made of elapsed fields alone still shows
    // negative or very large values.
    if (section.dateEval && (value < 0 || rounded >= max))
        return DateTimeStatus::OutOfRange;
    return DateTimeStatus::Ok;
}

} // namespace numfmt
