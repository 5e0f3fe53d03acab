#pragma once
// Time: a monotonic millisecond clock behind one seam that tests can replace, and date numbers
// as OLE automation dates (days since 1899-12-30 as a double, local time).

#include <cstdint>
#include <ctime>
#include <functional>

using DateTimeValue = double;

// Milliseconds of the monotonic clock (GetTickCount64).
uint64_t GetTickCount64Ms();
// Replaces the clock for tests; an empty function restores the real one.
void SetTickSourceForTests(std::function<uint64_t()> source);

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 6; // 0 = Sunday
};

// Date number <-> calendar parts (no time zone involved). False for dates outside years 100..9999.
bool DateToParts(DateTimeValue date, DateTimeParts& parts);
bool PartsToDate(const DateTimeParts& parts, DateTimeValue& date);

// Seconds since 1970 <-> date number in local time.
DateTimeValue DateFromUnixTime(double secondsSince1970);
double UnixTimeFromDate(DateTimeValue date);
// The current local time as a date number.
DateTimeValue CurrentDate();
