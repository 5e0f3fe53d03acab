#pragma once
// ChengFengShuXingKuang1: the drawn tree/list box. It shows the items of its item store
// (TreeItemStore, tree_box_items.h: one byte buffer, indexed in the background) as rows,
// optionally as a tree with expanders, connecting lines, check boxes, icons and per-item
// colours, with two drawn scroll bars, double-buffered drawing and in-place editing of a row's
// text. The main window uses one as its search-result list, as a flat list.
//
// Section index
//   construction, children, event routing ......... tree_box.cpp
//   layout and painting (LayoutAndPaintTreeBox) ... tree_box_paint.cpp
//   current row, keys, mouse, resizing ............ tree_box_input.cpp
//   in-place editing ............................... tree_box_editing.cpp
//
// Children (created with the window, numbered 101..109 in this order): vertical and horizontal
// scroll bar, the white backdrops along them, the in-place editor, the hidden drawing canvas on
// which every pass draws, the visible display canvas it is copied onto in one step, the edit
// timer (200 ms, one-shot) and the resize timer (50 ms poll of the left button).
//
// Painting: LayoutAndPaintTreeBox(first) runs one pass at a time (PaintGate). A request that
// arrives while a pass runs (from an event raised by the pass, say) only marks the gate; the
// running pass starts over at its next check and uses the newest top item asked for. Input
// handlers change state; painting reads it and records per painted row where its parts lie
// (RowItems, RowExpanderX, RowCheckX, RowIconX, RowTextEndX), which the input handlers read.
//
// Threads: main thread only, except the item store's index passes (see tree_box_items.h). The
// destructor detaches the box's own bindings first (late events are dropped), then stops and
// joins the index passes, then the members go. A box with a window lives in stable storage.

#include "commandset/file_drop_json.h"
#include "commandset/hover_tracker.h"
#include "commandset/thread_pool.h"
#include "components/scroll_bar.h"
#include "components/tree_box_items.h"
#include "framework/ui/container.h"
#include "framework/ui/edit_box.h"
#include "framework/core/event_receiver.h"
#include "framework/core/mutex.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_timer.h"

#include <cstdint>
#include <map>
#include <vector>

// Colours of the box.
inline constexpr int32_t kSelectionColour = 0xC06000;
inline constexpr int32_t kSelectionTextColour = 0xFFFFFF;
inline constexpr int32_t kTreeLineColour = 0xC0C0C0;
inline constexpr int32_t kGreyedBackground = 0xECECEC;
inline constexpr int32_t kGreyedText = 0x808080;
// A row without an expander or check box has this in RowExpanderX / RowCheckX.
inline constexpr int32_t kNoGlyph = 0x7FFFFFFF;
// HandleTreeBoxClick's button argument.
inline constexpr int32_t kLeftButton = 0;
inline constexpr int32_t kRightButton = -1;
// Causes passed with CurrentRowChanged.
inline constexpr int32_t kChangedByProgram = 0;
inline constexpr int32_t kChangedByClick = 1;
inline constexpr int32_t kChangedByKey = 2;
inline constexpr int32_t kChangedByRightClick = 3;
// The key that starts in-place editing (F2).
inline constexpr int32_t kF2Key = 113;
// The longest text a row paints.
inline constexpr int32_t kLongestRowText = 1000;

class ChengFengShuXingKuang1 : public Object<ChengFengShuXingKuang1, ZuJianBuJuQi>, public TreeItemStore {
public:
    static constexpr char kClassName[] = "ChengFengShuXingKuang1";

    // ---- Construction (ConstructTreeBox with InitTreeBoxDefaults; copies: CopyTreeBoxProperties)
    ChengFengShuXingKuang1();
    // Copies every member; the gates and RowMoveLock share their mutexes with the source; the
    // event cells stay unbound and no index pass runs for the copy yet.
    ChengFengShuXingKuang1(const ChengFengShuXingKuang1& other);
    ChengFengShuXingKuang1& operator=(const ChengFengShuXingKuang1& other);
    // DestroyTreeBox: detaches the box's bindings, joins the index passes, then the members go.
    ~ChengFengShuXingKuang1() override;

    // ---- Properties (set directly; the application sets font, hover style, tree lines and
    //      LeftOffset before the window is created)
    ChengFengWenJianTuoFangLei fileDrop;
    WenBenShuZuLei droppedFiles;
    int32_t LeftOffset = 0;       // design pixels added to every row's x
    int32_t FirstLevelIndent = 0; // design pixels added to rows of level 1
    ChengFengDuiLieWeiYiLei PaintGate;
    int32_t NoCheckBoxLevel = -1;
    int32_t CountLevel = -1; // rows of this level show " (n)", n = number of descendants
    int32_t NoBackgroundIndex = 0;
    int32_t TextColourEventEnabled = 0;
    int32_t SelectionColourEventEnabled = 0;
    int32_t RowTextEventEnabled = 0;
    // Text colour of rows other than the current one: 0 each row's own, 1 OtherRowColour,
    // 2 RelatedRowColour for rows related to the current one by parent, 3 by root item.
    int32_t ColourMode = 0;
    int32_t RelatedRowColour = -1;
    int32_t OtherRowColour = 0x808080;
    int32_t StickToEnd = 0;
    int32_t NoHorizontalBar = 0;
    int32_t Greyed = 0;
    CWString unusedText;
    ChengFengJSONLei unusedJson;
    ChengFengGunDongTiao2 verticalBar;
    ChengFengGunDongTiao2 horizontalBar;
    painter horizontalBackdrop;
    painter verticalBackdrop;
    edit_box InPlaceEditor;
    painter DrawingCanvas;
    painter DisplayCanvas;
    timer1 EditTimer;
    timer1 ResizeTimer;
    int32_t EditOnSecondClick = 0;
    int32_t VisibleRowCount = 0;
    int32_t TextColour = 0;
    int32_t TextBackground = -1;
    int32_t BackgroundColour = 0xFFFFFF;
    int32_t RowHeight = 0;
    int32_t ExpanderSize = 0;
    int32_t CheckBoxSize = 0;
    int32_t MarkSize = 0;
    int32_t LetterHeight = 0;
    int32_t AutoRedraw = 1;
    int32_t TopItem = 0;
    int32_t VerticalBarShown = 0;
    int32_t HorizontalBarShown = 0;
    int32_t HoverItem = -1;
    int32_t ChangeCause = 0;
    int32_t ClickedRow = 0; // display row of the last press (never of a mere mouse move)
    int32_t LastHoverItem = -1; // -1: no report yet, so the first hover over item 0 reports too
    ZhengShuShuZuLei RowItems;
    ZhengShuShuZuLei RowExpanderX;
    ZhengShuShuZuLei RowCheckX;
    ZhengShuShuZuLei RowIconX;
    ZhengShuShuZuLei RowTextEndX;
    ZhengShuShuZuLei TopItemLocation;
    int32_t FullRowSelect = 0;
    int32_t ClearOnEmptyClick = 0;
    int32_t FixedRowHeight = -1;
    CWString FontName;
    int32_t FontSize = 11;
    int32_t CurrentItem = -1;
    int32_t Margin = 6;
    int32_t RowSpacing = 3;
    int32_t UnderlineHoverRow = 0;
    int32_t ShowTreeLines = 1;
    int32_t ShowCheckBoxes = 0;
    int32_t valueWidth = 4; // the record's value field; stays 4
    int32_t WindowShown = 0;
    int32_t RowMoveIdle = 1;
    HuChiSuoLei RowMoveLock;
    std::map<int32_t, CWString> ClippedRowTexts; // per painted row: its full text when cut off, else ""
    int32_t ClickBusy = 0;
    int32_t AlwaysRaiseRowChanged = 0;
    int32_t EditPending = 0;
    int32_t ReleaseRow = 0;
    int32_t Editing = 0;
    int32_t HoverRow = -1; // display row under the mouse (the tooltip's row)
    int32_t EditedItem = -1;
    CWString EditStartText;

    // ---- Events (sender first; unbound events yield 0)
    EventBinding<ChengFengShuXingKuang1&> FocusLost;
    EventBinding<ChengFengShuXingKuang1&, const WenBenShuZuLei&> DroppedFiles;
    EventBinding<ChengFengShuXingKuang1&, int32_t, int32_t> RowTextColourNeeded;   // item, colour -> colour
    EventBinding<ChengFengShuXingKuang1&, int32_t, int32_t> SelectionColourNeeded; // item, colour -> colour
    EventBinding<ChengFengShuXingKuang1&, int32_t, CWString&> RowTextNeeded;       // item, text (may change)
    EventBinding<ChengFengShuXingKuang1&> RowRightClicked;
    // item, text before, edited text -> nonzero keeps the old text
    EventBinding<ChengFengShuXingKuang1&, int32_t, const CWString&, const CWString&> EditFinished;
    EventBinding<ChengFengShuXingKuang1&, int32_t, CWString&> BeforeEdit; // nonzero refuses
    EventBinding<ChengFengShuXingKuang1&, int32_t, int32_t, int32_t> CurrentRowChanged; // item, cause, same item
    EventBinding<ChengFengShuXingKuang1&, int32_t> HoverTipNeeded;
    EventBinding<ChengFengShuXingKuang1&, int32_t, int32_t> KeyPressed; // key code, modifier bits
    EventBinding<ChengFengShuXingKuang1&, int32_t> BeforeExpandToggle;  // nonzero cancels
    EventBinding<ChengFengShuXingKuang1&, int32_t> ExpandToggled;
    EventBinding<ChengFengShuXingKuang1&, int32_t> BeforeCheck; // nonzero cancels
    EventBinding<ChengFengShuXingKuang1&, int32_t> CheckChanged;
    EventBinding<ChengFengShuXingKuang1&, int32_t> RowClicked; // item, -1 outside every row
    // text, icon, -1, value, 0, 0, -1, -1, 0
    EventBinding<ChengFengShuXingKuang1&, const CWString&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t, int32_t>
        ItemAdded;
    EventBinding<ChengFengShuXingKuang1&> ListHidden;
    // The cursor has left the box (after moving over its rows).
    EventBinding<ChengFengShuXingKuang1&> MouseLeft;

    // ---- Layout and painting (tree_box_paint.cpp)
    // first >= 0 makes it the top item; -1 keeps the top item. Nothing while AutoRedraw or
    // WindowShown is 0; a call during a pass only asks that pass to start over.
    void LayoutAndPaintTreeBox(int32_t first);
    int32_t RaiseRowTextColourNeeded(int32_t item, int32_t colour);
    // Row glyphs on DrawingCanvas.
    void DrawExpanderBox(int32_t x, int32_t y, int32_t size, uint8_t flags);
    bool DrawCheckBox(int32_t x, int32_t y, int32_t size, uint8_t state);
    void DrawItemIcon(int32_t x, int32_t y, int32_t icon);

    // ---- Clearing (tree_box.cpp): ends editing, empties items, icons and hit tables, no
    //      current row, top item 0, AutoRedraw 0 until the caller sets it back.
    void ClearTreeBox();

    // ---- Current row, keys and mouse (tree_box_input.cpp)
    int32_t GetCurrentRow();
    int32_t SetCurrentRow(int32_t item);
    int32_t RaiseCurrentRowChanged(int32_t item, int32_t cause, int32_t sameItem);
    int32_t MoveCurrentRow(bool up);
    int32_t HandleTreeBoxKey(int32_t key, int32_t modifiers);
    // x, y in DisplayCanvas coordinates.
    int32_t HandleTreeBoxMouseMove(WindowControl& sender, int32_t x, int32_t y);
    int32_t HandleTreeBoxClick(int32_t button, int32_t x, int32_t y);
    int32_t HandleTreeBoxDoubleClick(int32_t x);
    int32_t HandleTreeBoxLeftUp(int32_t y);
    int32_t RaiseBeforeExpandToggle(int32_t item);
    int32_t RaiseRowClicked(int32_t item);
    void EnsureRowVisible(int32_t item, const ZhengShuShuZuLei& pos = {});
    // Fits the surfaces to the box's height (done while it is shown; a hidden box holds no pictures).
    int32_t HandleTreeBoxResize();
    void FitSurfacesToHeight();
    // For a hidden box with its place: the memory of the pictures its surfaces get when it is
    // first shown (as tall as the box, as wide as it or a scroll bar narrower) is made ready on
    // workers meanwhile. Nothing for a box shown before or without a size.
    void PrepareSurfacesAhead();
    // The display row at canvas y (the top margin counts as row 0).
    int32_t DisplayRowAt(int32_t y) const;

    // ---- In-place editing (tree_box_editing.cpp)
    void BeginInPlaceEdit(int32_t item, int32_t displayRow);
    void FinishInPlaceEdit(WindowControl& sender);

    static constexpr auto Fields();

protected:
    void CreateChildren() override; // CreateTreeBoxChildren
    void BindEvents() override;     // BindTreeBoxEvents
    void OnWindowDetached() override;
    void BeforeOverwrite() override { StopIndexPasses(); }
    void CopyFieldsFrom(const ObjectBase& other) override;
    // A stream whose item layout fields disagree (StoreLayoutSound) is refused.
    bool CheckReadFields() override;
    void RepaintAfterItemChange() override { LayoutAndPaintTreeBox(-1); }
    void OnItemAppended(CWConstString text, int32_t icon, int32_t value) override;

private:
    enum class PassEnd { Finished, StartOver, PaintAgain };
    struct RowPlan; // per painted row: where it lies and what it shows (tree_box_paint.cpp)

    // Painting.
    PassEnd RunPaintPass(int32_t& first, int32_t& againFirst);
    // Draws the rows that fit and fills the hit tables; false when a request asks to start over.
    bool PaintRows(std::vector<RowPlan>& rows, int32_t& neededWidth);
    void MeasureRowGeometry();
    CWString RowTextOf(int32_t item, ZhengShuShuZuLei& pos, int32_t level);
    int32_t RowTextColourOf(int32_t item, ZhengShuShuZuLei& pos);
    bool IsRelatedToCurrent(int32_t item);
    int32_t RelativeForColour(int32_t item);
    void ApplyRowColours(int32_t item, ZhengShuShuZuLei& pos, const RowPlan& row);
    CWString RowFontDescription(bool bold, bool underline) const;
    bool DrawTreeLines(const std::vector<RowPlan>& rows);
    PassEnd PlaceSurfaces(const std::vector<RowPlan>& rows, int32_t neededWidth);
    PassEnd PlaceScrollBars();
    int32_t VerticalBarAllowance() const;

    // Event routing.
    bool IsCanvasChild(const WindowControl& sender) const;
    PointI ToCanvasPoint(const WindowControl& sender, int32_t x, int32_t y) const;
    void OnScrollBarPositionChanged(ChengFengGunDongTiao2& sender, int32_t position);
    void OnScrollBarReleased(ChengFengGunDongTiao2& sender);
    void OnCanvasWheel(int32_t delta);
    void OnCanvasMouseMoved(WindowControl& sender, int32_t x, int32_t y, int32_t modifiers);
    void OnTreeBoxTimer(timer1& sender);
    void OnFileDropped(ObjectBase& sender, int32_t count, int32_t index, const CWString& name);
    void BindCanvasChild(WindowControl& child);
    bool IsLeftButtonDown() const;
    // Paints with the item at display position p on top (-1 keeps the top when there is none).
    void RepaintFromPosition(int32_t position);

    EventReceiverRef receiver;
    ChengFengYiRuYiChuShiJianLei hoverTracker; // raises MouseLeft
    int32_t requestedTopItem = -1; // the newest top item asked for while a pass ran
    int32_t topLocationRevision = -1; // the buffer revision TopItemLocation was found in
};
extern template class Object<ChengFengShuXingKuang1, ZuJianBuJuQi>;

#define CF_TREE_FIELD(member)                                                                                        \
    ::Field<ChengFengShuXingKuang1, decltype(ChengFengShuXingKuang1::member)>(#member,                              \
                                                                             &ChengFengShuXingKuang1::member)

// Every member in declaration order (the order of the generated copy, comparison and stream);
// the item store's members stand where the box's member list has them.
constexpr auto ChengFengShuXingKuang1::Fields()
{
    return std::tuple{
        CF_TREE_FIELD(fileDrop), CF_TREE_FIELD(droppedFiles), CF_TREE_FIELD(LeftOffset),
        CF_TREE_FIELD(FirstLevelIndent), CF_TREE_FIELD(PaintGate), CF_TREE_FIELD(threadPool),
        CF_TREE_FIELD(UseThreadPool), CF_TREE_FIELD(NoCheckBoxLevel), CF_TREE_FIELD(CountLevel),
        CF_TREE_FIELD(NoBackgroundIndex), CF_TREE_FIELD(TextColourEventEnabled),
        CF_TREE_FIELD(SelectionColourEventEnabled), CF_TREE_FIELD(RowTextEventEnabled), CF_TREE_FIELD(ColourMode),
        CF_TREE_FIELD(RelatedRowColour), CF_TREE_FIELD(OtherRowColour), CF_TREE_FIELD(StickToEnd),
        CF_TREE_FIELD(NoHorizontalBar), CF_TREE_FIELD(Greyed), CF_TREE_FIELD(unusedText), CF_TREE_FIELD(unusedJson),
        CF_TREE_FIELD(verticalBar), CF_TREE_FIELD(horizontalBar), CF_TREE_FIELD(horizontalBackdrop),
        CF_TREE_FIELD(verticalBackdrop), CF_TREE_FIELD(InPlaceEditor), CF_TREE_FIELD(DrawingCanvas),
        CF_TREE_FIELD(DisplayCanvas), CF_TREE_FIELD(EditTimer), CF_TREE_FIELD(ResizeTimer),
        CF_TREE_FIELD(ItemBuffer), CF_TREE_FIELD(EditOnSecondClick), CF_TREE_FIELD(ItemSeparator),
        CF_TREE_FIELD(SeparatorLength), CF_TREE_FIELD(RecordLength), CF_TREE_FIELD(ItemCount),
        CF_TREE_FIELD(VisibleRowCount), CF_TREE_FIELD(TextColour), CF_TREE_FIELD(TextBackground),
        CF_TREE_FIELD(BackgroundColour), CF_TREE_FIELD(RowHeight), CF_TREE_FIELD(ExpanderSize),
        CF_TREE_FIELD(CheckBoxSize), CF_TREE_FIELD(IconSize), CF_TREE_FIELD(MarkSize), CF_TREE_FIELD(LetterHeight),
        CF_TREE_FIELD(IconList), CF_TREE_FIELD(IconDrawModes), CF_TREE_FIELD(AutoRedraw), CF_TREE_FIELD(TopItem),
        CF_TREE_FIELD(CheckStateCount), CF_TREE_FIELD(VerticalBarShown), CF_TREE_FIELD(HorizontalBarShown),
        CF_TREE_FIELD(HoverItem), CF_TREE_FIELD(ChangeCause), CF_TREE_FIELD(ClickedRow), CF_TREE_FIELD(LastHoverItem),
        CF_TREE_FIELD(RowItems), CF_TREE_FIELD(RowExpanderX), CF_TREE_FIELD(RowCheckX), CF_TREE_FIELD(RowIconX),
        CF_TREE_FIELD(RowTextEndX), CF_TREE_FIELD(TopItemLocation), CF_TREE_FIELD(CompactRecords),
        CF_TREE_FIELD(FullRowSelect), CF_TREE_FIELD(ClearOnEmptyClick), CF_TREE_FIELD(FixedRowHeight),
        CF_TREE_FIELD(FontName), CF_TREE_FIELD(FontSize), CF_TREE_FIELD(CurrentItem), CF_TREE_FIELD(Margin),
        CF_TREE_FIELD(RowSpacing), CF_TREE_FIELD(UnderlineHoverRow), CF_TREE_FIELD(ShowTreeLines),
        CF_TREE_FIELD(ShowCheckBoxes), CF_TREE_FIELD(IndexedBufferSize), CF_TREE_FIELD(DisplayRowCount),
        CF_TREE_FIELD(DisplayRows), CF_TREE_FIELD(bufferRevision), CF_TREE_FIELD(ItemStartIndex),
        CF_TREE_FIELD(ItemStartIndexPass), CF_TREE_FIELD(ParentIndex), CF_TREE_FIELD(ParentIndexPass),
        CF_TREE_FIELD(PreviousSiblingIndex), CF_TREE_FIELD(NextSiblingIndex), CF_TREE_FIELD(SiblingIndexPass),
        CF_TREE_FIELD(LastDescendantIndex), CF_TREE_FIELD(LastDescendantIndexPass), CF_TREE_FIELD(reservedIndex1),
        CF_TREE_FIELD(reservedIndexPass1), CF_TREE_FIELD(reservedIndex2), CF_TREE_FIELD(reservedIndexPass2),
        CF_TREE_FIELD(valueWidth), CF_TREE_FIELD(WindowShown), CF_TREE_FIELD(RowMoveIdle), CF_TREE_FIELD(RowMoveLock),
        CF_TREE_FIELD(ClippedRowTexts), CF_TREE_FIELD(ClickBusy), CF_TREE_FIELD(AlwaysRaiseRowChanged),
        CF_TREE_FIELD(EditPending), CF_TREE_FIELD(ReleaseRow), CF_TREE_FIELD(Editing)};
}
