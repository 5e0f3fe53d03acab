#include "app/self_upgrade.h"

#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "app/online_upgrade_window.h"
#include "commandset/configuration.h"
#include "commandset/path_commands.h"
#include "commandset/window_commands.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/process.h"
#include "framework/system/transfer.h"

#include <cstdlib>

namespace {

constexpr int64_t kHandOverWaitMilliseconds = 1000;

void ShowUpgradeInformation(CWConstString text) { ShowMessageBox(nullptr, text, u"信息:", kMbOk | kMbIconInformation); }

CWString RunningExecutableName() { return GetFileNamePart(GetExecutablePath()); }

bool StartsWith(CWConstString text, CWConstString prefix) { return text.substr(0, prefix.size()) == prefix; }

// The page a failed upgrade opens so the user can fetch the new version by hand.
CWString ManualDownloadPage(const CWString& fallbackAddress, CWConstString homepageAddress)
{
    CWString page;
    if (IsBrandedBuild())
        page = BrandHomepage;
    else if (!fallbackAddress.empty())
        page = fallbackAddress;
    else
        return homepageAddress.empty() ? CWString(u"http://") + kMakerWebHost + u"/" : CWString(homepageAddress);
    return EnsureHttpScheme(page);
}

void ReportFailedUpgrade(const CWString& fallbackAddress, CWConstString homepageAddress)
{
    ShowUpgradeInformation(u"匣舟升级失败！请在接下来弹出的浏览器页面自己下载新版本匣舟解压覆盖！");
    CWString page = ManualDownloadPage(fallbackAddress, homepageAddress);
    (void)OpenUrlInBrowser(page, u"");
}

// Downloads and unpacks through the upgrade window; true when the new executable lies in the
// upgrade folder under the target name. A window the user closed leaves none there.
bool PrepareUpgradeFolder(const CWString& downloadAddress)
{
    ChengFengZaiXianShengJiChuangKouLei window;
    window.downloadAddress = downloadAddress;
    window.ShowFormModal();
    if (window.resultFlag != 1)
        return false;
    const CWString folder = SelfUpgradeFolderPath();
    const CWString target = SelfUpgradeTargetName();
    if (!IsBrandedBuild() || target == kUnbrandedLauncherName)
        return true;
    return MoveFileOrFolder(folder + kUnbrandedLauncherName, folder + target, false);
}

bool CopyRunningExecutable(const CWString& helperPath)
{
    const CWString self = GetExecutablePath();
    if (FsCopyFile(self, helperPath, true))
        return true;
    return CreateDirectoryTree(GetParentPath(helperPath)) && FsCopyFile(self, helperPath, true);
}

// The target name of a mode 1 command line: a single file name of the launcher's form, or (when
// none is given) the helper's own name without its prefix. Empty when it is neither.
CWString HelperTargetName(const std::vector<CWString>& arguments, const CWString& ownName)
{
    CWString target = arguments.size() >= 3 ? arguments[2] : CWString();
    const CWConstString suffix = kLauncherNameSuffix;
    if (!target.empty() && (target.size() <= suffix.size() || CWConstString(target).substr(target.size() - suffix.size()) != suffix))
        return {};
    if (target.empty())
        target = ownName.substr(CWConstString(kSelfUpgradeHelperPrefix).size());
    if (!IsSingleName(target) || StartsWith(target, kSelfUpgradeHelperPrefix))
        return {};
    return target;
}

// Mode 1: merges the upgrade folder into the program directory and starts the new launcher. The
// folder is deleted only after every file was copied, so a failed merge leaves it in place; the
// launcher files themselves are replaced whole, so the old one still starts.
void RunSelfUpgradeHelper(const CWString& upgradeFolder, const CWString& targetName)
{
    // The helper makes no window: nothing but Qt's own events can run in this wait.
    WaitPumpingMessages(kHandOverWaitMilliseconds);
    const CWString programDirectory = GetModuleDirectory();
    const CWString source = RemoveTrailingBackslash(upgradeFolder);
    const bool hasContent = FsIsFolder(source) && !FsListFolder(source).empty();
    // Archives made on Windows carry no execute bits: the new launcher gets them before it is
    // copied, so the launcher file stays runnable even when the merge stops half-way.
    if (hasContent)
        (void)FsMakeRunnable(upgradeFolder + targetName);
    if (!hasContent || !MoveFileOrFolder(source, RemoveTrailingBackslash(programDirectory), false)) {
        CWString text = u"匣舟已成功下载并解压，但是自动覆盖旧版本时失败，请检查杀毒拦截，手动下载新版本覆盖!";
        text += hasContent ? u"\r\n\r\n新版本的文件仍保留在：" + upgradeFolder : u"\r\n\r\n升级目录不存在或为空：" + upgradeFolder;
        ShowUpgradeInformation(text);
        return;
    }
    const CWString newLauncher = programDirectory + targetName;
    const bool runnable = FsMakeRunnable(newLauncher);
    const std::vector<CWString> modeTwo{u"2", programDirectory + RunningExecutableName()};
    if (!runnable || StartProcess(newLauncher, modeTwo, RemoveTrailingBackslash(programDirectory)) < 0)
        ShowUpgradeInformation(u"匣舟已升级，但是无法启动新版本：" + newLauncher + u"\r\n请手动打开它！");
}

// Mode 2: the helper path must name the helper copy beside this launcher, never the launcher
// itself or anything elsewhere.
bool IsHelperCopyPath(const CWString& path)
{
    const CWString programDirectory = GetModuleDirectory();
    if (!StartsWith(path, programDirectory))
        return false;
    const CWString name = path.substr(programDirectory.size());
    return IsSingleName(name) && StartsWith(name, kSelfUpgradeHelperPrefix) && name != RunningExecutableName();
}

} // namespace

CWString SelfUpgradeTargetName()
{
    return IsBrandedBuild() ? BrandName + kLauncherNameSuffix : CWString(kUnbrandedLauncherName);
}

CWString SelfUpgradeFolderPath() { return GetModuleDirectory() + kUpgradeFolderName + u"\\"; }

CWString SelfUpgradeHelperPath() { return GetModuleDirectory() + kSelfUpgradeHelperPrefix + RunningExecutableName(); }


bool StartSelfUpgrade(const CWString& downloadAddress, const CWString& fallbackAddress, CWConstString homepageAddress)
{
    const uint64_t cancels = TransferCancelCount();
    const bool prepared = PrepareUpgradeFolder(downloadAddress);
    // The launcher was exited from or closed meanwhile (which ended the download): it is ending,
    // so there is no report and no page.
    if (TransferCancelCount() != cancels)
        return false;
    // A download the user stopped leaves the old version too: the user is told so and gets the
    // page to download the new one by hand.
    if (!prepared) {
        ReportFailedUpgrade(fallbackAddress, homepageAddress);
        return false;
    }
    const CWString helper = SelfUpgradeHelperPath();
    if (!CopyRunningExecutable(helper)) {
        ShowUpgradeInformation(u"创建升级自身程序失败！请检查是否被杀毒拦截");
        return false;
    }
    // This process ends inside the table build, before the build saves the settings: what this
    // start noted (the catalogue's fetch time above all) is saved now, before the helper runs and
    // well before the new launcher reads the file.
    if (!AppSettings.path.empty())
        (void)AppSettings.SaveConfigFile(AppSettings.path);
    const std::vector<CWString> modeOne{u"1", SelfUpgradeFolderPath(), SelfUpgradeTargetName()};
    if (StartProcess(helper, modeOne, GetProgramDirectory()) < 0) {
        // This launcher goes on running: it ends only once its helper runs.
        (void)FsDeleteFile(helper);
        ShowUpgradeInformation(u"启动升级自身程序失败！请检查是否被杀毒拦截：" + helper);
        return false;
    }
    EndProcessNow(0);
}

bool HandleSelfUpgradeArguments() { return HandleSelfUpgradeArguments(GetProgramArguments()); }

bool HandleSelfUpgradeArguments(const std::vector<CWString>& arguments)
{
    if (arguments.size() < 2)
        return false;
    if (arguments[0] == u"1") {
        const CWString ownName = RunningExecutableName();
        if (arguments[1] != SelfUpgradeFolderPath() || !StartsWith(ownName, kSelfUpgradeHelperPrefix))
            return false;
        const CWString target = HelperTargetName(arguments, ownName);
        if (target.empty())
            return false;
        RunSelfUpgradeHelper(arguments[1], target);
        return true;
    }
    if (arguments[0] == u"2" && IsHelperCopyPath(arguments[1])) {
        // Before the main window exists: nothing but Qt's own events can run in this wait.
        WaitPumpingMessages(kHandOverWaitMilliseconds);
        (void)FsDeleteFile(arguments[1]);
    }
    return false;
}
