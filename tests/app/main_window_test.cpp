// The main window: construction at two scales, layout and scroll range, the first showing with
// its tray icon and first-run shortcut, tray commands, a later start of the launcher, the wheel,
// finished-download messages, screenshots with a catalogue loaded, and the launcher's end by its
// two roads (the window's close and the tray's exit) while downloads need it.

#include "downloads_fixture.h"
#include "main_window_fixture.h"

#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "commandset/single_instance.h"
#include "dialogs/input_box.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "framework/core/clock.h"
#include "framework/ui/dpi.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"
#include "framework/system/files.h"
#include "framework/system/shell.h"
#include "framework/ui/application.h"
#include "framework/ui/notice_window.h"
#include "framework/ui/tray_icon.h"
#include "tests/support/closed_port.h"
#include "tests/support/instance_request.h"
#include "tests/support/screenshots.h"
#include "tests/support/watchdog.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace {
std::vector<CatalogueProgram> ManyPrograms(int count)
{
    const char16_t* names[] = {u"站点文章批量同步器", u"图片批量处理", u"视频剪辑助手", u"文档格式转换", u"网页采集器",
                               u"批量重命名",         u"屏幕录像",     u"音频转换",     u"表格合并",     u"邮件群发"};
    std::vector<CatalogueProgram> programs;
    for (int i = 0; i < count; ++i)
        programs.emplace_back(CWString(names[i % 10]) + TextFromInteger(i), u"1." + TextFromInteger(i % 7) + u".0.0", i % 3);
    return programs;
}

// The fixture's window in its program folder; PrepareLocalCatalogue and ShowFreshWindow show it
// as a start would.
class MainWindow : public ProgramFolderTest {};

// Runs a step once, when the widget it watches is hidden (the step may dispatch messages).
class OnHide : public QObject {
public:
    OnHide(QWidget& widget, std::function<void()> step) : step(std::move(step)) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && step)
            std::exchange(step, nullptr)();
        return false;
    }

private:
    std::function<void()> step;
};

// Counts the times the widget it watches is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
    int shows = 0;
};

// The visible message box whose text starts with prefix, null when none is open.
QMessageBox* OpenBoxStartingWith(const QString& prefix)
{
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible() && box->text().startsWith(prefix))
            return box;
    return nullptr;
}

// The launcher's end by its two roads: the window's close (the close button, Alt+F4, a close
// message) and the tray's exit, confirmed.
enum class Road { WindowClose, TrayExit };
const char* RoadName(Road road) { return road == Road::WindowClose ? "the window's close" : "the tray's exit"; }

class LauncherEnd : public Downloads {
protected:
    void TearDown() override
    {
        Downloads::TearDown();
        BrandName.clear();
    }
    void Take(Road road)
    {
        if (road == Road::WindowClose)
            (void)window->CloseForm();
        else
            window->OnTrayIconEvent(3); // the question is answered OK
    }
    // A new hidden window with the table of the catalogue the demo server serves.
    void NewWindowOnTheServedCatalogue()
    {
        ASSERT_TRUE(CreateHiddenWindow());
        window->configAddress = TextFromUtf8(server.Url("/box/box.rar"));
        ASSERT_TRUE(window->LoadNetworkConfig(false));
        window->BuildSoftwareTable(-1, false);
    }
    // The window's downloads run `run` in place of a real download, one at a time.
    void RunDownloadsAs(std::function<bool()> run)
    {
        DownloadScheduler::Events events;
        events.run = [run = std::move(run)](const DownloadScheduler::Request&) { return run(); };
        window->downloads.Bind(&window->programTable, std::move(events));
        window->downloads.SetLimit(1);
    }
    bool AnyFailureBox() const
    {
        return std::any_of(boxes.begin(), boxes.end(), [](const CWString& text) { return text.rfind(u"下载失败", 0) == 0; });
    }
};
} // namespace

TEST_F(MainWindow, ConstructionAtTwoScales)
{
    EXPECT_EQ(window->GetControlText(), u"澄枫·软件匣舟 v2.53.0.0"); // the banner wrote the version in
    EXPECT_EQ(window->GetControlWidth(), 1280);
    EXPECT_EQ(window->GetControlHeight(), 720);
    EXPECT_EQ(window->rowHeight, 32);
    EXPECT_EQ(window->rowGap, 10);
    EXPECT_EQ(window->RowPitch(), 35);
    EXPECT_FALSE(window->escCloses);
    EXPECT_EQ(window->windowClassName, u"cfKestrel");
    const struct {
        WindowControl* control;
        int id;
    } children[] = {{&window->scrollBar, 101}, {&window->banner, 102},           {&window->tagButton, 103},
                    {&window->downloadAllButton, 104}, {&window->updateCheckButton, 105}, {&window->searchBox, 106},
                    {&window->LaunchTimer, 107}, {&window->ResultList, 108},       {&window->ListBufferSurface, 109},
                    {&window->ListSurface, 110}};
    for (const auto& child : children)
        EXPECT_EQ(child.control->GetControlId(), child.id);
    EXPECT_FALSE(window->ResultList.IsControlVisible());
    EXPECT_FALSE(window->ListBufferSurface.IsControlVisible());
    EXPECT_FALSE(window->ListSurface.IsControlVisible());
    EXPECT_EQ(window->configAddress, u"http://" + UpdateHost() + u"/box/box.rar"); // empty settings: the default
    EXPECT_EQ(window->lastCatalogueFetchTime, 0);
    EXPECT_EQ(window->zoneLeft, ZhengShuShuZuLei(7, 0));
    EXPECT_EQ(window->banner.slideLimitControl.Get(), &window->searchBox);
    EXPECT_EQ(window->banner.homepageAddress, u"http://" + CWString(kMakerWebHost) + u"/Kestrel/");

    // The list's pictures are in place once the window is shown (drawn meanwhile on the
    // renderer's thread), the same as drawn here.
    PrepareLocalCatalogue(CatalogueText({{u"甲", u"1.0"}}));
    ASSERT_TRUE(ShowFreshWindow());
    EXPECT_EQ(window->placeholderIcon.GetWidth(), 32);
    EXPECT_TRUE(window->pinPicture == WeiTuDuiXiangLei::FromBytes(RenderSvgToImage(LoadResourceBytes(508), 28, 28, 0, kImageFormatPng)));
    EXPECT_FALSE(window->downloadAllButton.pictures[kButtonNormal].IsEmpty());

    ScaleGuard scale(1.5);
    ZhuChuangKouLei scaled;
    EXPECT_EQ(scaled.DefaultWidth(), 1920);
    EXPECT_EQ(scaled.DefaultHeight(), 1080);
    EXPECT_EQ(scaled.rowHeight, 48);
    scaled.TakeListPictures(); // without a window, on demand
    EXPECT_EQ(scaled.placeholderIcon.GetWidth(), 48);
    EXPECT_EQ(scaled.placeholderIcon.GetHeight(), 36);
    EXPECT_EQ(scaled.listScale, 1.5);
}

TEST_F(MainWindow, LayoutAndScrollRange)
{
    window->MoveControl(kKeepPosition, kKeepPosition, 1000, 600);
    Settle();
    const int cw = window->GetClientWidth();
    EXPECT_EQ(window->banner.GetControlWidth(), cw);
    EXPECT_EQ(window->scrollBar.GetControlLeft(), cw - window->scrollBar.GetControlWidth());
    EXPECT_EQ(window->searchBox.GetControlWidth(), cw - 25 - 850);
    EXPECT_EQ(window->downloadAllButton.GetControlWidth(), (window->searchBox.GetControlWidth() - 20) / 2);
    EXPECT_EQ(window->updateCheckButton.GetControlLeft(), 850 + 20 + window->downloadAllButton.GetControlWidth());

    // A table shorter than the view gives a maximum of 1, never less; a long one scrolls.
    window->programTable.assign(3, RuanJianXinXi());
    window->ListBufferSurface.SetControlHeight(3 * window->RowPitch());
    window->scrollBar.maximum = 50;
    window->UpdateScrollRange();
    EXPECT_EQ(window->scrollBar.maximum, 1);
    window->programTable.assign(100, RuanJianXinXi());
    window->ListBufferSurface.SetControlHeight(100 * window->RowPitch());
    window->UpdateScrollRange();
    const int visible = window->GetClientHeight() - window->banner.GetControlHeight() - window->rowGap;
    const int hidden = 100 * window->RowPitch() - visible;
    EXPECT_EQ(window->scrollBar.maximum, (hidden + window->RowPitch() - 1) / window->RowPitch() + 1);
    EXPECT_EQ(window->scrollBar.total, 100);

    // Scrolling paints only rows never painted before.
    window->paintedRows.clear();
    window->RedrawVisibleRows(false);
    const size_t firstView = window->paintedRows.size();
    EXPECT_EQ(static_cast<int>(firstView), window->LastVisibleRow(true) + 1);
    window->ScrollSoftwareList(window->scrollBar, 1);
    EXPECT_EQ(window->paintedRows.size(), firstView);
    EXPECT_EQ(window->ListSurface.GetControlTop(), window->rowGap + window->banner.GetControlHeight());
    // The surfaces keep only the rows in view and the one below: "the rest" is that row, and a
    // scroll far down paints the rows that came into view and forgets those that left.
    const int pitch = window->RowPitch();
    EXPECT_EQ(window->ListBufferSurface.GetSurfaceHeight(), 100 * pitch);
    EXPECT_EQ(window->ListBufferSurface.GetSurfaceBandHeight(), (window->LastVisibleRow(true) + 2) * pitch);
    window->RedrawVisibleRows(true);
    EXPECT_EQ(static_cast<int>(window->paintedRows.size()), window->LastVisibleRow(true) + 2);
    window->scrollBar.position = 60;
    window->ScrollSoftwareList(window->scrollBar, 60);
    EXPECT_EQ(window->ListBufferSurface.GetSurfaceBandTop(), 59 * pitch);
    EXPECT_EQ(*window->paintedRows.begin(), 59);
    EXPECT_EQ(*window->paintedRows.rbegin(), window->LastVisibleRow(true));
    EXPECT_NE(window->ListBufferSurface.GetPixelColour(window->rowGap + 2, 59 * pitch + window->rowHeight / 2), kInvalidColour);
    EXPECT_EQ(window->ListBufferSurface.GetPixelColour(window->rowGap + 2, 58 * pitch), kInvalidColour);
}

TEST_F(MainWindow, FinishedDownloadMessagesRebuildAnnouncedRecordsWhereverTheyMoved)
{
    LoadCatalogue(CatalogueText({{u"甲", u"1.0"}, {u"乙", u"1.0"}}));
    window->BuildSoftwareTable(-1, false);
    Install(u"澄枫·乙", u"澄枫·乙", u"1.0");
    const auto announce = [&](RecordIdentity identity) {
        std::lock_guard guard(window->refreshSetLock);
        window->refreshSet = {std::move(identity)};
    };
    const auto released = [&] {
        return WaitUntil([&] {
            std::lock_guard guard(window->refreshSetLock);
            return window->refreshSet.empty();
        });
    };
    // Not announced: ignored. Announced but no longer in the table: released, nothing rebuilt.
    window->PostControlMessage(kDownloadFinishedMessage, 0, 1);
    announce({u"澄枫·戊", 0});
    window->PostControlMessage(kDownloadFinishedMessage, 0, 1);
    ASSERT_TRUE(released());
    Settle();
    EXPECT_EQ(window->programTable[1].localVersion, u"(未下载)");
    // Announced, then moved by a sort before the message is handled: the record itself is
    // rebuilt, not the one now at its old place, and released for its worker.
    announce({u"澄枫·乙", 0});
    window->programTable[1].pinned = 1;
    ASSERT_EQ(window->SortSoftwareTable(false, -1), -1);
    ASSERT_EQ(window->programTable[0].name, u"澄枫·乙");
    window->PostControlMessage(kDownloadFinishedMessage, 1, 1); // another wParam: ignored
    window->PostControlMessage(kDownloadFinishedMessage, 0, 1);
    ASSERT_TRUE(released());
    EXPECT_EQ(window->programTable[0].localVersion, u"1.0");
    EXPECT_EQ(window->programTable[0].rowLabel, u"已是最新版！");
    EXPECT_EQ(window->programTable[1].localVersion, u"(未下载)");
}

TEST_F(MainWindow, WheelScrollsTheListUnlessSearchResultsShow)
{
    window->scrollBar.maximum = 10;
    window->scrollBar.position = 5;
    const intptr_t towardsUser = static_cast<intptr_t>(static_cast<int32_t>(0xFF880000u));
    window->SendControlMessage(kWmMouseWheel, towardsUser, 0);
    Settle();
    EXPECT_EQ(window->scrollBar.position, 6);
    window->SendControlMessage(kWmMouseWheel, 120 << 16, 0);
    Settle();
    EXPECT_EQ(window->scrollBar.position, 5);
    window->ResultList.SetControlVisible(true);
    window->SendControlMessage(kWmMouseWheel, 120 << 16, 0);
    Settle();
    EXPECT_EQ(window->scrollBar.position, 5);
}

TEST_F(MainWindow, FirstShowingBuildsTheTablePutsTheTrayIconAndMakesTheShortcutOnce)
{
    TempFolder home;
    DesktopGuard desktop(home);
    AppName = u"澄枫·软件匣舟";
    PrepareLocalCatalogue(CatalogueText({{u"甲", u"1.0"}, {u"乙", u"2.0"}}));
    ASSERT_TRUE(ShowFreshWindow());
    EXPECT_EQ(window->programTable.size(), 2u);
    EXPECT_TRUE(window->ListSurface.IsControlVisible());
    EXPECT_EQ(window->catalogueFetchTried, 0);
    QSystemTrayIcon* tray = FindTrayIcon(*window);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip().toStdString(),
              Utf8FromText(u"澄枫·软件匣舟v" + window->launcherRecord.localVersion + u"\r\n左击隐藏和显示，右击退出"));

    const CWString shortcut = home.Join(u"Desktop/澄枫·软件匣舟.desktop");
    ASSERT_TRUE(FsIsFile(shortcut));
    EXPECT_NE(ReadFileToBuffer(shortcut).ToStdString().find(NativePath(ProgramDirectoryText() + ProgramFileName())),
              std::string::npos);
    EXPECT_NE(TextFromUtf16Bytes(ReadFileToBuffer(SettingsPath())).find(u"首次打开匣舟=假"), CWString::npos);

    // The next start finds the flag cleared and makes no shortcut.
    ASSERT_TRUE(FsDeleteFile(shortcut));
    AppSettings.LoadConfigFile(SettingsPath());
    ASSERT_TRUE(ShowFreshWindow());
    EXPECT_FALSE(FsExists(shortcut));
    AppName.clear();
}

TEST_F(MainWindow, WithoutAnyCatalogueTheWindowGoes)
{
    window->DestroyFormWindow();
    window = std::make_unique<ZhuChuangKouLei>();
    AppSettings.currentSection = u"主界面";
    SetConfigText(u"配置网址", TextFromUtf8("http://" + ClosedLoopbackAddress() + "/box/box.rar"));
    ASSERT_TRUE(window->CreateFormWindow());
    EXPECT_TRUE(WaitUntil([&] { return !window->HasWindow(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(u"读取网络配置文件失败！", 0), 0u);
}

TEST_F(MainWindow, TrayCommands)
{
    TempFolder home;
    DesktopGuard desktop(home);
    AppName = u"澄枫·软件匣舟";
    PrepareLocalCatalogue(CatalogueText({{u"甲"}}));
    ASSERT_TRUE(ShowFreshWindow());
    window->OnTrayIconEvent(1);
    EXPECT_FALSE(window->IsControlVisible());
    window->OnTrayIconEvent(1);
    EXPECT_TRUE(window->IsControlVisible());
    window->OnTrayIconEvent(2);
    EXPECT_TRUE(window->IsControlVisible());
    EXPECT_TRUE(boxes.empty());

    // Exit asks first; Cancel keeps everything: the row still shows its download waiting for a
    // place.
    ASSERT_FALSE(window->programTable.empty());
    {
        std::lock_guard guard(window->downloads.Lock());
        window->programTable[0].downloadState = DownloadState::Queued;
    }
    boxAnswer = kIdCancel;
    window->OnTrayIconEvent(3);
    ASSERT_EQ(boxes, std::vector<CWString>{u"确定要退出《澄枫·软件匣舟》吗？"});
    EXPECT_TRUE(window->HasWindow());
    EXPECT_EQ(window->DownloadStateOf(0), DownloadState::Queued);
    // OK: the download stops, the window goes, and nothing is left running or shown busy.
    boxAnswer = kIdOk;
    window->OnTrayIconEvent(3);
    EXPECT_FALSE(window->HasWindow());
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(window->downloads.WorkerCount(), 0u);
    for (int32_t i = 0; i < static_cast<int32_t>(window->programTable.size()); ++i)
        EXPECT_EQ(window->DownloadStateOf(i), DownloadState::Idle) << i;
    AppName.clear();
}

TEST_F(MainWindow, ClosingWhileDownloadsRunTellsThemToStopFirst)
{
    window->programTable.assign(2, RuanJianXinXi());
    window->programTable[0].downloadState = DownloadState::Queued;
    ASSERT_TRUE(window->CloseForm());
    EXPECT_FALSE(window->HasWindow());
    EXPECT_EQ(window->programTable[0].stopRequest, 1);
    EXPECT_EQ(window->programTable[0].downloadState, DownloadState::Idle);
    EXPECT_EQ(window->programTable[1].stopRequest, 0);
}

TEST_F(MainWindow, ScreenshotsWithACatalogueAtTwoScales)
{
    for (const double scale : {1.0, 2.0}) {
        ScaleGuard guard(scale);
        TempFolder home;
        DesktopGuard desktop(home);
        PrepareLocalCatalogue(CatalogueText(ManyPrograms(40)));
        Install(u"澄枫·站点文章批量同步器0", u"澄枫·站点文章批量同步器0", u"1.0.0.0");
        ASSERT_TRUE(ShowFreshWindow());
        Settle();
        EXPECT_EQ(window->DefaultWidth(), static_cast<int>(1280 * scale + 0.5));
        const QImage shot = window->Widget()->grab().toImage();
        EXPECT_TRUE(SaveScreenshot(shot, "main_window_scale_" + std::to_string(int(scale)) + ".png"));
        EXPECT_EQ(shot.width(), window->GetClientWidth());
        // What a blank window would not show: the installed program's icon on the first row and on
        // no other, and the title of the download-all button.
        const QRect list = RectInWindow(window->ListSurface, *window);
        const int pitch = window->RowPitch();
        const auto isIcon = [](QColor colour) { return colour == QColor(0xCC, 0x66, 0x33); };
        EXPECT_TRUE(AnyPixelIn(shot, QRect(list.left(), list.top(), list.width(), pitch), isIcon)) << scale;
        EXPECT_FALSE(AnyPixelIn(shot, QRect(list.left(), list.top() + pitch, list.width(), pitch), isIcon)) << scale;
        EXPECT_TRUE(AnyPixelIn(shot, RectInWindow(window->downloadAllButton, *window), IsDarkInk)) << scale;
    }
}

// A later start of the launcher while the window is hidden to the tray, with a worker's box open
// over it: the window comes back as the tray brings it back, at the place it had before the tray
// (a window manager would place a window mapped again anew), and the box is shown again after
// it, for a window manager to keep it above the window once more.
TEST_F(MainWindow, ASecondStartBringsTheWindowBackAsTheTrayDoesWithItsBoxAbove)
{
    TempFolder home;
    DesktopGuard desktop(home);
    PrepareLocalCatalogue(CatalogueText({{u"甲"}}));
    ASSERT_TRUE(ShowFreshWindow());
    WindowForm* const savedMain = GetApplicationMainForm();
    SetApplicationMainForm(window.get()); // the boxes without an owner are kept above it
    SetMessageBoxHandlerForTests({});
    std::optional<int> answer;
    const uint64_t opened = OpenMessageBox(nullptr, u"下载失败，请重试", u"信息:", kMbOk | kMbIconInformation,
                                           [&](int result) { answer = result; });
    QMessageBox* box = OpenBoxStartingWith(QStringLiteral("下载失败"));
    ASSERT_NE(box, nullptr);

    window->OnTrayIconEvent(1);
    ASSERT_FALSE(window->IsControlVisible());
    ASSERT_TRUE(window->placeBeforeTray.has_value());
    const PointI kept{window->placeBeforeTray->x + 40, window->placeBeforeTray->y + 30};
    window->placeBeforeTray = kept;
    ShowCounter boxShows(*box);

    constexpr char16_t kInstanceKey[] = u"cfKestrelSecondStartTest";
    ASSERT_EQ(ActivateRunningInstance(kInstanceKey), 1);
    ASSERT_TRUE(RequestActivationServedHere(kInstanceKey));
    EXPECT_TRUE(WaitUntil([&] { return window->IsControlVisible(); })) << "the second start did not bring the window back";
    Settle();
    const JuXingLei client = window->GetClientScreenRect();
    EXPECT_EQ((PointI{client.left, client.top}), kept) << "the window did not come back where it was before the tray";
    EXPECT_GE(boxShows.shows, 1) << "the box was not shown again after the window";
    EXPECT_TRUE(box->isVisible());

    CloseMessageBox(opened);
    EXPECT_TRUE(answer.has_value());
    SetApplicationMainForm(savedMain);
}

// The launcher's end by either road while a download's transfer is held, with the explanation
// (the input box) open: the download is told to stop before the end cuts its transfer short, so
// that its worker reports no failure, and the window goes with the worker joined and the record
// idle. The explanation is closed after the transfers are cut short; its hiding waits there
// until the cut-short transfer is back with its worker, which then finds its download stopped.
TEST_F(LauncherEnd, AHeldTransferCutShortByEitherRoadReportsNoFailure)
{
    TempFolder logs;
    Serve({"--programs", "3", "--stall", ArchivePath(1), "--request-log", logs.NativeJoin("requests.log")});
    int asked = 0;
    const auto archiveAsked = [&] {
        const std::string log = ReadFileToBuffer(logs.Join(u"requests.log")).ToStdString();
        int count = 0;
        for (size_t at = log.find("GET " + ArchivePath(1) + "\n"); at != std::string::npos; at = log.find("GET " + ArchivePath(1) + "\n", at + 1))
            ++count;
        return count;
    };
    for (const Road road : {Road::WindowClose, Road::TrayExit}) {
        SCOPED_TRACE(RoadName(road));
        if (road != Road::WindowClose)
            NewWindowOnTheServedCatalogue();
        boxes.clear();
        const int32_t held = IndexAt(1);
        ASSERT_TRUE(window->StartDownload(held));
        ++asked;
        ASSERT_TRUE(WaitUntil([&] { return archiveAsked() == asked; })) << "the transfer never got under way";

        std::optional<int32_t> stopRequestWhenCut;
        std::unique_ptr<OnHide> explanationClosed;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (explanationClosed || !AppInputBox.HasWindow() || !AppInputBox.IsControlVisible())
                return;
            explanationClosed = std::make_unique<OnHide>(*AppInputBox.Widget(), [&] {
                (void)WaitUntil([&] { return State(held) != DownloadState::Downloading; }, 30000);
                std::lock_guard guard(window->downloads.Lock());
                stopRequestWhenCut = window->programTable[held].stopRequest;
            });
            Take(road);
        });
        user.start(5);
        // Only a fault leaves the explanation open after the end.
        std::optional<ExplanationWatchdog> watchdog(std::in_place);
        // Returns once the end has closed it.
        AppInputBox.ShowInputBox(u"说明", u"说明", nullptr, u"", u"", u"");
        const bool closedByWatchdog = watchdog->closedIt;
        watchdog.reset();
        user.stop();
        Settle();

        EXPECT_FALSE(closedByWatchdog) << "the end left the explanation open";
        EXPECT_FALSE(window->HasWindow());
        ASSERT_TRUE(stopRequestWhenCut.has_value()) << "the end did not close the explanation";
        EXPECT_EQ(*stopRequestWhenCut, 1) << "the transfer was cut short before its download was told to stop";
        EXPECT_FALSE(AnyFailureBox());
        EXPECT_EQ(window->downloads.WorkerCount(), 0u);
        EXPECT_EQ(State(held), DownloadState::Idle);
        EXPECT_FALSE(Installed(held));
    }
}

// Both roads write the rendered-icon cache back beside the program, so that the next start
// draws no icon again: the tray's exit, the usual way out, as well as the window's close.
TEST_F(LauncherEnd, EitherRoadWritesTheRenderedIconCache)
{
    const CWString cacheFile = GetProgramDirectory() + u"\\" + kRenderedIconCacheFileName;
    int size = 17;
    for (const Road road : {Road::WindowClose, Road::TrayExit}) {
        SCOPED_TRACE(RoadName(road));
        ASSERT_TRUE(CreateHiddenWindow());
        (void)FsDeleteFile(cacheFile);
        ResetRenderedIconCacheForTests();
        // An icon at a size no other drawing asks for: the cache holds a rendering the file lacks.
        ++size;
        const ByteBuffer drawn = RenderSvgIconBytes(508, size, size, true);
        ASSERT_FALSE(drawn.empty());
        Take(road);
        Settle();
        EXPECT_FALSE(window->HasWindow());
        const ByteBuffer written = ReadFileToBuffer(cacheFile);
        EXPECT_FALSE(written.empty()) << "the end did not write the rendered-icon cache";
        EXPECT_NE(written.ToStdString().find(drawn.ToStdString()), std::string::npos)
            << "the cache written lacks the icon drawn before the end";
    }
    ResetRenderedIconCacheForTests();
}

// A branded build's rebranding tells of its failure in a box on the main thread, which its worker
// waits for. The end asked for inside that box, by either road, cannot join the worker there: the
// window hides and stays hidden (the tray does not bring it back), and once the box returns the
// end goes on and the window goes with the worker joined.
TEST_F(LauncherEnd, AnEndAskedForInsideTheRebrandBoxEndsOnceTheBoxReturns)
{
    TempFolder home;
    DesktopGuard desktop(home);
    BrandName = u"星河";
    for (const Road road : {Road::WindowClose, Road::TrayExit}) {
        SCOPED_TRACE(RoadName(road));
        PrepareLocalCatalogue(CatalogueText({{u"甲"}}));
        ASSERT_TRUE(ShowFreshWindow());
        ASSERT_EQ(window->programTable.size(), 1u);
        // A download whose archive delivered no executable to rebrand.
        RunDownloadsAs([this] {
            window->RunForWorker([this] {
                RebrandProgram(folder.Join(u"澄枫·甲"), u"澄枫·甲", u"星河·甲", u"", u"");
                return int64_t{0};
            });
            return false;
        });
        boxes.clear();
        std::optional<bool> keptWhenEndReturned, visibleWhenEndReturned, shownByTheTray;
        size_t workersWhenEndReturned = 0;
        SetMessageBoxHandlerForTests([&](const MessageBoxRequest& request) {
            boxes.push_back(request.text);
            if (request.text.rfind(u"OEM失败", 0) == 0) {
                {
                    // An end that joined the worker here would wait for this very box.
                    Watchdog watchdog("the end asked for inside the rebrand box", std::chrono::seconds(60));
                    Take(road);
                }
                keptWhenEndReturned = window->HasWindow();
                visibleWhenEndReturned = window->IsControlVisible();
                workersWhenEndReturned = window->downloads.WorkerCount();
                window->OnTrayIconEvent(1);
                shownByTheTray = window->IsControlVisible();
            }
            return kIdOk;
        });
        ASSERT_TRUE(window->StartDownload(0));
        EXPECT_TRUE(WaitUntil([&] { return !window->HasWindow(); })) << "the end never finished once the box returned";
        ASSERT_TRUE(keptWhenEndReturned.has_value()) << "no rebrand box";
        EXPECT_EQ(boxes.front(), u"OEM失败，因为原始程序不存在！");
        EXPECT_TRUE(*keptWhenEndReturned);
        EXPECT_FALSE(*visibleWhenEndReturned);
        EXPECT_EQ(workersWhenEndReturned, 1u);
        EXPECT_FALSE(*shownByTheTray) << "the tray brought back a window that is ending";
        EXPECT_EQ(window->downloads.WorkerCount(), 0u);
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return boxAnswer;
        });
    }
}

// A worker that needs the main thread while the end joins it (a box to show, a record to hand
// back): the join keeps the main thread's messages flowing, so that the worker's call runs and
// the join ends. A join that dispatched nothing would wait for the worker, which here gives up
// after a bound; its call would not have run.
TEST_F(LauncherEnd, TheJoinKeepsTheMainThreadsMessagesFlowing)
{
    LoadCatalogue(CatalogueText({{u"甲"}}));
    window->BuildSoftwareTable(-1, false);
    std::atomic<bool> running{false};
    const auto ranOnMainThread = std::make_shared<std::atomic<bool>>(false);
    RunDownloadsAs([this, &running, ranOnMainThread] {
        running = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!window->downloads.IsClosing() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PostToMainThread([ranOnMainThread] { *ranOnMainThread = true; });
        while (!*ranOnMainThread && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    });
    ASSERT_TRUE(window->StartDownload(0));
    ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
    window->StopDownloadsForExit();
    EXPECT_TRUE(*ranOnMainThread) << "the join held the main thread's messages";
    EXPECT_EQ(window->downloads.WorkerCount(), 0u);
}
