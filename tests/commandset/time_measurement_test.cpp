// Elapsed-time lines on a replaced clock and the date parts.
#include "commandset/time_measurement.h"
#include "framework/ui/window_form.h"

#include <gtest/gtest.h>

namespace {
TEST(TimeMeasurementTest, EachCallMeasuresFromThePreviousOne)
{
    // The replaced tick source reads this variable by reference, so adding to it moves the clock
    // that the measurement sees without any sleeping.
    uint64_t now = 10000;
    SetTickSourceForTests([&] { return now; });
    // Built at tick 10000, so the first call, made after now moves by 1500, reports 1.5 s, and the
    // second, 200 ticks later, reports 200 ms.
    ChengFengShiJianCeLiangLei measurement;
    now += 1500;
    const CWString first = measurement.LogElapsedTime(u"读取");
    now += 200;
    const CWString second = measurement.LogElapsedTime(u"");
    // The real clock comes back before any check runs, so a failed expectation cannot leave the
    // replaced source in place for later tests.
    SetTickSourceForTests(nullptr);
    // rfind at position 0 is a prefix test: the label comes first, then 用时 and a space; an empty
    // label leaves just 用时 and the space.
    EXPECT_EQ(first.rfind(u"读取用时 ", 0), 0u);
    EXPECT_EQ(second.rfind(u"用时 ", 0), 0u);
    EXPECT_NE(first, u"读取用时 ");
    // substr(5) drops the five units of "读取用时 " and substr(3) the three of "用时 ", leaving only the
    // two durations to compare.
    EXPECT_NE(first.substr(5), second.substr(3)); // 1.5 s and 200 ms read differently
}

// The measurement's log box is this form's only child, so it has a window once the form is
// created.
class LogForm : public Object<LogForm, WindowForm> {
public:
    static constexpr char kClassName[] = "LogForm";
    ChengFengShiJianCeLiangLei measurement;

protected:
    void CreateChildren() override
    {
        measurement.logBox.SetMultiLine(true);
        AddChildControl(measurement.logBox, 0, 0, 200, 100);
    }
};

TEST(TimeMeasurementTest, LinesGoToTheLogBoxWhenItHasAWindow)
{
    LogForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    const CWString line = form.measurement.LogElapsedTime(u"A");
    form.measurement.LogElapsedTime(u"B");
    const CWString log = form.measurement.logBox.GetControlText();
    // The log is the first returned line, CR LF, then the second line; the next check shows that
    // the last line also ends in CR LF.
    EXPECT_EQ(log.rfind(line + u"\r\nB用时 ", 0), 0u);
    EXPECT_EQ(log.substr(log.size() - 2), u"\r\n");
}

TEST(DatePartsTest, TwoDigitTexts)
{
    struct Case {
        int32_t n;
        const char16_t* text;
    } cases[] = {{-1, u"x"}, {0, u"00"}, {9, u"09"}, {10, u"10"}, {2024, u"2024"}};
    for (const Case& c : cases)
        EXPECT_EQ(TwoDigitText(c.n), c.text) << c.n;
}

TEST(DatePartsTest, PartsOfDateNumbersAndTheTemplate)
{
    ChengFengRiJiShiJianLei parts;
    // A fresh object prints every part as x.
    EXPECT_EQ(parts.FormatDateParts(), u"x年x月x日");
    // Date value 0 is 30 December 1899 at midnight.
    parts.SetFromDateTime(0);
    EXPECT_EQ((std::array<int32_t, 6>{parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second}),
              (std::array<int32_t, 6>{1899, 12, 30, 0, 0, 0}));
    DateTimeValue august = 0;
    ASSERT_TRUE(PartsToDate(DateTimeParts{2024, 8, 8, 13, 5, 9, 0, 0}, august));
    parts.SetFromDateTime(august);
    EXPECT_EQ(parts.FormatDateParts(), u"2024年08月08日");
    EXPECT_EQ(parts.minute, 5);
    // A value far past the last representable day clamps to 9999-12-31.
    parts.SetFromDateTime(1e9);
    EXPECT_EQ((std::array<int32_t, 3>{parts.year, parts.month, parts.day}), (std::array<int32_t, 3>{9999, 12, 31}));
}
} // namespace
