// The colour chooser: start colours, Enter from every field, the grid's grey row and Ctrl,
// pasting and copying, pinning, the saturation bar, the spin ranges and the grid cache.
#include "dialogs/colour_chooser.h"
#include "dialogs/colour_conversions.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/dpi.h"
#include "framework/ui/input_state.h"
#include "framework/ui/window_form.h"

#include "../framework/ui/ui_wait.h"
#include "colour_chooser_run.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Each test runs at a DPI scale of 1.0 with an empty ColourGridCache, so cell geometry and cache
// counts do not depend on the machine or on earlier tests; TearDown puts the scale back.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedScale = DpiScale;
        DpiScale = 1.0;
        // Emptied so the cache-count checks in GridCacheKeptAtFullSaturationAndDroppedOtherwise
        // start from nothing, and no grid cached by an earlier test gets drawn.
        ColourGridCache.clear();
    }
    void TearDown() override
    {
        // Clears any injected key state, so a Ctrl reported as down cannot reach the next test if
        // a test ends before resetting it.
        SetInputStateForTests({});
        DpiScale = savedScale;
        Settle();
    }
    // A chooser window shown and laid out as RunColourChooser does, without its wait.
    static void Open(ChengFengYanSeXuanZeChuangKouLei& chooser, uint32_t initial = 0x3366CC)
    {
        // An ASSERT inside this void helper returns from Open only, so the calling test carries on
        // after a failed Open.
        ASSERT_TRUE(chooser.CreateFormWindow());
        chooser.SetControlVisible(true);
        // Layout needs a real client size, so it waits until the window reports a width before
        // laying out.
        ASSERT_TRUE(WaitUntil([&] { return chooser.GetClientWidth() > 0; }));
        chooser.LayoutColourChooser();
        ZhengShuShuZuLei esl;
        chooser.SetChooserColour(esl, initial, 0);
    }
    // The middle of grid cell (row, column) in the grid painter.
    static PointI CellMiddle(const ChengFengYanSeXuanZeChuangKouLei& chooser, int row, int column)
    {
        // Uses the same inputs the painter uses: the grid buffer's surface size and gap. The point
        // therefore lands inside the cell at any window size. Integer halves round down, so left
        // 10 and right 21 give x 15.
        const GridCell cell = ColourGridCell(row, column, chooser.gridBuffer.GetSurfaceWidth(),
                                             chooser.gridBuffer.GetSurfaceHeight(), chooser.gridGap);
        return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }
    double savedScale = 1.0;
};

// A snapshot of all eight edit texts, so whole before-and-after states can be compared.
struct Fields {
    CWString hex, decimal, r, g, b, e, s, l;
};
Fields Read(const ChengFengYanSeXuanZeChuangKouLei& c)
{
    return {c.hexEdit.GetControlText(), c.decimalEdit.GetControlText(), c.rEdit.GetControlText(),
            c.gEdit.GetControlText(),   c.bEdit.GetControlText(),       c.eEdit.GetControlText(),
            c.sEdit.GetControlText(),   c.lEdit.GetControlText()};
}

// Closing without a choice makes RunColourChooser return -1. The start colour is stored with red
// in the low byte: 0x0080FF has red FF, green 80 and blue 00, so it shows as #FF8000 and as
// decimal 16744448 (0xFF8000). A value with only the top byte set is expected to show #F0F0F0, not
// black.
TEST_F(ChooserTest, StartColoursAndClosingWithoutChoice)
{
    struct Case {
        uint32_t initial;
        const char16_t* hex;
        const char16_t* decimal;
    };
    for (const Case c : {Case{0xFFFFFFFF, u"#FFFFFF", u"16777215"}, Case{0xFF000000, u"#F0F0F0", u"15790320"},
                         Case{0x0080FF, u"#FF8000", u"16744448"}}) {
        WindowForm anchor;
        ASSERT_TRUE(anchor.CreateFormWindow());
        ChengFengYanSeXuanZeChuangKouLei chooser;
        Fields shown;
        EXPECT_EQ(RunColourChooserWith(chooser, anchor, c.initial,
                                       [&] {
                                           shown = Read(chooser);
                                           chooser.CloseForm(); // closed without a choice, as by losing activation
                                       }),
                  -1);
        EXPECT_EQ(shown.hex, CWString(c.hex));
        EXPECT_EQ(shown.decimal, CWString(c.decimal));
        // Each case gets its own anchor window, created and destroyed within the iteration.
        anchor.DestroyFormWindow();
    }
}

TEST_F(ChooserTest, EnterInAnyFieldChoosesTheDecimalFieldsColour)
{
    ChengFengYanSeXuanZeChuangKouLei probe;
    // Pointers to members let one loop run the same steps against each of the eight fields.
    edit_box ChengFengYanSeXuanZeChuangKouLei::*fields[] = {
        &ChengFengYanSeXuanZeChuangKouLei::rEdit, &ChengFengYanSeXuanZeChuangKouLei::gEdit,
        &ChengFengYanSeXuanZeChuangKouLei::bEdit, &ChengFengYanSeXuanZeChuangKouLei::eEdit,
        &ChengFengYanSeXuanZeChuangKouLei::sEdit, &ChengFengYanSeXuanZeChuangKouLei::lEdit,
        &ChengFengYanSeXuanZeChuangKouLei::hexEdit, &ChengFengYanSeXuanZeChuangKouLei::decimalEdit};
    for (auto field : fields) {
        ChengFengYanSeXuanZeChuangKouLei chooser;
        Open(chooser);
        chooser.decimalEdit.SetControlText(u"255"); // 0x0000FF as red-high: blue
        // Whatever the focused field shows, the decimal field decides.
        if (&(chooser.*field) != &chooser.decimalEdit)
            (chooser.*field).SetControlText(u"7");
        // Set again, because writing 7 into another field may have rewritten the decimal field
        // through the chooser's syncing.
        chooser.decimalEdit.SetControlText(u"255");
        (chooser.*field).KeyDown.Raise(chooser.*field, kVkReturn, 0);
        // Decimal 255 is shown RGB #0000FF; with red stored in the low byte, that becomes
        // 0xFF0000.
        EXPECT_EQ(chooser.resultColour, 0xFF0000);
        // After Enter the chooser must be hidden or have no window.
        EXPECT_FALSE(chooser.IsControlVisible() && chooser.HasWindow() && chooser.Widget()->isVisible());
    }
}

TEST_F(ChooserTest, RowTwentyNineIsGreyAndCtrlFreezesTheHover)
{
    ChengFengYanSeXuanZeChuangKouLei chooser;
    Open(chooser);
    // The columns include both ends of the row, 0 and 29.
    for (int column : {0, 7, 15, 29}) {
        const PointI at = CellMiddle(chooser, 29, column);
        chooser.PaintColourGrid(at.x, at.y);
        EXPECT_EQ(chooser.markedRow, 29);
        // Every probed cell of row 29 reports 240 as the first hover value, and R, G and B read
        // equal.
        EXPECT_EQ(chooser.hoverEsl[0], 240);
        const Fields f = Read(chooser);
        EXPECT_EQ(f.r, f.g) << column;
        EXPECT_EQ(f.g, f.b) << column;
    }
    const Fields before = Read(chooser);
    // Reports Ctrl as held: the key callback returns true only for kVkControl.
    SetInputStateForTests({{}, [](int key) { return key == kVkControl; }});
    const PointI other = CellMiddle(chooser, 3, 10);
    // While Ctrl is held, hovering over another cell leaves the mark and the fields as they were.
    chooser.PaintColourGrid(other.x, other.y);
    EXPECT_EQ(chooser.markedRow, 29);
    EXPECT_EQ(Read(chooser).hex, before.hex);
    SetInputStateForTests({});
    // Once Ctrl is released, the same hover moves the mark to row 3, column 10.
    chooser.PaintColourGrid(other.x, other.y);
    EXPECT_EQ(chooser.markedRow, 3);
    EXPECT_EQ(chooser.markedColumn, 10);
    EXPECT_NE(Read(chooser).hex, before.hex);
    // The marked cell is drawn enlarged onto the visible grid.
    const GridCell cell = ColourGridCell(3, 10, chooser.gridBuffer.GetSurfaceWidth(), chooser.gridBuffer.GetSurfaceHeight(),
                                         chooser.gridGap);
    // Half a gap to the left of the cell lies between cells. It carries this colour only because
    // the marked cell is drawn larger than its slot.
    EXPECT_EQ(chooser.gridPainter.GetPixelColour(cell.left - chooser.gridGap / 2, cell.top), 0x999999u);
}

TEST_F(ChooserTest, PastingTriplesAppliesAllThreeValues)
{
    ChengFengYanSeXuanZeChuangKouLei chooser;
    Open(chooser, 0x123456);
    struct Case {
        const char16_t* clipboard;
        bool rgb;
        const char16_t* hex; // nullptr: refused, fields unchanged
        const char16_t* first;
    };
    // 300 is kept as text in the red field, while the colour wraps: 300 - 256 = 44 = 0x2C, giving
    // #2C0000. Two values or four are refused.
    const Case cases[] = {
        {u"300,0,0", true, u"#2C0000", u"300"},
        // The third value equals what its field already shows: the colour still follows the paste.
        {u"10,20,0", true, u"#0A1400", u"10"},
        {u"RGB (0, 128 ,255)", true, u"#0080FF", u"0"},
        {u"ESL (160,240,120)", false, u"#0000FF", u"160"},
        {u"(80, 240, 120)", false, u"#00FF00", u"80"},
        {u"RGB (1,2)", true, nullptr, nullptr},
        {u"1,2,3,4", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetClipboardText(c.clipboard));
        const Fields before = Read(chooser);
        // The label chooses the parser: rgbLabel for RGB, eslLabel for ESL. The cast gives both
        // branches of the conditional one type.
        chooser.PasteIntoChooser(c.rgb ? static_cast<WindowControl&>(chooser.rgbLabel) : chooser.eslLabel);
        // Adds the clipboard text to any failure message.
        const auto at = ::testing::Message() << Utf8FromText(c.clipboard);
        if (c.hex) {
            EXPECT_EQ(chooser.hexEdit.GetControlText(), CWString(c.hex)) << at;
            EXPECT_EQ((c.rgb ? chooser.rEdit : chooser.eEdit).GetControlText(), CWString(c.first)) << at;
        } else {
            EXPECT_EQ(Read(chooser).hex, before.hex) << at;
            EXPECT_EQ(Read(chooser).r, before.r) << at;
            // A refused paste leaves the fields alone and puts a notice into the caption.
            EXPECT_NE(chooser.currentColourLabel.GetControlText().find(c.rgb ? u"RGB不合规" : u"ESL不合规"), CWString::npos) << at;
        }
    }
    // Decimal and hex labels paste into their fields, and copying gives the fields back.
    ASSERT_TRUE(SetClipboardText(u"#00FF00"));
    chooser.PasteIntoChooser(chooser.hexLabel);
    EXPECT_EQ(chooser.gEdit.GetControlText(), u"255");
    chooser.CopyFromChooser(chooser.rgbLabel);
    EXPECT_EQ(GetClipboardText(), u"RGB (0,255,0)");
    chooser.CopyColourValue(chooser.hexEdit);
    // Copying from the hex field gives a 0x prefix where the field shows #.
    EXPECT_EQ(GetClipboardText(), u"0x00FF00");
    chooser.decimalEdit.SetControlText(u"255");
    chooser.CopyColourValue(chooser.decimalEdit);
    // Decimal 255 is shown RGB #0000FF; it copies as the stored value 0xFF0000, which is 16711680.
    EXPECT_EQ(GetClipboardText(), u"16711680");
}

TEST_F(ChooserTest, PinningKeepsTheShownValues)
{
    ChengFengYanSeXuanZeChuangKouLei chooser;
    Open(chooser);
    const PointI a = CellMiddle(chooser, 5, 5), b = CellMiddle(chooser, 20, 12);
    chooser.PaintColourGrid(a.x, a.y);
    // The first right click pins the hovered colour, and the caption gains the pin marker.
    chooser.TogglePin(a.x, a.y);
    EXPECT_EQ(chooser.pinned, 1);
    EXPECT_NE(chooser.currentColourLabel.GetControlText().find(u"已钉"), CWString::npos);
    const CWString pinnedHex = chooser.hexEdit.GetControlText();
    // While pinned, hovering over another cell does not change the fields.
    chooser.PaintColourGrid(b.x, b.y);
    EXPECT_EQ(chooser.hexEdit.GetControlText(), pinnedHex);
    // A right click on another colour pins that one; on the same colour it unpins.
    chooser.TogglePin(b.x, b.y);
    EXPECT_EQ(chooser.pinned, 1);
    EXPECT_NE(chooser.hexEdit.GetControlText(), pinnedHex);
    chooser.TogglePin(b.x, b.y);
    EXPECT_EQ(chooser.pinned, 0);
}

TEST_F(ChooserTest, SaturationBarAndSpinRanges)
{
    ChengFengYanSeXuanZeChuangKouLei chooser;
    Open(chooser);
    // The bar runs inverted: saturation is 241 minus the position, so 241 gives 0 and 100 gives
    // 141.
    chooser.saturationBar.SetScrollPosition(241);
    EXPECT_EQ(chooser.gridSaturation, 0);
    const CWString caption = chooser.currentColourLabel.GetControlText();
    // The caption ends with the grid's saturation, here 0.
    EXPECT_EQ(caption.substr(caption.size() - 5), u" 饱和度0");
    const PointI middle = CellMiddle(chooser, 2, 9);
    // At saturation 0, a grid cell away from the grey row is grey as well.
    const ColorRef grey = chooser.gridPainter.GetPixelColour(middle.x, middle.y);
    EXPECT_EQ(RedOf(grey), GreenOf(grey));
    EXPECT_EQ(GreenOf(grey), BlueOf(grey));
    EXPECT_EQ(chooser.sEdit.GetControlText(), u"0");

    struct Spin {
        edit_box ChengFengYanSeXuanZeChuangKouLei::*field;
        const char16_t* start;
        int step;
        const char16_t* end;
    };
    using C = ChengFengYanSeXuanZeChuangKouLei;
    // Steps clamp to each field's range: R and B to 0 to 255, E and L to 240. An S of 300 stepped
    // down comes out at 240, so the value is clamped as well as stepped.
    for (const Spin s : {Spin{&C::rEdit, u"254", 1, u"255"}, Spin{&C::rEdit, u"255", 1, u"255"}, Spin{&C::bEdit, u"0", -1, u"0"},
                         Spin{&C::eEdit, u"240", 1, u"240"}, Spin{&C::lEdit, u"239", 1, u"240"}, Spin{&C::sEdit, u"300", -1, u"240"}}) {
        (chooser.*s.field).SetControlText(s.start);
        chooser.StepSpinField(chooser.*s.field, s.step);
        EXPECT_EQ((chooser.*s.field).GetControlText(), CWString(s.end)) << Utf8FromText(s.start);
    }
    // The spin buttons beside the fields: the upper half steps up, the lower half down.
    chooser.gEdit.SetControlText(u"10");
    // Index 1 is the spin button for gEdit.
    painter& gSpin = chooser.spinButtons[1];
    gSpin.LeftButtonDown.Raise(gSpin, 3, 1, 0);
    gSpin.LeftDoubleClick.Raise(gSpin, 3, 1, 0);
    // A press and then a double click in the upper half count as two steps: 10 becomes 12.
    EXPECT_EQ(chooser.gEdit.GetControlText(), u"12");
    // A press two pixels above the bottom falls in the lower half and steps down to 11.
    gSpin.LeftButtonDown.Raise(gSpin, 3, gSpin.GetClientHeight() - 2, 0);
    EXPECT_EQ(chooser.gEdit.GetControlText(), u"11");
    EXPECT_EQ(GreenOf(HexTextToColor(chooser.hexEdit.GetControlText())), 11);
}

TEST_F(ChooserTest, GridCacheKeptAtFullSaturationAndDroppedOtherwise)
{
    uint32_t key = 0;
    {
        ChengFengYanSeXuanZeChuangKouLei chooser;
        Open(chooser);
        const JuXingLei outer = chooser.GetWindowScreenRect();
        // The key packs the outer window's width and height into one value, so choosers of the
        // same outer size share an entry.
        key = MakeLongFromWords(uint32_t(outer.Width()), uint32_t(outer.Height()));
        ASSERT_EQ(ColourGridCache.count(key), 1u);
        chooser.DestroyFormWindow();
        // At full saturation, the cached grid outlives the window.
        EXPECT_EQ(ColourGridCache.count(key), 1u);
    }
    {
        // The next chooser of that size draws from the cache: mark a pixel of the cached grid.
        ColourGridCache[key].SetPixelArgb(1, 1, 0xFF123456);
        ChengFengYanSeXuanZeChuangKouLei chooser;
        Open(chooser);
        // The ARGB 0xFF123456 reads back with red in the low byte: 0x563412.
        EXPECT_EQ(chooser.gridPainter.GetPixelColour(1, 1), 0x563412u);
        chooser.saturationBar.SetScrollPosition(100);
        EXPECT_EQ(chooser.gridSaturation, 141);
        EXPECT_EQ(ColourGridCache.count(key), 1u) << "redrawn and cached at the new saturation";
        chooser.DestroyFormWindow();
        // A grid cached at a saturation other than full is dropped when the window is destroyed.
        EXPECT_EQ(ColourGridCache.count(key), 0u);
    }
}
} // namespace
