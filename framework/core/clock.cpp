/*
 * Keeps a monotonic millisecond clock behind a replaceable tick source, and converts between OLE
 * date numbers, calendar parts and Unix seconds. Calendar arithmetic goes through day counts from
 * 1970-01-01, with kOleEpochDays moving OLE day 0 onto that scale. The Unix-time conversions pass
 * through the C library's local time and then through DateToParts or PartsToDate.
 */
#include "framework/core/clock.h"

#include <chrono>
#include <cmath>
#include <mutex>

namespace {
// Built on first use: globals of other files ask for the time while the program starts.
struct TickSource {
    std::mutex lock;
    std::function<uint64_t()> source;
};
TickSource& TheTickSource()
{
    static TickSource tickSource;
    return tickSource;
}

constexpr double kSecondsPerDay = 86400.0;

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Moves January and February to the end of the previous year so the leap day falls last; e.g.
    // 2000-02-10 counts in year 1999.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February of the next year, which
    // the year line adds back through m <= 2.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);
} // namespace

uint64_t GetTickCount64Ms()
{
    {
        TickSource& tickSource = TheTickSource();
        std::lock_guard guard(tickSource.lock);
        // The lock stays held while the test source runs, so a replacement made on another thread
        // waits until the current call returns.
        if (tickSource.source)
            return tickSource.source();
    }
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSourceForTests(std::function<uint64_t()> source)
{
    TickSource& tickSource = TheTickSource();
    std::lock_guard guard(tickSource.lock);
    tickSource.source = std::move(source);
}

bool DateToParts(DateTimeValue date, DateTimeParts& parts)
{
    if (!std::isfinite(date))
        return false;
    // An OLE date's fraction is the time of day measured away from day 0 in both directions:
    // -1.25 is 1899-12-29 06:00.
    double wholeDays = std::trunc(date);
    double fraction = std::fabs(date - wholeDays);
    // Rounding to whole milliseconds can reach a full day, e.g. a fraction of 0.9999999999 rounds
    // to 86400000; that carries into the day count, away from zero.
    int64_t milliseconds = std::llround(fraction * kSecondsPerDay * 1000.0);
    if (milliseconds >= 86400000) {
        milliseconds -= 86400000;
        wholeDays += date < 0 ? -1 : 1;
    }
    CivilFromDays(kOleEpochDays + static_cast<int64_t>(wholeDays), parts.year, parts.month, parts.day);
    if (parts.year < 100 || parts.year > 9999)
        return false;
    parts.hour = static_cast<int>(milliseconds / 3600000);
    parts.minute = static_cast<int>(milliseconds / 60000 % 60);
    parts.second = static_cast<int>(milliseconds / 1000 % 60);
    parts.millisecond = static_cast<int>(milliseconds % 1000);
    const int64_t daysSince1970 = kOleEpochDays + static_cast<int64_t>(wholeDays);
    // % on a negative count gives a negative remainder, so 7 is added before the Thursday offset;
    // e.g. day -1 gives ((-1)+7+4)%7 = 3, Wednesday.
    parts.dayOfWeek = static_cast<int>(((daysSince1970 % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    return true;
}

bool PartsToDate(const DateTimeParts& parts, DateTimeValue& date)
{
    if (parts.year < 100 || parts.year > 9999 || parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31)
        return false;
    const int64_t days = DaysFromCivil(parts.year, static_cast<unsigned>(parts.month), static_cast<unsigned>(parts.day)) - kOleEpochDays;
    const double time = (parts.hour * 3600.0 + parts.minute * 60.0 + parts.second + parts.millisecond / 1000.0) / kSecondsPerDay;
    // Negative dates carry the time of day away from zero, as DateToParts reads them: 1899-12-29
    // 06:00 gives days -1 and time 0.25, so -1.25.
    date = days >= 0 ? days + time : days - time;
    return true;
}

DateTimeValue DateFromUnixTime(double secondsSince1970)
{
    // floor rather than truncation, so a negative time keeps a non-negative millisecond part; e.g.
    // -0.5 gives whole -1 and 500 ms.
    const time_t whole = static_cast<time_t>(std::floor(secondsSince1970));
    struct tm local {};
    localtime_r(&whole, &local);
    DateTimeParts parts;
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
    parts.millisecond = static_cast<int>((secondsSince1970 - std::floor(secondsSince1970)) * 1000.0);
    DateTimeValue date = 0;
    // When PartsToDate rejects the year (outside 100..9999) it leaves date at 0, so such times
    // come back as 1899-12-30 00:00.
    PartsToDate(parts, date);
    return date;
}

double UnixTimeFromDate(DateTimeValue date)
{
    DateTimeParts parts;
    if (!DateToParts(date, parts))
        return 0;
    struct tm local {};
    local.tm_year = parts.year - 1900;
    local.tm_mon = parts.month - 1;
    local.tm_mday = parts.day;
    local.tm_hour = parts.hour;
    local.tm_min = parts.minute;
    local.tm_sec = parts.second;
    // -1 lets mktime work out itself whether daylight saving applies to that local time.
    local.tm_isdst = -1;
    return static_cast<double>(mktime(&local)) + parts.millisecond / 1000.0;
}

DateTimeValue CurrentDate()
{
    using namespace std::chrono;
    const double seconds = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
    return DateFromUnixTime(seconds);
}
