// Layout and painting of the tree/list box: geometry, texts, glyph pixels, scroll ranges, the
// painting gate, and a screenshot of a three-level tree.
#include "components/component_helpers.h"
#include "framework/ui/svg_render.h"
#include "tests/components/tree_box_test_form.h"
#include "tests/support/scale_guard.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

namespace {
// Wraps `body` in an SVG with a 16 by 16 view box and renders it at `side` pixels square, so one
// drawing gives a 16-pixel icon at scale 1.0 and a 32-pixel one at 2.0.
WeiTuDuiXiangLei SvgIcon(const char* body, int side)
{
    const std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                                        "viewBox=\"0 0 16 16\">") +
                            body + "</svg>";
    return WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(ByteBuffer(svg), side, side, 0, kImageFormatPng));
}

// Scans the half-open rectangle [left, right) by [top, bottom) and stops at the first accepted
// pixel; an empty rectangle gives false.
template <class Match>
bool AnyPixelWhere(const painter& canvas, int left, int top, int right, int bottom, Match match)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (match(canvas.GetPixelColour(x, y)))
                return true;
    return false;
}

// Exact match only; blended edge pixels need a predicate such as IsNearlyWhite.
bool AnyPixel(const painter& canvas, int left, int top, int right, int bottom, ColorRef colour)
{
    return AnyPixelWhere(canvas, left, top, right, bottom, [&](ColorRef c) { return c == colour; });
}

// Text drawn in white on the selection colour (its edges are blended).
bool IsNearlyWhite(ColorRef c) { return RedOf(c) > 0xD0 && GreenOf(c) > 0xD0 && BlueOf(c) > 0xD0; }

// Members are built in declaration order, so `scale` is at 1.0 before `form` and its box are
// constructed.
class TreeBoxPaint : public ::testing::Test {
protected:
    ScaleGuard scale{1.0};
    TreeBoxTestForm form;
    ChengFengShuXingKuang1& box = form.box;

    // Adds one item per entry of `levels`, then sets every item's flags to `flags` while
    // kKeepCheck keeps its check state; under the default 2 the tests expect every child to be
    // displayed.
    void Fill(const std::vector<int32_t>& levels, uint8_t flags = 2)
    {
        box.AutoRedraw = 0;
        FillStore(box, levels);
        for (int32_t i = 0; i < box.ItemCount; ++i) {
            ZhengShuShuZuLei pos;
            box.SetItem(i, std::nullopt, flags, kKeepCheck, pos, true);
        }
        box.AutoRedraw = 1;
    }
};
} // namespace

TEST_F(TreeBoxPaint, MarkSizeFollowsTheScale)
{
    struct Case {
        double scale;
        int32_t markSize;
    };
    // At 0.5 the mark stays 15, so a scale below 1.0 does not shrink it; each case builds its own
    // form because the fixture's form was made at 1.0.
    for (const Case c : {Case{1.0, 15}, Case{1.25, 19}, Case{2.0, 31}, Case{0.5, 15}}) {
        // Declared before `scaled`, so the form is made under this scale and destroyed before the
        // guard.
        ScaleGuard guard(c.scale);
        TreeBoxTestForm scaled;
        ASSERT_TRUE(ShowTreeBoxForm(scaled));
        EXPECT_EQ(scaled.box.MarkSize, c.markSize) << c.scale;
        EXPECT_GE(scaled.box.RowHeight, scaled.box.MarkSize);
    }
}

TEST_F(TreeBoxPaint, AFixedRowHeightNeverGoesBelowTheMarkOrTheLetter)
{
    // 10 is under the 15-pixel mark, so the height is raised to the larger of the mark and the
    // letter height.
    box.FixedRowHeight = 10;
    ASSERT_TRUE(ShowTreeBoxForm(form));
    EXPECT_EQ(box.RowHeight, std::max(15, box.LetterHeight));
    box.FixedRowHeight = 40;
    box.LayoutAndPaintTreeBox(-1);
    EXPECT_EQ(box.RowHeight, 40);
}

TEST_F(TreeBoxPaint, AnEmptyListHidesTheBarAndShowsFromTheTop)
{
    ASSERT_TRUE(ShowTreeBoxForm(form));
    // This top item is past the end of an empty list; the layout pass resets it to 0.
    box.TopItem = 3;
    box.LayoutAndPaintTreeBox(-1);
    EXPECT_TRUE(box.RowItems.empty());
    EXPECT_EQ(box.VerticalBarShown, 0);
    EXPECT_FALSE(box.verticalBar.IsControlVisible());
    EXPECT_EQ(box.TopItem, 0);
    // The wheel does nothing while the bar is hidden.
    box.DisplayCanvas.MouseWheelTurned.Raise(box.DisplayCanvas, -240, 5, 5, 0);
    // Position 1 means top item 0: positions count from 1, as position 5 giving item 4 shows in
    // the next test.
    EXPECT_EQ(box.verticalBar.position, 1);
    EXPECT_EQ(box.TopItem, 0);
}

TEST_F(TreeBoxPaint, LongTextsAreCutWithoutSplittingACharacter)
{
    ASSERT_TRUE(ShowTreeBoxForm(form));
    box.AutoRedraw = 0;
    box.AddTreeBoxItem(CWString(1001, u'w'), -1, 0, 0);
    // 999 units plus a two-unit emoji: a cut at 1000 would split the pair, so both of its units
    // are dropped.
    box.AddTreeBoxItem(CWString(999, u'w').append(u"\U0001F600tail"), -1, 0, 0);
    box.AddTreeBoxItem(u"a\r\nb", -1, 0, 0);
    std::vector<CWString> painted;
    box.RowTextEventEnabled = 1;
    BindHandler(box.RowTextNeeded, [&](ChengFengShuXingKuang1&, int32_t, CWString& text) { painted.push_back(text); });
    box.AutoRedraw = 1;
    box.LayoutAndPaintTreeBox(-1);
    ASSERT_GE(painted.size(), 3u);
    // Earlier passes may have called the handler too; the final pass adds the last three entries,
    // one per item, in order.
    const size_t last = painted.size() - 3;
    EXPECT_EQ(painted[last], CWString(1000, u'w').append(u".."));
    EXPECT_EQ(painted[last + 1], CWString(999, u'w').append(u"..")) << "the pair stays whole: it is left out";
    EXPECT_EQ(painted[last + 2], u"ab");
    // Cut off at the visible edge: the tooltip text is the first 1000 units.
    EXPECT_EQ(box.ClippedRowTexts[0], CWString(1000, u'w'));
    EXPECT_EQ(box.ClippedRowTexts[2], u"");
    EXPECT_EQ(box.DrawingCanvas.GetControlWidth(), box.RowTextEndX[0] + box.Margin);
}

TEST_F(TreeBoxPaint, VerticalRangeFollowsTheDisplayedRows)
{
    form.boxHeight = 4 * 23; // four rows of 20 + 3 at most
    box.NoHorizontalBar = 1;
    box.FixedRowHeight = 20;
    Fill(std::vector<int32_t>(10, 0));
    ASSERT_TRUE(ShowTreeBoxForm(form));
    ASSERT_EQ(box.VisibleRowCount, 4);
    EXPECT_EQ(box.VerticalBarShown, 1);
    // With 10 items and 4 visible rows, the maximum is 10 - 4 + 2 = 8.
    EXPECT_EQ(box.verticalBar.maximum, 10 - 4 + 2);
    EXPECT_EQ(box.verticalBar.total, 10);
    EXPECT_TRUE(box.verticalBar.IsControlVisible());

    // The bar's position makes the item at that display position the top item.
    box.verticalBar.SetScrollPosition(5);
    EXPECT_EQ(box.TopItem, 4);
    EXPECT_EQ(box.RowItems.front(), 4);
    // The wheel moves the list up by notches.
    box.DisplayCanvas.MouseWheelTurned.Raise(box.DisplayCanvas, 240, 5, 5, 0);
    // A delta of 240 moves the top item two rows up, from 4 to 2.
    EXPECT_EQ(box.TopItem, 2);
}

// A request that comes in while a pass runs makes that pass start over once, with the newest
// top item asked for.
TEST_F(TreeBoxPaint, ARequestDuringAPassRestartsItWithTheNewestTopItem)
{
    Fill(std::vector<int32_t>(30, 0));
    ASSERT_TRUE(ShowTreeBoxForm(form));
    int texts = 0;
    int requests = 0;
    box.RowTextEventEnabled = 1;
    BindHandler(box.RowTextNeeded, [&](ChengFengShuXingKuang1& sender, int32_t item, CWString&) {
        ++texts;
        // Only the first call makes a request: the nested request for top item 6 makes the pass
        // start over at item 6, so item 0 is not met again.
        if (item == 0 && requests < 3) {
            ++requests;
            sender.LayoutAndPaintTreeBox(5 + requests); // nested: only marks the gate
        }
    });
    box.LayoutAndPaintTreeBox(0);
    EXPECT_EQ(requests, 1) << "the pass started over from item 7 and never met item 0 again";
    EXPECT_EQ(box.TopItem, 6);
    EXPECT_EQ(box.RowItems.front(), 6);
    EXPECT_FALSE(box.PaintGate.IsUniqueQueueBusy());
    // The abandoned pass asked for item 0's text before starting over, so more texts were asked
    // for than rows end up shown.
    EXPECT_GT(texts, int(box.RowItems.size()));
}

TEST_F(TreeBoxPaint, GlyphsFollowFlagsAndCheckStates)
{
    ASSERT_TRUE(ShowTreeBoxForm(form));
    painter& canvas = box.DrawingCanvas;
    canvas.ClearPainter();
    box.DrawExpanderBox(0, 0, 15, 0);
    // (15 - 4) / 2 + 2 = 7, the centre line of the 15-pixel box; (7, 5) lies on the vertical
    // stroke above the centre.
    const int middle = (15 - 4) / 2 + 2;
    EXPECT_EQ(canvas.GetPixelColour(middle, 5), 0u) << "collapsed: a plus";
    EXPECT_EQ(canvas.GetPixelColour(2, 2), 0xFF8080u);
    canvas.ClearPainter();
    box.DrawExpanderBox(0, 0, 15, 3);
    EXPECT_EQ(canvas.GetPixelColour(middle, 5), 0xFFFFFFu) << "expanded: a minus";
    // (5, 7) is on the horizontal stroke, which the expanded glyph keeps.
    EXPECT_EQ(canvas.GetPixelColour(5, middle), 0u);

    struct CheckCase {
        uint8_t state;
        bool drawn;
        ColorRef centre;
    };
    // States 0, 1 and 2 are drawn and return true; 3 and 255 draw nothing and leave the cleared
    // canvas white.
    for (const CheckCase c : {CheckCase{0, true, 0xFFFFFF}, CheckCase{1, true, 0x0000FF}, CheckCase{2, true, 0x0000FF},
                              CheckCase{3, false, 0xFFFFFF}, CheckCase{255, false, 0xFFFFFF}}) {
        canvas.ClearPainter();
        EXPECT_EQ(box.DrawCheckBox(0, 0, 15, c.state), c.drawn) << int(c.state);
        EXPECT_EQ(canvas.GetPixelColour(0, 0), c.drawn ? 0xFF0000u : 0xFFFFFFu) << int(c.state);
        EXPECT_EQ(canvas.GetPixelColour(5, 9), c.centre) << int(c.state);
    }
    canvas.ClearPainter();
    box.DrawCheckBox(0, 0, 15, 2);
    EXPECT_EQ(canvas.GetPixelColour(11, 4), 0xFFFFFFu) << "partly marked: only the lower-left triangle";
}

TEST_F(TreeBoxPaint, TheCurrentRowIsHighlightedAndLevelZeroHasNoLines)
{
    // All five items are displayed under flags 2, so display row i shows item i.
    Fill({0, 1, 2, 1, 0});
    box.CurrentItem = 1;
    ASSERT_TRUE(ShowTreeBoxForm(form));
    const painter& shown = box.DisplayCanvas;
    // Middle of display row 1: the top margin, plus one row pitch of RowHeight plus RowSpacing,
    // plus half a row.
    const int32_t y = box.Margin + 1 * (box.RowHeight + box.RowSpacing) + box.RowHeight / 2;
    EXPECT_EQ(shown.GetPixelColour(box.RowIconX[1] - 1, y), ColorRef(kSelectionColour));
    EXPECT_TRUE(AnyPixelWhere(shown, box.RowIconX[1], y - 4, box.RowTextEndX[1], y + 4, IsNearlyWhite));
    // Row 3, two pitches lower, is not current and has no selection colour between its icon and
    // its text end.
    EXPECT_FALSE(AnyPixelWhere(shown, box.RowIconX[3], y - 4 + 2 * (box.RowHeight + box.RowSpacing), box.RowTextEndX[3],
                               y + 4 + 2 * (box.RowHeight + box.RowSpacing), [](ColorRef c) { return c == ColorRef(kSelectionColour); }));
    // Tree lines: none left of the level-0 rows, a vertical one at level 1.
    const int32_t rowZeroMid = box.Margin + box.RowHeight / 2;
    EXPECT_FALSE(AnyPixel(shown, 0, rowZeroMid - 1, box.Margin, rowZeroMid + 2, ColorRef(kTreeLineColour)));
    // One indent step, MarkSize plus Margin, from the left edge, at the middle of row 1, which is
    // a level-1 row.
    const int32_t levelOneX = 1 * (box.MarkSize + box.Margin);
    EXPECT_EQ(shown.GetPixelColour(levelOneX, y), ColorRef(kTreeLineColour));
    // Item 0 has children, so its expander sits at the margin; item 2 is a leaf and gets none.
    EXPECT_EQ(box.RowExpanderX[0], box.Margin);
    EXPECT_EQ(box.RowExpanderX[2], kNoGlyph);
}

// Fills a shown-to-be box with a three-level tree: folders and files, check states 0, 1 and 2,
// one folder collapsed, one row current.
void FillThreeLevelTree(ChengFengShuXingKuang1& box, int iconSide)
{
    box.ShowCheckBoxes = 1;
    box.FontName = u"微软雅黑";
    const WeiTuDuiXiangLei folder =
        SvgIcon("<path d=\"M1 4h5l1.5 1.5H15V14H1z\" fill=\"#E8B84A\" stroke=\"#A07818\"/>", iconSide);
    const WeiTuDuiXiangLei file =
        SvgIcon("<path d=\"M3 1h7l3 3v11H3z\" fill=\"#FFFFFF\" stroke=\"#5078B4\"/><path d=\"M5 7h6M5 10h6\" "
                "stroke=\"#5078B4\"/>",
                iconSide);
    ASSERT_FALSE(folder.IsEmpty());
    box.AutoRedraw = 0;
    const int32_t folderIcon = box.AddTreeBoxIcon(folder);
    const int32_t fileIcon = box.AddTreeBoxIcon(file);
    struct Row {
        const char16_t* text;
        int32_t level;
        bool folder;
        uint8_t flags, check;
    };
    // Flags 0 on 网络工具 hide its child 下载助手, so ten of the eleven rows are displayed.
    const Row rows[] = {{u"软件匣舟", 0, true, 3, 1},      {u"系统工具", 1, true, 2, 2},   {u"磁盘清理", 2, false, 0, 0},
                        {u"进程管理器", 2, false, 0, 1},   {u"网络工具", 1, true, 0, 0},   {u"下载助手", 2, false, 0, 0},
                        {u"媒体", 1, true, 2, 0},           {u"图片查看器", 2, false, 0, 1}, {u"音乐播放器", 2, false, 0, 0},
                        {u"文档", 0, true, 2, 0},           {u"说明.txt", 1, false, 0, 0}};
    for (const Row& row : rows)
        ASSERT_TRUE(box.AddTreeBoxItemAtLevel(row.text, row.folder ? folderIcon : fileIcon, 0, row.level));
    // rows[i] matches item i only if the box was empty before this call, because items are
    // appended in row order.
    for (int32_t i = 0; i < box.ItemCount; ++i) {
        ZhengShuShuZuLei pos;
        box.SetItem(i, std::nullopt, rows[i].flags, rows[i].check, pos, true);
    }
    // 图片查看器 becomes current; it is display row 6 because hidden item 5 comes before it.
    box.CurrentItem = 7;
    box.AutoRedraw = 1;
}

TEST_F(TreeBoxPaint, ScreenshotOfAThreeLevelTree)
{
    struct Shot {
        double scale;
        const char* file;
    };
    for (const Shot shot : {Shot{1.0, "tree_box_three_levels.png"}, Shot{2.0, "tree_box_three_levels_2x.png"}}) {
        ScaleGuard guard(shot.scale);
        TreeBoxTestForm scaled;
        // Set before ShowTreeBoxForm: the box takes its size when the form creates its children.
        scaled.boxWidth = 320;
        scaled.boxHeight = 260;
        FillThreeLevelTree(scaled.box, int(16 * shot.scale));
        ASSERT_TRUE(ShowTreeBoxForm(scaled));
        // The fresh pass below then runs with every store index complete.
        ASSERT_TRUE(WaitForCompleteIndexes(scaled.box));
        scaled.box.LayoutAndPaintTreeBox(-1);
        EXPECT_EQ(scaled.box.DisplayRowCount, 10); // 下载助手 is inside a collapsed folder
        EXPECT_EQ(scaled.box.RowItems.size(), 10u);
        // The partly marked box of 系统工具 and the marked one of 进程管理器 show their red mark.
        const int32_t mark = scaled.box.MarkSize;
        for (size_t row : {size_t(1), size_t(3)}) {
            // The row top plus half the spare height gives the top of a vertically centred mark;
            // display rows 1 and 3 are items 1 and 3, because hidden item 5 comes later.
            const int32_t y = scaled.box.Margin + int32_t(row) * (scaled.box.RowHeight + scaled.box.RowSpacing) +
                              (scaled.box.RowHeight - mark) / 2;
            EXPECT_TRUE(AnyPixel(scaled.box.DisplayCanvas, scaled.box.RowCheckX[row], y, scaled.box.RowCheckX[row] + mark,
                                 y + mark, 0x0000FF))
                << shot.file << " row " << row;
        }
        EXPECT_TRUE(SaveScreenshot(scaled.box.DisplayCanvas, shot.file));
    }
}
