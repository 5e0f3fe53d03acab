/*
 * Runs the pop-up colour chooser: RunColourChooser places and shows the window, then spins a local
 * message loop until the window is destroyed, and returns resultColour. Every edit field, the
 * hovered grid square, the saturation bar and the clipboard labels feed a colour into
 * SetChooserColour, which rewrites the other representations and recolours the current-colour
 * label. The flag updating stops the field writes it makes from feeding back into it. The 30 x 30
 * grid is drawn off screen in gridBuffer, copied to the visible gridPainter, and cached per outer
 * window size in ColourGridCache. Colours are held with red in the low byte, while the decimal
 * field shows red in the high byte.
 */
#include "dialogs/colour_chooser.h"

#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "dialogs/colour_conversions.h"
#include "dialogs/combo_items.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/dpi.h"
#include "framework/ui/input_state.h"
#include "framework/ui/messages.h"
#include "framework/core/text_pieces.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// One grid bitmap per outer window size, keyed by GridKey and shared by every chooser. The key
// holds no saturation, so only full-saturation grids are left in it when a window is destroyed.
ZhengShuDaoDuiXiangHaXiBiao ColourGridCache;

namespace {
constexpr char16_t kFieldFont[] = u"微软雅黑, 11, 0, 0, 0, 0, 0";
constexpr char16_t kLabelFont[] = u"微软雅黑, 9, 0, 0, 0, 0, 0";
// Pen colour of the square outlines, also used by DrawGridCell.
constexpr ColorRef kSquareFrame = 0x999999;
// How long a tip replaces the caption before tipTimer restores it.
constexpr int kTipMs = 1000;
// Upper limit of the R, G and B spin fields.
constexpr int kByteMaximum = 255;
// Upper limit of the E, S and L spin fields.
constexpr int kEslMaximum = 240;
// Spacing of hue and luminance between neighbouring squares, so that index 0 is 0 and index 29
// reaches about 240.
constexpr double kGridStep = 240.0 / 29;

// Exchanges the low and high colour bytes and drops the top byte. This converts between
// red-in-low-byte colours and the decimal field's red-in-high-byte number.
uint32_t SwapRedBlue(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

CWString Decimal(int64_t value) { return TextFromInteger(value); }

// The three numbers of a pasted "RGB (r,g,b)" or "ESL (e,s,l)" text.
WenBenShuZuLei PastedTriple(CWConstString text)
{
    // "RGB (12,34,56)" yields the three parts between the parentheses. Text without parentheses,
    // or with nothing usable inside them, is split whole on commas.
    const size_t open = text.find(u'(');
    const size_t close = open == CWConstString::npos ? CWConstString::npos : text.find(u')', open + 1);
    WenBenShuZuLei parts;
    if (close != CWConstString::npos)
        parts = SplitText(text.substr(open + 1, close - open - 1), u",", EmptyParts::Drop);
    if (parts.empty())
        parts = SplitText(text, u",", EmptyParts::Drop);
    return parts;
}
} // namespace

GridCell ColourGridCell(int row, int column, int width, int height, int gap)
{
    // Each of the 30 columns gets an equal share of what is left after one gap per column. For
    // example, width 570 with gap 2 gives (570 - 60) / 30 = 17.
    const double colWidth = (width - kGridCells * gap) / double(kGridCells);
    const double rowHeight = (height - kGridCells * gap) / double(kGridCells);
    GridCell cell;
    // Half a gap of margin comes before the first square. For the case above, column 3 spans from
    // 6 + 51 + 1 = 58 to 75.
    cell.left = column * gap + int(column * colWidth) + gap / 2;
    cell.top = row * gap + int(row * rowHeight) + gap / 2;
    cell.right = cell.left + int(colWidth);
    cell.bottom = cell.top + int(rowHeight);
    // Hue grows down the rows: row 10 gives int(2400 / 29) = 82.
    cell.hue = int(row * kGridStep);
    const int luminance = int((row + column) * kGridStep);
    // Luminance rises along the anti-diagonal to 240 and then folds back down. For example, row 10
    // and column 25 give int(35 * 240 / 29) = 289, folded to 480 - 289 = 191.
    cell.luminance = luminance <= 240 ? luminance : 480 - luminance;
    return cell;
}

// Uses the canvas's own surface size, so the squares fit whatever size the caller gave the buffer.
void PaintWholeColourGrid(painter& canvas, int saturation, int gap)
{
    const int width = canvas.GetSurfaceWidth(), height = canvas.GetSurfaceHeight();
    canvas.SetPen(painter::kPenSolid, 1, kSquareFrame);
    for (int row = 0; row < kGridCells; ++row) {
        for (int column = 0; column < kGridCells; ++column) {
            const GridCell cell = ColourGridCell(row, column, width, height, gap);
            canvas.SetBrushColour(EslToRgb(cell.hue, saturation, cell.luminance));
            canvas.DrawRectangle(cell.left, cell.top, cell.right, cell.bottom);
        }
    }
}

// ---- Construction

ChengFengYanSeXuanZeChuangKouLei::ChengFengYanSeXuanZeChuangKouLei() { InitChooser(); }

// Sets up the defaults first, then copies the other chooser's state over them.
ChengFengYanSeXuanZeChuangKouLei::ChengFengYanSeXuanZeChuangKouLei(const ChengFengYanSeXuanZeChuangKouLei& other)
    : Object(other)
{
    InitChooser();
    AssignObject(other);
}

// Destroying the window fires FormDestroyed, which drops a non-full-saturation cache entry.
ChengFengYanSeXuanZeChuangKouLei::~ChengFengYanSeXuanZeChuangKouLei() { DestroyFormWindow(); }

// The window is borderless, fixed-size and hidden until RunColourChooser shows it. Escape does not
// close it; losing activation does.
void ChengFengYanSeXuanZeChuangKouLei::InitChooser()
{
    windowClassName = u"ChengFengYanSeXuanZeChuangKouLei";
    titleBar = false;
    resizable = false;
    minimizeBox = maximizeBox = systemMenu = false;
    escCloses = false;
    SetControlVisible(false);
    // gridBuffer stays hidden; it is the off-screen surface whose image is copied into
    // gridPainter.
    gridBuffer.SetControlVisible(false);
    overlayPainter.SetControlVisible(false);
    // With no brush colour, the overlay's rectangles draw as outlines only.
    overlayPainter.SetBrushColour(kNoColour);
    overlayPainter.SetPenColour(0xFF8800);
    gridBuffer.SetBackgroundColour(kSystemButtonFace);
    gridPainter.SetBackgroundColour(kSystemButtonFace);
    gridPainter.SetTabStop(false);
    // Bar positions run from 1 to 241, and OnSaturationChanged maps them to saturation 241 -
    // position. The start position 1 therefore means full saturation, 240.
    saturationBar.step = 10;
    saturationBar.position = 1;
    saturationBar.maximum = 241;
    struct FieldSetup {
        edit_box* field;
        const char16_t* tip;
    };
    const FieldSetup fields[] = {
        {&rEdit, u"R，红色分量，值范围 0-255。手动输入后回车即可完成设置"},
        {&gEdit, u"G，绿色分量，值范围 0-255。手动输入后回车即可完成设置"},
        {&bEdit, u"B，蓝色分量，值范围 0-255。手动输入后回车即可完成设置"},
        {&eEdit, u"E，色调，值范围 0-240。手动输入后回车即可完成设置"},
        {&sEdit, u"S，饱和度，值范围 0-240。手动输入后回车即可完成设置"},
        {&lEdit, u"L，亮度，值范围 0-240。手动输入后回车即可完成设置"},
        {&hexEdit, u"颜色的十六进制。手动输入后回车即可完成设置"},
        {&decimalEdit, u"颜色的十进制。手动输入后回车即可完成设置"},
    };
    // Every edit field gets the same font and its own tooltip.
    for (const FieldSetup& setup : fields) {
        setup.field->SetControlFont(kFieldFont);
        setup.field->SetControlTip(setup.tip);
    }
    struct LabelSetup {
        label1* label;
        const char16_t* text;
        const char16_t* tip;
    };
    const LabelSetup labels[] = {
        {&decimalLabel, u"10进制：", u"点击粘贴10进制颜色值，右击则复制。"},
        {&rgbLabel, u"RGB：", u"点击粘贴 RGB(128,128,128)，右击则复制。"},
        {&eslLabel, u"ESL：", u"点击粘贴ESL (128,240,120)，右击则复制。"},
        {&hexLabel, u"16进制：", u"点击粘贴16进制颜色值，右击则复制。"},
    };
    // The labels get a hand cursor because clicking them pastes and right-clicking copies.
    for (const LabelSetup& setup : labels) {
        setup.label->SetControlText(setup.text);
        setup.label->SetControlFont(kFieldFont);
        setup.label->SetControlCursor(kCursorHand);
        setup.label->SetControlTip(setup.tip);
    }
    currentColourLabel.SetControlText(u"当前颜色");
    currentColourLabel.SetControlFont(kLabelFont);
    currentColourLabel.SetPlainBorder(true);
    currentColourLabel.SetControlTip(u"点击完成设置");
    // Spin buttons are painted surfaces that take no keyboard focus.
    for (painter& spin : spinButtons) {
        spin.SetTabStop(false);
        spin.SetBackgroundColour(kSystemButtonFace);
    }
}

int ChengFengYanSeXuanZeChuangKouLei::DefaultWidth() const { return DesignToPixels(797); }
int ChengFengYanSeXuanZeChuangKouLei::DefaultHeight() const { return DesignToPixels(490); }

void ChengFengYanSeXuanZeChuangKouLei::CreateChildren()
{
    // The tooltip margin scales with the DPI factor.
    SetTooltipStyle(kTipTextColour, static_cast<int>(std::lround(DpiScale * 3)));
    AddChildControl(rEdit, 234, 5, 32, 26);
    AddChildControl(gridBuffer, 205, 147, 557, 358);
    AddChildControl(hexEdit, 73, 5, 90, 26);
    AddChildControl(decimalEdit, 73, 37, 90, 26);
    AddChildControl(decimalLabel, 6, 37, 70, 26);
    AddChildControl(rgbLabel, 186, 5, 51, 26);
    AddChildControl(bEdit, 337, 5, 32, 26);
    AddChildControl(gEdit, 286, 5, 32, 26);
    AddChildControl(gridPainter, 6, 68, 570, 358);
    AddChildControl(eEdit, 234, 37, 32, 26);
    AddChildControl(lEdit, 337, 37, 32, 26);
    AddChildControl(sEdit, 286, 37, 32, 26);
    AddChildControl(currentColourLabel, 407, 37, 382, 26);
    AddChildControl(eslLabel, 186, 37, 51, 26);
    AddChildControl(hexLabel, 6, 5, 70, 26);
    AddChildControl(saturationBar, 407, 8, 382, 19);
    AddChildControl(tipTimer, 672, 218, 21, 21);
    AddChildControl(overlayPainter, 237, 122, 557, 358);
    // The spin buttons sit right of their fields, in the gap before the next control.
    const int spinPlaces[6][2] = {{266, 5}, {318, 5}, {369, 5}, {266, 37}, {318, 37}, {369, 37}};
    for (size_t i = 0; i < spinButtons.size(); ++i)
        AddChildControl(spinButtons[i], spinPlaces[i][0], spinPlaces[i][1], 16, 26);
    // Spin buttons are drawn once here, after they have been given their size.
    for (painter& spin : spinButtons)
        PaintSpinButtons(spin);
}

void ChengFengYanSeXuanZeChuangKouLei::BindEvents()
{
    // Both ESL arrays get three entries before any handler indexes them. OnSaturationChanged
    // ignores reports until currentEsl has that size.
    BindHandler(FormCreated, [this](WindowForm&) {
        currentEsl.assign(3, 0);
        hoverEsl.assign(3, 0);
    });
    BindHandler(FormResized, [this](WindowForm&, int, int) { LayoutColourChooser(); });
    // Clicking outside the chooser destroys it without a choice, which ends RunColourChooser's
    // loop with resultColour still -1.
    BindHandler(FormDeactivated, [this](WindowForm&) { DestroyFormWindow(); });
    BindHandler(FormDestroyed, [this](WindowForm&) {
        // Tells the loop in RunColourChooser to stop even before the window object is gone.
        windowGone = true;
        if (gridSaturation != kFullSaturation)
            ColourGridCache.erase(GridKey());
    });
    // Each field's text change recomputes the colour from that field. Enter chooses the colour
    // held in the decimal field, and the Up and Down keys step the numeric fields.
    for (edit_box* field : {&rEdit, &hexEdit, &decimalEdit, &bEdit, &gEdit, &eEdit, &lEdit, &sEdit}) {
        BindHandler(field->TextChanged, [this](edit_box& sender) { ApplyEditedField(sender); });
        BindHandler(field->KeyDown, [this, field](WindowControl&, int key, int) {
            if (key == kVkReturn)
                ChooseAndClose(DecimalFieldColour());
            else if (key == kVkUp || key == kVkDown)
                StepSpinField(*field, key == kVkUp ? 1 : -1);
        });
        // Double-clicking the decimal or hex field copies the colour as a plain number; other
        // fields copy nothing.
        BindHandler(field->LeftDoubleClick, [this](WindowControl& sender, int, int, int) { CopyColourValue(sender); });
    }
    // The current-colour label has no paste or copy branch. For it, only the left-button release
    // matters, which chooses the colour.
    for (label1* label : {&decimalLabel, &rgbLabel, &currentColourLabel, &eslLabel, &hexLabel}) {
        BindHandler(label->LeftButtonDown, [this](WindowControl& sender, int, int, int) { PasteIntoChooser(sender); });
        BindHandler(label->RightButtonUp, [this](WindowControl& sender, int, int, int) { CopyFromChooser(sender); });
        BindHandler(label->LeftButtonUp, [this](WindowControl& sender, int, int, int) {
            if (&sender == &currentColourLabel)
                ChooseAndClose(DecimalFieldColour());
        });
    }
    // Hovering the grid hit-tests the pointer and, unless pinned, previews the square.
    BindHandler(gridPainter.MouseMoved, [this](WindowControl&, int x, int y, int) { PaintColourGrid(x, y); });
    BindHandler(gridPainter.LeftButtonUp, [this](WindowControl&, int, int, int) {
        // A left click chooses only while a square is under the pointer and its ESL has been
        // recorded.
        if (hoverCellRow != -1 && hoverCellColumn != -1 && hoverEsl.size() == 3)
            ChooseAndClose(EslToRgb(hoverEsl[0], hoverEsl[1], hoverEsl[2]));
    });
    BindHandler(gridPainter.RightButtonUp, [this](WindowControl&, int x, int y, int) { TogglePin(x, y); });
    BindHandler(saturationBar.PositionChanged, [this](ChengFengGunDongTiao2&, int position) { OnSaturationChanged(position); });
    // One-shot timer: it stops itself, then puts back the caption that ShowChooserTip stored in
    // its text.
    BindHandler(tipTimer.TimerElapsed, [this](timer1&) {
        tipTimer.SetTimerInterval(0);
        if (HasWindow())
            currentColourLabel.SetControlText(tipTimer.GetControlText());
    });
    for (size_t i = 0; i < spinButtons.size(); ++i) {
        // A click in the upper half of a spin button steps up, and one in the lower half steps
        // down.
        auto step = [this, i](WindowControl& sender, int, int y, int) {
            if (edit_box* field = SpinField(i))
                StepSpinField(*field, y < sender.GetClientHeight() / 2 ? 1 : -1);
        };
        // The second press of a quick double click arrives as the double click: it steps too.
        BindHandler(spinButtons[i].LeftButtonDown, step);
        BindHandler(spinButtons[i].LeftDoubleClick, step);
    }
}

void ChengFengYanSeXuanZeChuangKouLei::ChooseAndClose(uint32_t colour)
{
    // A value other than -1 also stops PaintColourGrid from drawing again before the window goes.
    resultColour = static_cast<int32_t>(colour);
    DestroyFormWindow();
}

// ---- Spin buttons

edit_box* ChengFengYanSeXuanZeChuangKouLei::SpinField(size_t index)
{
    // Index order matches spinButtons: R, G, B, E, S, L.
    edit_box* fields[6] = {&rEdit, &gEdit, &bEdit, &eEdit, &sEdit, &lEdit};
    return index < 6 ? fields[index] : nullptr;
}

int ChengFengYanSeXuanZeChuangKouLei::SpinMaximum(const edit_box& field) const
{
    return &field == &rEdit || &field == &gEdit || &field == &bEdit ? kByteMaximum : kEslMaximum;
}

void ChengFengYanSeXuanZeChuangKouLei::StepSpinField(edit_box& field, int step)
{
    // The hex and decimal fields have no spin range and are left untouched.
    if (&field == &hexEdit || &field == &decimalEdit)
        return;
    // The result is clamped to the field's range: 255 + 1 on R stays 255, and 0 - 1 on E stays 0.
    const int value = std::clamp(ReadLeadingInteger(field.GetControlText()) + step, 0, SpinMaximum(field));
    field.SetControlText(Decimal(value));
}

void ChengFengYanSeXuanZeChuangKouLei::PaintSpinButtons(painter& spin)
{
    const int width = spin.GetSurfaceWidth(), height = spin.GetSurfaceHeight();
    if (width <= 0 || height <= 0)
        return;
    spin.ClearPainter();
    spin.SetPen(painter::kPenSolid, 1, 0xC0C0C0);
    spin.SetBrushColour(kSystemButtonFace);
    // Two stacked halves, an up half and a down half, matching the split used by the click
    // handler.
    spin.DrawRectangle(0, 0, width, height / 2);
    spin.DrawRectangle(0, height / 2, width, height);
    spin.SetPen(painter::kPenSolid, 1, 0x606060);
    spin.SetBrushColour(0x606060);
    // Triangle half-width is a quarter of the button width, but at least 2 pixels.
    const int half = std::max(2, width / 4);
    const int cx = width / 2;
    const int upY = height / 4, downY = height * 3 / 4;
    spin.DrawPolygon({{cx - half, upY + half / 2}, {cx + half, upY + half / 2}, {cx, upY - half / 2}});
    spin.DrawPolygon({{cx - half, downY - half / 2}, {cx + half, downY - half / 2}, {cx, downY + half / 2}});
}

// ---- Showing a colour

int ChengFengYanSeXuanZeChuangKouLei::RunColourChooser(const WindowControl& anchor, uint32_t initial)
{
    // A chooser still showing from an earlier call is closed and reset before reopening.
    if (HasWindow()) {
        DestroyFormWindow();
        ResetObject();
    }
    // -1 is also the result when the window cannot be created.
    if (!CreateFormWindow())
        return -1;
    const JuXingLei anchorRect = anchor.GetWindowScreenRect();
    const JuXingLei own = GetWindowScreenRect();
    const int width = own.Width(), height = own.Height();
    const ScreenSize screen = GetPrimaryScreenSize();
    // The window opens on whichever side of the anchor has more room. For example, on a
    // 1080-pixel-high screen, an anchor spanning 900 to 924 has 900 above against 156 below, so
    // the window goes above it.
    int y = anchorRect.top > screen.height - anchorRect.bottom ? anchorRect.top - height : anchorRect.bottom;
    // If the anchor's right edge lies further from the screen's left than its left edge lies from
    // the screen's right, the window is right-aligned with the anchor; otherwise it is
    // left-aligned.
    int x = anchorRect.right > screen.width - anchorRect.left ? anchorRect.right - width : anchorRect.left;
    // Clamping keeps the whole window on the primary screen. Position 0 wins when the window is
    // larger than the screen.
    x = std::max(x, 0);
    if (x + width > screen.width)
        x = screen.width - width;
    y = std::max(y, 0);
    if (y + height > screen.height)
        y = screen.height - height;
    // The grid's saturation handler needs a three-entry currentEsl, and pinning compares against
    // it.
    currentEsl = RgbToEsl(initial);
    MoveControl(x, y, width, height);
    // The window was created at its final size, so no resize reports it; lay it out now.
    LayoutColourChooser();
    ZhengShuShuZuLei shownEsl;
    // Source 0 rewrites every field with the initial colour. The ESL array passed in is only a
    // scratch output.
    SetChooserColour(shownEsl, initial, 0);
    UpdateChooserCaption();
    SetControlVisible(true);
    BringFormToFront();
    // A destroyed window is deleted only once dispatch unwinds to the outer loop, so the wait
    // ends on the destruction itself.
    // Any handler may run here, the owner's too; the loop reads only whether the window still
    // exists, and whoever closes the window (the chooser's buttons, its owner) ends it.
    windowGone = false;
    while (HasWindow() && !windowGone) {
        ProcessPendingMessages();
        if (!windowGone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Set by ChooseAndClose; it stays -1 when the window closed any other way.
    return resultColour;
}

void ChengFengYanSeXuanZeChuangKouLei::SetChooserColour(ZhengShuShuZuLei& esl, uint32_t colour, int source)
{
    // Writing the fields below fires their TextChanged handlers, which call back in here. The flag
    // makes those nested calls return at once.
    if (updating)
        return;
    updating = 1;
    if (colour == kColourFromEsl) {
        esl.resize(3, 0);
        colour = EslToRgb(esl[0], esl[1], esl[2]);
    } else {
        // All ones is read as white, and the button-face marker as the system button-face colour.
        if (colour == 0xFFFFFFFF)
            colour = 0xFFFFFF;
        else if (colour == kButtonFaceColour)
            colour = kSystemButtonFace;
        // The caller's array receives the ESL of the new colour.
        esl = RgbToEsl(colour);
    }
    const uint32_t red = RedOf(colour), green = GreenOf(colour), blue = BlueOf(colour);
    // The field that was just edited is not rewritten, so the text being typed stays as typed. For
    // example, red (low byte 0xFF) shows in the decimal field as 255 * 65536 = 16711680.
    if (source != 2)
        decimalEdit.SetControlText(Decimal(red * 65536 + green * 256 + blue));
    if (source != 3)
        hexEdit.SetControlText(ColorToHexText(colour));
    if (source != 1) {
        rEdit.SetControlText(Decimal(red));
        gEdit.SetControlText(Decimal(green));
        bEdit.SetControlText(Decimal(blue));
    }
    if (source != 4) {
        eEdit.SetControlText(Decimal(esl[0]));
        sEdit.SetControlText(Decimal(esl[1]));
        lEdit.SetControlText(Decimal(esl[2]));
    }
    currentColourLabel.SetBackgroundColour(colour & 0xFFFFFF);
    const ZhengShuShuZuLei swapped = RgbToEsl(SwapRedBlue(colour));
    // The label text colour is derived from the ESL of the byte-swapped colour, so it contrasts
    // with the background.
    currentColourLabel.SetTextColour(DeriveContrastColor(swapped[0], swapped[1], swapped[2]));
    currentColourLabel.RepaintControl();
    updating = 0;
}

uint32_t ChengFengYanSeXuanZeChuangKouLei::DecimalFieldColour() const
{
    // Only the low 24 bits of the typed number count. It is swapped back so that red lands in the
    // low byte.
    const uint32_t value = static_cast<uint32_t>(ReadLeadingInteger(decimalEdit.GetControlText()));
    return SwapRedBlue(value & 0xFFFFFF);
}

void ChengFengYanSeXuanZeChuangKouLei::ApplyEditedField(const WindowControl& sender)
{
    auto number = [](const edit_box& field) { return ReadLeadingInteger(field.GetControlText()); };
    ZhengShuShuZuLei temporary;
    if (&sender == &eEdit || &sender == &sEdit || &sender == &lEdit) {
        // E, S and L are passed as typed; EslToRgb receives them without clamping.
        temporary = {number(eEdit), number(sEdit), number(lEdit)};
        SetChooserColour(temporary, kColourFromEsl, 4);
    } else if (&sender == &rEdit || &sender == &gEdit || &sender == &bEdit) {
        // Each channel keeps only its low byte, so typing 300 in R gives 300 & 0xFF = 44.
        const uint32_t colour =
            MakeColorRef(uint8_t(number(rEdit) & 0xFF), uint8_t(number(gEdit) & 0xFF), uint8_t(number(bEdit) & 0xFF));
        SetChooserColour(temporary, colour, 1);
    } else if (&sender == &decimalEdit) {
        SetChooserColour(temporary, DecimalFieldColour(), 2);
    } else if (&sender == &hexEdit) {
        SetChooserColour(temporary, HexTextToColor(hexEdit.GetControlText()), 3);
    }
}

void ChengFengYanSeXuanZeChuangKouLei::UpdateChooserCaption()
{
    CWString caption = u"当前颜色 ";
    caption += pinned ? u"(已钉.同色右击解钉.不同色右击再钉)" : u"(右击下面色格可钉住数值不动)";
    if (gridSaturation != kFullSaturation)
        caption += u" 饱和度" + Decimal(gridSaturation);
    currentColourLabel.SetControlText(caption);
}

void ChengFengYanSeXuanZeChuangKouLei::ShowChooserTip(CWConstString text)
{
    // The current caption is parked in the timer's text until the timer fires.
    tipTimer.SetControlText(currentColourLabel.GetControlText());
    currentColourLabel.SetControlText(text);
    tipTimer.SetTimerInterval(kTipMs);
}

// ---- Layout and grid

void ChengFengYanSeXuanZeChuangKouLei::LayoutColourChooser()
{
    // Without a sized window there is nothing to lay out.
    if (!HasWindow() || GetClientWidth() == 0 || GetClientHeight() == 0)
        return;
    const int clientWidth = GetClientWidth(), clientHeight = GetClientHeight();
    // Gap between squares grows with the width, but is at least 2 pixels; a client width of 797
    // gives 3.
    gridGap = std::max(2, clientWidth / 200);
    const int gridLeft = gridPainter.GetControlLeft(), gridTop = gridPainter.GetControlTop();
    // The grid keeps its left margin on the right and the bottom too.
    const int width = clientWidth - 2 * gridLeft, height = clientHeight - gridTop - gridLeft;
    gridBuffer.MoveControl(kKeepPosition, kKeepPosition, width, height);
    gridBuffer.SetSurfaceSize(width, height);
    gridPainter.MoveControl(kKeepPosition, kKeepPosition, width, height);
    gridPainter.SetSurfaceSize(width, height);
    // Stretches the label to end half a gap short of the grid's right edge. The saturation bar
    // above it takes the same width.
    currentColourLabel.SetControlWidth(gridPainter.GetControlWidth() - gridGap / 2 - currentColourLabel.GetControlLeft()
                                       + gridLeft);
    saturationBar.SetControlWidth(currentColourLabel.GetControlWidth());
    // The overlay stays hidden; it is kept the size of the window like the other surfaces.
    overlayPainter.MoveControl(0, 0, clientWidth, clientHeight);
    overlayPainter.SetSurfaceSize(clientWidth, clientHeight);
    overlayPainter.DrawRectangle(0, 0, clientWidth, clientHeight);
    // After every layout, the whole grid is repainted, from the cache when this size is held
    // there.
    PaintColourGrid(-1, -1);
}

uint32_t ChengFengYanSeXuanZeChuangKouLei::GridKey() const
{
    const JuXingLei outer = GetWindowScreenRect();
    // Low word is the outer width, high word the outer height.
    return MakeLongFromWords(uint32_t(outer.Width()), uint32_t(outer.Height()));
}

void ChengFengYanSeXuanZeChuangKouLei::DrawGridCell(int row, int column, bool enlarged)
{
    const GridCell cell =
        ColourGridCell(row, column, gridBuffer.GetSurfaceWidth(), gridBuffer.GetSurfaceHeight(), gridGap);
    // A hovered square grows by half a gap on every side, into the gap around it.
    const int grow = enlarged ? gridGap / 2 : 0;
    gridBuffer.SetPen(painter::kPenSolid, 1, kSquareFrame);
    gridBuffer.SetBrushColour(EslToRgb(cell.hue, gridSaturation, cell.luminance));
    gridBuffer.DrawRectangle(cell.left - grow, cell.top - grow, cell.right + grow, cell.bottom + grow);
}

void ChengFengYanSeXuanZeChuangKouLei::PaintColourGrid(int x, int y)
{
    // No drawing after a choice has been made or once the window is gone.
    if (resultColour != -1 || !HasWindow())
        return;
    const uint32_t key = GridKey();
    // x = -1 requests the whole grid; a cache hit only blits the stored bitmap.
    if (x == -1) {
        if (auto cached = ColourGridCache.find(key); cached != ColourGridCache.end()) {
            gridBuffer.DrawBitmap(cached->second, 0, 0, 0, 0, painter::BitmapMode::Opaque);
            gridBuffer.CopyPainterImage(gridPainter);
            return;
        }
        // A fresh full grid has no hovered square.
        hoverCellRow = hoverCellColumn = -1;
        gridBuffer.ClearPainter();
        PaintWholeColourGrid(gridBuffer, gridSaturation, gridGap);
        gridBuffer.CopyPainterImage(gridPainter);
        ColourGridCache[key] = gridBuffer.CaptureBitmap(0, 0, gridBuffer.GetSurfaceWidth(), gridBuffer.GetSurfaceHeight());
        return;
    }
    IsVirtualKeyDown(kVkControl);
    // While Ctrl is held, hovering changes nothing, so the pointer can cross the grid without
    // altering the preview.
    if (IsVirtualKeyDown(kVkControl))
        return;
    const int width = gridBuffer.GetSurfaceWidth(), height = gridBuffer.GetSurfaceHeight();
    const double colWidth = (width - kGridCells * gridGap) / double(kGridCells);
    const double rowHeight = (height - kGridCells * gridGap) / double(kGridCells);
    hoverCellRow = hoverCellColumn = -1;
    // Tests all 900 squares; a point outside every square leaves row and column at -1.
    for (int row = 0; row < kGridCells; ++row) {
        for (int column = 0; column < kGridCells; ++column) {
            const GridCell cell = ColourGridCell(row, column, width, height, gridGap);
            if (cell.left < x && x <= cell.left + colWidth && cell.top <= y && y <= cell.top + rowHeight) {
                hoverCellRow = row;
                hoverCellColumn = column;
            }
        }
    }
    // Still over the same square, or still off the grid: nothing to redraw.
    if (hoverCellRow == markedRow && hoverCellColumn == markedColumn)
        return;
    if (markedRow != -1 && markedColumn != -1) {
        const GridCell old = ColourGridCell(markedRow, markedColumn, width, height, gridGap);
        const int grow = gridGap / 2;
        // The previous square's enlarged area is wiped with the background colour, then redrawn at
        // normal size.
        gridBuffer.SetPen(painter::kPenSolid, 1, kButtonFaceColour);
        gridBuffer.SetBrushColour(kButtonFaceColour);
        gridBuffer.DrawRectangle(old.left - grow, old.top - grow, old.right + grow, old.bottom + grow);
        DrawGridCell(markedRow, markedColumn, false);
    }
    markedRow = hoverCellRow;
    markedColumn = hoverCellColumn;
    if (markedRow != -1 && markedColumn != -1) {
        DrawGridCell(markedRow, markedColumn, true);
        const GridCell cell = ColourGridCell(markedRow, markedColumn, width, height, gridGap);
        // hoverEsl always follows the pointer. currentEsl and the fields follow it only while
        // unpinned.
        hoverEsl = {cell.hue, gridSaturation, cell.luminance};
        if (!pinned) {
            currentEsl = hoverEsl;
            SetChooserColour(currentEsl, kColourFromEsl, 0);
        }
    }
    gridBuffer.CopyPainterImage(gridPainter);
    // Stores the image only when this size has no entry yet.
    if (!ColourGridCache.count(key))
        ColourGridCache[key] = gridBuffer.CaptureBitmap(0, 0, width, height);
}

void ChengFengYanSeXuanZeChuangKouLei::TogglePin(int x, int y)
{
    // A pin needs a square under the pointer.
    if (markedRow == -1 || markedColumn == -1)
        return;
    // While pinned, right-clicking a different square moves the pin to that square's values.
    // Right-clicking the pinned values again unpins.
    if (pinned && currentEsl != hoverEsl) {
        currentEsl = hoverEsl;
        SetChooserColour(currentEsl, kColourFromEsl, 0);
        return;
    }
    pinned = pinned ? 0 : 1;
    UpdateChooserCaption();
    // Unpinning forgets the marked square so the hit-test redraws and previews the square under
    // the pointer.
    if (!pinned) {
        markedRow = markedColumn = -1;
        PaintColourGrid(x, y);
    }
}

void ChengFengYanSeXuanZeChuangKouLei::OnSaturationChanged(int position)
{
    // The bar reports its first position when it is first painted; only a real change of the
    // saturation redraws the grid (the initial report would otherwise repaint the start colour at
    // full saturation and drop the cached grid every time the window opens).
    if (currentEsl.size() != 3 || 241 - position == gridSaturation)
        return;
    // Bar position 1 gives 240, and 241 gives 0.
    gridSaturation = 241 - position;
    currentEsl[1] = gridSaturation;
    SetChooserColour(currentEsl, kColourFromEsl, 0);
    UpdateChooserCaption();
    // The cached image of this size shows the old saturation, so it is dropped and redrawn.
    ColourGridCache.erase(GridKey());
    PaintColourGrid(-1, -1);
}

// ---- Clipboard

void ChengFengYanSeXuanZeChuangKouLei::PasteIntoChooser(const WindowControl& sender)
{
    const CWString text = GetClipboardText();
    if (&sender == &rgbLabel || &sender == &eslLabel) {
        const bool rgb = &sender == &rgbLabel;
        const WenBenShuZuLei parts = PastedTriple(text);
        // Anything other than exactly three numbers is rejected with a format tip.
        if (parts.size() != 3) {
            ShowChooserTip(rgb ? u"你粘贴的RGB不合规，格式为 RGB (128,128,128)" : u"你粘贴的ESL不合规，格式为 ESL (128,240,120)");
            return;
        }
        edit_box* fields[3] = {rgb ? &rEdit : &eEdit, rgb ? &gEdit : &sEdit, rgb ? &bEdit : &lEdit};
        // All three fields are written before the colour is taken from them, so the colour never
        // comes from a mix of old and new values.
        updating = 1;
        for (int i = 0; i < 3; ++i)
            fields[i]->SetControlText(Decimal(ReadLeadingInteger(parts[size_t(i)])));
        updating = 0;
        // One recompute from all three fields, routed as an edit of the third field.
        ApplyEditedField(*fields[2]);
    } else if (&sender == &decimalLabel) {
        // Setting the text fires the field's TextChanged handler, which applies the pasted value.
        decimalEdit.SetControlText(text);
    } else if (&sender == &hexLabel) {
        hexEdit.SetControlText(text);
    }
}

void ChengFengYanSeXuanZeChuangKouLei::CopyFromChooser(const WindowControl& sender)
{
    CWString copied;
    // Copies in the same form the paste accepts, such as "RGB (12,34,56)".
    if (&sender == &rgbLabel)
        copied = u"RGB (" + rEdit.GetControlText() + u"," + gEdit.GetControlText() + u"," + bEdit.GetControlText() + u")";
    else if (&sender == &eslLabel)
        copied = u"ESL (" + eEdit.GetControlText() + u"," + sEdit.GetControlText() + u"," + lEdit.GetControlText() + u")";
    else if (&sender == &hexLabel)
        copied = hexEdit.GetControlText();
    else if (&sender == &decimalLabel)
        copied = decimalEdit.GetControlText();
    else
        return;
    SetClipboardText(copied);
    ShowChooserTip(u"已复制");
}

void ChengFengYanSeXuanZeChuangKouLei::CopyColourValue(const WindowControl& sender)
{
    CWString copied;
    if (&sender == &decimalEdit) {
        // The decimal field's colour is copied as the number of the red-in-low-byte value.
        copied = Decimal(static_cast<int32_t>(DecimalFieldColour()));
    } else if (&sender == &hexEdit) {
        // The hex field is parsed and its red and blue bytes are swapped. The text then starts
        // with "0x", so it reads as the stored colour's number written in hex.
        copied = ColorToHexText(SwapRedBlue(HexTextToColor(hexEdit.GetControlText())));
        if (!copied.empty())
            copied.replace(0, 1, u"0x");
    } else {
        return;
    }
    SetClipboardText(copied);
    ShowChooserTip(u"颜色值已按数值形式复制：" + copied);
}

template class Object<ChengFengYanSeXuanZeChuangKouLei, WindowForm>;
