/*
 * Converts a day serial of the 1900 date system into a Gregorian or tabular Hijri year, month and
 * day, and gives English names of months and weekdays. Serials 0 through 60 are handled directly
 * because that system counts a day 0 and a 29 February 1900. Other serials go through integer
 * Julian-day arithmetic or the 30-year Hijri cycle. The name lookups take 1-based months and
 * 0-based weekdays that start on Sunday.
 */
#include "numfmt/internal/FormatCalendar.h"

#include <cmath>

namespace numfmt::calendar {

namespace {

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kMonthsShort[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kHijriMonths[]
    = {"Muharram",     "Safar",   "Rabi\u02BB I", "Rabi\u02BB II",          "Jumada I",         "Jumada II", "Rajab",
       "Sha\u02BBban", "Ramadan", "Shawwal",      "Dhu\u02BBl-Qi\u02BBdah", "Dhu\u02BBl-Hijjah"};
constexpr std::string_view kHijriMonthsShort[]
    = {"Muh.", "Saf.", "Rab. I", "Rab. II", "Jum. I",        "Jum. II",
       "Raj.", "Sha.", "Ram.",   "Shaw.",   "Dhu\u02BBl-Q.", "Dhu\u02BBl-H."};
constexpr std::string_view kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kDaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

long long floorDiv(long long a, long long b)
{
    // C++ integer division truncates toward zero, so the quotient is lowered when the remainder is
    // nonzero and the signs differ. For example, floorDiv(-7, 2) is -4, not -3.
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

Ymd fromSerial1900(long long ord)
{
    if (ord >= 0 && ord <= 60) {
        // the 1900 system counts a 29 February 1900 that never was
        if (ord == 0)
            return {1900, 1, 0};
        if (ord == 60)
            return {1900, 2, 29};
        // Examples: ord 31 gives 31 January, ord 32 gives 1 February ((31 % 31) + 1), and ord 59
        // gives 28 February.
        return {1900, ord < 32 ? 1 : 2, static_cast<int>((ord - 1) % 31) + 1};
    }
    // Julian day number to Gregorian date
    long long l = ord + 68569 + 2415019;
    const long long n = floorDiv(4 * l, 146097);
    l = l - floorDiv(146097 * n + 3, 4);
    const long long i = floorDiv(4000 * (l + 1), 1461001);
    l = l - floorDiv(1461 * i, 4) + 31;
    const long long j = floorDiv(80 * l, 2447);
    const long long day = l - floorDiv(2447 * j, 80);
    l = floorDiv(j, 11);
    const long long month = j + 2 - 12 * l;
    const long long year = 100 * (n - 49) + i + l;
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

Ymd hijriFromSerial1900(long long ord)
{
    // Serial 60 has no Hijri counterpart, and month 0 tells the caller so.
    if (ord == 60)
        return {0, 0, 0};
    // Every serial up to 1, including negative ones, gives the same date.
    if (ord <= 1)
        return {1317, 8, 29};
    // Examples: ord 2 gives month 9 day 1, ord 31 gives month 9 day 30, and ord 32 gives month 10
    // day 1.
    if (ord < 60)
        return {1317, ord < 32 ? 9 : 10, static_cast<int>(1 + (ord - 2) % 30)};
    // the 30-year cycle of the tabular Islamic calendar
    const double y = 10631.0 / 30.0;
    const double shift1 = 8.01 / 60.0;
    double z = static_cast<double>(ord) + 466935;
    const double cyc = std::floor(z / 10631);
    z = z - 10631 * cyc;
    const double j = std::floor((z - shift1) / y);
    z = z - std::floor(j * y + shift1);
    const double m = std::floor((z + 28.5001) / 29.5);
    // A month of 13 would run past the year, so the date is held at the 30th of month 12.
    if (m == 13)
        return {static_cast<int>(30 * cyc + j), 12, 30};
    return {static_cast<int>(30 * cyc + j), static_cast<int>(m), static_cast<int>(z - std::floor(29.5001 * m - 29))};
}

std::string_view hijriMonthName(int month) { return kHijriMonths[(month + 11) % 12]; }

std::string_view hijriMonthShortName(int month) { return kHijriMonthsShort[(month + 11) % 12]; }

// Month 1 maps to index 0 and month 12 to index 11.
std::string_view monthName(int month) { return kMonths[(month + 11) % 12]; }

std::string_view monthShortName(int month) { return kMonthsShort[(month + 11) % 12]; }

// Any int wraps into 0..6: -1 gives Saturday and 7 gives Sunday.
std::string_view weekdayName(int weekday) { return kDays[((weekday % 7) + 7) % 7]; }

std::string_view weekdayShortName(int weekday) { return kDaysShort[((weekday % 7) + 7) % 7]; }

} // namespace numfmt::calendar
