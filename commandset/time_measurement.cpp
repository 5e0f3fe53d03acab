/*
 * Turns elapsed times and dates into text. A measurement reads the tick count, subtracts its start
 * tick, restarts from a fresh tick and returns the labelled line, appending it to the log box only
 * when that box has a window. A date object clamps a date number, splits it into six parts and
 * substitutes them into the date template.
 */
#include "commandset/time_measurement.h"

#include "commandset/text_helpers.h"
#include "pinyin/builtin_tables.h"

ChengFengShiJianCeLiangLei AppTimeMeasurement;

CWString ChengFengShiJianCeLiangLei::LogElapsedTime(CWConstString label)
{
    const uint64_t now = GetTickCount64Ms();
    const int64_t elapsed = static_cast<int64_t>(now - startTick);
    // The start moves to a fresh tick read, so consecutive calls each report the span since the
    // call before.
    startTick = GetTickCount64Ms();
    const CWString line = CWString(label) + u"用时 " + FormatDuration(elapsed);
    if (logBox.HasWindow())
        logBox.AppendEditText(line + u"\r\n");
    return line;
}

CWString TwoDigitText(int32_t n)
{
    // Example: -1, which every part holds after a failed conversion, gives "x"; 7 gives "07"; 2024
    // stays "2024".
    if (n < 0)
        return u"x";
    if (n > 9)
        return TextFromInteger(n);
    return u"0" + TextFromInteger(n);
}

void ChengFengRiJiShiJianLei::SetFromDateTime(DateTimeValue date)
{
    constexpr double kLatest = 2958465.0;  // 9999-12-31
    constexpr double kEarliest = -657434.0; // 0100-01-01
    if (date > kLatest)
        date = kLatest;
    else if (date < kEarliest)
        date = kEarliest;
    DateTimeParts parts;
    if (!DateToParts(date, parts)) {
        year = month = day = hour = minute = second = -1;
        return;
    }
    year = parts.year;
    month = parts.month;
    day = parts.day;
    hour = parts.hour;
    minute = parts.minute;
    second = parts.second;
}

CWString ChengFengRiJiShiJianLei::FormatDateParts() const
{
    // Falls back to the built-in template when the table has no entry at kChineseDateTemplate;
    // that template uses only the year, month and day placeholders.
    CWString text = DateTimeTemplates.size() > kChineseDateTemplate ? DateTimeTemplates[kChineseDateTemplate]
                                                                    : CWString(u"[年]年[月]月[日]日");
    const std::pair<const char16_t*, int32_t> placeholders[] = {{u"[年]", year},   {u"[月]", month},  {u"[日]", day},
                                                                {u"[时]", hour},   {u"[分]", minute}, {u"[秒]", second}};
    for (const auto& [placeholder, value] : placeholders)
        text = ReplaceSubstring(text, placeholder, TwoDigitText(value));
    return text;
}

template class Object<ChengFengShiJianCeLiangLei>;
template class Object<ChengFengRiJiShiJianLei>;
