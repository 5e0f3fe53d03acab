// In-place editing of the tree/list box: F2, Enter, focus loss, the slow second click, and the
// cases that must not start or must end an edit.
#include "tests/components/tree_box_test_form.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
using Log = std::vector<std::string>;

// Each test gets a form whose box holds three top-level items, alpha, beta and gamma, with values
// 1 to 3. The box is shown before the test starts. Members are built in declaration order, so the
// form exists before the box reference binds to it, and the box exists before the log is built on
// it.
class TreeBoxEditing : public ::testing::Test {
protected:
    TreeBoxTestForm form;
    ChengFengShuXingKuang1& box = form.box;
    TreeBoxEventLog log{box};

    void SetUp() override
    {
        box.AutoRedraw = 0;
        box.AddTreeBoxItem(u"alpha", -1, 0, 1);
        box.AddTreeBoxItem(u"beta", -1, 0, 2);
        box.AddTreeBoxItem(u"gamma", -1, 0, 3);
        box.AutoRedraw = 1;
        ASSERT_TRUE(ShowTreeBoxForm(form));
        // Drops the events raised while filling and showing, so a test's first Take returns only
        // what the test itself caused.
        log.Take();
    }
    // The vertical centre of a row: Margin, plus row times the row pitch (RowHeight + RowSpacing),
    // plus half a row.
    int32_t RowY(int32_t row) const { return box.Margin + row * (box.RowHeight + box.RowSpacing) + box.RowHeight / 2; }
    // The midpoint between the row's icon x and its text end x, as recorded by the last layout; it
    // lands on the row's text.
    int32_t TextX(int32_t row) const { return (box.RowIconX[size_t(row)] + box.RowTextEndX[size_t(row)]) / 2; }
    void Type(const char* text)
    {
        // Sets the editor's text directly, so no key events reach the log while typing.
        box.InPlaceEditor.SetControlText(TextFromAscii(text));
    }
    // Raises the editor's own KeyDown with kVkReturn and 0 as the second argument, the same path a
    // real Enter key takes.
    void PressEnter() { box.InPlaceEditor.KeyDown.Raise(box.InPlaceEditor, kVkReturn, 0); }
};
} // namespace

TEST_F(TreeBoxEditing, F2StartsEditingTheCurrentItemUnlessRefused)
{
    box.HandleTreeBoxKey(kF2Key, 0);
    EXPECT_EQ(log.Take(), (Log{"KeyPressed(113,0)"})) << "no current item: nothing to edit";

    box.CurrentItem = 1;
    // With the veto set, the log's BeforeEdit handler refuses the edit. BeforeEdit is still
    // logged, and it comes before KeyPressed.
    log.vetoEdit = 1;
    box.HandleTreeBoxKey(kF2Key, 0);
    EXPECT_EQ(log.Take(), (Log{"BeforeEdit(1,beta)", "KeyPressed(113,0)"}));
    EXPECT_EQ(box.Editing, 0);
    EXPECT_FALSE(box.InPlaceEditor.IsControlVisible());

    log.vetoEdit = 0;
    // The BeforeEdit handler substitutes this text, and both the editor and EditStartText start
    // from it rather than from "beta".
    log.replacementEditText = u"beta (renamed)";
    box.HandleTreeBoxKey(kF2Key, 0);
    EXPECT_EQ(box.Editing, 1);
    EXPECT_TRUE(box.InPlaceEditor.IsControlVisible());
    EXPECT_EQ(box.InPlaceEditor.GetControlText(), u"beta (renamed)");
    EXPECT_EQ(box.EditStartText, u"beta (renamed)");
    // The editor's top is row 1's top edge: Margin plus one pitch, without the half row that RowY
    // adds.
    EXPECT_EQ(box.InPlaceEditor.GetControlTop(), box.Margin + 1 * (box.RowHeight + box.RowSpacing));
    EXPECT_LE(box.InPlaceEditor.GetControlLeft() + box.InPlaceEditor.GetControlWidth(), box.GetClientWidth());
}

TEST_F(TreeBoxEditing, EnterStoresTheTextUnlessTheHandlerKeepsTheOld)
{
    // The first round keeps the old text, so the second round still finds "gamma" as item 2's text
    // to report.
    for (int keep : {1, 0}) {
        log.keepOldText = keep;
        box.CurrentItem = 2;
        box.HandleTreeBoxKey(kF2Key, 0);
        ASSERT_EQ(box.Editing, 1);
        // Discards F2's BeforeEdit and KeyPressed, so after Enter the log holds only EditFinished.
        log.Take();
        // "delta-epsilon" is longer than "gamma", so storing it must grow the buffer, while
        // keeping the old text leaves its size unchanged.
        const size_t before = box.ItemBuffer.size();
        Type("delta-epsilon");
        PressEnter();
        EXPECT_EQ(log.Take(), (Log{"EditFinished(2,gamma,delta-epsilon)"}));
        EXPECT_EQ(box.Editing, 0);
        EXPECT_FALSE(box.InPlaceEditor.IsControlVisible());
        EXPECT_EQ(box.GetItemText(2), keep != 0 ? u"gamma" : u"delta-epsilon");
        EXPECT_EQ(box.ItemBuffer.size() != before, keep == 0);
        // The focus loss that follows finds the edit finished.
        box.FinishInPlaceEdit(box.InPlaceEditor);
        EXPECT_EQ(log.Take(), Log{});
    }
    // The changed size started the indexes again, for the new buffer.
    ASSERT_TRUE(WaitForCompleteIndexes(box));
    // The completed pass took its size snapshot from the current buffer, not from the one before
    // the rename.
    EXPECT_EQ(box.ItemStartIndexPass.sizeSnapshot, int32_t(box.ItemBuffer.size()));
    // 10 + 30 + 8 + 30 gives 78 as the start of item 2.
    EXPECT_EQ(box.GetItemStartOffset(2), (10 + 30) + (8 + 30)); // "alpha" and "beta" with their records
}

TEST_F(TreeBoxEditing, ASlowSecondClickOnTheTextStartsEditing)
{
    box.EditOnSecondClick = 1;
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(0));
    box.HandleTreeBoxLeftUp(RowY(0));
    EXPECT_EQ(box.EditPending, 0) << "the first click only makes the row current";
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(0));
    // Row 0 is already current, so this press on its text arms the pending edit. The release on
    // the same row then starts EditTimer instead of editing at once.
    EXPECT_EQ(box.EditPending, 1);
    box.HandleTreeBoxLeftUp(RowY(0));
    EXPECT_TRUE(box.EditTimer.IsTimerRunning());
    EXPECT_EQ(box.Editing, 0);
    // Editing starts only when the timer fires. The timer is stopped by then, and the edit opens
    // on item 0 with its text.
    ASSERT_TRUE(WaitUntil([&] { return box.Editing == 1; }));
    EXPECT_FALSE(box.EditTimer.IsTimerRunning());
    EXPECT_EQ(box.EditedItem, 0);
    EXPECT_EQ(box.InPlaceEditor.GetControlText(), u"alpha");
}

TEST_F(TreeBoxEditing, WhatDoesNotStartEditing)
{
    box.EditOnSecondClick = 1;
    box.CurrentItem = 0;
    box.LayoutAndPaintTreeBox(-1);

    // A release on another row.
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(0));
    // Row 0 was made current and laid out beforehand, so this first press already counts as a
    // second click.
    EXPECT_EQ(box.EditPending, 1);
    // A release on a different row than the press disarms the pending edit, and no timer starts.
    box.HandleTreeBoxLeftUp(RowY(1));
    EXPECT_EQ(box.EditPending, 0);
    EXPECT_FALSE(box.EditTimer.IsTimerRunning());

    // Press, drag onto another row, release there: the release is compared with the pressed row.
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(0));
    box.HandleTreeBoxMouseMove(box.DisplayCanvas, TextX(1), RowY(1));
    box.HandleTreeBoxLeftUp(RowY(1));
    EXPECT_EQ(box.EditPending, 0);
    EXPECT_FALSE(box.EditTimer.IsTimerRunning());

    // A second click left of the text (on the icon cell) does not arm it.
    box.HandleTreeBoxClick(kLeftButton, box.RowIconX[0] + 1, RowY(0));
    EXPECT_EQ(box.EditPending, 0);

    // A double click within the delay toggles the row instead; the timer's tick then finds
    // nothing to do.
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(0));
    box.HandleTreeBoxLeftUp(RowY(0));
    EXPECT_TRUE(box.EditTimer.IsTimerRunning());
    // The double click comes before EditTimer fires, so it clears EditPending. The row's flags
    // then read 2.
    box.HandleTreeBoxDoubleClick(TextX(0));
    EXPECT_EQ(box.EditPending, 0);
    ZhengShuShuZuLei pos;
    EXPECT_EQ(box.GetItemFlags(0, pos), 2);
    ASSERT_TRUE(WaitUntil([&] { return !box.EditTimer.IsTimerRunning(); }));
    EXPECT_EQ(box.Editing, 0);
}

TEST_F(TreeBoxEditing, AnEditEndsWhenTheBoxIsHiddenOrCleared)
{
    box.CurrentItem = 0;
    box.HandleTreeBoxKey(kF2Key, 0);
    ASSERT_EQ(box.Editing, 1);
    Type("hidden");
    // Hiding the box does not end the edit by itself; the editor's focus loss does, and it stores
    // the typed text.
    box.SetControlVisible(false);
    box.FinishInPlaceEdit(box.InPlaceEditor); // the editor's focus loss
    EXPECT_EQ(box.Editing, 0);
    EXPECT_EQ(box.GetItemText(0), u"hidden");
    box.SetControlVisible(true);
    // Waits until the box reports itself shown again before the next F2.
    ASSERT_TRUE(WaitUntil([&] { return box.WindowShown == 1; }));

    box.CurrentItem = 1;
    box.HandleTreeBoxKey(kF2Key, 0);
    ASSERT_EQ(box.Editing, 1);
    log.Take();
    Type("typed");
    // Clearing ends the running edit first, raising EditFinished with the old text "beta" and the
    // typed text, before the items go.
    box.ClearTreeBox();
    EXPECT_EQ(log.Take(), (Log{"EditFinished(1,beta,typed)"}));
    EXPECT_EQ(box.Editing, 0);
    EXPECT_FALSE(box.InPlaceEditor.IsControlVisible());
    EXPECT_EQ(box.ItemCount, 0);
    // Double clicks work again afterwards.
    box.AutoRedraw = 1;
    // "p" at level 0 and "c" at level 1 give row 0 a child, so the double click below has
    // something to toggle.
    ASSERT_TRUE(box.AddTreeBoxItemAtLevel(u"p", -1, 0, 0));
    ASSERT_TRUE(box.AddTreeBoxItemAtLevel(u"c", -1, 0, 1));
    box.LayoutAndPaintTreeBox(-1);
    box.HandleTreeBoxClick(kLeftButton, TextX(0), RowY(0));
    box.HandleTreeBoxDoubleClick(TextX(0));
    ZhengShuShuZuLei pos;
    EXPECT_EQ(box.GetItemFlags(0, pos), 2);
}
