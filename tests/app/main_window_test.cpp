// The main window: construction at two scales, layout and scroll range, the first showing with
// its tray icon and first-run shortcut, tray commands, the wheel, finished-download messages,
// and screenshots with a catalogue loaded.

#include "main_window_fixture.h"

#include "app/maker_hosts.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "framework/core/clock.h"
#include "framework/ui/dpi.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"
#include "framework/system/files.h"
#include "framework/system/shell.h"
#include "framework/ui/tray_icon.h"
#include "tests/support/closed_port.h"
#include "tests/support/screenshots.h"

#include <QSystemTrayIcon>

#include <QWidget>

#include <cstdlib>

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
