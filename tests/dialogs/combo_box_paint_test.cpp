// Geometry and painting of the combo box: list height and direction at two scales (empty lists
// too), the scroll bar's range, the drop button's squares, row numbers, swatches, and screenshots
// of the combo box and the colour chooser.
#include "colour_chooser_run.h"
#include "combo_box_test_form.h"

#include "dialogs/colour_chooser.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <vector>

namespace {
// Builds item text for count rows joined by CR LF, each row holding its 1-based number. Zero rows
// gives empty text, which the geometry cases use for an empty list.
CWString Rows(int count)
{
    CWString text;
    for (int i = 0; i < count; ++i)
        text += (i ? u"\r\n" : u"") + CWString(u"第") + TextFromInteger(i + 1) + u"行 item";
    return text;
}

TEST(ComboGeometry, RowHeightNeverFallsBelowOnePixel)
{
    ChengFengZuGeKuang1 combo; // no window: no text height
    combo.spacing = 0;
    // With no window the text height is zero, and the spacing is zero too, so the row height is
    // held at 1; a 10-pixel list then shows 10 rows.
    EXPECT_EQ(combo.GetRowHeight(), 1);
    combo.listHeight = 10;
    EXPECT_EQ(combo.GetVisibleRowCount(), 10);
}

TEST(ComboGeometry, ListHeightAndDirectionAtTwoScales)
{
    struct Case {
        double scale;
        int rows;
        int formHeight, comboTop; // design pixels
        bool upward;
        const char* expect; // "full", "clipped", "zero"
    };
    // Form height and combo top are in design pixels, so the same room is tested at both scales.
    // In the last pair a 28-pixel form holds only the 28-pixel face at top 0, leaving no room
    // above or below.
    const Case cases[] = {
        {1.0, 3, 300, 20, false, "full"},      {2.0, 3, 300, 20, false, "full"},
        {1.0, 0, 300, 20, false, "full"},      {2.0, 0, 300, 20, false, "full"},
        {1.0, 3, 300, 250, true, "full"},      {2.0, 3, 300, 250, true, "full"},   // fits only above
        {1.0, 40, 300, 60, false, "clipped"},  {2.0, 40, 300, 60, false, "clipped"}, // more room below
        {1.0, 40, 300, 200, true, "clipped"},  {2.0, 40, 300, 200, true, "clipped"}, // more room above
        {1.0, 3, 28, 0, true, "zero"},         {2.0, 3, 28, 0, true, "zero"},       // no room at all
    };
    for (const Case& c : cases) {
        ScaleGuard scale(c.scale);
        ComboTestForm form;
        form.formHeight = c.formHeight;
        form.comboTop = c.comboTop;
        form.combo.SetItemsText(Rows(c.rows));
        ASSERT_TRUE(ShowComboForm(form));
        ChengFengZuGeKuang1& combo = form.combo;
        const auto at = ::testing::Message() << "scale " << c.scale << " rows " << c.rows << " top " << c.comboTop;
        // Read before opening so the later check proves that opening does not move the control.
        const int top = combo.GetControlTop();
        const int available = form.GetClientHeight();
        combo.ToggleDropDown();
        ASSERT_EQ(combo.isOpen, 1) << at;
        EXPECT_EQ(combo.faceHeight, DesignToPixels(28)) << at;
        EXPECT_EQ(combo.opensUpward != 0, c.upward) << at;
        // A list that fits is every row plus one scaled spacing; with zero rows that is the
        // spacing alone.
        const int full = c.rows * combo.GetRowHeight() + ScaleByDpi(combo.spacing);
        // A clipped list fills the room on its side. Opening upward, that room is the control's
        // top. Opening downward, it is the client height less the face height and the top.
        if (std::string(c.expect) == "full")
            EXPECT_EQ(combo.listHeight, full) << at;
        else if (std::string(c.expect) == "zero")
            EXPECT_EQ(combo.listHeight, 0) << at;
        else
            EXPECT_EQ(combo.listHeight, c.upward ? top : available - combo.faceHeight - top) << at;
        // While the list is open, the control's client area covers the face and the list together.
        EXPECT_EQ(combo.ComboClientHeight(), combo.faceHeight + combo.listHeight) << at;
        // The list window lies against the face, on the side it opens to.
        if (combo.listHeight > 0) {
            const JuXingLei face = combo.GetWindowScreenRect();
            const JuXingLei list = combo.listWindow.GetWindowScreenRect();
            EXPECT_EQ(list.left, face.left) << at;
            EXPECT_EQ(list.Height(), combo.listHeight) << at;
            EXPECT_EQ(c.upward ? list.bottom : list.top, c.upward ? face.top : face.bottom) << at;
        }
        // The control itself keeps its place and face height.
        EXPECT_EQ(combo.GetControlTop(), top) << at;
        EXPECT_EQ(combo.GetControlHeight(), combo.faceHeight) << at;
        // The form is destroyed and settled inside the iteration, while its ScaleGuard is still in
        // force.
        form.DestroyFormWindow();
        Settle();
    }
}

TEST(ComboGeometry, ScrollBarRangeAndPosition)
{
    for (double s : {1.0, 2.0}) {
        ScaleGuard scale(s);
        ComboTestForm form;
        form.combo.SetItemsText(Rows(50));
        ASSERT_TRUE(ShowComboForm(form));
        ChengFengZuGeKuang1& combo = form.combo;
        combo.ToggleDropDown();
        // Read after opening, since the visible row count follows from the list height chosen
        // then.
        const int visible = combo.GetVisibleRowCount();
        ASSERT_TRUE(combo.scrollBar);
        EXPECT_TRUE(combo.scrollBar->IsControlVisible());
        EXPECT_EQ(combo.scrollBar->total, 50);
        // Scroll positions reach total - visible + 1, and position p puts row p - 1 at the top:
        // position 7 shows row 6 first.
        EXPECT_EQ(combo.scrollBar->maximum, 50 - visible + 1);
        EXPECT_EQ(combo.scrollBar->GetControlHeight(), combo.listHeight);
        combo.scrollBar->SetScrollPosition(7);
        EXPECT_EQ(combo.firstVisibleRow, 6);
        // Closing and opening at the current row scrolls it into view.
        combo.ToggleDropDown();
        combo.SetCurrentItem(40);
        combo.ToggleDropDown();
        // Reopening with row 40 current scrolls just far enough that row 40 is the last visible
        // row.
        EXPECT_EQ(combo.firstVisibleRow, 40 - visible + 1);
        combo.ToggleDropDown();
        EXPECT_FALSE(combo.scrollBar->IsControlVisible());
        form.DestroyFormWindow();
        Settle();
    }
}

TEST(ComboPaint, DropButtonSquares)
{
    ScaleGuard scale(1.0);
    ComboTestForm form;
    ASSERT_TRUE(ShowComboForm(form));
    ChengFengZuGeKuang1& combo = form.combo;
    ASSERT_EQ(combo.faceHeight, 28);
    // Unit 7, gap 1: squares at y = (28 - 21 - 2) / 2 = 2, 10, 18; x from W - 3 - 7.
    const int x = combo.GetDropButtonLeft();
    EXPECT_EQ(x, combo.GetClientWidth() - 3 - 7);
    for (int y : {2, 10, 18}) {
        // Each square's corner pixel and centre pixel are checked against fixed colours of the
        // closed state.
        EXPECT_EQ(combo.faceCanvas.GetPixelColour(x, y), 0xAD9EB1u) << y;
        EXPECT_EQ(combo.faceCanvas.GetPixelColour(x + 3, y + 3), 0xFFF2FAu) << y;
    }
    // Row 9 lies between the first square, which covers rows 2 to 8, and the second square, which
    // starts at row 10.
    EXPECT_EQ(combo.faceCanvas.GetPixelColour(x + 3, 9), 0xECECECu) << "the gap shows the face";
    combo.ToggleDropDown();
    EXPECT_EQ(combo.faceCanvas.GetPixelColour(x + 3, 13), 0x1981F4u) << "open: hot colours";
    // Below a face height of 4 no button is drawn.
    combo.ToggleDropDown();
    // Only the height changes, to 3. The resize lands later, hence the wait before redrawing.
    combo.MoveControl(kKeepPosition, kKeepPosition, kKeepSize, 3);
    ASSERT_TRUE(WaitUntil([&] { return combo.faceHeight == 3; }));
    combo.RedrawComboBox();
    // No pixel of row 1 across the button area has the squares' inner colour.
    for (int px = combo.GetDropButtonLeft(); px < combo.GetClientWidth() - 1; ++px)
        EXPECT_NE(combo.faceCanvas.GetPixelColour(px, 1), 0xFFF2FAu);
}

TEST(ComboPaint, NumberedRowsStartAtOneOnEveryPage)
{
    ScaleGuard scale(1.0);
    ComboTestForm form;
    form.combo.numberRows = 1;
    // There are thirteen rows with one separator, and 12 rows get numbers, so the separator takes
    // none. The 120-pixel form makes the list scroll.
    form.combo.SetItemsText(u"a\r\nb\r\n[-]\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl");
    form.formHeight = 120;
    ASSERT_TRUE(ShowComboForm(form));
    ChengFengZuGeKuang1& combo = form.combo;
    std::vector<CWString> drawn;
    combo.ToggleDropDown();
    EXPECT_EQ(combo.numberedRowCount, 12);
    ASSERT_TRUE(combo.scrollBar && combo.scrollBar->IsControlVisible());
    // The first row of the page reads "01." whichever row it is: compare the first text pixels of
    // the first page with those of a page scrolled by five (both start with "01.").
    auto firstRowPixels = [&] {
        std::vector<ColorRef> pixels;
        // The first row starts below the face plus one scaled spacing. Twenty columns are sampled
        // from the left spacing.
        const int y0 = combo.faceHeight + ScaleByDpi(combo.spacing);
        for (int y = y0; y < y0 + combo.textHeight; ++y)
            for (int x = ScaleByDpi(combo.spacing); x < ScaleByDpi(combo.spacing) + 20; ++x)
                pixels.push_back(combo.bufferCanvas.GetPixelColour(x, y));
        return pixels;
    };
    const auto firstPage = firstRowPixels();
    // Position 6 scrolls the list by five rows, so the top row is now row 5 and still reads 01.
    combo.scrollBar->SetScrollPosition(6);
    EXPECT_EQ(combo.firstVisibleRow, 5);
    EXPECT_EQ(firstRowPixels(), firstPage);
    // Keeps the comparison from passing on blank pixels: the sampled area must hold some non-white
    // ink.
    EXPECT_TRUE(std::any_of(firstPage.begin(), firstPage.end(), [](ColorRef c) { return c != 0xFFFFFF; }));
}

TEST(ComboPaint, SwatchesShowTheirColourAndContrastingText)
{
    ScaleGuard scale(1.0);
    ComboTestForm form;
    form.combo.colourMode = 1;
    form.combo.currentColour = 0x00FF00;
    // Value -2 shows the current colour, -1 shows white and 0 shows black, one row each.
    form.combo.SetItemsText(u"当前|-2\r\n白|-1\r\n黑|0");
    ASSERT_TRUE(ShowComboForm(form));
    ChengFengZuGeKuang1& combo = form.combo;
    combo.ToggleDropDown();
    // Swatches are sampled 12 pixels in from the right edge and 3 pixels below the text top of
    // each row.
    const int x = combo.GetClientWidth() - 12;
    const int rowHeight = combo.GetRowHeight();
    const int top = combo.faceHeight + ScaleByDpi(combo.spacing) + (rowHeight - combo.textHeight) / 2;
    EXPECT_EQ(combo.bufferCanvas.GetPixelColour(x, top + 3), 0x00FF00u);
    EXPECT_EQ(combo.bufferCanvas.GetPixelColour(x, top + rowHeight + 3), 0xFFFFFFu);
    EXPECT_EQ(combo.bufferCanvas.GetPixelColour(x, top + 2 * rowHeight + 3), 0x000000u);
    // The black swatch's text is white.
    bool white = false;
    // Scans the left text area of the black row for any white pixel.
    for (int px = 10; px < 40; ++px)
        for (int py = top + 2 * rowHeight; py < top + 2 * rowHeight + combo.textHeight; ++py)
            white = white || combo.bufferCanvas.GetPixelColour(px, py) == 0xFFFFFFu;
    EXPECT_TRUE(white);
    // In colour mode the face's tip contains kComboColourTip.
    EXPECT_NE(combo.faceCanvas.GetControlTip().find(kComboColourTip), CWString::npos);
}

// ---- Screenshots

// The form with the open list window drawn where it lies on the screen.
QImage GrabWithList(ComboTestForm& form)
{
    // Pending paints run first so the grab shows the current state.
    QCoreApplication::processEvents();
    QImage shot = form.Widget()->grab().toImage();
    ChengFengZuGeKuang1& combo = form.combo;
    // The list is its own top-level window, so a grab of the form misses it. It is painted in at
    // its offset from the form's client origin.
    if (combo.isOpen && combo.listWindow.HasWindow() && combo.listWindow.IsControlVisible()) {
        const JuXingLei list = combo.listWindow.GetWindowScreenRect();
        const JuXingLei client = form.GetClientScreenRect();
        QPainter painter(&shot);
        painter.drawImage(list.left - client.left, list.top - client.top, combo.listWindow.Widget()->grab().toImage());
    }
    return shot;
}

ByteBuffer IconSvg(const char* colour)
{
    // A 16 by 16 SVG with one circle filled in the given CSS colour, used for the icon rows.
    return ByteBuffer(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"")
                      + colour + "\"/></svg>");
}

TEST(ComboScreenshots, ClosedOpenIconsColourAndChooser)
{
    for (double s : {1.0, 2.0}) {
        ScaleGuard scale(s);
        // The scale goes into each file name so the two runs keep separate files.
        const std::string suffix = s == 1.0 ? "1x" : "2x";
        struct Shot {
            const char* name;
            int mode; // 0 plain, 1 icons, 2 colour
            bool open;
            std::vector<QColor> inList; // what the open list shows: the icons, the swatches
        };
        const QColor blue(0x30, 0x70, 0xE0), orange(0xF0, 0x80, 0x20);
        for (const Shot& shot : {Shot{"closed", 0, false, {}}, Shot{"open", 0, true, {}},
                                 Shot{"open-icons", 1, true, {blue, orange}},
                                 Shot{"open-colour", 2, true, {QColor(0, 0xFF, 0), QColor(0, 0, 0xFF)}}}) {
            ComboTestForm form;
            ChengFengZuGeKuang1& combo = form.combo;
            if (shot.mode == 2) {
                // ColorRef values have red in the low byte: 255 is red, 65280 green and 16711680
                // blue. That is why the open-colour shot looks for QColor green and blue.
                // SetCurrentColour(255) gives the face the red swatch checked below.
                combo.colourMode = 1;
                combo.currentColour = 0x3366CC;
                combo.SetItemsText(u"其他颜色...|-2\r\n红色|255\r\n绿色|65280\r\n蓝色|16711680\r\n黑色|0\r\n白色|-1");
                combo.SetCurrentColour(255);
            } else {
                combo.SetComboCaption(u"命令：");
                // Plain mode numbers its rows; icon mode does not.
                combo.numberRows = shot.mode == 0 ? 1 : 0;
                combo.SetItemsText(u"打开记事本|0|0\r\n打开计算器|0|1\r\n[-]\r\n灰色的行|0|0||1\r\n"
                                   u"很长很长很长很长很长很长很长很长很长的一行文字|0|1\r\n最后一行|0|0");
                combo.SetCurrentItem(1);
            }
            ASSERT_TRUE(ShowComboForm(form));
            if (shot.mode == 1) {
                ByteBuffer blue = IconSvg("#3070E0"), orange = IconSvg("#F08020");
                // Pictures are set after the form is shown, sized to the text height, and the box
                // is redrawn so they appear.
                combo.itemIcons.SetPicture(0, 0, blue, combo.textHeight, combo.textHeight, true);
                combo.itemIcons.SetPicture(1, 0, orange, combo.textHeight, combo.textHeight, true);
                combo.RedrawComboBox();
            }
            if (shot.open) {
                combo.ToggleDropDown();
                // Hovering over row 4 puts a hover highlight into the shot.
                MoveOver(combo, 40, RowMiddle(combo, 4));
            }
            const std::string file = std::string("combo-") + shot.name + "-" + suffix + ".png";
            const QImage picture = GrabWithList(form);
            EXPECT_TRUE(SaveScreenshot(picture, file)) << file;
            // What a blank form would not show: the face's text or its red swatch, and below the face
            // the open list's rows with their pictures (nothing there while it is closed).
            const QRect face = RectInWindow(combo, form);
            // Everything below the face down to the bottom of the image, where only an open list
            // can draw.
            const QRect below(face.left(), face.bottom() + 1, face.width(), picture.height() - face.bottom() - 1);
            const auto isRed = [](QColor c) { return c == QColor(0xFF, 0, 0); };
            EXPECT_TRUE(shot.mode == 2 ? AnyPixelIn(picture, face, isRed) : AnyPixelIn(picture, face, IsDarkInk)) << file;
            // Dark ink below the face appears exactly when the list is open.
            EXPECT_EQ(AnyPixelIn(picture, below, IsDarkInk), shot.open) << file;
            for (const QColor& colour : shot.inList)
                EXPECT_TRUE(AnyPixelIn(picture, below, [&](QColor c) { return c == colour; }))
                    << file << " " << colour.name().toStdString();
            // Clears the cursor state injected by MoveOver before the next shot.
            SetInputStateForTests({});
            form.DestroyFormWindow();
            Settle();
        }

        // The chooser, shown beside a combo box and grabbed while it runs.
        ComboTestForm form;
        ASSERT_TRUE(ShowComboForm(form));
        ChengFengYanSeXuanZeChuangKouLei chooser;
        bool saved = false;
        QImage picture;
        QRect current, grid;
        // The callback runs while the chooser is shown. Destroying the chooser inside the callback
        // ends the run with no choice, and RunColourChooserWith then returns -1.
        EXPECT_EQ(RunColourChooserWith(chooser, form.combo, 0x3366CC,
                                       [&] {
                                           // Paints the grid for a point at half its width and a
                                           // third of its height, then grabs it.
                                           chooser.PaintColourGrid(chooser.gridPainter.GetClientWidth() / 2,
                                                                   chooser.gridPainter.GetClientHeight() / 3);
                                           picture = chooser.Widget()->grab().toImage();
                                           saved = SaveScreenshot(picture, "chooser-" + suffix + ".png");
                                           current = RectInWindow(chooser.currentColourLabel, chooser);
                                           grid = RectInWindow(chooser.gridPainter, chooser);
                                           chooser.DestroyFormWindow();
                                       }),
                  -1);
        EXPECT_TRUE(saved);
        // The colour it was opened with beside the grid's saturated reds and blues.
        EXPECT_TRUE(AnyPixelIn(picture, current, [](QColor c) { return c == QColor(0xCC, 0x66, 0x33); })) << suffix;
        EXPECT_TRUE(AnyPixelIn(picture, grid, [](QColor c) { return c.red() > 0xE0 && c.green() < 0x40 && c.blue() < 0x40; }))
            << suffix;
        EXPECT_TRUE(AnyPixelIn(picture, grid, [](QColor c) { return c.blue() > 0xE0 && c.red() < 0x40 && c.green() < 0x40; }))
            << suffix;
        form.DestroyFormWindow();
        Settle();
    }
}
} // namespace

namespace {
TEST(ComboPaint, OverLongRowShowsItsTextAsTheTipAndLeavingRestoresTheBaseTip)
{
    ScaleGuard scale(1.0);
    ComboTestForm form;
    const CWString longRow = u"很长很长很长很长很长很长很长很长很长很长很长很长很长很长的一行";
    // One short row and one row too long for the list width. With addressMode 1 the face tip
    // carries extra right-click text.
    form.combo.SetItemsText(u"短\r\n" + longRow);
    form.combo.addressMode = 1;
    ASSERT_TRUE(ShowComboForm(form));
    ChengFengZuGeKuang1& combo = form.combo;
    combo.SetComboTooltip(u"基础");
    EXPECT_EQ(combo.faceCanvas.GetControlTip(), u"基础（右击可以打开网址）");
    combo.ToggleDropDown();
    MoveOver(combo, 20, RowMiddle(combo, 0));
    // A row that fits shows no tip. The long row puts its own text on both the face canvas and the
    // list canvas, while the base tip waits in savedTooltip.
    EXPECT_EQ(combo.faceCanvas.GetControlTip(), u"");
    MoveOver(combo, 20, RowMiddle(combo, 1));
    EXPECT_EQ(combo.faceCanvas.GetControlTip(), longRow);
    EXPECT_EQ(combo.listWindow.listCanvas.GetControlTip(), longRow);
    EXPECT_EQ(combo.savedTooltip, u"基础");
    MoveOver(combo, 20, 5); // back on the face: no row hovered
    EXPECT_EQ(combo.hoverRow, -1);
    // Leaving the rows restores the base tip without the address text and empties savedTooltip.
    EXPECT_EQ(combo.faceCanvas.GetControlTip(), u"基础");
    EXPECT_TRUE(combo.savedTooltip.empty());
    SetInputStateForTests({});
}

TEST(ComboPaint, RowPicturesLetTheRowShowAroundThem)
{
    ScaleGuard scale(1.0);
    ComboTestForm form;
    form.combo.SetItemsText(u"甲\r\n乙");
    ASSERT_TRUE(ShowComboForm(form));
    ChengFengZuGeKuang1& combo = form.combo;
    // A red disc on a transparent square, as the pictures drawn from SVG are.
    ByteBuffer disc("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"#FF0000\"/></svg>");
    // A return value of 0 is treated as success.
    ASSERT_EQ(combo.itemIcons.SetPicture(0, 0, disc, 16, 16, true), 0);
    combo.ToggleDropDown();
    ASSERT_EQ(combo.isOpen, 1);
    const int gap = ScaleByDpi(combo.spacing);
    const int rowHeight = combo.GetRowHeight();
    // Each place should show the disc over its own background: 0xECECEC on the face and white on
    // the list row.
    const struct {
        const char* name;
        int top, height;
        ColorRef background;
    } places[] = {
        {"face", 0, combo.faceHeight, 0xECECEC},
        {"list row 1", combo.faceHeight + gap + rowHeight, rowHeight, 0xFFFFFF},
    };
    for (const auto& place : places) {
        // The picture is drawn one pixel in from the left spacing and centred vertically. For a
        // 28-pixel face, y = 1 + 6 = 7. Its corner, outside the disc, shows the background.
        const int x = gap + 1, y = place.top + 1 + (place.height - 16) / 2;
        EXPECT_EQ(combo.bufferCanvas.GetPixelColour(x + 1, y + 1), place.background) << place.name << ": a corner";
        EXPECT_EQ(combo.bufferCanvas.GetPixelColour(x + 8, y + 8), 0x0000FFu) << place.name << ": the disc";
    }
}

TEST(ComboPaint, FaceWithoutRowsShowsPictureZero)
{
    ScaleGuard scale(1.0);
    ComboTestForm form;
    ASSERT_TRUE(ShowComboForm(form));
    ChengFengZuGeKuang1& combo = form.combo;
    ByteBuffer red("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\" fill=\"#FF0000\"/></svg>");
    ASSERT_EQ(combo.itemIcons.SetPicture(0, 0, red, 16, 16, true), 0);
    combo.RedrawComboBox();
    // With no rows the face still draws picture 0; x and y point at the centre of the 16-pixel
    // square.
    const int x = ScaleByDpi(combo.spacing) + 1 + 8, y = 1 + (combo.faceHeight - 16) / 2 + 8;
    EXPECT_EQ(combo.faceCanvas.GetPixelColour(x, y), 0x0000FFu);
}
} // namespace
