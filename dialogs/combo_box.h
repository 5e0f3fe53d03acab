#pragma once
// ChengFengZuGeKuang1: the drawn combo box. A face row (picture, caption, edit box or the current
// row's text, drop button of three small squares) and a list of rows that opens below or above
// it. Rows come from item text (combo_items.h). In colour mode the rows are colour swatches and
// row 0 opens the colour chooser.
//
// Surfaces: everything is drawn on the hidden bufferCanvas, which spans the whole open control:
// the face band and, while open, the list band above or below it (face top = listHeight when the
// list opens upward). The face band is shown by faceCanvas inside the control; the list band by
// listCanvas in a pop-up window of its own (listWindow) that holds the drawn scroll bar, placed
// against the face on the screen. Coordinates in the handlers below are those of the whole open
// control, whichever canvas the mouse is on.
//
// Input (left button on a canvas):
//   state    input                                       result
//   closed   release at x >= drop button left - spacing  opens (also without rows)
//   closed   release on the text area                    FaceClicked; 1 stops; else opens when
//                                                        there are rows or openWhenEmpty
//   open     release anywhere on the canvases            closes, choosing the hovered row when it
//                                                        is neither a separator nor has a state
//   open     left press elsewhere (50 ms close tick)     closes without choice
//   open     the face canvas loses the keyboard focus    closes without choice
//   closed   wheel over the face (mouse inside)          steps the current row, wrapping, over
//                                                        rows that can be chosen; SelectionChanged
//   open     wheel                                       scrolls the list by one row
//
// Main thread only. Bound handlers run through the control's receiver, which destruction detaches
// first.

#include "commandset/font_description.h"
#include "commandset/hover_tracker.h"
#include "commandset/thread_pool.h"
#include "components/picture_group.h"
#include "components/scroll_bar.h"
#include "dialogs/combo_items.h"
#include "framework/ui/container.h"
#include "framework/ui/edit_box.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_form.h"
#include "framework/ui/window_timer.h"

#include <cstdint>
#include <memory>

inline constexpr char16_t kComboEditTip[] = u"右击弹出手柄或图标可以粘贴到内容";
inline constexpr char16_t kComboAddressTip[] = u"右击可以打开网址";
inline constexpr char16_t kComboColourTip[] = u"如果需要定位上次颜色，按住Ctrl键再弹出列表";

// The pop-up window that shows the open list: one canvas and the list's scroll bar.
class ComboListWindow : public Object<ComboListWindow, WindowForm> {
public:
    static constexpr char kClassName[] = "ComboListWindow";
    ComboListWindow();
    painter listCanvas;

protected:
    void CreateChildren() override;
    void RaiseResized(int clientWidth, int clientHeight) override;
};
extern template class Object<ComboListWindow, WindowForm>;

class ChengFengZuGeKuang1 : public Object<ChengFengZuGeKuang1, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "ChengFengZuGeKuang1";

    // ---- Construction (ConstructComboBox; DestroyComboBox)
    ChengFengZuGeKuang1();
    ChengFengZuGeKuang1(const ChengFengZuGeKuang1& other);
    ChengFengZuGeKuang1& operator=(const ChengFengZuGeKuang1& other);
    ~ChengFengZuGeKuang1() override;
    // No handler of the control runs any more; the list window and scroll bar go away.
    void DestroyComboBox();

    int DefaultWidth() const override;
    int DefaultHeight() const override;

    // ---- Properties and state (owners set the P fields directly; see the field notes)
    int32_t iconDrawWidth = 0;  // P: 0 = the picture's own width
    int32_t iconDrawHeight = 0; // P
    int32_t noTabStop = 0;      // P
    CWString captionText;       // P (SetComboCaption)
    int32_t captionWidth = 0;
    int32_t captionHeight = 0;
    int32_t colourMode = 0;        // P: > 0 colour swatches, chooser on row 0
    uint32_t currentColour = 0;    // P
    edit_box editBox;              // child 101
    std::unique_ptr<ChengFengGunDongTiao2> scrollBar; // made on first use (GetComboScrollBar)
    painter bufferCanvas;          // child 102
    painter faceCanvas;            // child 103
    timer1 closeTimer;             // child 104
    ObjectArray<ChengFengXiangMu> items;
    ChengFengTuPianZu itemIcons;
    int32_t faceHeight = 0;
    int32_t textHeight = 0;
    int32_t drawingEnabled = 1; // P
    int32_t shown = 0;
    ChengFengZiTiLei1 parsedFont;
    int32_t addressMode = 0;     // P: 1 or 2
    CWString tooltipText;        // P (SetComboTooltip)
    CWString fontText;           // P: empty = the default description
    int32_t numberRows = 0;      // P
    int32_t emptyIconMeansFirst = 1; // P
    int32_t iconHeight = 0;      // P: design pixels
    int32_t iconWidth = 0;       // P
    int32_t restoreIndex = 0;
    CWString fieldSeparator = kDefaultFieldSeparator; // P
    int32_t currentIndex = -1;
    int32_t requestedIndex = -1;
    int32_t isOpen = 0;
    int32_t spacing = 5;              // P: design pixels
    uint32_t borderColour = 0xAD9EB1; // P
    uint32_t hoverBorderColour = 0xFF8800; // P
    uint32_t faceColour = 0xECECEC;   // P
    int32_t mouseInside = 0;
    int32_t dropButtonHot = 0;
    ChengFengYiRuYiChuShiJianLei hoverTracker;
    int32_t drawX = 0;
    int32_t drawY = 0;
    int32_t openApplied = 0;
    int32_t firstVisibleRow = 0;
    WenBenShuZuLei valueTexts;
    int32_t zeroPadNumbers = 1; // P
    int32_t opensUpward = 0;
    int32_t listHeight = 0;
    ChengFengDuiLieLei requestQueue;
    uint32_t captionColour = 0xC06000; // P
    CWString savedTooltip;
    int32_t askFaceTextColour = 0; // P
    int32_t numberedRowCount = 0;
    int32_t noDropButton = 0; // P
    int32_t movingGuard = 0;
    int32_t lastHoverRow = -1;
    int32_t hoverRow = -1;
    JuXingLei homeRect;
    int32_t style = 2;           // P: 1 editable, 2 list only
    int32_t allGrey = 0;         // P
    int32_t openPositioning = 1; // P: 1 current row, 2 top, else unchanged
    int32_t pressInside = 0;
    int32_t pressPending = 0;
    int32_t openWhenEmpty = 0; // P
    int32_t faceFocused = 0;
    WeakControlRef ownerWindow;
    WeakControlRef hostWindow; // empty when the parent is itself top-level
    ComboListWindow listWindow;

    // ---- Events (sender first)
    EventBinding<ChengFengZuGeKuang1&> SelectionChanged;
    EventBinding<ChengFengZuGeKuang1&> EditTextChanged;
    EventBinding<ChengFengZuGeKuang1&> BeforeDropDown; // nonzero stops the opening
    EventBinding<ChengFengZuGeKuang1&> DropDownToggled;
    EventBinding<ChengFengZuGeKuang1&, int, int> EditKeyDown; // key code, modifier bits
    EventBinding<ChengFengZuGeKuang1&, int, int> EditKeyUp;
    EventBinding<ChengFengZuGeKuang1&, uint32_t> FaceTextColourNeeded; // returns the colour
    EventBinding<ChengFengZuGeKuang1&, int, int, int> ListMouseMoved;  // x, y, key flags
    EventBinding<ChengFengZuGeKuang1&, int, int, int> FaceMouseDown;
    EventBinding<ChengFengZuGeKuang1&> FaceClicked; // 1 = handled, the list stays closed
    EventBinding<ChengFengZuGeKuang1&> ItemChosen;
    EventBinding<ChengFengZuGeKuang1&, CWString&> BeforeShowItemText; // nonzero: handled
    EventBinding<ChengFengZuGeKuang1&> ColourChosen;
    EventBinding<ChengFengZuGeKuang1&> RightClicked;
    EventBinding<ChengFengZuGeKuang1&> DoubleClicked;

    // ---- Rows (combo_box_items.cpp)
    void SetItemsText(CWConstString itemText);
    void InsertItemAtTop(CWConstString rowText, int32_t iconIndex, CWConstString valueText);
    // False (nothing changed) for an index outside the rows.
    bool RemoveItem(int32_t index);
    CWString GetItemText(int32_t index) const;
    int32_t GetItemValue(int32_t index) const;
    // False (nothing changed) for an index outside the rows.
    bool SetItemText(int32_t index, CWConstString text);
    int32_t FindSeparatorItem() const;
    int32_t GetCurrentIndex() const;
    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }

    // ---- Operations
    void SetCurrentItem(int32_t index);
    CWString GetComboText() const;
    void SetComboCaption(CWConstString text);
    CWString GetComboCaption() const { return captionText; }
    void SetCurrentColour(uint32_t colour);
    void SetItemIcon(int32_t resourceId, int32_t index);
    void ToggleDropDown();
    int64_t RaiseSelectionChanged() { return SelectionChanged.Raise(*this); }

    // ---- Geometry and painting (combo_box_paint.cpp)
    void RedrawComboBox();
    void ApplyDropDownState();
    // top: the control's top in its top-level window's client area (kKeepPosition: the current one).
    int32_t ComputeListHeight(int32_t top);
    int32_t GetDropButtonLeft() const;
    int32_t GetRowHeight() const;
    int32_t GetVisibleRowCount() const;
    ChengFengGunDongTiao2& GetComboScrollBar();
    void DrawComboRow(const ChengFengXiangMu& row, int32_t rowHeight, bool hovered, bool selected, bool textHidden,
                      int32_t reserve, bool faceRow, int32_t number, bool placeholder = false);
    void SetComboTooltip(CWConstString text);
    void SetComboFont(CWConstString description);
    // Width of the whole open control (the buffer canvas's client width) and its height.
    int32_t ComboClientWidth() const;
    int32_t ComboClientHeight() const;
    int32_t FaceTop() const { return isOpen && openApplied && opensUpward ? listHeight : 0; }
    int32_t ListTop() const { return opensUpward ? 0 : faceHeight; }
    int32_t TextStart() const;

    // ---- Input (bound to the canvases; tests call them with control coordinates)
    void OnComboLeftDown(int x, int y, int flags);
    void OnComboLeftUp(int x, int y, int flags);
    void OnComboDoubleClick();
    void OnComboRightUp();
    void OnComboWheel(int delta);
    void OnComboMouseMoved(WindowControl& canvas, int x, int y, int flags);
    void OnComboMouseLeft();
    void OnCloseTimerTick();
    void OnFaceFocusChanged(bool focused);

    static constexpr auto Fields()
    {
        using C = ChengFengZuGeKuang1;
        return std::tuple{
            CF_FIELD(C, iconDrawWidth),  CF_FIELD(C, iconDrawHeight), CF_FIELD(C, noTabStop),
            CF_FIELD(C, captionText),    CF_FIELD(C, captionWidth),   CF_FIELD(C, captionHeight),
            CF_FIELD(C, colourMode),     CF_FIELD(C, currentColour),  CF_FIELD(C, editBox),
            CF_FIELD(C, bufferCanvas),   CF_FIELD(C, faceCanvas),     CF_FIELD(C, closeTimer),
            CF_FIELD(C, items),          CF_FIELD(C, itemIcons),      CF_FIELD(C, faceHeight),
            CF_FIELD(C, textHeight),     CF_FIELD(C, drawingEnabled), CF_FIELD(C, shown),
            CF_FIELD(C, parsedFont),     CF_FIELD(C, addressMode),    CF_FIELD(C, tooltipText),
            CF_FIELD(C, fontText),       CF_FIELD(C, numberRows),     CF_FIELD(C, emptyIconMeansFirst),
            CF_FIELD(C, iconHeight),     CF_FIELD(C, iconWidth),      CF_FIELD(C, restoreIndex),
            CF_FIELD(C, fieldSeparator), CF_FIELD(C, currentIndex),   CF_FIELD(C, requestedIndex),
            CF_FIELD(C, isOpen),         CF_FIELD(C, spacing),        CF_FIELD(C, borderColour),
            CF_FIELD(C, hoverBorderColour), CF_FIELD(C, faceColour),  CF_FIELD(C, mouseInside),
            CF_FIELD(C, dropButtonHot),  CF_FIELD(C, hoverTracker),   CF_FIELD(C, drawX),
            CF_FIELD(C, drawY),          CF_FIELD(C, openApplied),    CF_FIELD(C, firstVisibleRow),
            CF_FIELD(C, valueTexts),     CF_FIELD(C, zeroPadNumbers), CF_FIELD(C, opensUpward),
            CF_FIELD(C, listHeight),     CF_FIELD(C, requestQueue),   CF_FIELD(C, captionColour),
            CF_FIELD(C, savedTooltip),   CF_FIELD(C, askFaceTextColour), CF_FIELD(C, numberedRowCount),
            CF_FIELD(C, noDropButton),   CF_FIELD(C, movingGuard),    CF_FIELD(C, lastHoverRow),
            CF_FIELD(C, hoverRow),       CF_FIELD(C, homeRect),       CF_FIELD(C, style),
            CF_FIELD(C, allGrey),        CF_FIELD(C, openPositioning), CF_FIELD(C, pressInside),
            CF_FIELD(C, pressPending),   CF_FIELD(C, openWhenEmpty),  CF_FIELD(C, faceFocused)};
    }

protected:
    void CreateChildren() override;
    void BindEvents() override;
    void RaiseCreated() override;
    void RaiseResized(int clientWidth, int clientHeight) override;
    void RaiseShownOrHidden(bool isShown) override;
    // The list goes with the control's window: the next window starts closed, at the top, and
    // makes its own scroll bar on first use.
    void OnWindowDetached() override;

private:
    void InitComboBox();
    void BindCanvasInput(painter& canvas);
    void ChooseHoveredRow();
    void ScrollListTo(int32_t target);
    void CreateListWindow();
    void PlaceListWindow();
    void CloseListWindow();
    void ShowFaceTip(CWConstString text);
    void MeasureComboCaption();
    void RenderItemIcons();
    // The canvas a mouse event came from, as an offset into the whole open control.
    int32_t CanvasTop(const WindowControl& canvas) const;
    std::weak_ptr<int> Alive() const { return life.token; }

    struct LifeToken {
        std::shared_ptr<int> token = std::make_shared<int>(0);
        LifeToken() = default;
        LifeToken(const LifeToken&) {}
        LifeToken& operator=(const LifeToken&) { return *this; }
    };
    EventReceiverRef receiver;
    LifeToken life;
    CWString faceTip; // what faceCanvas shows as its tooltip now
};
extern template class Object<ChengFengZuGeKuang1, ZuJianBuJuQi>;
