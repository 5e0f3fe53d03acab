// Geometry and painting of ChengFengZuGeKuang1: list height and direction, the list's pop-up
// window and scroll bar, the face and the rows. Everything is drawn on bufferCanvas and then
// copied in one step: the face band onto faceCanvas, the list band onto the list window.
#include "dialogs/combo_box.h"

#include "components/component_helpers.h"
#include "framework/core/colour.h"
#include "pinyin/builtin_tables.h"

#include <algorithm>

namespace {
constexpr ColorRef kListFrameColour = 0xC0C0C0;
constexpr ColorRef kListBackground = 0xFFFFFF;
constexpr ColorRef kSeparatorLineColour = 0xC0C0C0;
constexpr ColorRef kHoverRowText = 0x0000FF;
constexpr ColorRef kGreyRowText = 0x808080;
constexpr ColorRef kDropPen = 0xAD9EB1;
constexpr ColorRef kDropBrush = 0xFFF2FA;
constexpr ColorRef kDropHotPen = 0xF9B7B7;
constexpr ColorRef kDropHotBrush = 0x1981F4;
constexpr ColorRef kSwatchFrame = 0x999999;
// Control id given to the list's scroll bar when it is created on the list window.
constexpr int kScrollBarId = 0xFFFF;

// Counts the decimal digits of a non-negative value: 0 and 9 give 1, 10 gives 2, 120 gives 3. A
// negative value gives 1.
int DigitCount(int32_t value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// The colour a colour-mode row stands for.
ColorRef SwatchColour(int32_t value, uint32_t currentColour)
{
    // -2 stands for the control's currentColour and -1 for white; any other value is taken as a
    // colour and resolved.
    if (value == -2)
        return ResolveColour(currentColour);
    if (value == -1)
        return 0xFFFFFF;
    return ResolveColour(static_cast<ColorRef>(value));
}

WindowControl* TopLevelOf(WindowControl& control)
{
    // Follows parents up to the control that has no parent. ComputeListHeight measures against
    // this control's client area, and CreateListWindow makes it the owner of the list window.
    WindowControl* top = &control;
    while (top->GetParentControl())
        top = top->GetParentControl();
    return top;
}
} // namespace

// ---- Measures

int32_t ChengFengZuGeKuang1::GetRowHeight() const
{
    // Never below one pixel: the list geometry divides by it.
    return std::max<int32_t>(1, std::max(itemIcons.largestHeight, textHeight) + ScaleByDpi(spacing));
}

int32_t ChengFengZuGeKuang1::GetVisibleRowCount() const
{
    // Counts the whole rows that fit in the list band after half the spacing at its top:
    // listHeight 205, spacing 4 and row height 20 give (205 - 2) / 20 = 10.
    return (listHeight - ScaleByDpi(spacing) / 2) / GetRowHeight();
}

int32_t ChengFengZuGeKuang1::ComboClientWidth() const { return GetClientWidth(); }

// The list band counts only once the open state has been applied, so painting and the face hit
// test follow openApplied, not isOpen.
int32_t ChengFengZuGeKuang1::ComboClientHeight() const { return faceHeight + (openApplied ? listHeight : 0); }

// With faceHeight 24 and width 200, the button starts at 200 - 3 - 6 = 191 and its squares are 6
// wide (faceHeight / 4). With noDropButton it starts at 200 + 3 - 1 = 202, beyond the client
// width.
int32_t ChengFengZuGeKuang1::GetDropButtonLeft() const
{
    const int32_t width = ComboClientWidth();
    if (noDropButton)
        return width + faceHeight / 8 - 1;
    return width - faceHeight / 8 - faceHeight / 4;
}

// Finds where row text starts, after the picture column and the caption. With pictures 16 wide, a
// gap of 4 and a caption 40 wide: 16 + 8 = 24, then 24 + 40 + 4 = 68. With the same caption and no
// pictures it is 40 + 8 = 48.
int32_t ChengFengZuGeKuang1::TextStart() const
{
    const int32_t gap = ScaleByDpi(spacing);
    const int32_t iconColumn = itemIcons.largestWidth;
    int32_t start = iconColumn > 0 ? iconColumn + 2 * gap : 0;
    if (captionWidth > 0)
        start += captionWidth + (iconColumn > 0 ? gap : 2 * gap);
    return start;
}

// Fits the full list (rows plus one spacing) into the top-level client height, below or above the
// control. With 600 available, a face of 24 and a 300 list: at top 100 it opens down at full
// height (324 <= 500). At top 400, 324 does not fit in 200 and 200 is not more than 424, so it
// opens upward at min(300, 400) = 300. A 400 list at top 250 opens down, clipped to 600 - 24 - 250
// = 326.
int32_t ChengFengZuGeKuang1::ComputeListHeight(int32_t top)
{
    WindowControl* window = TopLevelOf(*this);
    // kKeepPosition measures from the control's current place within the top-level window's client
    // area.
    if (top == kKeepPosition)
        top = GetClientScreenRect().top - window->GetClientScreenRect().top;
    const int32_t available = window->GetClientHeight();
    listHeight = ItemCount() * GetRowHeight() + ScaleByDpi(spacing);
    if (listHeight + faceHeight <= available - top) {
        opensUpward = 0;
    } else if (available - top > faceHeight + top) {
        opensUpward = 0;
        listHeight = available - faceHeight - top;
    } else {
        opensUpward = 1;
        listHeight = std::min(listHeight, top);
    }
    if (listHeight < 0)
        listHeight = 0;
    return listHeight;
}

// ---- Open state

void ChengFengZuGeKuang1::ApplyDropDownState()
{
    // Acts only when isOpen differs from what was last applied. Opening stores homeRect (only with
    // a host window) and measures the list. Closing hides the list window and raises
    // DropDownToggled, again only with a host window.
    if (isOpen != openApplied) {
        if (isOpen) {
            if (hostWindow.Get())
                homeRect = GetWindowRectInParent(*this, true, true);
            ComputeListHeight(kKeepPosition);
            openApplied = isOpen;
        } else {
            CloseListWindow();
            openApplied = isOpen;
            if (hostWindow.Get()) {
                const std::weak_ptr<int> alive = Alive();
                DropDownToggled.Raise(*this);
                if (alive.expired())
                    return;
            }
        }
    }
    // After either branch the applied state equals the requested one. While open, the list window
    // is placed again on every call, so it follows a moved control.
    openApplied = isOpen;
    if (isOpen)
        PlaceListWindow();
}

void ChengFengZuGeKuang1::CreateListWindow()
{
    // Owned by the control's top-level form, so that it stays above it.
    listWindow.CreateFormWindow(dynamic_cast<WindowForm*>(TopLevelOf(*this)));
}

void ChengFengZuGeKuang1::PlaceListWindow()
{
    if (!HasWindow())
        return;
    if (!listWindow.HasWindow())
        CreateListWindow();
    const PointI origin = ClientToScreen({0, 0});
    const int32_t width = ComboClientWidth();
    // Screen position of the list band: directly above the face when it opens upward, directly
    // below it otherwise.
    const int32_t y = opensUpward ? origin.y - listHeight : origin.y + faceHeight;
    // A list with no height is hidden rather than moved to a zero-height rectangle.
    if (listHeight <= 0) {
        listWindow.SetControlVisible(false);
        return;
    }
    listWindow.MoveControl(origin.x, y, width, listHeight);
    listWindow.SetControlVisible(true);
    listWindow.BringControlToTop();
}

void ChengFengZuGeKuang1::CloseListWindow()
{
    if (listWindow.HasWindow())
        listWindow.SetControlVisible(false);
}

ChengFengGunDongTiao2& ChengFengZuGeKuang1::GetComboScrollBar()
{
    // A bar made while the control had no window is made again once it has one.
    if (scrollBar && (scrollBar->HasWindow() || !HasWindow()))
        return *scrollBar;
    // The replaced bar is destroyed, and the new one gets fresh event bindings below.
    if (scrollBar)
        scrollBar->DestroyScrollBar();
    scrollBar = NewScrollBar();
    scrollBar->vertical = 1;
    scrollBar->SetControlVisible(false);
    if (!listWindow.HasWindow() && HasWindow())
        CreateListWindow();
    if (listWindow.HasWindow()) {
        scrollBar->SetControlId(kScrollBarId);
        // Only the width of 19 design units lasts: RedrawComboBox keeps it and moves the bar to
        // the list's right edge at the list's height.
        scrollBar->CreateControlWindow(listWindow, ScaleByDpi(326), ScaleByDpi(32), ScaleByDpi(19), ScaleByDpi(166));
    }
    scrollBar->MeasureScrollBar();
    scrollBar->RedrawScrollBar(0, 0, 0);
    BindThrough(scrollBar->PositionChanged, receiver, [this](ChengFengGunDongTiao2& bar, int position) {
        // Scroll positions start at 1, so position 1 shows row 0 first. With 15 rows and 10
        // visible, RedrawComboBox sets the maximum to 6, so the first visible row runs from 0 to
        // 5.
        firstVisibleRow = position - 1;
        if (bar.IsControlVisible())
            RedrawComboBox();
    });
    // While the bar is pressed, the close timer keeps the list open, as it does for a press in the
    // face.
    BindThrough(scrollBar->MousePressed, receiver, [this](ChengFengGunDongTiao2&, int, int, int) { pressInside = 1; });
    BindThrough(scrollBar->MouseReleased, receiver, [this](ChengFengGunDongTiao2&, int, int, int) { pressInside = 0; });
    scrollBar->BringControlToTop();
    return *scrollBar;
}

// ---- Tooltips and fonts

void ChengFengZuGeKuang1::ShowFaceTip(CWConstString text)
{
    // An unchanged tip is not set again; a new one goes to both the face and the list canvas.
    if (faceTip == text)
        return;
    faceTip = CWString(text);
    faceCanvas.SetControlTip(text);
    listWindow.listCanvas.SetControlTip(text);
}

void ChengFengZuGeKuang1::SetComboTooltip(CWConstString text)
{
    tooltipText = CWString(text);
    CWString tip(text);
    // The address hint is appended in full-width brackets after a non-empty text, and the colour
    // hint after a full stop; with an empty text each hint stands alone. The plain text stays in
    // tooltipText so it can be restored after a row tip.
    if (addressMode != 0)
        tip += (text.empty() ? CWString() : CWString(u"（")) + kComboAddressTip + (text.empty() ? u"" : u"）");
    if (colourMode > 0)
        tip += (text.empty() ? CWString() : CWString(u"。")) + kComboColourTip;
    ShowFaceTip(tip);
}

void ChengFengZuGeKuang1::MeasureComboCaption()
{
    // Without a caption, the text column starts right after the pictures. With a multi-line edit
    // box the caption is measured as lines, giving a width and a total height.
    if (captionText.empty()) {
        captionWidth = 0;
        return;
    }
    CWString font = fontText;
    captionWidth = MeasureTextWidth(captionText, font);
    captionHeight = 0;
    if (editBox.IsMultiLine()) {
        int32_t total = 0;
        captionWidth = MeasureTextLines(captionText, font, total);
        captionHeight = total;
    }
}

void ChengFengZuGeKuang1::SetComboFont(CWConstString description)
{
    // An empty description keeps the current font. textHeight and the caption are measured again
    // either way, from fontText, or from the default description when fontText is empty.
    if (!description.empty()) {
        bufferCanvas.SetControlFont(description);
        editBox.SetControlFont(description);
        parsedFont.ParseFontDescription(description);
    }
    textHeight = MeasureTextHeight(TextHeightSample, fontText.empty() ? CWConstString(kDefaultFontDescription) : fontText);
    MeasureComboCaption();
    if (HasWindow())
        RenderItemIcons();
}

// ---- Painting

void ChengFengZuGeKuang1::RedrawComboBox()
{
    // Nothing is drawn while the control is hidden, while drawing is disabled or without a window.
    if (!shown || !drawingEnabled || !HasWindow())
        return;
    const std::weak_ptr<int> alive = Alive();
    // Applying the open state may raise DropDownToggled, whose handler may destroy the control.
    ApplyDropDownState();
    if (alive.expired())
        return;
    const int32_t width = ComboClientWidth();
    const int32_t gap = ScaleByDpi(spacing);
    const int32_t textStart = TextStart();

    // Edit box over the face (the face is at the top of the control itself).
    if (style == 2) {
        editBox.SetControlVisible(false);
    } else {
        // The edit box covers the face from just right of the text start to an eighth of the face
        // height before the drop button, one pixel inside at top and bottom.
        editBox.MoveControl(textStart + 1, 1, GetDropButtonLeft() - faceHeight / 8 - textStart - 1, faceHeight - 2);
        editBox.SetControlVisible(true);
    }

    const bool open = isOpen && openApplied;
    const int32_t clientHeight = ComboClientHeight();
    // The buffer is resized only when the control's width or open band changes.
    if (bufferCanvas.GetSurfaceHeight() != clientHeight || bufferCanvas.GetSurfaceWidth() != width) {
        bufferCanvas.MoveControl(0, 0, width, clientHeight);
        bufferCanvas.SetSurfaceSize(width, clientHeight);
    }
    if (!open) {
        if (scrollBar)
            scrollBar->SetControlVisible(false);
    } else {
        bufferCanvas.SetPen(painter::kPenSolid, 1, kListFrameColour);
        bufferCanvas.SetBrushColour(kListBackground);
        const int32_t count = ItemCount();
        const int32_t visible = GetVisibleRowCount();
        // A scroll bar is made or shown only when there are more rows than fit; getting it may
        // also create the list window.
        if (count - visible > 0) {
            ChengFengGunDongTiao2& bar = GetComboScrollBar();
            bar.SetScrollTotal(count);
            bar.SetScrollMaximum(count - visible + 1);
            bar.MoveControl(width - 1 - bar.GetControlWidth(), 0, kKeepSize, listHeight);
            bar.SetControlVisible(true);
        } else if (scrollBar) {
            scrollBar->SetControlVisible(false);
        }
        if (alive.expired())
            return;
        if (opensUpward)
            bufferCanvas.DrawRectangle(0, 0, width, clientHeight - faceHeight);
        else
            bufferCanvas.DrawRectangle(0, faceHeight, width, clientHeight);
        // Rows start one spacing below the top of the list band.
        drawY = gap + (opensUpward ? 0 : faceHeight);
        // The number of non-separator rows sets how many digits zero-padded numbers get.
        if (numberRows)
            numberedRowCount = static_cast<int32_t>(
                std::count_if(items.begin(), items.end(), [](const ChengFengXiangMu& row) { return !row.IsSeparatorRow(); }));
        const int32_t rowHeight = GetRowHeight();
        int32_t number = 0;
        // One row beyond the visible count is drawn, so a partly visible last row still shows;
        // indices outside the items are skipped.
        for (int32_t i = firstVisibleRow; i <= firstVisibleRow + visible; ++i) {
            if (i < 0 || i >= count)
                continue;
            drawX = gap;
            const ChengFengXiangMu& row = items[size_t(i)];
            if (numberRows && !row.IsSeparatorRow())
                ++number;
            DrawComboRow(row, rowHeight, i == hoverRow, i == currentIndex, false, 0, false, number);
            if (alive.expired())
                return;
            drawY += rowHeight;
        }
    }

    // Face.
    drawY = FaceTop();
    bufferCanvas.SetPen(painter::kPenSolid, 1, mouseInside ? hoverBorderColour : borderColour);
    bufferCanvas.SetBrushColour(faceColour);
    bufferCanvas.DrawRectangle(0, drawY, width, drawY + faceHeight);
    // Divider lines on both sides of the edit box are drawn only when a picture column or caption
    // precedes it.
    if (style != 2 && (itemIcons.largestWidth > 0 || captionWidth > 0)) {
        bufferCanvas.DrawLine(textStart, drawY, textStart, drawY + faceHeight);
        const int32_t editRight = editBox.GetControlLeft() + editBox.GetControlWidth();
        bufferCanvas.DrawLine(editRight, drawY, editRight, drawY + faceHeight);
    }
    drawX = gap;
    const int32_t current = GetCurrentIndex();
    if (current != -1) {
        // The current row fills the face. Outside style 2 its text is hidden because the edit box
        // shows it. Without a current row, the first row lends only its picture and caption. An
        // empty list draws a placeholder with picture 0 and the caption.
        DrawComboRow(items[size_t(current)], faceHeight, false, false, style != 2, width - GetDropButtonLeft(), true, 0);
    } else if (!items.empty()) {
        DrawComboRow(items[0], faceHeight, false, false, true, 0, true, 0);
    } else {
        ChengFengXiangMu placeholder;
        placeholder.iconIndex = 0;
        DrawComboRow(placeholder, faceHeight, false, false, true, 0, true, 0, true);
    }
    if (alive.expired())
        return;

    // Drop button: three small squares.
    const int32_t unit = faceHeight / 4;
    if (!noDropButton && unit != 0) {
        const int32_t squareGap = unit / 6;
        const int32_t x = GetDropButtonLeft();
        // Three squares, each a quarter of the face height, a sixth of that apart, centred
        // vertically. A face of 24 gives squares of 6 with gaps of 1, 20 in all, starting 2 below
        // the face top.
        int32_t y = drawY + (faceHeight - 3 * unit - 2 * squareGap) / 2;
        // Drawn hot while the pointer is over the button or the list is open.
        const bool hot = dropButtonHot || isOpen;
        bufferCanvas.SetPen(painter::kPenSolid, 1, hot ? kDropHotPen : kDropPen);
        bufferCanvas.SetBrushColour(hot ? kDropHotBrush : kDropBrush);
        for (int i = 0; i < 3; ++i, y += unit + squareGap)
            bufferCanvas.DrawRectangle(x, y, x + unit, y + unit);
    }

    // Show both bands in one step each.
    bufferCanvas.CopyPainterRect(faceCanvas, 0, 0, 0, FaceTop(), width, faceHeight);
    if (open && listWindow.HasWindow() && listHeight > 0)
        bufferCanvas.CopyPainterRect(listWindow.listCanvas, 0, 0, 0, ListTop(), width, listHeight);
}

// Draws one row at drawX, drawY in the buffer and moves drawX past the picture and caption
// columns. textHidden stops after the caption. reserve is the right margin kept clear of a colour
// swatch. faceRow enables the caption and the asked text colour. number is the row number, or 0
// for none. placeholder stops before the text.
void ChengFengZuGeKuang1::DrawComboRow(const ChengFengXiangMu& row, int32_t rowHeight, bool hovered, bool selected,
                                       bool textHidden, int32_t reserve, bool faceRow, int32_t number, bool placeholder)
{
    const int32_t gap = ScaleByDpi(spacing);
    const int32_t width = bufferCanvas.GetSurfaceWidth();
    const bool barShown = scrollBar && scrollBar->IsControlVisible();
    // A separator row is a line across the middle of the row, two spacings in from each side and
    // clear of a shown scroll bar.
    if (!placeholder && row.IsSeparatorRow()) {
        const int32_t y = drawY + rowHeight / 2;
        bufferCanvas.SetPen(painter::kPenSolid, 1, kSeparatorLineColour);
        bufferCanvas.DrawLine(2 * gap, y, width - 2 * gap - (barShown ? scrollBar->GetControlWidth() : 0), y);
        return;
    }

    // Picture column.
    const int32_t iconColumn = itemIcons.largestWidth;
    if (iconColumn > 0) {
        // An out-of-range picture index leaves the column blank, but its width is still skipped so
        // the text stays aligned.
        if (row.iconIndex >= 0 && row.iconIndex < itemIcons.GetPictureCount()) {
            const int32_t pictureWidth = itemIcons.GetPictureWidth(row.iconIndex);
            const int32_t pictureHeight = itemIcons.GetPictureHeight(row.iconIndex);
            const int32_t columnHeight = rowHeight != 0 ? rowHeight : itemIcons.largestHeight;
            // Blended rather than copied: the group's pictures are rendered from SVG onto a
            // transparent square, which a plain copy would show as a black box around each one.
            bufferCanvas.DrawBitmap(itemIcons.pictures[size_t(row.iconIndex)], drawX + 1 + (iconColumn - pictureWidth) / 2,
                                    drawY + 1 + (columnHeight - pictureHeight) / 2, iconDrawWidth, iconDrawHeight,
                                    painter::BitmapMode::AlphaBlend);
        }
        drawX += gap + iconColumn;
    }

    // Font: bold for the current list row.
    parsedFont.bold = selected ? 1 : 0;
    const CWString font = parsedFont.FormatFontDescription();
    if (bufferCanvas.GetControlFont() != font)
        bufferCanvas.SetControlFont(font);

    // Caption on the face.
    if (faceRow && captionWidth > 0) {
        bufferCanvas.SetTextColour(captionColour);
        // A multi-line caption is centred by its measured height plus 2, a single-line one by the
        // text height.
        const int32_t captionLines = captionHeight != 0 ? captionHeight + 2 : textHeight;
        bufferCanvas.DrawPainterText(drawX, drawY + (rowHeight - captionLines) / 2, captionText);
        drawX += gap + captionWidth;
    }
    if (textHidden)
        return;

    // Text colour; the face tooltip shows a hovered row that does not fit.
    ColorRef textColour = 0x000000;
    // A greyed control or state 1 draws grey, and a state above 1 is itself the text colour. Such
    // rows never take a hover tip.
    if (allGrey || row.state == 1 || row.state > 1) {
        textColour = allGrey || row.state == 1 ? kGreyRowText : static_cast<ColorRef>(row.state);
        if (hovered && !savedTooltip.empty())
            ShowFaceTip(u"");
    } else if (hovered) {
        textColour = kHoverRowText;
        CWString measureFont = fontText;
        // A hovered row too wide for the space left of a shown scroll bar puts its text in the
        // face tooltip and keeps the plain tooltip in savedTooltip. Once no row is hovered, the
        // next row drawn restores that tooltip.
        const int32_t limit = width - (barShown ? scrollBar->GetControlWidth() : 0);
        if (drawX + MeasureTextWidth(row.text, measureFont) > limit) {
            savedTooltip = tooltipText;
            ShowFaceTip(row.text);
        } else {
            ShowFaceTip(u"");
        }
    } else if (!savedTooltip.empty() && hoverRow == -1) {
        ShowFaceTip(savedTooltip);
        savedTooltip.clear();
    }
    if (placeholder)
        return;

    // Colour swatch.
    if (colourMode > 0) {
        const ColorRef fill = SwatchColour(row.value, currentColour);
        bufferCanvas.SetPen(painter::kPenSolid, 1, kSwatchFrame);
        bufferCanvas.SetBrushColour(fill);
        const int32_t top = drawY + (rowHeight - textHeight) / 2;
        const int32_t right = reserve != 0 ? reserve : (scrollBar ? scrollBar->GetControlWidth() : 0);
        const int32_t grow = hovered ? ScaleByDpi(3) : 0;
        bufferCanvas.DrawRectangle(drawX - grow, top - grow, ComboClientWidth() - right - ScaleByDpi(5) + grow,
                                   top + textHeight + grow);
        const double luma = 0.299 * RedOf(fill) + 0.587 * GreenOf(fill) + 0.114 * BlueOf(fill);
        bufferCanvas.SetTextColour(luma >= 128 ? 0x000000 : 0xFFFFFF);
        bufferCanvas.DrawPainterText(drawX + ScaleByDpi(3), top, row.text);
        return;
    }

    // FaceTextColourNeeded receives the default colour, and its handler's result becomes the face
    // text colour.
    if (faceRow && askFaceTextColour) {
        const std::weak_ptr<int> alive = Alive();
        const int64_t chosen = FaceTextColourNeeded.Raise(*this, textColour);
        if (alive.expired())
            return;
        textColour = static_cast<ColorRef>(chosen);
    }
    CWString prefix;
    // Zero padding fills up to the digit count of the numbered rows: with 120 of them, row 7 reads
    // "007.".
    if (numberRows && number > 0) {
        if (zeroPadNumbers)
            prefix.append(size_t(std::max(0, DigitCount(numberedRowCount) - DigitCount(number))), u'0');
        prefix += TextFromInteger(number) + u".";
    }
    bufferCanvas.SetTextColour(textColour);
    bufferCanvas.DrawPainterText(drawX, drawY + (rowHeight - textHeight) / 2, prefix + row.text);
}
