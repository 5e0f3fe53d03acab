// The main window's life around its list: creation, first showing, tray icon, closing, and the
// one handler that sees every window message (wheel, finished downloads).

#include "app/main_window.h"

#include "app/maker_hosts.h"
#include "app/program_directory.h"
#include "app/startup_globals.h"
#include "commandset/single_instance.h"
#include "commandset/text_helpers.h"
#include "commandset/window_commands.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "dialogs/input_box.h"
#include "framework/ui/dpi.h"
#include "framework/ui/message_box.h"
#include "framework/system/process.h"
#include "framework/ui/resources.h"
#include "framework/system/shell.h"
#include "framework/ui/svg_render.h"
#include "framework/system/transfer.h"
#include "framework/ui/tray_icon.h"

#include <algorithm>
#include <cwchar>

namespace {
constexpr char16_t kMainSection[] = u"主界面";
constexpr int kTrayIconSize = 32;

// A width no wider than the primary screen (unchanged without a screen).
int BoundedByScreenWidth(int width)
{
    const int screenWidth = GetPrimaryScreenSize().width;
    return screenWidth > 0 ? std::min(width, screenWidth) : width;
}

WeiTuDuiXiangLei TrayIcon(int32_t resourceId)
{
    return WeiTuDuiXiangLei::FromBytes(
        RenderSvgToImage(LoadResourceBytes(resourceId), kTrayIconSize, kTrayIconSize, 0, kImageFormatPng));
}
} // namespace

int ZhuChuangKouLei::OnMainWindowCreated()
{
    is64BitWindows = IsNative64BitSystem() ? 1 : 0;
    AppSettings.currentSection = kMainSection;
    configAddress = AppSettings.GetConfigText(u"配置网址", u"http://" + UpdateHost() + u"/box/box.rar");
    // Only a plain decimal number counts: an infinite or NaN time would never fall due again.
    lastCatalogueFetchTime = ReadLeadingDecimal(AppSettings.GetConfigText(u"上次读取配置时间", u"0"));
    MainWindowPointer = this;
    // A later start of this executable brings the window back as the tray's icon does.
    SetInstanceActivationHandler([] {
        if (auto* main = dynamic_cast<ZhuChuangKouLei*>(MainWindowPointer.get()))
            main->ShowWindowAgain();
    });
    zoneLeft.assign(7, 0);
    zoneRight.assign(7, 0);
    searchBox.SetLeftMargin(tagButton.GetControlWidth() + ScaleByDpi(5));
    // The list surfaces hold no picture yet (they have no height before the table is built), so
    // neither the band nor the layout's width builds one; the memory of the pictures the build
    // will give them is made ready on workers meanwhile.
    UpdateListBand();
    LayoutMainWindow();
    ListBufferSurface.PrepareSurfaceMemory();
    ListSurface.PrepareSurfaceMemory();
    return 0;
}

int ZhuChuangKouLei::OnMainWindowShown()
{
    // Before anything is painted; the banner's pictures, asked first, were needed first.
    TakeListPictures();
    LoadOemOverrides();
    // The start-up fetch counts as an update check: a click on 检测更新 meanwhile starts no
    // second fetch beside it.
    updateCheckRunning = 1;
    const bool loaded = LoadNetworkConfig(true);
    updateCheckRunning = 0;
    if (!loaded) {
        DestroyFormWindow();
        return 0;
    }
    BuildSoftwareTable(-1, false);
    ScrollSoftwareList(scrollBar, 1);
    ListSurface.SetControlVisible(true);
    ListSurface.SetControlFocus();
    tableReady = 1;
    // The bar scrolls over the table just built; a resize that follows keeps it in step.
    UpdateScrollRange();
    // Widening, as far as the screen reaches at the most: a catalogue's sample name can ask for
    // any width, and the list surfaces are as wide as the window.
    const int windowWidth = GetControlWidth();
    if (paintX + linkColumnWidth > GetClientWidth() - scrollBar.GetControlWidth()) {
        const int rowsWidth = paintX + linkColumnWidth + 4 * rowGap + scrollBar.GetControlWidth() + (windowWidth - GetClientWidth());
        const int widened = BoundedByScreenWidth(rowsWidth);
        if (widened > windowWidth) {
            paintedRows.clear();
            SetControlWidth(widened);
        }
    }
    RedrawVisibleRows(true);

    SetTrayIcon(*this, TrayIcon(trayIconId), AppName + u"v" + launcherRecord.localVersion + u"\r\n左击隐藏和显示，右击退出");

    AppSettings.currentSection = kMainSection;
    if (GetConfigBool(u"首次打开匣舟", true)) {
        CreateShortcut(GetSpecialFolderPath(kSpecialFolderDesktop) + AppName + u".lnk",
                       ProgramDirectoryText() + ProgramFileName(), u"", u"", u"");
        SetConfigBool(u"首次打开匣舟", false);
        (void)AppSettings.SaveConfigFile(AppSettings.path); // a failed save makes the shortcut again next start
    }

    if (EnsureWebView2Runtime()) {
        CheckForcedUpgrade();
        return 0;
    }
    DestroyFormWindow();
    return 0;
}

int ZhuChuangKouLei::OnTrayIconEvent(int action)
{
    // The tray works while a box or modal form is open too: the window hides and shows with the
    // box left open over it, and the exit closes the box.
    if (action == 1) {
        if (IsControlVisible()) {
            const JuXingLei client = GetClientScreenRect();
            placeBeforeTray = PointI{client.left, client.top};
            SetControlVisible(false);
        } else {
            ShowWindowAgain();
        }
    } else if (action == 3) {
        const int answer = ShowMessageBox(nullptr, u"确定要退出《" + AppName + u"》吗？", u"信息:", kMbOkCancel);
        if (answer == kIdOk) {
            // Boxes left open below the question close as their close buttons would, and the code
            // that asked for them goes on to its end as the launcher ends.
            CloseMessageBoxes();
            ExitLauncher();
        }
    }
    return 0;
}

void ZhuChuangKouLei::ShowWindowAgain()
{
    // A window on its way out (its end waits for a worker's box) stays hidden.
    if (exitWanted != 0 || !HasWindow())
        return;
    if (!IsControlVisible()) {
        // A window shown again would be placed anew by the window manager, wherever it likes.
        if (placeBeforeTray)
            ShowFormAt(*this, *placeBeforeTray);
        else
            SetControlVisible(true);
    }
    BringWindowToFront(*this);
    BringModalWindowToFront();
}

int ZhuChuangKouLei::OnMainWindowClosing()
{
    // The close ends the launcher as the tray's exit does.
    const bool endsNow = EndLauncher();
    // A worker's box still open further down this stack: the window stays (hidden) until that box
    // returned, and goes then.
    return endsNow ? 0 : 1;
}

int ZhuChuangKouLei::OnMainWindowMessage(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (OnDownloadMessage(message, wParam, lParam))
        return 0;
    if (message == kWmMouseWheel) {
        // A turn without a vertical part (a horizontal wheel or a tilt) leaves the list alone.
        const auto delta = static_cast<int16_t>((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF);
        if (ResultList.IsControlVisible() || delta == 0)
            return 0;
        {
            std::lock_guard guard(scrollBar.positionLock);
            scrollBar.position += static_cast<int32_t>(wParam) > 0 ? -1 : 1;
        }
        scrollBar.RedrawScrollBar();
    }
    return 0;
}

template class Object<ZhuChuangKouLei, WindowForm>;
