// The program list: zone geometry and hit-testing, the click table (zone x state x Ctrl/Alt),
// the display order, opening through a stand-in wine, deleting, repaints asked by workers, and
// screenshots of rows in every state at two scales.

#include "main_window_fixture.h"

#include "app/brand_file.h"
#include "app/version_compare.h"
#include "commandset/text_helpers.h"
#include "framework/ui/input_state.h"
#include "framework/system/process.h"
#include "framework/system/program_runner.h"
#include "framework/system/shell.h"
#include "tests/support/screenshots.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>

#include <csignal>
#include <thread>

namespace {
constexpr ColorRef kProgressFill = 0x241FAC;

class ProgramList : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        SetInputStateForTests({nullptr, [this](int key) { return (key == kVkControl && ctrl) || (key == kVkMenu && alt); }});
        SetShellHandlerForTests([this](const ShellRequest& request) {
            shell.push_back(request);
            return true;
        });
        ZhuChuangKouLei::downloadStarterForTests = [this](int32_t index, bool onWorker) {
            downloads.emplace_back(index, onWorker);
            titleDuringDownload = window->GetControlText();
        };
        SetBinfmtFolderForTests(binfmt.Path());
    }
    void TearDown() override
    {
        ZhuChuangKouLei::downloadStarterForTests = nullptr;
        SetShellHandlerForTests({});
        SetInputStateForTests({});
        SetBinfmtFolderForTests(u"");
        ProgramFolderTest::TearDown();
    }

    // 甲 installed and up to date, 乙 installed and outdated, 丙 and 丁 not installed.
    void BuildFourPrograms()
    {
        Install(u"澄枫·甲", u"澄枫·甲", u"1.0.0.0");
        Install(u"澄枫·乙", u"澄枫·乙", u"1.0.0.0");
        LoadCatalogue(CatalogueText({{u"甲", u"1.0.0.0"}, {u"乙", u"2.0.0.0"}, {u"丙", u"1.0.0.0", 1}, {u"丁", u"3.0", 2}}));
        window->BuildSoftwareTable(-1, false);
        ASSERT_EQ(window->programTable.size(), 4u);
        window->programTable[0].tutorial = u"http://example.com/教程";
    }
    int Index(CWConstString name) const
    {
        for (size_t i = 0; i < window->programTable.size(); ++i)
            if (window->programTable[i].name == u"澄枫·" + CWString(name))
                return static_cast<int>(i);
        return -1;
    }
    std::vector<CWString> Order() const
    {
        std::vector<CWString> names;
        for (const RuanJianXinXi& record : window->programTable)
            names.push_back(record.name);
        return names;
    }
    ColorRef Pixel(int x, int y) const { return window->ListSurface.GetPixelColour(x, y); }

    TempFolder binfmt; // no handler for Windows programs
    bool ctrl = false;
    bool alt = false;
    std::vector<ShellRequest> shell;
    std::vector<std::pair<int32_t, bool>> downloads;
    CWString titleDuringDownload;
};

std::vector<CatalogueProgram> Numbered(int count)
{
    std::vector<CatalogueProgram> programs;
    for (int i = 0; i < count; ++i)
        programs.emplace_back(u"软件" + TextFromInteger(i));
    return programs;
}
} // namespace

// The pictures behind the list and the result list are made when they are needed: the list
// surfaces get theirs with the table (at the window's width, for the rows in view), the result
// list, hidden until a search finds something, gets none before it opens.
TEST_F(ProgramList, TheSurfacesGetTheirPicturesOnlyWhenTheyAreShown)
{
    const auto holdsPicture = [](const painter& surface) { return surface.HasSurface(); };
    const auto resultListPictures = [&] {
        ChengFengShuXingKuang1& list = window->ResultList;
        return std::vector<bool>{holdsPicture(list.DrawingCanvas), holdsPicture(list.DisplayCanvas),
                                 holdsPicture(list.horizontalBackdrop), holdsPicture(list.verticalBackdrop)};
    };
    const std::vector<bool> none(4, false);
    // Created, before any table: nothing held.
    EXPECT_FALSE(holdsPicture(window->ListSurface));
    EXPECT_FALSE(holdsPicture(window->ListBufferSurface));
    EXPECT_EQ(resultListPictures(), none);

    std::vector<CatalogueProgram> programs;
    for (int i = 0; i < 40; ++i) // more than the window shows
        programs.emplace_back(u"程序" + TextFromInteger(i));
    PrepareLocalCatalogue(CatalogueText(programs));
    ASSERT_TRUE(ShowFreshWindow());
    for (painter* surface : {&window->ListSurface, &window->ListBufferSurface}) {
        ASSERT_TRUE(holdsPicture(*surface));
        EXPECT_EQ(surface->GetSurfaceWidth(), window->GetClientWidth());
        EXPECT_LT(surface->GetSurfaceBandHeight(), surface->GetSurfaceHeight()); // the rows in view only
    }
    EXPECT_FALSE(window->ResultList.IsControlVisible());
    EXPECT_EQ(resultListPictures(), none);

    // The first search that finds something opens the list, with its pictures.
    window->searchBox.SetControlText(u"1");
    ASSERT_TRUE(window->ResultList.IsControlVisible());
    EXPECT_TRUE(holdsPicture(window->ResultList.DrawingCanvas));
    EXPECT_TRUE(holdsPicture(window->ResultList.DisplayCanvas));
    EXPECT_EQ(window->ResultList.DisplayCanvas.GetSurfaceHeight(), window->ResultList.GetClientHeight());
    EXPECT_GT(window->ResultList.ItemCount, 0);
}

TEST_F(ProgramList, ZoneEdgesAndHitTestingAtTwoScales)
{
    // Before any row was painted all edges are 0 and no zone is hit.
    window->programTable.assign(3, RuanJianXinXi());
    window->HitTestList(15, 5);
    EXPECT_EQ(window->hoveredRow, 0);
    EXPECT_EQ(window->hoveredZone, -1);

    for (const double scale : {1.0, 2.0}) {
        ScaleGuard guard(scale);
        ASSERT_TRUE(CreateHiddenWindow());
        BuildFourPrograms();
        ZhuChuangKouLei& w = *window;
        const int gap = w.rowGap, picture = w.deleteWidth, link = w.linkColumnWidth;
        EXPECT_EQ(gap, static_cast<int>(10 * scale));
        const int right0 = gap + w.iconColumnWidth + gap / 2 + w.nameColumnWidth + 4 * gap + w.versionColumnWidth;
        const int left1 = right0 + 4 * gap;
        const int right1 = left1 + w.statusUpdateWidth + gap / 2 + w.statusColumnWidth;
        ZhengShuShuZuLei left{gap, left1}, right{right0, right1};
        for (int zone = 2; zone <= 6; ++zone) {
            left.push_back(right.back() + 4 * gap);
            right.push_back(left.back() + (zone == 5 ? w.folderWidth : picture) + gap / 2 + link);
        }
        EXPECT_EQ(w.zoneLeft, left);
        EXPECT_EQ(w.zoneRight, right);

        const int pitch = w.RowPitch();
        const struct {
            int x, y, row, zone;
        } cases[] = {
            {left[0], 0, 0, 0},                 {right[0], pitch - 1, 0, 0},   {right[0] + 1, 5, 0, -1},
            {left[1], pitch, 1, 1},             {right[1], pitch + 3, 1, 1},   {left[2] - 1, 5, 0, -1},
            {left[2], 2 * pitch, 2, 2},         {right[6], 3 * pitch, 3, 6},   {right[6] + 1, 5, 0, -1},
            {left[4], 4 * pitch - 1, 3, 4},     {left[4], 4 * pitch, -1, 4}, // below the last row: no row, zone kept
            {left[5], 100 * pitch, -1, 5},      {gap - 1, 5, 0, -1},
        };
        for (const auto& c : cases) {
            w.HitTestList(c.x, c.y);
            EXPECT_EQ(w.hoveredRow, c.row) << "scale " << scale << " at " << c.x << "," << c.y;
            EXPECT_EQ(w.hoveredZone, c.zone) << "scale " << scale << " at " << c.x << "," << c.y;
        }
        // Below the last row nothing is hovered for the tooltip or the click.
        w.ShowRowTip();
        EXPECT_EQ(w.ListSurface.GetControlCursor(), kCursorArrow);
        EXPECT_EQ(w.zoneDisabled, 0);
    }
}

TEST_F(ProgramList, CursorAndTooltipFollowTheHoveredZone)
{
    BuildFourPrograms();
    const int installed = Index(u"甲"), missing = Index(u"丙");
    const struct {
        int row, zone;
        int cursor;
        CWString tip;
    } cases[] = {
        {installed, 0, kCursorHand, u"已打开 0 次"},
        {missing, 0, kCursorHand, u"已打开 0 次 (免费软件)"},
        {Index(u"丁"), 0, kCursorHand, u"已打开 0 次(小游戏)"},
        {installed, 1, kCursorNo, u""}, // up to date
        {Index(u"乙"), 1, kCursorHand, u"*"},
        {installed, 2, kCursorHand, u"按住Ctrl键时仅删除单个EXE文件，重新下载不影响配置"},
        {missing, 2, kCursorNo, u""},
        {installed, 3, kCursorHand, u"http://example.com/教程"},
        {missing, 3, kCursorNo, u""},
        {installed, 4, kCursorHand, u"http://example.com/甲"},
        {installed, 5, kCursorHand, PathFromNative(NativePath(folder.Join(u"澄枫·甲"))) + u"/"},
        {installed, 6, kCursorHand, u"置顶和取消置顶。"},
    };
    for (const auto& c : cases) {
        Hover(c.row, c.zone);
        EXPECT_EQ(window->ListSurface.GetControlCursor(), c.cursor) << c.row << "/" << c.zone;
        if (c.tip == u"*")
            EXPECT_FALSE(window->ListSurface.GetControlTip().empty());
        else
            EXPECT_EQ(window->ListSurface.GetControlTip(), c.tip) << c.row << "/" << c.zone;
    }
    // A running download disables zones 2 to 6 (arrow, no tip) and offers to stop in zone 1.
    window->programTable[installed].downloadState = DownloadState::Downloading;
    window->programTable[installed].compareResult = kUpdateAvailable;
    Hover(installed, -1);
    EXPECT_EQ(window->ListSurface.GetControlCursor(), kCursorArrow);
    Hover(installed, 6);
    EXPECT_EQ(window->ListSurface.GetControlCursor(), kCursorArrow);
    EXPECT_TRUE(window->ListSurface.GetControlTip().empty());
    Hover(installed, 1);
    EXPECT_EQ(window->ListSurface.GetControlTip(), u"点击停止下载");
    // Moving within one zone changes nothing; leaving the list clears the hover.
    window->ListSurface.SetControlTip(u"marker");
    Hover(installed, 1);
    EXPECT_EQ(window->ListSurface.GetControlTip(), u"marker");
    window->OnHoverLeft(&window->ListSurface);
    EXPECT_EQ(window->hoveredRow, -1);
    EXPECT_EQ(window->tipRow, -1);
    EXPECT_EQ(window->ListSurface.GetControlCursor(), kCursorArrow);
}

TEST_F(ProgramList, ClickTable)
{
    TempFolder home;
    DesktopGuard desktop(home);
    BuildFourPrograms();
    const int installed = Index(u"甲"), outdated = Index(u"乙"), missing = Index(u"丙");
    const CWString exe = window->GetProgramExePath(installed);
    auto state = [&](int row) { return window->programTable[row].downloadState; };
    auto setState = [&](int row, DownloadState value) { window->programTable[row].downloadState = value; };

    // Zone 0, installed: the launch timer gets the path, the use is counted, and the timer opens
    // it (it may fire inside the click's own saving). Nothing here runs Windows programs, so the
    // opening ends in a message that names the program.
    Click(installed, 0);
    EXPECT_EQ(window->LaunchTimer.tagText, exe);
    EXPECT_EQ(window->programTable[Index(u"甲")].useCount, 1);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); })) << "the launch timer opened nothing";
    EXPECT_FALSE(window->LaunchTimer.IsTimerRunning()) << "the timer opens once";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(u"无法打开：" + PathFromNative(NativePath(exe)), 0), 0u) << Utf8FromText(boxes[0]);
    boxes.clear();
    // With Alt: a shortcut (here nothing can run a Windows program, so it fails and says why),
    // neither counted nor opened.
    alt = true;
    Click(Index(u"甲"), 0);
    alt = false;
    EXPECT_FALSE(window->LaunchTimer.IsTimerRunning());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(u"创建快捷方式失败！", 0), 0u);
    EXPECT_NE(boxes[0].find(u"wine"), CWString::npos);
    EXPECT_EQ(window->programTable[Index(u"甲")].useCount, 1);
    boxes.clear();
    // Zone 0, not installed: downloaded on the main thread under the title hint.
    Click(Index(u"丙"), 0);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], std::make_pair(Index(u"丙"), false));
    EXPECT_NE(titleDuringDownload.find(u"还没有下载，正在下载中..下载完成后将自动打开"), CWString::npos);
    EXPECT_EQ(window->GetControlText().find(u"还没有下载"), CWString::npos);
    downloads.clear();
    // Zone 0 while its download runs: only the message.
    const int busy = Index(u"丙");
    setState(busy, DownloadState::Queued);
    Click(busy, 0);
    EXPECT_EQ(boxes, std::vector<CWString>{u"正在下载中，请等待下载完成或停止下载再打开软件！"});
    EXPECT_TRUE(downloads.empty());
    setState(busy, DownloadState::Idle);
    boxes.clear();

    // Zone 1 by state: idle starts a worker; queued stops at once; a held download waits in
    // Stopping, which takes no new download; unpacking and up to date ignore the click.
    const int row = Index(u"乙");
    const struct {
        DownloadState before;
        DownloadState after;
        int stopRequest;
        size_t started;
    } zone1[] = {
        {DownloadState::Idle, DownloadState::Idle, 0, 1},
        {DownloadState::Queued, DownloadState::Idle, 1, 0},
        {DownloadState::Downloading, DownloadState::Stopping, 1, 0},
        {DownloadState::TakenFromQueue, DownloadState::Stopping, 1, 0},
        {DownloadState::Stopping, DownloadState::Stopping, 0, 0},
        {DownloadState::Unpacking, DownloadState::Unpacking, 0, 0},
    };
    for (const auto& c : zone1) {
        window->programTable[row].stopRequest = 0;
        setState(row, c.before);
        downloads.clear();
        Click(row, 1);
        EXPECT_EQ(state(row), c.after) << static_cast<int>(c.before);
        EXPECT_EQ(window->programTable[row].stopRequest, c.stopRequest) << static_cast<int>(c.before);
        EXPECT_EQ(downloads.size(), c.started) << static_cast<int>(c.before);
        if (c.started == 1) {
            EXPECT_EQ(downloads[0], std::make_pair(row, true));
        }
    }
    // That a stopped record becomes idle again once its worker has let go is shown with real
    // workers in the downloads' tests.
    setState(row, DownloadState::Idle);
    downloads.clear();
    Click(Index(u"甲"), 1); // up to date: disabled
    EXPECT_TRUE(downloads.empty());

    // Zones 3, 4, 5: addresses and the folder go to the shell; a running download blocks them.
    Click(Index(u"甲"), 3);
    Click(Index(u"甲"), 4);
    Click(Index(u"甲"), 5);
    ASSERT_EQ(shell.size(), 3u);
    EXPECT_EQ(shell[0].target, u"http://example.com/教程");
    EXPECT_EQ(shell[1].target, u"http://example.com/甲");
    EXPECT_EQ(shell[2].kind, ShellRequest::Kind::ShowItem);
    EXPECT_EQ(shell[2].target, PathFromNative(NativePath(window->GetProgramExePath(Index(u"甲")))));
    Click(missing, 3); // no tutorial address: disabled
    setState(Index(u"甲"), DownloadState::Downloading);
    Click(Index(u"甲"), 4);
    Click(Index(u"甲"), 2);
    EXPECT_EQ(shell.size(), 3u);
    EXPECT_TRUE(FsIsFile(exe));
    setState(Index(u"甲"), DownloadState::Idle);
    // Right click on a name: the folder; on a missing program: the message.
    Hover(Index(u"丁"), 0);
    const auto [nameX, nameY] = ZonePoint(Index(u"丁"), 0);
    window->OnListRightClick(window->ListSurface, nameX, nameY);
    EXPECT_EQ(boxes.back(), u"软件不存在，请检查：" + PathFromNative(NativePath(window->GetProgramExePath(Index(u"丁")))));

    // Zone 6: the pin flips, is stored and the row moves to the top.
    const int pinned = Index(u"丁");
    Click(pinned, 6);
    EXPECT_EQ(Index(u"丁"), 0);
    EXPECT_EQ(window->programTable[0].pinned, 1);
    EXPECT_NE(TextFromUtf16Bytes(ReadFileToBuffer(SettingsPath())).find(u"[是否置顶]\r\n澄枫·丁=真"), CWString::npos);
    Click(0, 6);
    EXPECT_EQ(window->programTable[Index(u"丁")].pinned, 0);

    // Below the last row nothing happens.
    downloads.clear();
    window->OnListMouseMove(window->ListSurface, window->zoneLeft[1] + 2, 50 * window->RowPitch());
    window->OnListMouseDown(window->ListSurface);
    window->OnListClick(window->ListSurface, window->zoneLeft[1] + 2, 50 * window->RowPitch());
    EXPECT_TRUE(downloads.empty());
    (void)outdated;
}

TEST_F(ProgramList, AProgramWithoutAVersionResourceIsInstalledAndUpgradedOnlyWhenAsked)
{
    PeImageSpec noVersion = ProgramImage(u"1.0.0.0");
    noVersion.version.reset();
    ASSERT_TRUE(WritePeImageFile(folder.Join(u"澄枫·甲/澄枫·甲.exe"), noVersion));
    LoadCatalogue(CatalogueText({{u"甲", u"2.0.0.0"}}));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "built again (the empty version is read anew)" : "first build");
        window->BuildSoftwareTable(-1, false);
        ASSERT_EQ(window->programTable.size(), 1u);
        const RuanJianXinXi& record = window->programTable[0];
        EXPECT_EQ(record.localVersion, kUnknownVersion);
        EXPECT_EQ(record.compareResult, kVersionUnknown);
        EXPECT_EQ(record.rowLabel, u"升级 2.0.0.0");
    }
    // Neither download-all nor the update check fetches it again; its status zone does.
    EXPECT_EQ(window->StartAllDownloads(0), 0);
    EXPECT_EQ(window->StartAllDownloads(1), 0);
    EXPECT_EQ(window->programTable[0].downloadState, DownloadState::Idle);
    downloads.clear();
    Click(0, 1);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].first, 0);
}

TEST_F(ProgramList, DeleteWithAndWithoutCtrlAndAHostileName)
{
    BuildFourPrograms();
    const CWString exe = window->GetProgramExePath(Index(u"甲"));
    ASSERT_TRUE(WriteWholeFile(folder.Join(u"澄枫·甲/设置.ini"), ByteBuffer("keep")));
    // Ctrl: only the executable goes; the program now counts as not downloaded.
    ctrl = true;
    Click(Index(u"甲"), 2);
    EXPECT_FALSE(FsExists(exe));
    EXPECT_TRUE(FsIsFile(folder.Join(u"澄枫·甲/设置.ini")));
    EXPECT_EQ(window->programTable[Index(u"甲")].compareResult, kNotInstalled);
    // Without Ctrl: the whole folder.
    ctrl = false;
    Click(Index(u"乙"), 2);
    EXPECT_FALSE(FsExists(folder.Join(u"澄枫·乙")));
    EXPECT_TRUE(FsIsFolder(folder.Join(u"澄枫·甲")));
    EXPECT_TRUE(boxes.empty());

    // A name that is not one folder name inside the program folder deletes nothing.
    Install(u"澄枫·丙", u"澄枫·丙", u"1.0.0.0");
    ASSERT_EQ(Index(u"丙"), 2);
    for (const CWString hostile : {u"..", u".", u"澄枫·丙/..", u""}) {
        window->programTable[2].name = hostile;
        window->DeleteProgram(2);
        window->programTable[2].name = u"澄枫·丙";
    }
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_TRUE(FsIsFile(window->GetProgramExePath(2)));
    EXPECT_TRUE(FsIsFile(SettingsPath()));
}

TEST_F(ProgramList, AFailedDeleteEndsOnlyTheProgramsOwnProcessesAndSaysSo)
{
    BuildFourPrograms();
    const int row = Index(u"甲");
    const CWString exe = window->GetProgramExePath(row);
    // The executable's name taken by a folder with content: deleting "the file" fails twice.
    ASSERT_TRUE(FsDeleteFile(exe));
    ASSERT_TRUE(WriteWholeFile(exe + u"/inner", ByteBuffer("x")));
    // A process with the same file name elsewhere must survive.
    TempFolder elsewhere;
    const CWString sameName = elsewhere.Join(GetFileNamePart(exe));
    ASSERT_TRUE(FsCopyFile(FsExists(u"/usr/bin/tail") ? u"/usr/bin/tail" : u"/bin/tail", sameName, true));
    ::chmod(NativePath(sameName).c_str(), 0755);
    const pid_t unrelated = ::fork();
    if (unrelated == 0) {
        const std::string path = NativePath(sameName);
        ::execl(path.c_str(), path.c_str(), "-f", "/dev/null", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(WaitUntil([&] { return !FindProgramProcesses(sameName).empty(); }));
    ctrl = true;
    Click(row, 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(u"删除失败，请检查该软件是否还在运行", 0), 0u);
    EXPECT_NE(boxes[0].find(PathFromNative(NativePath(exe))), CWString::npos);
    int status = 0;
    EXPECT_EQ(::waitpid(unrelated, &status, WNOHANG), 0); // still running
    ::kill(unrelated, SIGKILL);
    ::waitpid(unrelated, &status, 0);
}

TEST_F(ProgramList, OpeningRunsThroughAStandInWineWithArgumentsAndFolder)
{
    TempFolder tools;
    const std::string record = tools.NativeJoin("record.txt");
    const std::string script = "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" + record
                             + ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n";
    ASSERT_TRUE(WriteWholeFile(tools.Join(u"bin/wine"), ByteBuffer(script)));
    ::chmod(tools.NativeJoin("bin/wine").c_str(), 0755);
    BuildFourPrograms();
    const CWString exe = window->GetProgramExePath(Index(u"乙"));
    {
        PathGuard path(tools.NativeJoin("bin") + ":/usr/bin:/bin");
        window->OpenProgram(Index(u"乙"), false);
        ASSERT_TRUE(WaitUntil([&] { return FsExists(TextFromUtf8(record)); }));
    }
    EXPECT_EQ(ReadFileToBuffer(TextFromUtf8(record)).ToStdString(),
              NativePath(exe) + "\n" + NativePath(folder.Join(u"澄枫·乙")) + "\n");
    EXPECT_TRUE(boxes.empty());
    // Alt: a desktop shortcut with the same command line, named after the folder, not counted.
    {
        TempFolder home;
        DesktopGuard desktop(home);
        PathGuard path(tools.NativeJoin("bin") + ":/usr/bin:/bin");
        alt = true;
        const int uses = window->programTable[Index(u"乙")].useCount;
        window->OpenProgram(Index(u"乙"), false);
        alt = false;
        const std::string entry = ReadFileToBuffer(home.Join(u"Desktop/澄枫·乙.desktop")).ToStdString();
        EXPECT_NE(entry.find("Exec=" + tools.NativeJoin("bin/wine") + " "), std::string::npos) << entry;
        EXPECT_NE(entry.find("Path=" + NativePath(folder.Join(u"澄枫·乙")) + "\n"), std::string::npos) << entry;
        EXPECT_EQ(window->programTable[Index(u"乙")].useCount, uses);
        EXPECT_EQ(window->GetControlText().find(u"已创建快捷方式到桌面"), CWString::npos); // restored after the hint
    }
    // Without wine and without a kernel handler: a message that names what is missing.
    PathGuard path("/nonexistent");
    window->OpenProgram(Index(u"乙"), false);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].rfind(u"无法打开：" + PathFromNative(NativePath(exe)), 0), 0u);
    EXPECT_NE(boxes[0].find(u"wine"), CWString::npos);
}

TEST_F(ProgramList, DisplayOrder)
{
    LoadCatalogue(CatalogueText(Numbered(150)));
    window->BuildSoftwareTable(-1, false);
    auto& table = window->programTable;
    auto name = [](int i) { return u"澄枫·软件" + TextFromInteger(i); };
    auto position = [&](int i) {
        for (size_t p = 0; p < table.size(); ++p)
            if (table[p].name == name(i))
                return static_cast<int>(p);
        return -1;
    };
    // Equal pin and count keep catalogue order; sorting again moves nothing and returns the
    // tracked index unchanged.
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(table[i].name, name(i));
    EXPECT_EQ(window->SortSoftwareTable(false, 7), 7);
    // A pinned program with 0 uses goes above any unpinned count below 1000000; the catalogue
    // term (count - order + 1) / 100 outweighs one use past 100 programs (kept as it stands).
    table[120].pinned = 1;
    table[5].useCount = 999000;
    table[149].useCount = 1;
    const int moved = window->SortSoftwareTable(false, 149);
    EXPECT_EQ(table[moved].name, name(149));
    EXPECT_EQ(table[0].name, name(120));
    EXPECT_EQ(table[1].name, name(5));
    EXPECT_EQ(table[2].name, name(0));
    EXPECT_EQ(table[3].name, name(1));
    EXPECT_GT(moved, 40); // 1 + 1/100 lies below 0 + (150 - k + 1)/100 for the first 49 programs
    // No reorder while a download runs.
    const int busy = position(140);
    table[busy].useCount = 5000;
    const std::vector<CWString> before = Order();
    table[0].downloadState = DownloadState::Queued;
    EXPECT_EQ(window->SortSoftwareTable(true, busy), busy);
    EXPECT_EQ(Order(), before);
    table[0].downloadState = DownloadState::Idle;
    EXPECT_EQ(window->SortSoftwareTable(false, busy), 2);
    EXPECT_EQ(position(140), 2);
}

TEST_F(ProgramList, OpeningCountsAndFollowsTheProgramUnlessADownloadRuns)
{
    Install(u"澄枫·丙", u"澄枫·丙", u"1.0.0.0");
    LoadCatalogue(CatalogueText({{u"甲"}, {u"乙"}, {u"丙"}}));
    window->BuildSoftwareTable(-1, false);
    window->programTable[0].downloadState = DownloadState::Queued;
    window->OpenProgram(2, false);
    EXPECT_EQ(window->programTable[2].useCount, 1);
    EXPECT_EQ(window->programTable[2].name, u"澄枫·丙");
    EXPECT_NE(TextFromUtf16Bytes(ReadFileToBuffer(SettingsPath())).find(u"[使用次数]\r\n澄枫·丙=1"), CWString::npos);
    window->programTable[0].downloadState = DownloadState::Idle;
    window->LaunchTimer.SetTimerInterval(0);
    window->OpenProgram(2, false); // moves to the top; the list follows it (blinks end unlit)
    window->LaunchTimer.SetTimerInterval(0);
    EXPECT_EQ(window->programTable[0].name, u"澄枫·丙");
    EXPECT_EQ(window->programTable[0].useCount, 2);
    EXPECT_EQ(window->highlightRow, -1);
    EXPECT_EQ(window->locatingRow, -1);
    // A program that is not there and finished downloading without its executable: nothing.
    window->OpenProgram(1, true);
    EXPECT_TRUE(downloads.empty());
}

TEST_F(ProgramList, WorkerRepaintsReachTheMainThreadOncePerRowWithTheNewestState)
{
    BuildFourPrograms();
    const int row = Index(u"丙");
    const int y = row * window->RowPitch() + window->rowHeight / 2;
    const int barX = window->zoneLeft[2] + 40;
    ASSERT_NE(Pixel(barX, y), kProgressFill);
    std::thread worker([&] {
        for (const int percent : {10, 40, 100}) {
            {
                std::lock_guard guard(window->downloads.Lock());
                window->programTable[row].downloadState = DownloadState::Downloading;
                window->programTable[row].percent = percent;
                window->programTable[row].statusText = u"1 MB > 0 MB";
            }
            window->DrawSoftwareList({row}, false);
        }
        window->DrawSoftwareList({row + 1}, false);
    });
    worker.join();
    // Nothing was drawn on the worker; one hand-over holds both rows.
    EXPECT_NE(Pixel(barX, y), kProgressFill);
    {
        std::lock_guard guard(window->paintLock);
        EXPECT_EQ(window->workerPaintRows, (std::set<int32_t>{row, row + 1}));
        EXPECT_EQ(window->workerPaintPosted, 1);
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(window->paintLock);
        return window->workerPaintPosted == 0;
    }));
    const int right = window->ListBufferSurface.GetClientWidth() - window->scrollBar.GetControlWidth() - window->rowGap;
    EXPECT_EQ(Pixel(right - 5, y), kProgressFill); // 100 %: the newest state
    EXPECT_TRUE(window->paintRequests.empty());
}

TEST_F(ProgramList, ScreenshotsOfEveryRowStateAtTwoScales)
{
    for (const double scale : {1.0, 2.0}) {
        ScaleGuard guard(scale);
        ASSERT_TRUE(CreateHiddenWindow());
        Install(u"澄枫·最新软件", u"澄枫·最新软件", u"2.0.0.0", 0x2E8B57);
        Install(u"澄枫·旧版软件", u"澄枫·旧版软件", u"1.0.0.0", 0xCC6633);
        Install(u"澄枫·置顶软件", u"澄枫·置顶软件", u"1.0.0.0", 0x8844AA);
        LoadCatalogue(CatalogueText({{u"最新软件", u"2.0.0.0"}, {u"旧版软件", u"2.1.0.0"}, {u"未下载软件", u"1.3.0.0", 1},
                                     {u"排队软件", u"1.0.0.0"}, {u"下载中软件", u"3.0.0.0", 2}, {u"解压中软件"},
                                     {u"置顶软件", u"1.0.0.0"}, {u"悬停软件", u"1.0.0.0"}}));
        window->BuildSoftwareTable(-1, false);
        auto& table = window->programTable;
        table[Index(u"排队软件")].downloadState = DownloadState::Queued;
        table[Index(u"排队软件")].statusText = u"同时下载最多 2 个，正在排队..";
        table[Index(u"下载中软件")].downloadState = DownloadState::Downloading;
        table[Index(u"下载中软件")].percent = 45;
        table[Index(u"下载中软件")].statusText = u"12.5 MB > 5.6 MB (每秒1.2 MB)";
        table[Index(u"解压中软件")].downloadState = DownloadState::Unpacking;
        table[Index(u"解压中软件")].percent = 100;
        table[Index(u"解压中软件")].statusText = u"正在解压..";
        table[Index(u"置顶软件")].pinned = 1;
        table[0].tutorial = u"http://example.com/t";
        Hover(Index(u"悬停软件"), 4);
        window->OnListMouseDown(window->ListSurface); // pressed look of the hovered zone
        window->DrawSoftwareList({}, false);
        window->highlightRow = Index(u"最新软件"); // the locate highlight
        window->DrawSoftwareList({window->highlightRow}, false);
        const int height = static_cast<int>(table.size()) * window->RowPitch();
        const WeiTuDuiXiangLei shot = window->ListSurface.CaptureBitmap(0, 0, window->ListSurface.GetClientWidth(), height);
        ASSERT_FALSE(shot.IsEmpty());
        EXPECT_TRUE(SaveScreenshot(*shot.Image(), "program_list_scale_" + std::to_string(int(scale)) + ".png"));
        // The downloading row's bar is filled; the pinned row's label is underlined in red.
        const int downloading = Index(u"下载中软件") * window->RowPitch() + window->rowHeight / 2;
        EXPECT_EQ(Pixel(window->zoneLeft[2] + 5, downloading), kProgressFill);
        window->listButtonDown = 0;
    }
}

TEST_F(ProgramList, ShortDisplayNameDropsTheMakerOrBrandPrefix)
{
    const struct {
        CWString brand, name, shown;
    } cases[] = {
        {u"", u"澄枫·甲", u"甲"},
        {u"", u"乙", u"乙"},
        {u"", u"澄枫·澄枫·丙64", u"丙64"},
        {u"蓝鲸", u"蓝鲸·甲", u"甲"},
        {u"蓝鲸", u"澄枫·甲", u"澄枫·甲"}, // branded: only the brand's prefix goes
    };
    for (const auto& c : cases) {
        BrandName = c.brand;
        EXPECT_EQ(ZhuChuangKouLei::ShortDisplayName(c.name), c.shown) << Utf8FromText(c.name);
    }
    BrandName.clear();
}

TEST_F(ProgramList, LeavingTheTagButtonForThePanelKeepsItOpen)
{
    window->AddChildControl(window->TagPanel, 0, 0, 100, 100);
    ASSERT_TRUE(window->TagPanel.HasWindow());
    window->TagPanel.SetControlVisible(true);
    // The cursor reaches the panel while the 100 ms wait runs: it stays.
    window->tagButtonHovered = 1;
    QTimer::singleShot(0, [&] { window->tagPanelHovered = 1; });
    window->OnHoverLeft(&window->tagButton);
    EXPECT_TRUE(window->TagPanel.IsControlVisible());
    // Leaving the panel too hides it, unless the search results are shown.
    window->ResultList.SetControlVisible(true);
    window->OnHoverLeft(&window->TagPanel);
    EXPECT_TRUE(window->TagPanel.IsControlVisible());
    window->ResultList.SetControlVisible(false);
    window->tagPanelHovered = 1;
    window->OnHoverLeft(&window->TagPanel);
    EXPECT_FALSE(window->TagPanel.IsControlVisible());
}

TEST_F(ProgramList, ALocateForAnotherRowEndsTheBlinkAndScrollsToIt)
{
    window->MoveControl(kKeepPosition, kKeepPosition, 1000, 400);
    LoadCatalogue(CatalogueText(Numbered(40)));
    window->BuildSoftwareTable(-1, false);
    window->UpdateScrollRange();
    ASSERT_GT(window->scrollBar.maximum, 20);
    std::vector<int> highlights;
    QTimer::singleShot(0, [&] {
        highlights.push_back(window->highlightRow);
        window->LocateProgram(30, false); // held while row 1 blinks, then taken over
        highlights.push_back(window->locatingRow);
    });
    window->LocateProgram(1, false);
    EXPECT_EQ(highlights, (std::vector<int>{1, 1}));
    EXPECT_EQ(window->locatingRow, -1);
    EXPECT_EQ(window->highlightRow, -1);
    EXPECT_EQ(window->scrollBar.position, std::min(window->scrollBar.maximum, 31));
}

TEST_F(ProgramList, SettingsAreSavedWithNoDownloadLockHeld)
{
    BuildFourPrograms();
    // Saving dispatches messages: a worker that wants the download lock meanwhile gets it.
    std::vector<int> lockFree;
    auto probeDuringSave = [&] {
        QTimer::singleShot(0, [&] {
            std::thread worker([&] {
                const bool got = window->downloads.Lock().try_lock();
                if (got)
                    window->downloads.Lock().unlock();
                lockFree.push_back(got ? 1 : 0);
            });
            worker.join();
        });
    };
    probeDuringSave();
    Hover(Index(u"丙"), 6);
    window->TogglePin();
    ASSERT_EQ(lockFree.size(), 1u); // the probe ran inside the save
    probeDuringSave();
    window->CountUse(Index(u"丁"));
    ASSERT_EQ(lockFree.size(), 2u);
    EXPECT_EQ(lockFree, (std::vector<int>{1, 1}));
    const CWString saved = TextFromUtf16Bytes(ReadFileToBuffer(SettingsPath()));
    EXPECT_NE(saved.find(u"澄枫·丙=真"), CWString::npos);
    EXPECT_NE(saved.find(u"澄枫·丁=1"), CWString::npos);
}
