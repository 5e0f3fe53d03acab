// Layout and painting of ChengFengShuXingKuang1: one pass measures the row font and geometry,
// draws every row that fits (selection band, expander, check box, icon, text, colours) on the
// hidden drawing canvas, draws the tree lines, sizes both surfaces to the widest row, records the
// hit-test tables, places the scroll bars and copies the picture onto the display canvas.
//
// A pass looks at PaintGate's pending mark before each row, before each tree-line row, after the
// clipped texts and after the copy, and starts over when a request came in; it uses the newest
// top item asked for (requestedTopItem). The gate is released at the end and before the two
// repaints a pass asks for itself (a wider surface, a hidden vertical bar with a top item > 0).
#include "components/tree_box.h"

#include "commandset/font_description.h"
#include "components/component_helpers.h"

#include <algorithm>
#include <cmath>

namespace {
// A handler that asks for a repaint from every pass would otherwise keep the pass going forever.
constexpr int kMostStartOvers = 16;

// std::lround rounds halves away from zero, so a spare height of 5 centres a glyph 3 pixels down
// (2.5 becomes 3), and -2.5 becomes -3.
int32_t RoundHalfAway(double value) { return int32_t(std::lround(value)); }

// The first `limit` code units, one fewer when the cut would split a surrogate pair.
CWString CutText(const CWString& text, size_t limit)
{
    // Text no longer than the limit comes back whole, with no ".." or other change.
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // A high surrogate (0xD800–0xDBFF) as the last kept unit is dropped. For example, with limit 3
    // and "ab" followed by a pair, index 2 is the high half, so the result is "ab".
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    return text.substr(0, end);
}

ColorRef AsColour(int32_t colour) { return static_cast<ColorRef>(colour); }
} // namespace

// One painted row, kept after drawing so the tree lines and clipping can use it. x is the expander
// cell's left edge, textX is where the text starts and textEnd is the measured right edge of the
// text.
struct ChengFengShuXingKuang1::RowPlan {
    int32_t item = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = -1;
    bool hasExpander = false;
    int32_t textX = 0;
    int32_t textEnd = 0;
    CWString text;
};

// ---- Entry

void ChengFengShuXingKuang1::LayoutAndPaintTreeBox(int32_t first)
{
    // With redraw off or the window hidden, the request is dropped rather than remembered.
    if (AutoRedraw == 0 || WindowShown == 0)
        return;
    // Only one pass holds PaintGate at a time. A call that cannot enter leaves only its top item
    // behind for the running pass.
    UniqueQueueHold hold(PaintGate);
    if (!hold.Entered()) {
        if (first >= 0)
            requestedTopItem = first; // the running pass starts over with it
        return;
    }
    for (int startOvers = 0;;) {
        // The newest requested top item wins and is consumed (set back to -1), so it is applied
        // once.
        if (requestedTopItem >= 0) {
            first = requestedTopItem;
            requestedTopItem = -1;
        }
        int32_t againFirst = -1;
        const PassEnd end = RunPaintPass(first, againFirst);
        // The gate is released before recursing so the nested call can enter. againFirst stays -1
        // after a widened surface, which keeps TopItem, and is 0 when the vertical bar was hidden.
        if (end == PassEnd::PaintAgain) {
            hold.Release();
            LayoutAndPaintTreeBox(againFirst);
            return;
        }
        // Every round counts, whatever its end. Past 16 the gate is released and the loop stops,
        // so the last StartOver pass may never reach the display canvas.
        if (++startOvers > kMostStartOvers) {
            hold.Release();
            return;
        }
        if (end == PassEnd::StartOver)
            continue;
        if (!hold.FinishRun())
            return;
    }
}

int32_t ChengFengShuXingKuang1::RaiseRowTextColourNeeded(int32_t item, int32_t colour)
{
    return int32_t(RowTextColourNeeded.Raise(*this, item, colour));
}

// ---- Geometry

CWString ChengFengShuXingKuang1::RowFontDescription(bool bold, bool underline) const
{
    ChengFengZiTiLei1 font;
    const CWString face = FontName.empty() ? CWString(u"微软雅黑") : FontName;
    // The face and size are parsed from a description whose other fields are zero. Only bold and
    // underline are then overwritten.
    font.ParseFontDescription(face + u", " + TextFromInteger(FontSize) + u", 0, 0, 0, 0, 0");
    font.bold = bold ? 1 : 0;
    font.underline = underline ? 1 : 0;
    return font.FormatFontDescription();
}

void ChengFengShuXingKuang1::MeasureRowGeometry()
{
    const double scale = GetCachedDpiScale();
    // MarkSize is truncated from 15 × scale and forced odd, so 1.25 gives 18 and then 19.
    // DrawExpanderBox's middle ((19-4)/2+2 = 9) is then the exact centre pixel.
    MarkSize = int32_t(15.0 * scale);
    if (MarkSize % 2 == 0)
        ++MarkSize;
    DrawingCanvas.SetControlFont(RowFontDescription(false, false));
    LetterHeight = MeasureTextHeight(DrawingCanvas, u"A", DrawingCanvas.GetControlFont());
    // A fixed height is scaled, so 10 at scale 1.5 gives 15. The max below can still raise it, for
    // example to a LetterHeight of 20.
    RowHeight = FixedRowHeight >= 1 ? int32_t(FixedRowHeight * scale) : LetterHeight;
    ExpanderSize = MarkSize;
    CheckBoxSize = ShowCheckBoxes != 0 ? MarkSize : 0;
    RowHeight = std::max({RowHeight, MarkSize, LetterHeight, IconSize});
    const int32_t pitch = RowHeight + RowSpacing;
    // Rounds up so a partly visible last row is painted too: a height of 100 with a pitch of 22
    // gives 5 rows. The count is zero without a window.
    VisibleRowCount = HasWindow() && pitch > 0 ? (GetClientHeight() + pitch - 1) / pitch : 0;
}

CWString ChengFengShuXingKuang1::RowTextOf(int32_t item, ZhengShuShuZuLei& pos, int32_t level)
{
    CWString text = GetItemText(item, pos);
    // Line breaks are removed so each row stays a single line of text.
    std::erase_if(text, [](char16_t unit) { return unit == u'\n' || unit == u'\r'; });
    if (text.size() > size_t(kLongestRowText))
        text = CutText(text, size_t(kLongestRowText)) + u"..";
    // A copy of pos goes to the subtree query, leaving pos for the caller. Rows at CountLevel gain
    // " (n)" only when n > 0.
    if (level == CountLevel) {
        ZhengShuShuZuLei span = pos;
        ZhengShuShuZuLei out;
        const int32_t descendants = GetSubtreeInfo(item, span, out, false);
        if (descendants > 0)
            text += u" (" + TextFromInteger(descendants) + u")";
    }
    // The handler gets the text after stripping, cutting and the count suffix have been applied.
    if (RowTextEventEnabled != 0)
        RowTextNeeded.Raise(*this, item, text);
    return text;
}

// ---- Colours

int32_t ChengFengShuXingKuang1::RelativeForColour(int32_t item)
{
    // In mode 3 the colour relative is the item's root. In every other mode it is its parent.
    if (ColourMode == 3) {
        ZhengShuShuZuLei pos;
        return GetRootItem(item, pos);
    }
    return GetParentItem(item);
}

bool ChengFengShuXingKuang1::IsRelatedToCurrent(int32_t item)
{
    // An item with no relative anchors on itself. For example, in mode 2 with current item 7 under
    // parent 3, item 3 and every child of 3 count as related.
    int32_t anchor = RelativeForColour(CurrentItem);
    if (anchor < 0)
        anchor = CurrentItem;
    return item == anchor || RelativeForColour(item) == anchor;
}

int32_t ChengFengShuXingKuang1::RowTextColourOf(int32_t item, ZhengShuShuZuLei& pos)
{
    // Modes 0 and below use the item's own colour, optionally passed through the event.
    if (ColourMode <= 0) {
        const int32_t own = GetItemTextColour(item, pos);
        return TextColourEventEnabled != 0 ? RaiseRowTextColourNeeded(item, own) : own;
    }
    // An out-of-range CurrentItem is written back as -1, not just ignored for this row.
    if (CurrentItem < -1 || CurrentItem > ItemsInStore() - 1)
        CurrentItem = -1;
    int32_t colour = OtherRowColour;
    // Mode 1 never picks RelatedRowColour here. Only modes 2 and above compare against the current
    // item.
    if (ColourMode >= 2 && IsRelatedToCurrent(item))
        colour = RelatedRowColour;
    // The event fires on any row whose colour equals RelatedRowColour, including rows that got it
    // because OtherRowColour holds the same value.
    if (TextColourEventEnabled != 0 && colour == RelatedRowColour)
        colour = RaiseRowTextColourNeeded(item, colour);
    // -1 means "use the item's own colour". ApplyRowColours then falls back to TextColour if that
    // is also -1.
    return colour == -1 ? GetItemTextColour(item, pos) : colour;
}

void ChengFengShuXingKuang1::ApplyRowColours(int32_t item, ZhengShuShuZuLei& pos, const RowPlan& row)
{
    // Greyed rows skip selection and per-item colours entirely.
    if (Greyed != 0) {
        DrawingCanvas.SetTextColour(kGreyedText);
        DrawingCanvas.SetTextBackground(kNoColour);
        return;
    }
    if (item == CurrentItem) {
        // Without full-row select the band covers only the text, from textX-2 to textEnd+2, and
        // reaches half the row spacing above and below. The full-row band was already drawn in
        // PaintRows.
        if (FullRowSelect == 0) {
            DrawingCanvas.SetBrushColour(kSelectionColour);
            DrawingCanvas.SetPenColour(DrawingCanvas.GetBackgroundColour());
            DrawingCanvas.DrawRectangle(row.textX - 2, row.y - RowSpacing / 2, row.textEnd + 2,
                                        row.y + RowHeight + RowSpacing / 2);
        }
        int32_t background = kSelectionColour;
        // An owner that switches the event on without handling it keeps the usual band.
        if (SelectionColourEventEnabled != 0 && SelectionColourNeeded.IsBound())
            background = int32_t(SelectionColourNeeded.Raise(*this, item, kSelectionColour));
        DrawingCanvas.SetTextColour(kSelectionTextColour);
        DrawingCanvas.SetTextBackground(AsColour(background));
        return;
    }
    // Unset (-1) text and background colours fall back to TextColour and TextBackground.
    int32_t colour = RowTextColourOf(item, pos);
    if (colour == -1)
        colour = TextColour;
    int32_t background = GetItemBackgroundColour(item, pos);
    if (background == -1)
        background = TextBackground;
    DrawingCanvas.SetTextColour(AsColour(colour));
    DrawingCanvas.SetTextBackground(AsColour(background));
}

// ---- The pass

ChengFengShuXingKuang1::PassEnd ChengFengShuXingKuang1::RunPaintPass(int32_t& first, int32_t& againFirst)
{
    if (NoBackgroundIndex == 0)
        StartItemIndexing();
    DrawingCanvas.SetBackgroundColour(AsColour(Greyed != 0 ? kGreyedBackground : BackgroundColour));
    // Once filled in, TextBackground is no longer -1, so later passes keep this first background
    // colour.
    if (TextBackground == -1)
        TextBackground = int32_t(DrawingCanvas.GetBackgroundColour());
    if (first >= 0) {
        // A different top item invalidates the cached location. first < 0 keeps the current
        // TopItem.
        if (first != TopItem)
            ZhengShuShuZuLei().swap(TopItemLocation);
        TopItem = first;
    }
    MeasureRowGeometry();
    DrawingCanvas.ClearPainter();
    // The hit-test tables are rebuilt each pass, holding one entry per painted row in row order.
    for (ZhengShuShuZuLei* table : {&RowItems, &RowExpanderX, &RowCheckX, &RowIconX, &RowTextEndX})
        ZhengShuShuZuLei().swap(*table);
    ClippedRowTexts.clear();
    // A changed buffer size rebuilds the display rows and drops the cached top location.
    if (int32_t(ItemBuffer.size()) != IndexedBufferSize) {
        IndexedBufferSize = int32_t(ItemBuffer.size());
        DisplayRowCount = BuildDisplayRows(-1, nullptr, nullptr);
        ZhengShuShuZuLei().swap(TopItemLocation);
    }
    if (topLocationRevision != bufferRevision) {
        // A changed text moves the items behind it.
        TopItemLocation.clear();
        topLocationRevision = bufferRevision;
    }
    DrawingCanvas.SetPenStyle(painter::kPenSolid);

    std::vector<RowPlan> rows;
    int32_t neededWidth = 0;
    if (!PaintRows(rows, neededWidth))
        return PassEnd::StartOver;
    if (!DrawTreeLines(rows))
        return PassEnd::StartOver;
    PassEnd end = PlaceSurfaces(rows, neededWidth);
    if (end != PassEnd::Finished)
        return end;
    end = PlaceScrollBars();
    if (end == PassEnd::PaintAgain) {
        // The repeat pass starts from the first item.
        againFirst = 0;
        return end;
    }
    DrawingCanvas.CopyPainterImage(DisplayCanvas);
    // The check runs after the copy, so a request that arrived during the copy still forces
    // another pass.
    return PaintGate.TakePendingRequest() ? PassEnd::StartOver : PassEnd::Finished;
}

bool ChengFengShuXingKuang1::PaintRows(std::vector<RowPlan>& rows, int32_t& neededWidth)
{
    const double scale = GetCachedDpiScale();
    const int32_t offset = int32_t(LeftOffset * scale);
    const int32_t firstLevelIndent = int32_t(FirstLevelIndent * scale);
    // The spacing is truncated from 0.8 × Margin, so ExpanderSize 15 with Margin 5 makes a cell of
    // 15 + 4 = 19.
    const int32_t expanderCell = ExpanderSize + (ExpanderSize > 0 ? int32_t(Margin * 0.8) : 0);
    const int32_t iconCell = IconSize + (IconSize > 0 ? Margin : 0);
    CWString appliedFont = DrawingCanvas.GetControlFont();
    ZhengShuShuZuLei pos;
    // Lets LocateItem search onward from the last painted item instead of from scratch.
    int32_t knownItem = -1; // the item pos describes (for the next search)
    int32_t item = TopItem;
    for (int32_t k = 0; k < VisibleRowCount; ++k) {
        if (PaintGate.TakePendingRequest())
            return false;
        RowPlan row;
        row.item = item;
        // With Margin 4, RowSpacing 2 and RowHeight 20, row 3 sits at y = 4 + 3 × 22 = 70.
        row.y = Margin + k * (RowSpacing + RowHeight);
        // The first row reuses the cached top location when it holds at least two entries.
        // Otherwise pos is cleared and the item is located afresh.
        if (k == 0 && TopItemLocation.size() >= 2) {
            pos = TopItemLocation;
        } else {
            if (k == 0)
                pos.clear();
            // A failed search (past the last item) ends the page early, with fewer rows than
            // VisibleRowCount.
            if (!LocateItem(item, pos, knownItem))
                break;
        }
        if (k == 0)
            TopItemLocation = pos;
        RowItems.push_back(item);
        // The full-row band is drawn before the glyphs and text so they land on top of it.
        if (item == CurrentItem && FullRowSelect != 0) {
            DrawingCanvas.SetBrushColour(kSelectionColour);
            DrawingCanvas.SetPenColour(DrawingCanvas.GetBackgroundColour());
            DrawingCanvas.DrawRectangle(0, row.y - RowSpacing / 2, DrawingCanvas.GetControlWidth(),
                                        row.y + RowHeight + RowSpacing / 2);
        }
        const uint8_t flags = GetItemFlags(item, pos);
        row.level = GetItemLevel(item, pos);
        row.text = RowTextOf(item, pos, row.level);
        // With level 2, MarkSize 15, Margin 4 and offset 0, x = 2 × 19 + 4 = 42. Level-1 rows get
        // the extra first-level indent on top.
        row.x = row.level * (MarkSize + Margin) + Margin + offset;
        if (row.level == 1 && FirstLevelIndent != 0)
            row.x += firstLevelIndent;

        // Flag values 1 and 3 give bold. Values below 2 also mean collapsed further down.
        const bool bold = flags == 1 || flags == 3;
        const bool underline = item == HoverItem && item != CurrentItem && UnderlineHoverRow != 0;
        const CWString font = RowFontDescription(bold, underline);
        // The canvas font changes only when a row needs a different description.
        if (font != appliedFont) {
            DrawingCanvas.SetControlFont(font);
            appliedFont = font;
        }

        // Cells: expander, check box (rows of NoCheckBoxLevel have none), icon, then the text.
        const bool checkable = CheckBoxSize > 0 && row.level != NoCheckBoxLevel;
        const int32_t checkCell = checkable ? CheckBoxSize + Margin : 0;
        row.textX = row.x + expanderCell + checkCell + iconCell;
        row.textEnd = row.textX + MeasureTextWidth(DrawingCanvas, row.text, font);
        // The widest row's textEnd plus one margin drives the surface width in PlaceSurfaces.
        neededWidth = std::max(neededWidth, row.textEnd + Margin);
        const int32_t glyphY = row.y + RoundHalfAway((RowHeight - MarkSize) * 0.5);

        ZhengShuShuZuLei next = pos;
        // The expander shows only when item+1 exists and its located entry at index 2 equals
        // level+1, meaning a child directly follows.
        row.hasExpander = ExpanderSize >= 1 && LocateItem(item + 1, next, item) && next[2] == row.level + 1;
        if (row.hasExpander)
            DrawExpanderBox(row.x, glyphY, ExpanderSize, flags);
        // kNoGlyph marks rows without an expander, so hit tests find nothing there.
        RowExpanderX.push_back(row.hasExpander ? row.x : kNoGlyph);

        // DrawCheckBox returns false for states above 2, which records no check-box position.
        const bool boxDrawn = checkable && DrawCheckBox(row.x + expanderCell, glyphY, MarkSize, GetItemCheckState(item, pos));
        RowCheckX.push_back(boxDrawn ? row.x + expanderCell : kNoGlyph);

        if (IconSize > 0) {
            // The current item prefers its current icon and falls back to the regular icon when
            // that is -1.
            int32_t icon = item == CurrentItem ? GetItemCurrentIcon(item, pos) : GetItemIcon(item, pos);
            if (icon == -1)
                icon = GetItemIcon(item, pos);
            DrawItemIcon(row.x + expanderCell + checkCell, row.y + RoundHalfAway((RowHeight - IconSize) * 0.5), icon);
        }
        // With full-row select the whole control width is clickable. Otherwise the hit area runs
        // from the icon start to the text end.
        RowIconX.push_back(FullRowSelect != 0 ? 0 : row.textX - iconCell);
        RowTextEndX.push_back(FullRowSelect != 0 ? DrawingCanvas.GetControlWidth() : row.textEnd);

        ApplyRowColours(item, pos, row);
        DrawingCanvas.DrawPainterText(row.textX, row.y + RoundHalfAway((RowHeight - LetterHeight) * 0.5), row.text);
        rows.push_back(std::move(row));

        // A collapsed item's descendants are skipped in one step.
        knownItem = item;
        // A collapsed item's subtree count includes the item itself. Item 10 with a count of 4
        // makes knownItem 13, so the next row is item 14.
        if (flags < 2) {
            ZhengShuShuZuLei span = pos;
            const int32_t subtree = GetSubtreeInfo(item, span, span, true);
            if (subtree > 1) {
                pos = span;
                knownItem = item + subtree - 1;
            }
        }
        item = knownItem + 1;
    }
    return true;
}

// ---- Tree lines

bool ChengFengShuXingKuang1::DrawTreeLines(const std::vector<RowPlan>& rows)
{
    if (ShowTreeLines == 0 || rows.empty())
        return true;
    DrawingCanvas.SetPen(painter::kPenSolid, 1, kTreeLineColour);
    const int32_t canvasHeight = DrawingCanvas.GetControlHeight();
    // Each row's vertical line runs one margin left of its x, through the row's vertical middle.
    auto mid = [&](size_t r) { return rows[r].y + RowHeight / 2; };
    auto lineX = [&](size_t r) { return rows[r].x - Margin; };
    // The horizontal stub ends at the expander or, when the row has none, crosses the empty
    // expander cell.
    auto connector = [&](size_t r) {
        DrawingCanvas.DrawLine(lineX(r), mid(r), rows[r].x + (rows[r].hasExpander ? 0 : ExpanderSize), mid(r));
    };
    // Holds the last painted row at each level. Keys deeper than the current level are dropped
    // when the level falls, so with levels 1,2,2,1 row 3 links to row 0.
    std::map<int32_t, size_t> lastAtLevel;
    int32_t previousLevel = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (PaintGate.TakePendingRequest())
            return false;
        const int32_t level = rows[r].level;
        if (level < previousLevel)
            lastAtLevel.erase(lastAtLevel.upper_bound(level), lastAtLevel.end());
        previousLevel = level;
        if (level > 0) {
            const auto remembered = lastAtLevel.find(level);
            if (remembered == lastAtLevel.end()) {
                // The first row seen at a level draws from the canvas top only when its previous
                // sibling lies above the painted rows.
                const int32_t earlier = GetPreviousSibling(rows[r].item);
                if (earlier >= 0 && earlier < rows.front().item) {
                    DrawingCanvas.DrawLine(lineX(r), 0, lineX(r), mid(r));
                    connector(r);
                }
            } else {
                const size_t j = remembered->second;
                // Joins this row to the previous painted row at the same level.
                DrawingCanvas.DrawLine(lineX(j), mid(j), lineX(r), mid(r));
                connector(j);
                connector(r);
            }
        }
        lastAtLevel[level] = r;
        if (level > 0) {
            const int32_t later = GetNextSibling(rows[r].item);
            // A next sibling below the last painted row extends the line to the canvas bottom.
            if (later >= 0 && later > rows.back().item) {
                DrawingCanvas.DrawLine(lineX(r), mid(r), lineX(r), canvasHeight);
                connector(r);
            }
        }
    }
    // Lines of ancestors whose next sibling lies below the painted rows pass through the whole page.
    if (IsSiblingIndexComplete() && IsParentIndexComplete()) {
        const double scale = GetCachedDpiScale();
        for (int32_t ancestor = GetParentItem(rows.front().item); ancestor >= 0; ancestor = GetParentItem(ancestor)) {
            ZhengShuShuZuLei pos;
            const int32_t level = GetItemLevel(ancestor, pos);
            const int32_t later = GetNextSibling(ancestor);
            // Ancestors whose next sibling is already painted had their line drawn by the row loop
            // above.
            if (level <= 0 || later < 0 || later <= rows.back().item)
                continue;
            // This matches the ancestor row's lineX, since row.x - Margin = level × (MarkSize +
            // Margin) + offset.
            int32_t x = level * (MarkSize + Margin) + int32_t(LeftOffset * scale);
            if (level == 1)
                x += int32_t(FirstLevelIndent * scale);
            DrawingCanvas.DrawLine(x, 0, x, canvasHeight);
        }
    }
    return true;
}

// ---- Surfaces and scroll bars

ChengFengShuXingKuang1::PassEnd ChengFengShuXingKuang1::PlaceSurfaces(const std::vector<RowPlan>& rows,
                                                                        int32_t neededWidth)
{
    // The bar shows when the display rows reach the visible count: 10 visible with 10 rows shows
    // it, 10 visible with 9 does not.
    VerticalBarShown = VisibleRowCount - 1 < DisplayRowCount ? 1 : 0;
    const int32_t v = VerticalBarAllowance();
    // The surface is at least the client width minus the bar allowance, and at most 65535.
    int32_t width = std::max(neededWidth, GetClientWidth() - v);
    width = std::min(width, 65535);
    const int32_t oldWidth = DrawingCanvas.GetControlWidth();
    // Both canvases change together. Narrowing continues this pass, and only widening repaints.
    if (width != oldWidth) {
        DrawingCanvas.SetControlWidth(width);
        DisplayCanvas.SetControlWidth(width);
        if (width > oldWidth)
            return PassEnd::PaintAgain; // draw again on the wider surface before anything is shown
    }
    const int32_t canvasLeft = DisplayCanvas.GetControlLeft();
    const int32_t visibleRight = GetClientWidth() - (VerticalBarShown != 0 ? verticalBar.GetControlWidth() : 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        // canvasLeft shifts the row into client coordinates. Rows cut at either edge store a
        // shortened text keyed by row index, and whole rows store an empty one.
        const bool whole = rows[r].textEnd + canvasLeft <= visibleRight && rows[r].textX >= -canvasLeft;
        ClippedRowTexts[int32_t(r)] = whole ? CWString() : CutText(rows[r].text, size_t(kLongestRowText));
    }
    return PaintGate.TakePendingRequest() ? PassEnd::StartOver : PassEnd::Finished;
}

ChengFengShuXingKuang1::PassEnd ChengFengShuXingKuang1::PlaceScrollBars()
{
    const int32_t clientWidth = GetClientWidth();
    const int32_t clientHeight = GetClientHeight();
    const int32_t v = VerticalBarAllowance();
    HorizontalBarShown =
        NoHorizontalBar == 0 && DrawingCanvas.GetControlWidth() > clientWidth - v && verticalBar.dragging == 0 ? 1 : 0;
    const int32_t verticalWidth = verticalBar.GetControlWidth();
    const int32_t horizontalHeight = horizontalBar.GetControlHeight();
    // Each bar sits 1 pixel inside the client edges and is shortened by the other bar when that
    // one is shown.
    horizontalBar.MoveControl(1, clientHeight - horizontalHeight - 1,
                              clientWidth - 2 - (VerticalBarShown != 0 ? verticalWidth : 0), kKeepSize);
    verticalBar.MoveControl(clientWidth - verticalWidth - 1, 1, kKeepSize,
                            clientHeight - 2 - (HorizontalBarShown != 0 ? horizontalHeight : 0));

    if (HorizontalBarShown != 0) {
        const int32_t letter = std::max(1, LetterHeight);
        // The overflow in letter heights, rounded up, plus 1. Allowance 17, canvas 600, client 500
        // and letter 20 give ceil(117/20) + 1 = 7.
        const int32_t maximum =
            int32_t(std::ceil(double(v + DrawingCanvas.GetControlWidth() - clientWidth) / letter)) + 1;
        if (maximum != horizontalBar.maximum)
            horizontalBar.SetScrollMaximum(maximum);
    } else {
        horizontalBar.SetScrollPosition(1);
    }

    if (VerticalBarShown != 0) {
        // With 100 display rows and 20 visible the maximum is 82, or 83 with the horizontal bar.
        const int32_t maximum = DisplayRowCount - VisibleRowCount + 2 + (HorizontalBarShown != 0 ? 1 : 0);
        if (maximum != verticalBar.maximum) {
            // Read before the maximum changes, so it records whether the bar was at its old end.
            StickToEnd = HorizontalBarShown != 0 && verticalBar.position == verticalBar.maximum ? 1 : 0;
            if (DisplayRowCount != verticalBar.total)
                verticalBar.SetScrollTotal(DisplayRowCount);
            verticalBar.SetScrollMaximum(maximum);
        }
    } else {
        verticalBar.SetScrollPosition(1);
        if (TopItem != 0)
            return PassEnd::PaintAgain; // everything fits: show it from the first item
    }

    if (VerticalBarShown != 0)
        verticalBackdrop.MoveControl(verticalBar.GetControlLeft(), verticalBar.GetControlTop(), verticalWidth + 1,
                                     clientHeight);
    if (HorizontalBarShown != 0)
        horizontalBackdrop.MoveControl(horizontalBar.GetControlLeft(), horizontalBar.GetControlTop(), clientWidth,
                                       horizontalHeight + 1);
    verticalBar.SetControlVisible(VerticalBarShown != 0);
    verticalBackdrop.SetControlVisible(VerticalBarShown != 0);
    horizontalBar.SetControlVisible(HorizontalBarShown != 0);
    horizontalBackdrop.SetControlVisible(HorizontalBarShown != 0);
    return PassEnd::Finished;
}

// ---- Row glyphs

void ChengFengShuXingKuang1::DrawExpanderBox(int32_t x, int32_t y, int32_t size, uint8_t flags)
{
    DrawingCanvas.SetPenColour(0xFF8080);
    DrawingCanvas.SetBrushColour(0xFFFFFF);
    // For size 15 the box spans 2 to 13 and the middle line sits at 5 + 2 = 7.
    DrawingCanvas.DrawRectangle(x + 2, y + 2, x + size - 2, y + size - 2);
    DrawingCanvas.SetPenColour(0);
    const int32_t middle = (size - 4) / 2 + 2;
    DrawingCanvas.DrawLine(x + 4, y + middle, x + size - 4, y + middle);
    // Flag values below 2 (collapsed) add the vertical stroke of a plus. Other values leave a
    // minus.
    if (flags < 2) // collapsed: plus
        DrawingCanvas.DrawLine(x + middle, y + 4, x + middle, y + size - 4);
}

bool ChengFengShuXingKuang1::DrawCheckBox(int32_t x, int32_t y, int32_t size, uint8_t state)
{
    // State 0 is an empty box, 1 a filled inner square, 2 a triangle, and anything above draws
    // nothing.
    if (state > 2)
        return false;
    // The inset is truncated from 2 × scale, so 1.5 gives 3.
    const int32_t f = int32_t(2 * GetCachedDpiScale());
    DrawingCanvas.SetPenColour(0xFF0000);
    DrawingCanvas.SetBrushColour(0xFFFFFF);
    DrawingCanvas.DrawRectangle(x, y, x + size, y + size);
    if (state == 0)
        return true;
    DrawingCanvas.SetPenColour(DrawingCanvas.GetBackgroundColour());
    DrawingCanvas.SetBrushColour(0x0000FF);
    if (state == 1)
        DrawingCanvas.DrawRectangle(x + f, y + f, x + size - f, y + size - f);
    else
        DrawingCanvas.DrawPolygon({{x + f, y + f - 1}, {x + f, y + size - f - 1}, {x + size - f, y + size - f - 1}});
    return true;
}

void ChengFengShuXingKuang1::DrawItemIcon(int32_t x, int32_t y, int32_t icon)
{
    // Out-of-range indices, including -1, draw nothing.
    if (icon < 0 || icon >= int32_t(IconList.size()))
        return;
    const WeiTuDuiXiangLei& picture = IconList[size_t(icon)];
    const int32_t width = picture.GetWidth();
    const int32_t height = picture.GetHeight();
    // Icons carry transparency: blended, so their cell shows the row's background around them.
    DrawingCanvas.DrawBitmap(picture, x + (IconSize - width) / 2, y + (IconSize - height) / 2, width, height,
                             painter::BitmapMode::AlphaBlend);
}
