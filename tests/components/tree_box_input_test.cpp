// The current row, keys, hover, clicks and double clicks of the tree/list box as event logs.
#include "tests/components/tree_box_test_form.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
using Log = std::vector<std::string>;

// Each test gets a fresh form and box, and a log bound to that box; Take hands back the entries
// gathered since the previous Take, so each check sees only the events of the step just before it.
class TreeBoxInput : public ::testing::Test {
protected:
    TreeBoxTestForm form;
    ChengFengShuXingKuang1& box = form.box;
    // Members are built in declaration order, so the form, and with it the box, exists before the
    // log binds to it.
    TreeBoxEventLog log{box};

    // Fills the box (all expanded unless told) and shows it.
    void Show(const std::vector<int32_t>& levels, uint8_t flags = 2)
    {
        // Redraw stays off while rows are added and their flags set, and is turned back on before
        // the form is shown.
        box.AutoRedraw = 0;
        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_TRUE(box.AddTreeBoxItemAtLevel(u"row " + TextFromInteger(int64_t(i)), -1, int32_t(i), levels[i]));
        for (int32_t i = 0; i < box.ItemCount; ++i) {
            ZhengShuShuZuLei pos;
            // Flags 2 leave every item expanded, 0 (as passed by the scrolling test) collapsed;
            // kKeepCheck leaves check states as added, and each item gets a fresh triple.
            box.SetItem(i, std::nullopt, flags, kKeepCheck, pos, true);
        }
        box.AutoRedraw = 1;
        ASSERT_TRUE(ShowTreeBoxForm(form));
        // Drops whatever showing the form raised, so each test starts from an empty log.
        log.Take();
    }
    // Vertical middle of a displayed row, as margin plus whole rows plus half a row; with a margin
    // of 2, rows 16 high and spacing 2, row 1 gives 2 + 18 + 8 = 28.
    int32_t RowY(int32_t row) const { return box.Margin + row * (box.RowHeight + box.RowSpacing) + box.RowHeight / 2; }
    // Horizontal middle of the row's text, between its icon position and the end of its text, read
    // from the hit tables of displayed rows.
    int32_t TextX(int32_t row) const { return (box.RowIconX[size_t(row)] + box.RowTextEndX[size_t(row)]) / 2; }
    void Press(int32_t button, int32_t row) { box.HandleTreeBoxClick(button, TextX(row), RowY(row)); }
    // The button-up handler takes only a height, so releasing needs no x.
    void Release(int32_t row) { box.HandleTreeBoxLeftUp(RowY(row)); }
};
} // namespace

TEST_F(TreeBoxInput, UpAndDownWrapAroundTheDisplayedRows)
{
    Show({0, 0, 0});
    struct Case {
        int32_t current;
        int32_t key;
        int32_t expected;
    };
    // From the last row Down wraps to row 0 and from row 0 Up wraps to row 2; with no current row
    // (-1), Down lands on row 1 and Up on row 2.
    const Case cases[] = {{2, kVkDown, 0}, {0, kVkUp, 2}, {0, kVkDown, 1}, {-1, kVkDown, 1}, {-1, kVkUp, 2}};
    for (const Case& c : cases) {
        box.CurrentItem = c.current;
        box.HandleTreeBoxKey(c.key, 0);
        EXPECT_EQ(box.CurrentItem, c.expected) << c.current << " " << c.key;
        // In these tests the second field of CurrentRowChanged is 2 for key moves, 1 for left
        // clicks and 3 for right clicks; the row change is logged before KeyPressed.
        EXPECT_EQ(log.Take(), (Log{"CurrentRowChanged(" + std::to_string(c.expected) + ",2,0)",
                                   "KeyPressed(" + std::to_string(c.key) + ",0)"}));
        // After the key is handled the change cause is back to 0.
        EXPECT_EQ(box.ChangeCause, 0);
    }
    // A move asked for by a handler of the move itself is dropped.
    BindHandler(box.CurrentRowChanged, [&](ChengFengShuXingKuang1& sender, int32_t, int32_t, int32_t) {
        // The handler asks for one more move from inside the change event.
        return sender.MoveCurrentRow(false);
    });
    box.CurrentItem = 0;
    box.MoveCurrentRow(false);
    // Only the outer move happens: 0 goes to 1, not on to 2.
    EXPECT_EQ(box.CurrentItem, 1);
}

TEST_F(TreeBoxInput, KeysOnAnEmptyListOrWithoutACurrentRow)
{
    Show({});
    box.HandleTreeBoxKey(kVkDown, 0);
    box.HandleTreeBoxKey(kVkUp, 0);
    EXPECT_EQ(log.Take(), Log{}) << "Up and Down on an empty list raise nothing";
    // With Shift held, Left, Right, F2 and a plain letter on an empty list raise KeyPressed alone,
    // and the log shows the modifier as its number.
    for (int32_t key : {kVkLeft, kVkRight, kF2Key, 65}) {
        box.HandleTreeBoxKey(key, kModifierShift);
        EXPECT_EQ(log.Take(), (Log{"KeyPressed(" + std::to_string(key) + ",32768)"}));
    }
}

TEST_F(TreeBoxInput, LeftAndRightCollapseAndExpandTheCurrentRow)
{
    Show({0, 1, 1, 0});
    box.CurrentItem = 0;
    box.HandleTreeBoxKey(kVkLeft, 0);
    ZhengShuShuZuLei pos;
    EXPECT_EQ(box.GetItemFlags(0, pos), 0);
    // Collapsing row 0 hides its two children: four displayed rows become two.
    EXPECT_EQ(box.DisplayRowCount, 2);
    box.HandleTreeBoxKey(kVkRight, kModifierCtrl); // any modifiers but Alt alone
    EXPECT_EQ(box.GetItemFlags(0, pos), 2);
    EXPECT_EQ(box.DisplayRowCount, 4);
    // Each key toggle logs BeforeExpandToggle before KeyPressed; the second entry carries the Ctrl
    // modifier's number.
    EXPECT_EQ(log.Take(), (Log{"BeforeExpandToggle(0)", "KeyPressed(37,0)", "BeforeExpandToggle(0)", "KeyPressed(39,8192)"}));
    // With the log vetoing, BeforeExpandToggle is refused and Left leaves row 0 expanded.
    log.vetoExpand = 1;
    box.HandleTreeBoxKey(kVkLeft, 0);
    EXPECT_EQ(box.GetItemFlags(0, pos), 2);
    // Alt+Right scrolls sideways only while the horizontal bar shows.
    const int32_t before = box.horizontalBar.position;
    box.HandleTreeBoxKey(kVkRight, kModifierAlt);
    EXPECT_EQ(box.horizontalBar.position, before);
}

TEST_F(TreeBoxInput, ClicksOnRowTextsFollowTheTable)
{
    Show({0, 0, 0});
    Press(kLeftButton, 1);
    // A left click on a row that is not current first changes the current row, then reports the
    // click.
    EXPECT_EQ(log.Take(), (Log{"CurrentRowChanged(1,1,0)", "RowClicked(1)"}));
    Press(kLeftButton, 1);
    // A click on the row that is already current reports only the click.
    EXPECT_EQ(log.Take(), (Log{"RowClicked(1)"}));
    box.AlwaysRaiseRowChanged = 1;
    Press(kLeftButton, 1);
    // With AlwaysRaiseRowChanged the same-row click raises the change anyway, with 1 in the third
    // field.
    EXPECT_EQ(log.Take(), (Log{"CurrentRowChanged(1,1,1)", "RowClicked(1)"}));
    Press(kRightButton, 2);
    // A right click also makes its row current, and RowRightClicked carries no index.
    EXPECT_EQ(log.Take(), (Log{"CurrentRowChanged(2,3,0)", "RowRightClicked"}));
    EXPECT_EQ(box.CurrentItem, 2);

    // The top margin belongs to row 0; below the last row is outside every row.
    box.HandleTreeBoxClick(kLeftButton, TextX(0), 1);
    EXPECT_EQ(log.Take(), (Log{"CurrentRowChanged(0,1,0)", "RowClicked(0)"}));
    // Three row pitches below the middle of the last row is past all three rows.
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(2) + 3 * (box.RowHeight + box.RowSpacing));
    // Such a click is reported with -1 and leaves the current row as it was.
    EXPECT_EQ(log.Take(), (Log{"RowClicked(-1)"}));
    box.ClearOnEmptyClick = 1;
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(2) + 3 * (box.RowHeight + box.RowSpacing));
    // With ClearOnEmptyClick the click is reported first and the current row is cleared after it,
    // to -1.
    EXPECT_EQ(log.Take(), (Log{"RowClicked(-1)", "CurrentRowChanged(-1,1,0)"}));
    EXPECT_EQ(box.CurrentItem, -1);
    // Left of the text, on no glyph: outside every row too.
    box.HandleTreeBoxClick(kLeftButton, box.RowIconX[0] - 1, RowY(0));
    EXPECT_EQ(log.Take(), (Log{"RowClicked(-1)", "CurrentRowChanged(-1,1,0)"}));
}

TEST_F(TreeBoxInput, ExpanderAndCheckBoxClicks)
{
    // Check boxes are turned on before filling so that the laid-out rows get check zones.
    box.ShowCheckBoxes = 1;
    Show({0, 1, 1});
    // The middle of row 0's expander glyph.
    const int32_t expanderX = box.RowExpanderX[0] + box.MarkSize / 2;
    log.vetoExpand = 1;
    box.HandleTreeBoxClick(kLeftButton, expanderX, RowY(0));
    // A vetoed toggle logs only the question; the flags stay expanded.
    EXPECT_EQ(log.Take(), (Log{"BeforeExpandToggle(0)"}));
    ZhengShuShuZuLei pos;
    EXPECT_EQ(box.GetItemFlags(0, pos), 2);
    log.vetoExpand = 0;
    box.HandleTreeBoxClick(kLeftButton, expanderX, RowY(0));
    EXPECT_EQ(log.Take(), (Log{"BeforeExpandToggle(0)", "ExpandToggled(0)"}));
    EXPECT_EQ(box.GetItemFlags(0, pos), 0);
    // Once row 0 is collapsed its children leave the hit table, so one row remains.
    EXPECT_EQ(box.RowItems.size(), 1u);

    const int32_t checkX = box.RowCheckX[0] + box.MarkSize / 2;
    // Starting from state 0, each click advances the check state: 1, 0, 1.
    for (uint8_t expected : {1, 0, 1}) {
        box.HandleTreeBoxClick(kLeftButton, checkX, RowY(0));
        EXPECT_EQ(log.Take(), (Log{"BeforeCheck(0)", "CheckChanged(0)"}));
        EXPECT_EQ(box.GetItemCheckState(0, pos), expected);
    }
    log.vetoCheck = 1;
    box.HandleTreeBoxClick(kLeftButton, checkX, RowY(0));
    // A vetoed check logs only BeforeCheck and the state stays 1.
    EXPECT_EQ(log.Take(), (Log{"BeforeCheck(0)"}));
    EXPECT_EQ(box.GetItemCheckState(0, pos), 1);
    // A state without a box never changes: the row has no check zone.
    box.SetItem(0, std::nullopt, kKeepFlags, 3, pos, false);
    EXPECT_EQ(box.RowCheckX[0], kNoGlyph);
    // The click lands where the box was, but the state is not advanced.
    box.HandleTreeBoxClick(kLeftButton, checkX, RowY(0));
    EXPECT_EQ(box.GetItemCheckState(0, pos), 3);
}

// The hovered row is not the pressed row: a double click after the mouse moved on toggles the
// row that was pressed, and asks about that same row.
TEST_F(TreeBoxInput, HoverAndDoubleClickKeepToThePressedRow)
{
    Show({0, 1, 0, 1});
    box.HandleTreeBoxMouseMove(box.DisplayCanvas, TextX(0), RowY(0));
    box.HandleTreeBoxMouseMove(box.DisplayCanvas, TextX(0) + 1, RowY(0));
    // Two moves over the same row ask for the hover tip only once.
    EXPECT_EQ(log.Take(), (Log{"HoverTipNeeded(0)"}));
    EXPECT_EQ(box.HoverItem, 0);

    Press(kLeftButton, 0);
    // Discards the click events so only the move and the double click are checked below.
    log.Take();
    box.HandleTreeBoxMouseMove(box.DisplayCanvas, TextX(2), RowY(2));
    // Moving the mouse changes the hovered row but not the pressed one.
    EXPECT_EQ(box.ClickedRow, 0);
    EXPECT_EQ(box.HoverItem, 2);
    // The double click passes only an x; which row it toggles comes from ClickedRow, not the
    // hover.
    box.HandleTreeBoxDoubleClick(TextX(0));
    EXPECT_EQ(log.Take(), (Log{"HoverTipNeeded(2)", "BeforeExpandToggle(0)"}));
    ZhengShuShuZuLei pos;
    EXPECT_EQ(box.GetItemFlags(0, pos), 0) << "the pressed row was toggled";
    // pos still holds item 0's triple; clearing it keeps that triple from being handed in for item
    // 2, since a triple naming another item is refused.
    pos.clear();
    EXPECT_EQ(box.GetItemFlags(2, pos), 2) << "the hovered row was not";

    // Moves over the backdrops give no hover; a mouse move outside every row clears it.
    box.HandleTreeBoxMouseMove(box.DisplayCanvas, 1, RowY(0));
    EXPECT_EQ(box.HoverItem, -1);
}

TEST_F(TreeBoxInput, APressOnABackdropIsMovedOntoTheList)
{
    Show({0, 0});
    // A backdrop far below the rows: its own (2, 2) is no point of row 0.
    box.horizontalBackdrop.MoveControl(0, box.GetClientHeight() - 17, box.GetClientWidth(), 17);
    // The press is raised on the backdrop in its own coordinates; moved onto the list it falls
    // below both rows, hence -1 and no current row.
    box.horizontalBackdrop.LeftButtonDown.Raise(box.horizontalBackdrop, TextX(0), 2, 0);
    EXPECT_EQ(log.Take(), (Log{"RowClicked(-1)"}));
    EXPECT_EQ(box.CurrentItem, -1);
    // Through the window system, on the list itself.
    QTest::mouseClick(box.DisplayCanvas.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(TextX(1), RowY(1)));
    EXPECT_EQ(log.Take(), (Log{"CurrentRowChanged(1,1,0)", "RowClicked(1)"}));
    // With two rows, Down from row 1 wraps to row 0.
    QTest::keyClick(box.DisplayCanvas.Widget(), Qt::Key_Down);
    EXPECT_EQ(box.CurrentItem, 0);
}

TEST_F(TreeBoxInput, EnsureRowVisibleExpandsAncestorsOutermostFirstAndScrolls)
{
    std::vector<int32_t> levels;
    // Twenty groups of levels 0, 1, 2 make 60 items.
    for (int i = 0; i < 20; ++i)
        levels.insert(levels.end(), {0, 1, 2});
    Show(levels, 0); // everything collapsed: 20 rows
    // Item 56 is the level-2 item of group 18 (items 54, 55, 56), hidden under two collapsed
    // ancestors.
    const int32_t target = 3 * 18 + 2;
    const int32_t topBefore = box.TopItem;
    // -1 names no row and leaves the scroll position alone.
    box.EnsureRowVisible(-1);
    EXPECT_EQ(box.TopItem, topBefore);

    box.EnsureRowVisible(target);
    ZhengShuShuZuLei pos;
    EXPECT_EQ(box.GetItemFlags(target - 2, pos), 2);
    pos.clear();
    EXPECT_EQ(box.GetItemFlags(target - 1, pos), 2);
    // Expanding items 54 and 55 adds two displayed rows to the twenty top-level ones.
    EXPECT_EQ(box.DisplayRowCount, 22);
    const int32_t pitch = box.RowHeight + box.RowSpacing;
    // Rows that fit in the client height less the horizontal bar and one pixel when the bar shows.
    const int32_t fit = (box.GetClientHeight() - (box.HorizontalBarShown != 0 ? box.horizontalBar.GetControlHeight() + 1 : 0)) / pitch;
    ASSERT_GE(int32_t(box.RowItems.size()), fit);
    // RowItems lists the items of the rows on screen from the top, so the target is the last row
    // that fits.
    EXPECT_EQ(box.RowItems[size_t(fit - 1)], target) << "the item sits in the last row that fits";

    box.SetCurrentRow(0);
    EXPECT_EQ(box.TopItem, 0);
    // SetCurrentRow scrolls back to the top and reports the change with 0 in the second field.
    EXPECT_EQ(log.Take().back(), "CurrentRowChanged(0,0,0)");
}

TEST_F(TreeBoxInput, ClearingDropsTheHitTablesBeforeMessagesRun)
{
    Show({0, 0, 0});
    ASSERT_FALSE(box.RowItems.empty());
    // 99 marks that the queued lambda has not run yet.
    size_t rowsSeen = 99;
    // A click waiting in the queue runs once the clearing is over (the clearing dispatches
    // nothing), on a box that has no rows yet.
    QTimer::singleShot(0, [&] {
        rowsSeen = box.RowItems.size();
        box.HandleTreeBoxClick(kLeftButton, 40, RowY(1));
    });
    box.ClearTreeBox();
    // Had the clearing processed events, the lambda would already have written rowsSeen.
    EXPECT_EQ(rowsSeen, 99u) << "the clearing dispatched the click";
    ASSERT_TRUE(WaitUntil([&] { return rowsSeen != 99; }));
    // The queued click saw an empty hit table.
    EXPECT_EQ(rowsSeen, 0u);
    EXPECT_EQ(box.CurrentItem, -1);
    EXPECT_EQ(box.ItemCount, 0);
    // The clearing leaves redraw off, so it is switched back on before painting.
    EXPECT_EQ(box.AutoRedraw, 0);
    // As a new box: indexes reset, an empty picture, no bars.
    EXPECT_TRUE(box.ItemStartIndex.empty());
    EXPECT_FALSE(box.IsItemIndexComplete());
    // Where row 0's text was, the canvas is white.
    EXPECT_EQ(box.DisplayCanvas.GetPixelColour(TextX(0), RowY(0)), 0xFFFFFFu);
    EXPECT_FALSE(box.verticalBar.IsControlVisible());
    Settle();
    box.AutoRedraw = 1;
    box.LayoutAndPaintTreeBox(-1);
    // Laying out and painting the cleared box builds no rows.
    EXPECT_TRUE(box.RowItems.empty());
}

TEST_F(TreeBoxInput, FilesDroppedOneByOneAreReportedOnce)
{
    std::vector<WenBenShuZuLei> reports;
    BindHandler(box.DroppedFiles, [&](ChengFengShuXingKuang1&, const WenBenShuZuLei& names) { reports.push_back(names); });
    box.fileDrop.DeliverDroppedFiles({u"/a", u"/b", u"/c"});
    box.fileDrop.DeliverDroppedFiles({u"/d"});
    // Each delivery gives one report, in order, holding just its own names.
    EXPECT_EQ(reports, (std::vector<WenBenShuZuLei>{{u"/a", u"/b", u"/c"}, {u"/d"}}));
}

TEST_F(TreeBoxInput, TheHorizontalBarAtItsEndAlignsTheRightEdges)
{
    box.AutoRedraw = 0;
    // One item of 200 letters, wide enough that the horizontal bar is shown.
    box.AddTreeBoxItem(CWString(200, u'm'), -1, 0, 0);
    box.AutoRedraw = 1;
    ASSERT_TRUE(ShowTreeBoxForm(form));
    ASSERT_EQ(box.HorizontalBarShown, 1);
    box.horizontalBar.SetScrollPosition(box.horizontalBar.maximum);
    // At the bar's maximum the canvas's right edge meets the client's right edge, less the
    // vertical bar and one pixel when that bar shows.
    EXPECT_EQ(box.DisplayCanvas.GetControlLeft() + box.DisplayCanvas.GetControlWidth(),
              box.GetClientWidth() - (box.VerticalBarShown != 0 ? box.verticalBar.GetControlWidth() + 1 : 0));
    box.horizontalBar.SetScrollPosition(3);
    // Bar position 3 puts the canvas two letter heights to the left.
    EXPECT_EQ(box.DisplayCanvas.GetControlLeft(), -2 * box.LetterHeight);
}

TEST_F(TreeBoxInput, DestroyingTheBoxWhileItsPassesRun)
{
    // A fixed seed keeps the 40000-item tree the same on every run.
    std::mt19937 random(9);
    const std::vector<int32_t> levels = RandomLevels(random, 40000, 3);
    // Once without the thread pool and once with it.
    for (int32_t pool : {0, 1}) {
        auto shown = std::make_unique<TreeBoxTestForm>();
        shown->box.UseThreadPool = pool;
        shown->box.AutoRedraw = 0;
        FillStore(shown->box, levels);
        shown->box.AutoRedraw = 1;
        ASSERT_TRUE(ShowTreeBoxForm(*shown)); // the first paint starts the passes
        // The form and box are destroyed right after the first paint, while the passes it started
        // may still run.
        shown.reset();
        Settle();
    }
    // Reaching here with both forms gone is the whole check.
    SUCCEED();
}

TEST_F(TreeBoxInput, ACopySharesTheLocksButNotTheHandlers)
{
    Show({0, 1});
    ChengFengShuXingKuang1 copy(box);
    // The copy holds the same item bytes.
    EXPECT_EQ(copy.ItemBuffer, box.ItemBuffer);
    EXPECT_FALSE(copy.CurrentRowChanged.IsBound());
    EXPECT_FALSE(copy.PaintGate.IsUniqueQueueBusy());
    // One mutex: holding the copy's keeps the source's from another thread.
    std::lock_guard guard(copy.RowMoveLock);
    bool taken = true;
    std::thread([&] {
        // The other thread tries the source box's lock while the copy's is held.
        taken = box.RowMoveLock.TryLock();
        if (taken)
            box.RowMoveLock.Unlock();
    }).join();
    EXPECT_FALSE(taken);
}

TEST(TreeBoxEvents, ItemAddedCarriesTheItemsFields)
{
    // A box on its own, never shown.
    ChengFengShuXingKuang1 box;
    std::vector<std::string> added;
    BindHandler(box.ItemAdded, [&](ChengFengShuXingKuang1&, const CWString& text, int32_t icon, int32_t current,
                                   int32_t value, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
        added.push_back(Utf8FromText(text) + ":" + std::to_string(icon) + "," + std::to_string(current) + "," +
                        std::to_string(value) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
                        std::to_string(c) + "," + std::to_string(d) + "," + std::to_string(e));
    });
    box.AddTreeBoxItem(u"abc", 2, 99, 7, 1, 2, 3, 4, 5, 6);
    // The event reports icon 2 and value 7 but -1, 0 and -1 in the other fields, not the 99 and 1
    // to 6 passed in.
    EXPECT_EQ(added, (std::vector<std::string>{"abc:2,-1,7,0,0,-1,-1,0"}));
    // 6 text bytes, 4 separator bytes and a 26-byte record: 36.
    EXPECT_EQ(box.ItemBuffer.size(), 36u);
    // Construction defaults the painting and the application rely on.
    EXPECT_EQ(box.CurrentItem, -1);
    // 26 is the 18-byte head plus 8 colour bytes; compact records drop the colours and leave 18.
    EXPECT_EQ(box.RecordLength, 26);
    EXPECT_EQ(box.TextBackground, -1);
    EXPECT_EQ(box.OtherRowColour, 0x808080);
    EXPECT_EQ(box.GetBackgroundColour(), kButtonFaceColour);
}
