// The component helpers: the cached scale factor, the text-measuring caches (with and without a
// window), line splitting and window rectangles relative to the parent.
#include "commandset/font_description.h"
#include "components/component_helpers.h"
#include "framework/ui/dpi.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_form.h"
#include "tests/support/scale_guard.h"

#include <gtest/gtest.h>

namespace {
class ComponentHelpersTest : public ::testing::Test {
protected:
    // The tests change the scale as they go: the caches start afresh and the scale comes back after.
    ScaleGuard scale{DpiScale};
};

TEST_F(ComponentHelpersTest, ScaleByDpiTruncatesTowardZeroAndTakesTheFactorOnce)
{
    struct Case {
        double dpi;
        int length;
        int expected;
    };
    const Case cases[] = {{1.5, 0, 0}, {1.5, 3, 4}, {1.5, -3, -4}, {1.25, 28, 35}, {0.5, 7, 7}, {1.0, -9, -9}, {2.0, 5, 10}};
    for (const Case& c : cases) {
        DpiScale = c.dpi;
        CachedDpiScale = 0.0;
        EXPECT_EQ(ScaleByDpi(c.length), c.expected) << "scale " << c.dpi << " length " << c.length;
    }
    DpiScale = 1.5;
    CachedDpiScale = 0.0;
    EXPECT_EQ(ScaleByDpi(10), 15);
    DpiScale = 3.0; // a later change of the screen factor is not taken
    EXPECT_EQ(ScaleByDpi(10), 15);
    EXPECT_EQ(CachedDpiScale, 1.5);
}

TEST_F(ComponentHelpersTest, TextIsMeasuredWithoutAWindowAndTheDefaultDescriptionIsFilledIn)
{
    CWString description;
    const int32_t width = MeasureTextWidth(u"澄枫 launcher", description);
    EXPECT_EQ(description, kDefaultFontDescription);
    EXPECT_GT(width, 20);
    EXPECT_GT(MeasureTextHeight(u"澄aA枫", u""), 5);

    // A canvas whose window does not exist yet measures in its font all the same, and agrees with
    // a canvas that has a surface.
    painter windowless;
    windowless.SetControlFont(u"微软雅黑, 20, 0, 0, 0, 0, 0");
    painter surfaced;
    surfaced.SetControlFont(u"微软雅黑, 20, 0, 0, 0, 0, 0");
    surfaced.SetSurfaceSize(50, 50);
    const SizeI reference = surfaced.MeasurePainterText(u"Wide text 宽");
    ASSERT_GT(reference.width, 0);
    EXPECT_EQ(MeasureTextWidth(windowless, u"Wide text 宽", u"big"), reference.width);
    EXPECT_EQ(MeasureTextHeight(windowless, u"Wide text 宽", u"big"), reference.height);
}

TEST_F(ComponentHelpersTest, EachDescriptionHasItsOwnCacheAndARepeatDoesNotMeasureAgain)
{
    painter canvas;
    canvas.SetSurfaceSize(100, 40);
    canvas.SetControlFont(u"微软雅黑, 9, 0, 0, 0, 0, 0");
    const int32_t small = MeasureTextWidth(canvas, u"abcdef", u"small");
    canvas.SetControlFont(u"微软雅黑, 30, 0, 0, 0, 0, 0");
    const int32_t large = MeasureTextWidth(canvas, u"abcdef", u"large");
    EXPECT_GT(large, small);
    // Same description again: the cached value, whatever font the canvas holds now.
    EXPECT_EQ(MeasureTextWidth(canvas, u"abcdef", u"small"), small);
    EXPECT_EQ(FontCacheIndex.size(), 2u);
    ASSERT_EQ(TextWidthTables.size(), 2u);
    ASSERT_EQ(TextHeightTables.size(), 2u);
    EXPECT_EQ(TextWidthTables[FontCacheIndex.at(u"small")].entries.size(), 1u);
    // Width and height come from one measurement: the height is cached with the width.
    EXPECT_EQ(TextHeightTables[FontCacheIndex.at(u"large")].entries.size(), 1u);
}

TEST_F(ComponentHelpersTest, TextsSplitIntoLinesAtCrLfCrOrLfAlike)
{
    struct Case {
        CWString text;
        WenBenShuZuLei lines;
    };
    const Case cases[] = {
        {u"a\r\nb", {u"a", u"b"}},       {u"a\rb", {u"a", u"b"}},           {u"a\nb", {u"a", u"b"}},
        {u"a\n\nb", {u"a", u"", u"b"}},  {u"a\r\n\r\nb", {u"a", u"", u"b"}}, {u"a\n\r\nb", {u"a", u"", u"b"}},
        {u"a\r\n", {u"a", u""}},         {u"\r\r", {u"", u"", u""}},          {u"", {u""}},
        {u"one line", {u"one line"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitTextLines(c.text), c.lines) << "case " << (&c - cases);
}

TEST_F(ComponentHelpersTest, MeasureTextLinesAppendsPerLineResultsAndAddsToTheTotal)
{
    painter canvas;
    canvas.SetSurfaceSize(10, 10);
    CWString description = u"lines";
    WenBenShuZuLei lines{u"stale"};
    ZhengShuShuZuLei widths{99}, heights{98};
    int32_t total = 7;
    const int32_t widest = MeasureTextLines(canvas, description, lines, widths, heights, total, u"a\r\nlonger line\nb");
    EXPECT_EQ(lines, (WenBenShuZuLei{u"a", u"longer line", u"b"}));
    ASSERT_EQ(widths.size(), 4u);
    ASSERT_EQ(heights.size(), 4u);
    EXPECT_EQ(widths[0], 99);
    EXPECT_EQ(widest, widths[2]);
    EXPECT_GT(widths[2], widths[1]);
    EXPECT_EQ(total, 7 + heights[1] + heights[2] + heights[3]);

    // An empty text measures the lines already there.
    int32_t again = 0;
    ZhengShuShuZuLei w2, h2;
    EXPECT_EQ(MeasureTextLines(canvas, description, lines, w2, h2, again, u""), widest);
    EXPECT_EQ(w2.size(), 3u);

    // The form without a canvas gives the same widest line and fills the default description.
    CWString none;
    int32_t sum = 0;
    EXPECT_GT(MeasureTextLines(u"x\r\nyy", none, sum), 0);
    EXPECT_EQ(none, kDefaultFontDescription);
    EXPECT_EQ(sum, 2 * MeasureTextHeight(u"x", kDefaultFontDescription));
}

class RectForm : public Object<RectForm, WindowForm> {
public:
    static constexpr char kClassName[] = "RectForm";
    ZuJianBuJuQi panel;
    painter inner;

protected:
    void CreateChildren() override
    {
        AddChildControl(panel, 10, 20, 100, 60);
        AddChildControl(inner, 5, 7, 30, 11, &panel);
    }
};

TEST_F(ComponentHelpersTest, WindowRectanglesAreGivenOnScreenOrRelativeToTheParent)
{
    DpiScale = 1.0;
    RectForm form;
    EXPECT_EQ(GetWindowRectInParent(form.inner, true, true), JuXingLei());
    ASSERT_TRUE(form.CreateFormWindow());
    EXPECT_EQ(GetWindowRectInParent(form.inner, true, true), JuXingLei(5, 7, 35, 18));
    EXPECT_EQ(GetWindowRectInParent(form.panel, false, true), JuXingLei(10, 20, 110, 80));
    const JuXingLei onScreen = GetWindowRectInParent(form.inner, true, false);
    const JuXingLei panelOnScreen = GetWindowRectInParent(form.panel, true, false);
    EXPECT_EQ(onScreen.left - panelOnScreen.left, 5);
    EXPECT_EQ(onScreen.Width(), 30);
    EXPECT_EQ(RectangleFromRect(RectValue{1, 2, 3, 4}), JuXingLei(1, 2, 3, 4));
    form.DestroyFormWindow();
}
} // namespace
