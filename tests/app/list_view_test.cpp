// The program list as a person uses it: the scroll range after every build of the table (first
// showing, catalogue fetch, update check), so that wheel, thumb and end button reach the last row
// and a short list never scrolls; a wheel turn without a vertical part; no tip over a disabled
// zone; the widening bound of a long sample name; where the explanation window opens; screenshots
// of the list at its end and of the explanation window at two scales.

#include "main_window_fixture.h"

#include "app/startup.h"
#include "dialogs/app_help_text.h"
#include "dialogs/input_box.h"
#include "framework/ui/dpi.h"
#include "framework/system/program_runner.h"
#include "framework/system/shell.h"
#include "framework/ui/input_state.h"
#include "framework/ui/notice_window.h"
#include "tests/support/http_server.h"
#include "tests/support/screenshots.h"
#include "tests/support/watchdog.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {
constexpr int kManyRows = 118; // the demo catalogue's 100 programs and their 64-bit variants
constexpr int kFewRows = 6;

std::vector<CatalogueProgram> NumberedPrograms(int count)
{
    std::vector<CatalogueProgram> programs;
    for (int i = 0; i < count; ++i)
        programs.emplace_back(u"程序" + TextFromInteger(i));
    return programs;
}

class ListView : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        SetInputStateForTests({});
        ProgramFolderTest::TearDown();
    }

    int Rows() const { return static_cast<int>(window->programTable.size()); }
    // Where the list's first row is drawn while the list is at its top.
    int ListTopAtStart() const { return window->rowGap + window->banner.GetControlHeight(); }
    int ListBottom() const { return window->ListSurface.GetControlTop() + Rows() * window->RowPitch(); }

    // Turns the mouse wheel over the list, as the window system delivers it (120 a notch; y
    // positive away from the user, x to the right).
    void TurnWheel(QPoint angle, int notches = 1)
    {
        QWidget* list = window->ListSurface.Widget();
        for (int i = 0; i < notches; ++i) {
            const QPointF at(40, 20);
            QWheelEvent event(at, list->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &event);
        }
        Settle();
    }
    // The list scrolled as far down as it goes: its last row lies whole in the window, with less
    // than a row of room below it; a list that fits the window stays at its top.
    void ExpectScrolledToTheEnd()
    {
        const int clientHeight = window->GetClientHeight();
        if (Rows() * window->RowPitch() <= window->VisibleListHeight()) {
            EXPECT_EQ(window->ListSurface.GetControlTop(), ListTopAtStart()) << "a list that fits the window moved";
            EXPECT_EQ(window->scrollBar.position, 1);
            return;
        }
        EXPECT_LE(ListBottom(), clientHeight) << "the last row is not whole in the window";
        EXPECT_GT(ListBottom(), clientHeight - window->RowPitch()) << "scrolled past the last row";
        EXPECT_EQ(window->scrollBar.position, window->scrollBar.maximum);
        EXPECT_EQ(window->LastVisibleRow(false), Rows() - 1);
    }

    // A fresh window listing count programs, every one of them installed; the catalogue's programs.
    std::vector<CatalogueProgram> ShowInstalledPrograms(int count)
    {
        std::vector<CatalogueProgram> programs = NumberedPrograms(count);
        for (const CatalogueProgram& program : programs) {
            const CWString name = u"澄枫·" + program.name;
            Install(name, name, u"1.0.0.0");
        }
        PrepareLocalCatalogue(CatalogueText(programs));
        EXPECT_TRUE(ShowFreshWindow());
        return programs;
    }

    TempFolder home;
    DesktopGuard desktop{home};
};
} // namespace

// ---- Scroll range

TEST_F(ListView, TheWheelReachesTheLastRowAfterEveryBuildOfTheTable)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const struct Case {
        const char* name;
        int startRows;
        bool fetchedAtStart; // else read from the local copy
        int updateCheckRows; // 0: no update check
    } cases[] = {
        {"long list from the local copy, then a short one from the update check", kManyRows, false, kFewRows},
        {"short list fetched at the first start, then a long one from the update check", kFewRows, true, kManyRows},
        {"list of one row more than the window shows", 18, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings.LoadConfigFile(SettingsPath());
        (void)FsDeleteFile(folder.Join(u"box.txt"));
        server.Serve("/box/box.txt", HttpReply{200, {{"Content-Type", "text/plain; charset=utf-8"}},
                                               Utf8FromText(CatalogueText(NumberedPrograms(c.startRows)))});
        AppSettings.currentSection = u"主界面";
        SetConfigText(u"配置网址", server.UrlText("/box/box.txt"));
        if (!c.fetchedAtStart)
            PrepareLocalCatalogue(CatalogueText(NumberedPrograms(c.startRows)));
        ASSERT_TRUE(ShowFreshWindow());
        ASSERT_EQ(Rows(), c.startRows);
        EXPECT_EQ(window->catalogueFetchTried, c.fetchedAtStart ? 1 : 0);
        EXPECT_EQ(window->scrollBar.total, c.startRows);
        TurnWheel({0, -120}, c.startRows + 5);
        ExpectScrolledToTheEnd();
        TurnWheel({0, 120}, c.startRows + 5);
        EXPECT_EQ(window->ListSurface.GetControlTop(), ListTopAtStart());
        if (c.updateCheckRows == 0)
            continue;
        // The update check rebuilds the table from the catalogue fetched now.
        server.Serve("/box/box.txt", HttpReply{200, {{"Content-Type", "text/plain; charset=utf-8"}},
                                               Utf8FromText(CatalogueText(NumberedPrograms(c.updateCheckRows)))});
        TurnWheel({0, -120}, 3);
        window->OnDownloadButton(window->updateCheckButton, 0);
        Settle();
        ASSERT_EQ(Rows(), c.updateCheckRows);
        EXPECT_EQ(window->scrollBar.total, c.updateCheckRows);
        TurnWheel({0, -120}, c.updateCheckRows + 5);
        ExpectScrolledToTheEnd();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ListView, ThumbAndEndButtonReachTheLastRowToo)
{
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(kManyRows)));
    ASSERT_TRUE(ShowFreshWindow());
    ChengFengGunDongTiao2& bar = window->scrollBar;
    bool buttonDown = false;
    PointI cursor;
    SetInputStateForTests({[&] { return cursor; }, [&](int key) { return key == kVkLeftButton && buttonDown; }});
    const struct Way {
        const char* name;
        std::function<void()> scroll;
    } ways[] = {
        {"thumb dragged past the bar's end",
         [&] {
             const int x = bar.thickness / 2, y = bar.CurrentGeometry().thumbStart + 2;
             cursor = bar.displayCanvas.ClientToScreen({x, y});
             buttonDown = true;
             bar.HandleLeftButtonDown(x, y, 0);
             cursor.y += bar.length;
             bar.HandleTrackingTick();
             buttonDown = false;
             bar.HandleTrackingTick();
             bar.HandleLeftButtonUp(x, y + bar.length, 0);
         }},
        {"right click on the second end button",
         [&] {
             bar.HandleRightButtonDown(bar.thickness / 2, bar.length - 2);
             bar.HandleRightButtonUp();
         }},
        {"the Down key, once a row", [&] {
             for (int i = 0; i < kManyRows; ++i)
                 window->OnListKeyDown(kVkDown);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bar.SetScrollPosition(1);
        Settle();
        ASSERT_EQ(window->ListSurface.GetControlTop(), ListTopAtStart());
        way.scroll();
        Settle();
        ExpectScrolledToTheEnd();
    }
}

TEST_F(ListView, AWheelTurnWithoutAVerticalPartLeavesTheListAlone)
{
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(kManyRows)));
    ASSERT_TRUE(ShowFreshWindow());
    const struct Turn {
        const char* name;
        QPoint angle;
        int moved; // positions
    } turns[] = {
        {"towards the user", {0, -120}, 1},
        {"away from the user", {0, 120}, -1},
        {"to the right", {120, 0}, 0},
        {"to the left", {-120, 0}, 0},
        {"down and to the right", {60, -120}, 1},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        window->scrollBar.SetScrollPosition(5);
        Settle();
        const int top = window->ListSurface.GetControlTop();
        TurnWheel(turn.angle);
        EXPECT_EQ(window->scrollBar.position, 5 + turn.moved);
        EXPECT_EQ(window->ListSurface.GetControlTop(), top - turn.moved * window->RowPitch());
    }
}

// ---- Clicks after the list moved

TEST_F(ListView, AClickAfterAWheelTurnActsOnTheRowUnderThePointer)
{
    // Every program installed, with a file of the user's own in its folder.
    std::vector<CatalogueProgram> programs = NumberedPrograms(40);
    for (const CatalogueProgram& program : programs) {
        const CWString name = u"澄枫·" + program.name;
        Install(name, name, u"1.0.0.0");
        ASSERT_TRUE(WriteWholeFile(folder.Join(name + u"/我的设置.ini"), ByteBuffer("mine")));
    }
    PrepareLocalCatalogue(CatalogueText(programs));
    ASSERT_TRUE(ShowFreshWindow());
    ASSERT_EQ(Rows(), 40);
    QWidget* list = window->ListSurface.Widget();
    const int row = 2;
    const QPoint onDelete((window->zoneLeft[2] + window->zoneRight[2]) / 2, row * window->RowPitch() + window->RowPitch() / 2);
    const QPoint screen = list->mapToGlobal(onDelete);
    SetInputStateForTests({[&] { return PointI{screen.x(), screen.y()}; }, nullptr});
    QTest::mouseMove(list, onDelete);
    ASSERT_EQ(window->hoveredRow, row);
    ASSERT_EQ(window->hoveredZone, 2);
    const CWString hoveredBefore = window->programTable[row].name;

    // Three notches without moving the mouse: the list moves under the resting pointer.
    TurnWheel({0, -120}, 3);
    ASSERT_EQ(window->scrollBar.position, 4);
    const QPoint nowOnList = list->mapFromGlobal(screen);
    const int rowUnderPointer = nowOnList.y() / window->RowPitch();
    ASSERT_EQ(rowUnderPointer, row + 3);
    EXPECT_EQ(window->hoveredRow, rowUnderPointer) << "the hover stayed on the row the list moved away";
    const CWString underPointer = window->programTable[rowUnderPointer].name;

    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, nowOnList);
    QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, nowOnList);
    Settle();
    EXPECT_TRUE(FsIsFile(folder.Join(hoveredBefore + u"/我的设置.ini"))) << "the program hovered before the turn lost its files";
    EXPECT_FALSE(FsExists(folder.Join(underPointer))) << "the program under the pointer was not deleted";
}

namespace {
// A press and release of button on the list as the window system hands them over: at a screen
// point, with the point on the list where the window system took the list to lie.
void ClickList(QWidget* list, Qt::MouseButton button, QPoint onList, QPoint screen)
{
    QMouseEvent press(QEvent::MouseButtonPress, onList, screen, button, button, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, onList, screen, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list, &release);
}
} // namespace

// A click that closely follows a wheel turn, on a row other than the one of the last mouse move:
// each zone acts on the row the click lands on once the list has moved, neither on the row its
// list point names where the list lay before nor on the row hovered last.
TEST_F(ListView, AClickRightAfterAWheelTurnActsOnTheRowItLandsOn)
{
    const std::vector<CatalogueProgram> programs = ShowInstalledPrograms(40);
    ASSERT_EQ(Rows(), 40);
    // A click in the wrong zone may open a program: nothing of the machine can run it.
    TempFolder noTools;
    PathGuard path(noTools.NativeJoin("bin"));
    SetBinfmtFolderForTests(noTools.Path());
    std::vector<ShellRequest> shell;
    SetShellHandlerForTests([&](const ShellRequest& request) {
        shell.push_back(request);
        return true;
    });
    struct Restore {
        ~Restore()
        {
            SetShellHandlerForTests({});
            SetBinfmtFolderForTests(u"");
        }
    } restore;
    QWidget* list = window->ListSurface.Widget();
    const int pitch = window->RowPitch();
    constexpr int kNotches = 3, kHoveredRow = 0;
    const struct Action {
        const char* name;
        int zone;
        Qt::MouseButton button;
    } actions[] = {
        {"删除", 2, Qt::LeftButton},
        {"主页", 4, Qt::LeftButton},
        {"置顶", 6, Qt::LeftButton},
        {"a right click on the name shows the program's file", 0, Qt::RightButton},
    };
    const struct Way {
        const char* name;
        bool posted;
    } ways[] = {
        // The turn dispatches nothing: the click waiting in the queue runs after it, on the list
        // where the turn put it.
        {"the click waits in the queue while the turn is handled", true},
        {"the click's list point is taken where the list lay before the turn", false},
    };
    int clickedRow = 5; // a new row for each case: none is deleted or pinned twice
    for (const Action& action : actions) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(action.name) + ", " + way.name);
            window->scrollBar.SetScrollPosition(1);
            Settle();
            ASSERT_EQ(window->ListSurface.GetControlTop(), ListTopAtStart());
            const auto zonePoint = [&](int row) {
                return QPoint((window->zoneLeft[action.zone] + window->zoneRight[action.zone]) / 2, row * pitch + pitch / 2);
            };
            const QPoint hovered = zonePoint(kHoveredRow);
            const QPoint hoveredOnScreen = list->mapToGlobal(hovered);
            // By value: the next case's scroll asks for the cursor before it sets its own.
            SetInputStateForTests({[hoveredOnScreen] { return PointI{hoveredOnScreen.x(), hoveredOnScreen.y()}; }, nullptr});
            // A mouse move event only: the real cursor stays where it is for the tests after this one.
            QMouseEvent move(QEvent::MouseMove, hovered, hoveredOnScreen, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list, &move);
            ASSERT_EQ(window->hoveredRow, kHoveredRow);

            const QPoint clicked = zonePoint(clickedRow);
            const QPoint screen = list->mapToGlobal(clicked);
            const int landed = clickedRow + kNotches;
            const RuanJianXinXi expected = window->programTable[landed];
            const CWString expectedExe = window->GetProgramExePath(landed);
            const auto pinnedCount = [&] {
                return std::count_if(window->programTable.begin(), window->programTable.end(),
                                     [](const RuanJianXinXi& record) { return record.pinned != 0; });
            };
            const auto pinnedBefore = pinnedCount();
            shell.clear();
            boxes.clear();

            const auto turnWheel = [&] {
                QWheelEvent turn(QPointF(40, 20), list->mapToGlobal(QPointF(40, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                                 Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(list, &turn);
            };
            for (int i = 0; i < kNotches - 1; ++i)
                turnWheel();
            if (way.posted) {
                bool clicked = false;
                PostToMainThread([&] {
                    clicked = true;
                    // Taken on the list where it lies when the click runs.
                    ClickList(list, action.button, list->mapFromGlobal(screen), screen);
                });
                turnWheel();
                EXPECT_FALSE(clicked) << "the turn dispatched the click";
                ASSERT_TRUE(WaitUntil([&] { return clicked; }));
            } else {
                turnWheel();
                ASSERT_EQ(window->scrollBar.position, 1 + kNotches);
                ASSERT_NE(window->hoveredRow, landed);
                ClickList(list, action.button, clicked, screen);
            }
            Settle();
            ASSERT_EQ(window->scrollBar.position, 1 + kNotches);
            ASSERT_EQ(list->mapFromGlobal(screen).y() / pitch, landed) << "the list is not where the turn put it";

            const RuanJianXinXi* acted = Record(expected.name);
            ASSERT_NE(acted, nullptr);
            switch (action.zone) {
            case 2: {
                int gone = 0;
                for (const CatalogueProgram& program : programs)
                    gone += FsExists(folder.Join(u"澄枫·" + program.name)) ? 0 : 1;
                EXPECT_FALSE(FsExists(folder.Join(expected.name))) << "the program the click landed on was not deleted";
                EXPECT_EQ(gone, &way == &ways[0] ? 1 : 2) << "another program was deleted";
                break;
            }
            case 4:
                ASSERT_EQ(shell.size(), 1u);
                EXPECT_EQ(shell[0].target, expected.homepage);
                break;
            case 6:
                EXPECT_EQ(acted->pinned, 1) << "the program the click landed on was not pinned";
                EXPECT_EQ(pinnedCount(), pinnedBefore + 1) << "another program was pinned";
                break;
            default:
                ASSERT_EQ(shell.size(), 1u);
                EXPECT_EQ(shell[0].kind, ShellRequest::Kind::ShowItem);
                EXPECT_EQ(shell[0].target, PathFromNative(NativePath(expectedExe)));
                break;
            }
            EXPECT_TRUE(boxes.empty()) << Utf8FromText(boxes.empty() ? CWString() : boxes[0]);
            ++clickedRow;
        }
    }
}

// A click the window system queued while the list lay still, and behind it the redraw of a scroll
// bar that a worker moved meanwhile: the click is handled while the list still shows where it
// was, and acts on the row that lay under the pointer when it was made; the list moves after.
TEST_F(ListView, AClickQueuedAheadOfAWorkersScrollActsOnTheRowItWasMadeOn)
{
    ShowInstalledPrograms(40);
    ASSERT_EQ(Rows(), 40);
    std::vector<ShellRequest> shell;
    SetShellHandlerForTests([&](const ShellRequest& request) {
        shell.push_back(request);
        return true;
    });
    struct Restore {
        ~Restore() { SetShellHandlerForTests({}); }
    } restore;
    QWidget* list = window->ListSurface.Widget();
    const int pitch = window->RowPitch();
    constexpr int kMoved = 4; // positions the worker moves the bar
    const struct Action {
        const char* name;
        int zone;
        Qt::MouseButton button;
    } actions[] = {
        {"主页", 4, Qt::LeftButton},
        {"a right click on the name shows the program's file", 0, Qt::RightButton},
    };
    int clickedRow = 3;
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        window->scrollBar.SetScrollPosition(1);
        Settle();
        ASSERT_EQ(window->ListSurface.GetControlTop(), ListTopAtStart());
        const QPoint clicked((window->zoneLeft[action.zone] + window->zoneRight[action.zone]) / 2, clickedRow * pitch + pitch / 2);
        const QPoint screen = list->mapToGlobal(clicked);
        SetInputStateForTests({[screen] { return PointI{screen.x(), screen.y()}; }, nullptr});
        const RuanJianXinXi expected = window->programTable[clickedRow];
        const CWString expectedExe = window->GetProgramExePath(clickedRow);
        shell.clear();

        // The press and release wait in the queue, as the window system hands them over.
        QCoreApplication::postEvent(list, new QMouseEvent(QEvent::MouseButtonPress, clicked, screen, action.button,
                                                          action.button, Qt::NoModifier));
        QCoreApplication::postEvent(list, new QMouseEvent(QEvent::MouseButtonRelease, clicked, screen, action.button,
                                                          Qt::NoButton, Qt::NoModifier));
        {
            Watchdog bound("the worker's scroll", std::chrono::seconds(60));
            std::thread worker([&] {
                {
                    std::lock_guard guard(window->scrollBar.positionLock);
                    window->scrollBar.position += kMoved;
                }
                window->scrollBar.RedrawScrollBar(); // handed to the main thread, behind the click
            });
            worker.join();
        }
        ASSERT_EQ(window->ListSurface.GetControlTop(), ListTopAtStart()) << "the worker's redraw was painted at once";
        ASSERT_TRUE(WaitUntil([&] { return window->ListSurface.GetControlTop() != ListTopAtStart(); }));
        Settle();
        ASSERT_EQ(window->scrollBar.position, 1 + kMoved);
        ASSERT_EQ(list->mapFromGlobal(screen).y() / pitch, clickedRow + kMoved) << "the list is not where the worker put it";

        ASSERT_EQ(shell.size(), 1u);
        if (action.zone == 4) {
            EXPECT_EQ(shell[0].target, expected.homepage) << "the click acted on the row the list was about to bring under it";
        } else {
            EXPECT_EQ(shell[0].kind, ShellRequest::Kind::ShowItem);
            EXPECT_EQ(shell[0].target, PathFromNative(NativePath(expectedExe)))
                << "the click acted on the row the list was about to bring under it";
        }
        EXPECT_TRUE(boxes.empty()) << Utf8FromText(boxes.empty() ? CWString() : boxes[0]);
        ++clickedRow;
    }
}

// ---- Width, names, tray

namespace {
// Pixels of the list surface in [left, right) x [top, bottom) that are not its white background.
int InkOnList(const ZhuChuangKouLei& window, int left, int top, int right, int bottom)
{
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const ColorRef colour = window.ListSurface.GetPixelColour(x, y);
            ink += colour != 0xFFFFFF && colour != kInvalidColour ? 1 : 0;
        }
    return ink;
}
} // namespace

TEST_F(ListView, NarrowingThenWideningRepaintsTheRowsWhole)
{
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(kFewRows)));
    ASSERT_TRUE(ShowFreshWindow());
    const int wide = window->GetControlWidth();
    const auto pinZoneInk = [&] {
        return InkOnList(*window, window->zoneLeft[6], 0, window->zoneRight[6], window->rowHeight);
    };
    ASSERT_GT(pinZoneInk(), 20) << "the first row shows no 置顶";
    // Narrow enough that 置顶 no longer fits, then as wide as before.
    window->MoveControl(kKeepPosition, kKeepPosition, window->zoneLeft[6] - 40, kKeepSize);
    Settle();
    ASSERT_LT(window->ListBufferSurface.GetControlWidth(), window->zoneLeft[6]);
    window->MoveControl(kKeepPosition, kKeepPosition, wide, kKeepSize);
    Settle();
    EXPECT_GT(pinZoneInk(), 20) << "the row painted at the narrow width stays cut off";
}

TEST_F(ListView, ANameLongerThanTheSampleStopsAtItsColumn)
{
    std::vector<CatalogueProgram> programs{CatalogueProgram(CWString(60, u'长'))};
    PrepareLocalCatalogue(CatalogueText(programs, u"最长软件名称=短名\r\n"));
    ASSERT_TRUE(ShowFreshWindow());
    const int nameRight = window->paintNameX + window->nameColumnWidth;
    const int versionLeft = nameRight + 4 * window->rowGap;
    EXPECT_GT(InkOnList(*window, window->paintNameX, 0, nameRight, window->rowHeight), 20) << "no name drawn";
    // Between the name's column and the version: nothing of the name.
    EXPECT_EQ(InkOnList(*window, nameRight + 3 * window->rowGap, 0, versionLeft, window->rowHeight), 0)
        << "the name runs over the version column";
}

TEST_F(ListView, TheWindowComesBackFromTheTrayWhereItWasAndTakesAnySize)
{
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(kFewRows)));
    ASSERT_TRUE(ShowFreshWindow());
    window->MoveControl(101, 80, kKeepSize, kKeepSize);
    Settle();
    const JuXingLei before = window->GetWindowScreenRect();
    window->OnTrayIconEvent(1);
    ASSERT_FALSE(window->IsControlVisible());
    // The window manager places a window that is mapped again wherever it likes.
    window->Widget()->move(320, 295);
    window->OnTrayIconEvent(1);
    Settle();
    ASSERT_TRUE(window->IsControlVisible());
    EXPECT_EQ(window->GetWindowScreenRect().left, before.left);
    EXPECT_EQ(window->GetWindowScreenRect().top, before.top);

    // No smallest size: the user may make the window as small as the window system lets any window be.
    const int frameWidth = window->GetControlWidth() - window->GetClientWidth();
    const int frameHeight = window->GetControlHeight() - window->GetClientHeight();
    window->MoveControl(kKeepPosition, kKeepPosition, 200 + frameWidth, 150 + frameHeight);
    Settle();
    EXPECT_EQ(window->GetClientWidth(), 200);
    EXPECT_EQ(window->GetClientHeight(), 150);
}

// ---- Boxes over the launcher's own windows

TEST_F(ListView, TheTraysExitConfirmationOpensAboveTheExplanation)
{
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(1)));
    ASSERT_TRUE(ShowFreshWindow());
    SetMessageBoxHandlerForTests({}); // the real box
    bool explanationOnTop = false, confirmationSeen = false, confirmationOnTop = false;
    QTimer::singleShot(0, [&] {
        if (!AppInputBox.HasWindow())
            return;
        explanationOnTop = AppInputBox.Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            confirmationSeen = box->text().contains(QStringLiteral("确定要退出"));
            confirmationOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(QMessageBox::Cancel)->click();
        });
        window->OnTrayIconEvent(3);
        AppInputBox.DestroyInputBoxWindow();
    });
    QTest::mousePress(window->banner.explanationLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(explanationOnTop);
    ASSERT_TRUE(confirmationSeen);
    EXPECT_TRUE(confirmationOnTop) << "the confirmation opens under the explanation kept on top";
    EXPECT_TRUE(window->HasWindow()) << "a cancelled exit ends nothing";
}

// ---- Tips

TEST_F(ListView, MovingOntoADisabledZoneTakesTheShownTipAway)
{
    // Nothing is installed: 删除 (2) and 本地 (5) are disabled, and so is 教程 (3) without a
    // tutorial address; 下载 (1) and 主页 (4) have tips.
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(2)));
    ASSERT_TRUE(ShowFreshWindow());
    QWidget* list = window->ListSurface.Widget();
    auto pointAt = [&](int row, int zone) {
        const int x = zone < 0 ? window->zoneRight[6] + 20 : (window->zoneLeft[zone] + window->zoneRight[zone]) / 2;
        return QPoint(x, row * window->RowPitch() + window->RowPitch() / 2);
    };
    ASSERT_LT(pointAt(0, -1).x(), list->width());
    // The pointer rests at a place long enough for the window system to ask for a tip there.
    auto restAt = [&](QPoint at) {
        QTest::mouseMove(list, at);
        QHelpEvent rest(QEvent::ToolTip, at, list->mapToGlobal(at));
        QApplication::sendEvent(list, &rest);
    };
    const struct Move {
        const char* name;
        int fromZone;
        int toZone; // -1: beside the zones
    } moves[] = {
        {"from 下载 onto 删除", 1, 2},
        {"from 主页 onto 本地", 4, 5},
        {"from 主页 onto 教程", 4, 3},
        {"from 下载 beside the zones", 1, -1},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        restAt(pointAt(0, move.fromZone));
        ASSERT_EQ(window->hoveredZone, move.fromZone);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdString(), Utf8FromText(window->ZoneTip(0, move.fromZone)));
        QTest::mouseMove(list, pointAt(0, move.toZone));
        EXPECT_TRUE(window->ListSurface.GetControlTip().empty());
        // Qt fades a tip out within a third of a second; left alone it stays for ten.
        EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, 2000)) << "the tip of the zone left behind is still shown";
        restAt(pointAt(0, move.toZone));
        Settle();
        EXPECT_FALSE(QToolTip::isVisible()) << "a tip shows where there is none";
    }
}

// ---- Widening

TEST_F(ListView, ALongSampleNameWidensTheWindowNoFurtherThanTheScreen)
{
    const int screenWidth = GetPrimaryScreenSize().width;
    ASSERT_GT(screenWidth, 0);
    const CWString longName(8000, u'长');
    const struct Case {
        const char* name;
        int createdWidth; // 0: the default width, wider than the test's screen
        bool growsToTheScreen;
    } cases[] = {
        {"a window narrower than the screen grows to the screen's width", screenWidth - 200, true},
        {"a window wider than the screen keeps its width", 0, false},
    };
    ASSERT_GT(window->DefaultWidth(), screenWidth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareLocalCatalogue(CatalogueText(NumberedPrograms(3), u"最长软件名称=" + longName + u"\r\n"));
        ASSERT_TRUE(ShowFreshWindow(c.createdWidth, c.createdWidth > 0 ? 500 : 0));
        Settle();
        if (c.growsToTheScreen)
            EXPECT_EQ(window->GetControlWidth(), screenWidth);
        else
            EXPECT_EQ(window->GetClientWidth(), window->DefaultWidth());
        EXPECT_EQ(window->nameColumnWidth, screenWidth);
        EXPECT_EQ(window->ListSurface.GetControlWidth(), window->GetClientWidth());
        EXPECT_EQ(window->ListBufferSurface.GetControlWidth(), window->GetClientWidth());
    }
}

// ---- The explanation window

TEST_F(ListView, TheExplanationOpensCentredOverTheMainWindowAndOnTheScreen)
{
    const ScreenSize screen = GetPrimaryScreenSize();
    // A box much smaller than the test's screen, so that there is room to centre it.
    constexpr int kBoxWidth = 400, kBoxHeight = 200;
    ASSERT_GE(screen.width, 2 * kBoxWidth);
    ASSERT_GE(screen.height, 2 * kBoxHeight);
    struct BoxSize {
        BoxSize() { AppInputBox.MoveControl(0, 0, kBoxWidth, kBoxHeight); }
        ~BoxSize() { AppInputBox.MoveControl(0, 0, 0, 0); } // as constructed: default place and size
    } boxSize;
    enum class Place { Centred, AtBottomRight, AtTopLeft };
    const struct Case {
        const char* name;
        JuXingLei mainWindow; // left, top, right, bottom
        Place place;
    } cases[] = {
        {"centred over the main window", {100, 150, 700, 550}, Place::Centred},
        {"kept left of the screen's right edge and above its bottom",
         {screen.width - 200, screen.height - 100, screen.width + 100, screen.height + 100}, Place::AtBottomRight},
        {"kept right of the screen's left edge and below its top", {-300, -150, 100, 50}, Place::AtTopLeft},
    };
    PrepareLocalCatalogue(CatalogueText(NumberedPrograms(1)));
    ASSERT_TRUE(ShowFreshWindow());
    ChengFengPinPaiHengFuLei1& banner = window->banner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->MoveControl(c.mainWindow.left, c.mainWindow.top, c.mainWindow.Width(), c.mainWindow.Height());
        // As placed.
        const JuXingLei m = window->GetWindowScreenRect();
        ASSERT_EQ(m.left, c.mainWindow.left);
        const int frameWidth = m.Width() - window->GetClientWidth(), frameHeight = m.Height() - window->GetClientHeight();
        JuXingLei opened, openedAgain;
        QTimer::singleShot(0, [&] {
            if (!AppInputBox.HasWindow())
                return;
            opened = AppInputBox.GetWindowScreenRect();
            // A second request while the box is open leaves it where it is.
            window->MoveControl(m.left + 50, m.top + 50, kKeepSize, kKeepSize);
            banner.OnBannerLinkPressed(banner.explanationLink);
            openedAgain = AppInputBox.GetWindowScreenRect();
            AppInputBox.DestroyInputBoxWindow();
        });
        QTest::mousePress(banner.explanationLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_FALSE(AppInputBox.HasWindow());
        EXPECT_EQ(opened.Width(), kBoxWidth + frameWidth);
        EXPECT_EQ(opened.Height(), kBoxHeight + frameHeight);
        switch (c.place) {
        case Place::Centred:
            EXPECT_LE(std::abs(opened.left - m.left - (m.right - opened.right)), 1);
            EXPECT_LE(std::abs(opened.top - m.top - (m.bottom - opened.bottom)), 1);
            break;
        case Place::AtBottomRight:
            EXPECT_EQ(opened.right, screen.width);
            EXPECT_EQ(opened.bottom, screen.height);
            break;
        case Place::AtTopLeft:
            EXPECT_EQ(opened.left, 0);
            EXPECT_EQ(opened.top, 0);
            break;
        }
        EXPECT_EQ(openedAgain.left, opened.left);
        EXPECT_EQ(openedAgain.top, opened.top);
    }
}

// ---- Screenshots

TEST_F(ListView, ScreenshotsOfTheListAtItsEndAndOfTheExplanationAtTwoScales)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ScaleGuard guard(scale);
        const std::string suffix = "_scale_" + std::to_string(int(scale)) + ".png";
        PrepareLocalCatalogue(CatalogueText(NumberedPrograms(kManyRows)));
        ASSERT_TRUE(ShowFreshWindow());
        TurnWheel({0, -120}, kManyRows);
        ExpectScrolledToTheEnd();
        Settle();
        const QImage list = window->Widget()->grab().toImage();
        EXPECT_TRUE(SaveScreenshot(list, "list_at_its_end" + suffix));
        // The last row is painted: its name column holds ink.
        const int lastRowTop = window->ListSurface.GetControlTop() + (Rows() - 1) * window->RowPitch();
        int ink = 0;
        const int nameLeft = window->ListSurface.GetControlLeft() + window->paintNameX;
        for (int y = lastRowTop; y < lastRowTop + window->rowHeight; ++y)
            for (int x = nameLeft; x < nameLeft + window->nameColumnWidth; ++x)
                ink += qGray(list.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_GT(ink, 20) << "the last row shows no name";

        // The help text the launcher shows, as its start puts it in place.
        AppHelpText = BuildAppHelpText();
        QImage help;
        CWString title, text;
        QTimer::singleShot(0, [&] {
            if (!AppInputBox.HasWindow())
                return;
            title = AppInputBox.GetControlText();
            text = AppInputBox.editor.GetRichEditText();
            help = AppInputBox.Widget()->grab().toImage();
            AppInputBox.DestroyInputBoxWindow();
        });
        QTest::mousePress(window->banner.explanationLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(title, u"疑点说明");
        EXPECT_EQ(text, AppHelpText);
        AppHelpText.clear();
        EXPECT_EQ(help.width(), DesignToPixels(884));
        EXPECT_TRUE(SaveScreenshot(help, "explanation_window" + suffix));
    }
}
