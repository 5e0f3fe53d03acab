// The drawn scroll bar: geometry as a pure function (degenerate sizes included), the paint
// queue (first report, nested requests, requests from a worker), input, pixels and screenshots.
#include "components/component_helpers.h"
#include "components/scroll_bar.h"
#include "framework/ui/input_state.h"
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"
#include "framework/ui/window_form.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/scale_guard.h"
#include "tests/support/screenshots.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {
class ScrollBarTest : public ::testing::Test {
protected:
    void TearDown() override { SetInputStateForTests({}); }
    ScaleGuard scale{1.0};
};

TEST_F(ScrollBarTest, GeometryTable)
{
    struct Case {
        int length, thickness, maximum, total, position;
        int track, thumb, thumbStart, shownPosition;
        double perPosition;
    };
    const Case cases[] = {
        // The examples of a 200 x 16 bar: 116 = 166 - 10 x 5; 37 = trunc(166 / 40 x 9).
        {200, 16, 10, 0, 1, 166, 116, 17, 1, 50.0 / 9},
        {200, 16, 10, 0, 10, 166, 116, 67, 10, 50.0 / 9},
        {200, 16, 31, 40, 1, 166, 37, 17, 1, 129.0 / 30},
        // Positions outside 1..maximum are shown clamped.
        {200, 16, 100, 0, 0, 166, 16, 17, 1, 150.0 / 99},
        {200, 16, 100, 0, 500, 166, 16, 167, 100, 150.0 / 99},
        // A maximum below 1 acts as 1: one position, nothing to spread.
        {200, 16, 1, 0, 7, 166, 161, 17, 1, 0.0},
        {200, 16, 0, 0, 1, 166, 161, 17, 1, 0.0},
        {200, 16, -5, 0, 3, 166, 161, 17, 1, 0.0},
        // Bars too short for their thumb: no pixels per position rather than a negative count.
        {30, 16, 10, 0, 5, -4, 16, 17, 5, 0.0},
        {34, 16, 10, 0, 5, 0, 16, 17, 5, 0.0},
        {0, 0, 100, 0, 50, -2, 0, 1, 50, 0.0},
        // A huge maximum neither overflows nor spreads.
        {200, 16, 2000000000, 0, 1000, 166, 16, 17, 1000, 150.0 / 1999999999},
    };
    for (const Case& c : cases) {
        const ScrollBarGeometry g = ComputeScrollBarGeometry(c.length, c.thickness, c.maximum, c.total, c.position, 5);
        const auto at = ::testing::Message() << "case " << (&c - cases);
        EXPECT_EQ(g.track, c.track) << at;
        EXPECT_EQ(g.thumbLength, c.thumb) << at;
        EXPECT_EQ(g.thumbStart, c.thumbStart) << at;
        EXPECT_EQ(g.position, c.shownPosition) << at;
        EXPECT_DOUBLE_EQ(g.pixelsPerPosition, c.perPosition) << at;
        EXPECT_GE(g.pixelsPerPosition, 0.0) << at;
    }
}

TEST_F(ScrollBarTest, PartsPressesAndDragsNeverDivideByNothing)
{
    const ScrollBarGeometry g = ComputeScrollBarGeometry(200, 16, 10, 0, 1, 5); // thumb 17..133
    struct PartCase {
        int along;
        ScrollBarPart part;
    };
    const PartCase parts[] = {{0, ScrollBarPart::FirstButton},   {15, ScrollBarPart::FirstButton},
                              {16, ScrollBarPart::TrackBefore},  {17, ScrollBarPart::Thumb},
                              {133, ScrollBarPart::Thumb},       {134, ScrollBarPart::TrackAfter},
                              {184, ScrollBarPart::TrackAfter},  {185, ScrollBarPart::SecondButton}};
    for (const PartCase& c : parts)
        EXPECT_EQ(ScrollBarPartAt(g, c.along), c.part) << c.along;

    // A press after the thumb: m = 150 - 16 - 116 = 18, ceil(17 / (50 / 9)) = 4.
    EXPECT_EQ(TrackClickPosition(g, 150), 4);
    EXPECT_EQ(TrackClickPosition(g, 184), 10);
    EXPECT_EQ(DragPosition(g, 1, 12), 4);
    EXPECT_EQ(DragPosition(g, 5, -6), 3);
    EXPECT_EQ(DragPosition(g, 5, 1000), 10);
    EXPECT_EQ(DragPosition(g, 5, -1000), 1);

    for (const ScrollBarGeometry& flat :
         {ComputeScrollBarGeometry(200, 16, 1, 0, 1, 5), ComputeScrollBarGeometry(30, 16, 10, 0, 3, 5),
          ComputeScrollBarGeometry(0, 0, 0, 0, 1, 5)}) {
        EXPECT_EQ(TrackClickPosition(flat, 20), flat.position);
        EXPECT_EQ(DragPosition(flat, flat.position, 50), flat.position);
        EXPECT_EQ(DragPosition(flat, flat.position, -50), flat.position);
    }
}

// A bar without a window paints onto a surface of its own.
void GiveSurface(ChengFengGunDongTiao2& bar, int length, int thickness)
{
    bar.length = length;
    bar.thickness = thickness;
    bar.drawingCanvas.SetSurfaceSize(bar.vertical ? thickness : length, bar.vertical ? length : thickness);
}

TEST_F(ScrollBarTest, TheFirstPaintingReportsPositionOneOnceAndClampsWhatItShows)
{
    ChengFengGunDongTiao2 bar;
    GiveSurface(bar, 200, 16);
    std::vector<int> reported;
    BindHandler(bar.PositionChanged, [&](ChengFengGunDongTiao2&, int position) { reported.push_back(position); });
    bar.RedrawScrollBar();
    bar.RedrawScrollBar();
    EXPECT_EQ(reported, std::vector<int>{1});
    bar.SetScrollPosition(500);
    EXPECT_EQ(bar.position, 100);
    bar.SetScrollPosition(0);
    EXPECT_EQ(bar.position, 1);
    bar.SetScrollMaximum(0); // acts as 1
    bar.SetScrollPosition(3);
    EXPECT_EQ(reported, (std::vector<int>{1, 100, 1}));
    EXPECT_EQ(bar.thumbStart, 17);

    bar.redrawEnabled = 0;
    bar.SetScrollMaximum(50);
    bar.SetScrollPosition(20);
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(ScrollBarTest, ACopyTakesEveryFieldButNotTheOwnersBindings)
{
    std::unique_ptr<ChengFengGunDongTiao2> bar = NewScrollBar();
    EXPECT_EQ(bar->maximum, 100);
    EXPECT_EQ(bar->position, 1);
    EXPECT_EQ(bar->step, 1);
    bar->vertical = 1;
    bar->total = 40;
    bar->minimumPixelsPerPosition = 3;
    int raised = 0;
    BindHandler(bar->PositionChanged, [&](ChengFengGunDongTiao2&, int) { ++raised; });
    ChengFengGunDongTiao2 copy;
    copy.CopyScrollBarProperties(*bar);
    EXPECT_TRUE(copy.EqualsObject(*bar));
    EXPECT_EQ(copy.total, 40);
    EXPECT_FALSE(copy.PositionChanged.IsBound());
    GiveSurface(copy, 100, 12);
    copy.RedrawScrollBar();
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(copy.lastReported, 1);
}

TEST_F(ScrollBarTest, RequestsMadeWhilePaintingArePaintedAfterwardsAndEqualOnesOnce)
{
    ChengFengGunDongTiao2 bar;
    GiveSurface(bar, 200, 16);
    std::vector<int> reported;
    std::vector<int> reportedWhenNestedReturned;
    BindHandler(bar.PositionChanged, [&](ChengFengGunDongTiao2& sender, int position) {
        reported.push_back(position);
        if (position == 1) {
            sender.position = 7;
            sender.RedrawScrollBar(0, 0);
            sender.RedrawScrollBar(0, 0);
            // Not painted inside: the outer painting is still running.
            reportedWhenNestedReturned.push_back(sender.lastReported);
        }
    });
    bar.RedrawScrollBar(0, 0);
    EXPECT_EQ(reported, (std::vector<int>{1, 7}));
    EXPECT_EQ(reportedWhenNestedReturned, std::vector<int>{1});
    EXPECT_TRUE(bar.requestQueue.empty());
    EXPECT_EQ(bar.busy, 0);
}

TEST_F(ScrollBarTest, ARequestFromAWorkerIsPaintedOnTheMainThread)
{
    ChengFengGunDongTiao2 bar;
    GiveSurface(bar, 120, 14);
    std::vector<bool> onMainThread;
    BindHandler(bar.PositionChanged, [&](ChengFengGunDongTiao2&, int) { onMainThread.push_back(IsMainThread()); });
    std::thread worker([&] {
        std::lock_guard guard(bar.positionLock);
        bar.position = 4;
    });
    worker.join();
    std::thread requester([&] { bar.RedrawScrollBar(0, 0); });
    requester.join();
    EXPECT_TRUE(onMainThread.empty());
    ASSERT_TRUE(WaitUntil([&] { return !onMainThread.empty(); }));
    EXPECT_EQ(onMainThread, std::vector<bool>{true});
    EXPECT_EQ(bar.lastReported, 4);
}

TEST_F(ScrollBarTest, PixelsOfTheFaceFollowThePartsAndTheirState)
{
    painter canvas;
    canvas.SetSurfaceSize(200, 16);
    const ScrollBarGeometry g = ComputeScrollBarGeometry(200, 16, 10, 0, 1, 5);
    PaintScrollBarFace(canvas, g, false, 0, false);
    EXPECT_EQ(canvas.GetPixelColour(0, 0), 0xB99D7Fu);     // first button's outline (corner)
    EXPECT_EQ(canvas.GetPixelColour(8, 0), 0xB99D7Fu);
    EXPECT_EQ(canvas.GetPixelColour(7, 7), 0xEEF5FFu);     // inside the inner square
    EXPECT_EQ(canvas.GetPixelColour(150, 8), 0xECECECu);   // bare track
    EXPECT_EQ(canvas.GetPixelColour(40, 0), 0xB99D7Fu);    // thumb's top edge
    EXPECT_EQ(canvas.GetPixelColour(40, 8), 0xEEF5FFu);    // thumb's face
    EXPECT_EQ(canvas.GetPixelColour(75, 8), 0xB99D7Fu);    // grip line at the thumb's centre (17 + 58)
    EXPECT_EQ(canvas.GetPixelColour(76, 8), 0xEEF5FFu);
    EXPECT_EQ(canvas.GetPixelColour(192, 0), 0xB99D7Fu);   // second button

    PaintScrollBarFace(canvas, g, false, 2, true);
    EXPECT_EQ(canvas.GetPixelColour(192, 0), 0x8050FFu);
    EXPECT_EQ(canvas.GetPixelColour(8, 0), 0xB99D7Fu);
    EXPECT_EQ(canvas.GetPixelColour(192, 4), 0x8050FFu);   // the pressed button's inset squares

    painter tall;
    tall.SetSurfaceSize(16, 200);
    PaintScrollBarFace(tall, g, true, 3, false);
    EXPECT_EQ(tall.GetPixelColour(0, 40), 0x8050FFu);      // active thumb, vertical
    EXPECT_EQ(tall.GetPixelColour(8, 150), 0xECECECu);
}

class BarForm : public Object<BarForm, WindowForm> {
public:
    static constexpr char kClassName[] = "BarForm";
    int DefaultWidth() const override { return 260; }
    int DefaultHeight() const override { return 260; }
    ChengFengGunDongTiao2 across;
    ChengFengGunDongTiao2 down;

protected:
    void CreateChildren() override
    {
        down.vertical = 1;
        AddChildControl(across, 10, 10, 200, 16);
        AddChildControl(down, 10, 40, 16, 200);
    }
};

TEST_F(ScrollBarTest, PressesReleasesWheelAndThumbDragOnARealWindow)
{
    BarForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    ChengFengGunDongTiao2& bar = form.across;
    EXPECT_EQ(bar.length, 200);
    EXPECT_EQ(bar.thickness, 16);
    bar.step = 2;
    bar.SetScrollMaximum(10);
    EXPECT_EQ(bar.displayCanvas.GetControlTip(), kScrollBarTip);
    std::vector<int> positions;
    int pressed = 0, mousePressed = 0, released = 0, dragsFinished = 0;
    BindHandler(bar.PositionChanged, [&](ChengFengGunDongTiao2&, int p) { positions.push_back(p); });
    BindHandler(bar.BarPressed, [&](ChengFengGunDongTiao2&, int, int, int) { ++pressed; });
    BindHandler(bar.MousePressed, [&](ChengFengGunDongTiao2&, int, int, int) { ++mousePressed; });
    BindHandler(bar.BarReleased, [&](ChengFengGunDongTiao2&, int, int, int) { ++released; });
    BindHandler(bar.DragFinished, [&](ChengFengGunDongTiao2&) { ++dragsFinished; });

    bool buttonDown = true;
    PointI cursor{100, 0};
    SetInputStateForTests({[&] { return cursor; }, [&](int key) { return key == kVkLeftButton && buttonDown; }});

    bar.HandleRightButtonDown(195, 8); // second end button: to the maximum
    bar.HandleRightButtonUp();
    EXPECT_EQ(bar.position, 10);
    bar.HandleLeftButtonDown(3, 8, 0); // first end button: one step back, tracked
    EXPECT_EQ(bar.position, 8);
    EXPECT_EQ(bar.tracking, 1);
    EXPECT_TRUE(bar.trackingTimer.IsTimerRunning());
    buttonDown = false;
    bar.HandleTrackingTick();
    EXPECT_EQ(bar.tracking, 0);
    EXPECT_FALSE(bar.trackingTimer.IsTimerRunning());
    EXPECT_EQ(dragsFinished, 0);

    bar.HandleWheel(240); // two notches away from the user
    EXPECT_EQ(bar.position, 6);
    bar.HandleLeftButtonDown(20, 8, 0); // on the track before the thumb
    EXPECT_EQ(bar.position, 1);

    // Thumb drag: 12 pixels right of the press is ceil(12 / (50 / 9)) = 3 positions.
    buttonDown = true;
    bar.HandleLeftButtonDown(40, 8, 0);
    EXPECT_EQ(bar.dragging, 1);
    cursor.x += 12;
    bar.HandleTrackingTick();
    EXPECT_EQ(bar.position, 4);
    EXPECT_EQ(bar.activePart, 3);
    buttonDown = false;
    bar.HandleTrackingTick();
    bar.HandleLeftButtonUp(52, 8, 0);
    EXPECT_EQ(dragsFinished, 1);
    EXPECT_EQ(bar.activePart, 0);
    EXPECT_EQ(pressed, 3);
    EXPECT_EQ(mousePressed, 3);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(positions, (std::vector<int>{10, 8, 6, 1, 4}));
    // The screen shows what was painted.
    EXPECT_EQ(bar.displayCanvas.GetPixelColour(150, 8), bar.drawingCanvas.GetPixelColour(150, 8));

    // The same through the window's own mouse events: a click after the thumb (34..150) at 170
    // is m = 170 - 16 - 116 = 38, ceil(37 / (50 / 9)) = 7.
    SetInputStateForTests({});
    QTest::mouseClick(bar.displayCanvas.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(170, 8));
    EXPECT_EQ(bar.position, 7);
    EXPECT_EQ(pressed, 4);
    EXPECT_EQ(released, 2);
    form.DestroyFormWindow();
}

// A redraw paints the bar's picture at once and leaves the rest of the queue alone: a message
// waiting (a click, a key, another control's repaint) runs when the caller returns to the loop,
// not in the middle of the caller's work.
TEST_F(ScrollBarTest, ARedrawPaintsAtOnceAndDispatchesNothingElse)
{
    BarForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    Settle();
    ChengFengGunDongTiao2& bar = form.down;
    bar.SetScrollMaximum(10);
    ASSERT_EQ(bar.displayCanvas.GetPixelColour(8, 150), 0xECECECu); // bare track below the thumb
    int waiting = 0;
    PostToMainThread([&] { ++waiting; });
    QTimer::singleShot(0, [&] { ++waiting; });
    const std::vector<std::function<void()>> requests = {
        [&] { bar.SetScrollPosition(10); },
        [&] { bar.SetScrollTotal(40); },
        [&] { bar.SetScrollMaximum(31); },
        [&] { bar.RedrawScrollBar(2, 1); },
    };
    for (const auto& request : requests)
        request();
    EXPECT_EQ(waiting, 0) << "a redraw dispatched pending messages";
    // Position 10 of 31 over 40 items: the thumb (trunc(166 / 40 x 9) = 37 long) starts at
    // 17 + round(9 x 129 / 30) = 56; the pressed second button is drawn active.
    EXPECT_EQ(bar.thumbStart, 56);
    EXPECT_EQ(bar.displayCanvas.GetPixelColour(8, 56 + 37 / 2), bar.drawingCanvas.GetPixelColour(8, 56 + 37 / 2));
    EXPECT_EQ(bar.displayCanvas.GetPixelColour(0, 199), 0x8050FFu);
    EXPECT_TRUE(WaitUntil([&] { return waiting == 2; }));
    form.DestroyFormWindow();
}

TEST_F(ScrollBarTest, ScreenshotsOfBothOrientations)
{
    BarForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    form.across.SetScrollMaximum(20);
    form.across.SetScrollPosition(8);
    form.down.SetScrollTotal(40);
    form.down.SetScrollMaximum(31);
    form.down.SetScrollPosition(12);
    form.down.RedrawScrollBar(2, 1); // the second end button held down
    EXPECT_TRUE(SaveScreenshot(form.across.displayCanvas, "scroll_bar_horizontal.png"));
    EXPECT_TRUE(SaveScreenshot(form.down.displayCanvas, "scroll_bar_vertical.png"));
    EXPECT_EQ(form.down.displayCanvas.GetPixelColour(0, 199), 0x8050FFu);
    form.DestroyFormWindow();
}
} // namespace
