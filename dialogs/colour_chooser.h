#pragma once
// ChengFengYanSeXuanZeChuangKouLei: the borderless colour chooser the combo box opens in colour
// mode. The colour shows as R, G, B (0-255), as E, S, L (hue, saturation, luminance, 0-240), as a
// decimal number (red in the high byte) and as "#RRGGBB", over a grid of 30 x 30 squares drawn at
// an adjustable saturation. Hovering a square previews it in every field; a left click on a
// square, a click on the current-colour label or Enter in any field chooses and closes; losing
// activation closes without a choice. A right click on the grid pins the shown values; the four
// labels paste (left click) and copy (right click) their representation.
//
// RunColourChooser shows the window and returns only when it is gone, dispatching messages
// meanwhile. The grid of each window size is drawn once and kept in ColourGridCache. Main thread
// only.

#include "components/scroll_bar.h"
#include "framework/core/containers.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/label.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_form.h"
#include "framework/ui/window_timer.h"

#include <array>
#include <cstdint>
#include <map>

// Integer key -> object; the chooser keeps one grid bitmap per window size (MakeLongFromWords of
// the outer width and height). Built empty at start-up and kept for the process.
using ZhengShuDaoDuiXiangHaXiBiao = std::map<uint32_t, WeiTuDuiXiangLei>;
extern ZhengShuDaoDuiXiangHaXiBiao ColourGridCache;

// The colour taken from the ESL array in SetChooserColour.
inline constexpr uint32_t kColourFromEsl = 0x80000000;
inline constexpr int kGridCells = 30;
inline constexpr int kFullSaturation = 240;

// The square of row r, column c of the grid: its rectangle and its E, S, L.
struct GridCell {
    int left = 0, top = 0, right = 0, bottom = 0;
    int hue = 0, luminance = 0;
};
// Cell geometry for a grid buffer of width x height with gap pixels between squares.
GridCell ColourGridCell(int row, int column, int width, int height, int gap);
// Draws the whole grid (900 squares) onto canvas at this saturation.
void PaintWholeColourGrid(painter& canvas, int saturation, int gap);

class ChengFengYanSeXuanZeChuangKouLei : public Object<ChengFengYanSeXuanZeChuangKouLei, WindowForm> {
public:
    static constexpr char kClassName[] = "ChengFengYanSeXuanZeChuangKouLei";

    ChengFengYanSeXuanZeChuangKouLei();
    ChengFengYanSeXuanZeChuangKouLei(const ChengFengYanSeXuanZeChuangKouLei& other);
    ~ChengFengYanSeXuanZeChuangKouLei() override;

    int DefaultWidth() const override;
    int DefaultHeight() const override;

    // The chosen colour, or -1 when the window closed without a choice. Placed beside anchor
    // (above or below, left- or right-aligned, kept on the screen).
    int RunColourChooser(const WindowControl& anchor, uint32_t initial);
    // source: 0 all fields, 1 from R/G/B, 2 from the decimal field, 3 from the hex field, 4 from
    // E/S/L (those fields are not rewritten). kColourFromEsl takes the colour from esl.
    void SetChooserColour(ZhengShuShuZuLei& esl, uint32_t colour, int source);
    // x = -1: the whole grid (from the cache when it holds this size); else a hover hit-test.
    void PaintColourGrid(int x, int y);
    void ShowChooserTip(CWConstString text);
    void UpdateChooserCaption();
    void LayoutColourChooser();
    void ApplyEditedField(const WindowControl& sender);
    void PasteIntoChooser(const WindowControl& sender);
    void CopyFromChooser(const WindowControl& sender);
    void CopyColourValue(const WindowControl& sender);
    void TogglePin(int x, int y);
    void OnSaturationChanged(int position);
    // The colour of the decimal field's text (Enter, a click on the current-colour label).
    uint32_t DecimalFieldColour() const;
    // One step of a field's spin buttons (+1 or -1), kept within the field's range.
    void StepSpinField(edit_box& field, int step);

    int32_t resultColour = -1;
    edit_box rEdit;           // 101
    painter gridBuffer;       // 102, hidden
    edit_box hexEdit;         // 103
    edit_box decimalEdit;     // 104
    label1 decimalLabel;      // 105
    label1 rgbLabel;          // 106
    edit_box bEdit;           // 107
    edit_box gEdit;           // 108
    painter gridPainter;      // 109
    edit_box eEdit;           // 110
    edit_box lEdit;           // 111
    edit_box sEdit;           // 112
    label1 currentColourLabel; // 113
    label1 eslLabel;          // 114
    label1 hexLabel;          // 115
    ChengFengGunDongTiao2 saturationBar; // 116
    timer1 tipTimer;          // 117
    painter overlayPainter;   // 118, hidden
    int32_t hoverCellRow = -1;
    int32_t hoverCellColumn = -1;
    int32_t markedRow = -1;
    int32_t markedColumn = -1;
    ZhengShuShuZuLei currentEsl;
    ZhengShuShuZuLei hoverEsl;
    int32_t gridGap = 0;
    int32_t updating = 0;
    int32_t pinned = 0;
    int32_t gridSaturation = kFullSaturation;

    // The spin buttons of R, G, B, E, S, L (in that order), right of their fields.
    std::array<painter, 6> spinButtons;

    static constexpr auto Fields()
    {
        using C = ChengFengYanSeXuanZeChuangKouLei;
        return std::tuple{CF_FIELD(C, resultColour), CF_FIELD(C, rEdit),        CF_FIELD(C, gridBuffer),
                          CF_FIELD(C, hexEdit),      CF_FIELD(C, decimalEdit),  CF_FIELD(C, decimalLabel),
                          CF_FIELD(C, rgbLabel),     CF_FIELD(C, bEdit),        CF_FIELD(C, gEdit),
                          CF_FIELD(C, gridPainter),  CF_FIELD(C, eEdit),        CF_FIELD(C, lEdit),
                          CF_FIELD(C, sEdit),        CF_FIELD(C, currentColourLabel), CF_FIELD(C, eslLabel),
                          CF_FIELD(C, hexLabel),     CF_FIELD(C, saturationBar), CF_FIELD(C, tipTimer),
                          CF_FIELD(C, overlayPainter), CF_FIELD(C, hoverCellRow), CF_FIELD(C, hoverCellColumn),
                          CF_FIELD(C, markedRow),    CF_FIELD(C, markedColumn), CF_FIELD(C, currentEsl),
                          CF_FIELD(C, hoverEsl),     CF_FIELD(C, gridGap),      CF_FIELD(C, updating),
                          CF_FIELD(C, pinned),       CF_FIELD(C, gridSaturation)};
    }

protected:
    void CreateChildren() override;
    void BindEvents() override;

private:
    void InitChooser();
    void ChooseAndClose(uint32_t colour);
    void PaintSpinButtons(painter& spin);
    void DrawGridCell(int row, int column, bool enlarged);
    uint32_t GridKey() const;

    bool windowGone = false;
    edit_box* SpinField(size_t index);
    int SpinMaximum(const edit_box& field) const;
};
extern template class Object<ChengFengYanSeXuanZeChuangKouLei, WindowForm>;
