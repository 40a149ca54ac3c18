#pragma once

// The calendar and clock fields of a serial date-time, rounded to the
// smallest unit a format section shows.

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/FormatSection.h"

namespace numfmt {

struct DateTimeFields {
    long long date = 0; // whole days
    long long time = 0; // seconds into the day
    double subsec = 0;
    int year = 0;
    int month = 1;
    int day = 0;
    int weekday = 0; // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

enum class DateTimeStatus { Ok, OutOfRange, NoSuchDate };

DateTimeStatus computeDateTime(double value, const FormatSection& section, DateSystem system, DateTimeFields& fields);

} // namespace numfmt
