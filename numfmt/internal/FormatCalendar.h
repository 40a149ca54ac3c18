#pragma once

// Serial day numbers of the two workbook date systems, and the en-US names
// of months and weekdays.

#include <string_view>

namespace numfmt::calendar {

struct Ymd {
    int year = 1900;
    int month = 1;
    int day = 0;
};

// Day `serial` of the 1900 system: day 0 is "January 0", day 60 the
// fictitious 29 February 1900. Serial 1462 of it is day 0 of the 1904 system.
Ymd fromSerial1900(long long serial);

// Day `serial` of the 1900 system in the tabular Hijri calendar (as shown for B2 or a
// [$-06xxxxxx] tag). Serial 60 has no Hijri date: the year field is 0 then.
Ymd hijriFromSerial1900(long long serial);

std::string_view monthName(int month); // 1..12
std::string_view hijriMonthName(int month); // 1..12
std::string_view hijriMonthShortName(int month);
std::string_view monthShortName(int month); // 1..12
std::string_view weekdayName(int weekday); // 0 = Sunday
std::string_view weekdayShortName(int weekday);

} // namespace numfmt::calendar
