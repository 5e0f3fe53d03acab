// In-place editing of a row's text: the editor is placed over the row, shows the item's text
// selected and writes the edited text back on Enter or when it loses the focus.
//
//   idle --BeginInPlaceEdit (BeforeEdit 0)--> editing --Enter / focus loss--> idle
//   (EditFinished 0 stores the text, nonzero keeps the old one; both end editing)
//
// Finishing depends on Editing, not on whether the editor shows: a box hidden while editing
// still finishes, and the focus loss that follows an Enter finds nothing left to do.
#include "components/tree_box.h"

#include "commandset/font_description.h"

#include <algorithm>

void ChengFengShuXingKuang1::BeginInPlaceEdit(int32_t item, int32_t displayRow)
{
    CWString text = GetItemText(item);
    if (BeforeEdit.Raise(*this, item, text) != 0)
        return;
    if (displayRow == -1) {
        if (item == GetCurrentRow())
            EnsureRowVisible(item);
        else
            SetCurrentRow(item);
    }
    const auto painted = std::find(RowItems.begin(), RowItems.end(), CurrentItem);
    const int32_t row = painted != RowItems.end() ? int32_t(painted - RowItems.begin()) : displayRow;
    if (row < 0 || size_t(row) >= RowItems.size() || size_t(row) >= RowIconX.size() || size_t(row) >= RowTextEndX.size())
        return;
    Editing = 1;

    ChengFengZiTiLei1 font;
    if (!FontName.empty())
        font.faceName = FontName;
    font.size = FontSize;
    InPlaceEditor.SetControlFont(font.FormatFontDescription());

    const int32_t x = Margin - 1 + DisplayCanvas.GetControlLeft() + RowIconX[size_t(row)] + IconSize;
    const int32_t y = (RowSpacing + RowHeight) * row + Margin;
    int32_t width = std::max(RowTextEndX[size_t(row)] - RowIconX[size_t(row)] - IconSize - Margin + 6, 3 * LetterHeight);
    if (x + width > GetClientWidth())
        width = GetClientWidth() - x; // never past the box's right edge
    InPlaceEditor.MoveControl(x, y, width, RowHeight);
    InPlaceEditor.SetControlText(text);
    EditStartText = InPlaceEditor.GetControlText();
    InPlaceEditor.SetControlVisible(true);
    EditedItem = item;
    InPlaceEditor.SelectAllText();
    InPlaceEditor.SetControlFocus();
}

void ChengFengShuXingKuang1::FinishInPlaceEdit(WindowControl& sender)
{
    if (&sender != &InPlaceEditor || Editing == 0)
        return;
    // Cleared first: hiding the editor moves the focus, and that focus loss must find the
    // editing done.
    Editing = 0;
    InPlaceEditor.SetControlVisible(false);
    const CWString edited = InPlaceEditor.GetControlText();
    if (EditFinished.Raise(*this, EditedItem, EditStartText, edited) == 0) {
        ZhengShuShuZuLei pos;
        SetItem(EditedItem, edited, kKeepFlags, kKeepCheck, pos, false);
    }
}
