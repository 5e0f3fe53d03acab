#include "app/online_upgrade_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "app/transfer_speed.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "framework/system/archive_extraction.h"
#include "framework/core/clock.h"
#include "framework/ui/dpi.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/process.h"
#include "framework/system/transfer.h"
#include "web/web_access.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kUpgradeTimerMilliseconds = 100;
constexpr int32_t kUpgradeTimeoutMilliseconds = 1800000;
constexpr int32_t kLargestBarPosition = 32767;

constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateDownloading = 2;
constexpr int32_t kStateUnpacking = 4;

} // namespace

ChengFengZaiXianShengJiChuangKouLei::ChengFengZaiXianShengJiChuangKouLei() : programDirectory(GetModuleDirectory()) {}

ChengFengZaiXianShengJiChuangKouLei::~ChengFengZaiXianShengJiChuangKouLei()
{
    // No handler of this window may run once its fields start going away.
    receiver.Detach();
}

int ChengFengZaiXianShengJiChuangKouLei::DefaultWidth() const { return DesignToPixels(600); }

int ChengFengZaiXianShengJiChuangKouLei::DefaultHeight() const { return DesignToPixels(74); }

void ChengFengZaiXianShengJiChuangKouLei::CreateChildren()
{
    AddChildControl(progressBar, 17, 19, 563, 32);
    // One-shot: the first tick stops it and starts the download.
    timer.SetTimerInterval(kUpgradeTimerMilliseconds);
    AddChildControl(timer, 318, 58, 21, 21);
}

void ChengFengZaiXianShengJiChuangKouLei::BindEvents()
{
    BindThrough(FormCreated, receiver, [this](WindowForm&) {
        NormalizeUpgradeFolder();
        PlaceOverMainWindow();
    });
    BindThrough(FormCloseQuery, receiver, [this](WindowForm&) { return OnUpgradeWindowClosing(); });
    BindThrough(timer.TimerElapsed, receiver, [this](timer1& sender) { OnUpgradeTimer(sender); });
    BindThrough(AnyMessage, receiver, [this](WindowControl&, uint32_t message, intptr_t, intptr_t) {
        if (message != kUpgradeProgressMessage)
            return 0;
        ApplyUpgradeProgress();
        return 1;
    });
}

void ChengFengZaiXianShengJiChuangKouLei::NormalizeUpgradeFolder()
{
    if (!upgradeFolder.empty())
        upgradeFolder = EnsureTrailingBackslash(upgradeFolder);
}

void ChengFengZaiXianShengJiChuangKouLei::PlaceOverMainWindow()
{
    const ScreenSize screen = GetPrimaryScreenSize();
    JuXingLei over(0, 0, screen.width, screen.height);
    const WindowForm* mainForm = GetApplicationMainForm();
    if (mainForm != nullptr && mainForm != this && mainForm->HasWindow() && mainForm->IsControlVisible()
        && mainForm->GetWindowShowState() != 2)
        over = mainForm->GetWindowScreenRect();
    const ScreenPoint corner = CentredOver(over.left, over.top, over.Width(), over.Height(), GetControlWidth(), GetControlHeight());
    MoveControl(corner.left, corner.top, kKeepSize, kKeepSize);
}

int ChengFengZaiXianShengJiChuangKouLei::OnUpgradeWindowClosing()
{
    {
        std::lock_guard guard(lock);
        if (state == kStateIdle)
            return 0;
    }
    // The question is asked without the lock, so the transfer goes on reporting meanwhile.
    const int answer = ShowMessageBox(nullptr, u"当前正在升级中，确定退出升级吗？", u"信息:", kMbOkCancel | kMbIconQuestion);
    if (answer != kIdOk)
        return 1;
    std::lock_guard guard(lock);
    closing = 1;
    state = kStateIdle;
    return 0;
}

void ChengFengZaiXianShengJiChuangKouLei::OnUpgradeTimer(timer1& sender)
{
    if (&sender != &timer)
        return;
    timer.SetTimerInterval(0);
    DownloadSelfUpgrade();
}

void ChengFengZaiXianShengJiChuangKouLei::SetStateUnderLock(int32_t newState, int32_t newPercent, CWConstString newStatus)
{
    std::lock_guard guard(lock);
    state = newState;
    percent = newPercent;
    statusText = CWString(newStatus);
}

void ChengFengZaiXianShengJiChuangKouLei::ShowUpgradeMessage(CWConstString text) const
{
    ShowMessageBox(nullptr, text, productName, kMbOk | kMbIconInformation);
}

void ChengFengZaiXianShengJiChuangKouLei::DownloadSelfUpgrade()
{
    if (downloadAddress.empty()) {
        ShowUpgradeMessage(u"异常：没有下载地址！");
        DestroyFormWindow();
        return;
    }
    {
        std::lock_guard guard(lock);
        state = kStateDownloading;
        total = 0;
        percent = 0;
        statusText = u"准备下载中..";
        closing = 0;
        byteSample = 0;
        tickSample = static_cast<int64_t>(GetTickCount64Ms());
    }
    SetUpgradeProgress();

    // The launcher's end (the tray's exit over this window) ends every transfer: this one then
    // failed for nobody, and the window closes without a word.
    const uint64_t cancels = TransferCancelCount();
    ChengFengWangYeFangWenLei web;
    web.EnableTransferProgress(true);
    web.transfer.SetProgressFunction(&ChengFengZaiXianShengJiChuangKouLei::OnUpgradeProgress, this);
    CWString charsetName;
    const ByteBuffer body = web.FetchWebPage(downloadAddress, std::nullopt, -1, kUpgradeTimeoutMilliseconds, u"", u"",
                                             u"-1", u"", u"", u"", charsetName, nullptr, 0);
    // Closed by the user during the transfer: nothing more to say.
    if (!HasWindow())
        return;

    int64_t expected = 0;
    bool closed = false;
    {
        std::lock_guard guard(lock);
        if (TransferCancelCount() != cancels)
            closing = 1;
        expected = total;
        closed = closing != 0;
    }
    if (!body.empty() && static_cast<int64_t>(body.size()) == expected)
        SaveAndUnpack(body);
    else if (!closed)
        ShowUpgradeMessage(u"下载失败，请检查网络是否畅通，再重试下载！");
    {
        std::lock_guard guard(lock);
        state = kStateIdle;
    }
    if (HasWindow())
        DestroyFormWindow();
}

void ChengFengZaiXianShengJiChuangKouLei::SaveAndUnpack(const ByteBuffer& body)
{
    // The folder is cleared before it is refilled: a name that is not a single folder name (an
    // empty one would be the program directory itself) is never cleared or filled.
    const CWString folderName = RemoveTrailingBackslash(upgradeFolder);
    const CWString folder = programDirectory + folderName;
    const CWString archive = programDirectory + productName + u".rar";
    const bool usable = IsSingleName(folderName) && IsSingleName(productName);
    if (usable && FsIsFolder(folder))
        (void)DeleteDirectoryTree(folder);
    if (usable && FsExists(archive))
        (void)FsDeleteFile(archive);
    if (!usable || !WriteWholeFile(archive, body)) {
        SetStateUnderLock(kStateUnpacking, 100, u"无法保存压缩包");
        SetUpgradeProgress();
        ShowUpgradeMessage(SaveFailureText(archive));
        return;
    }

    SetStateUnderLock(kStateUnpacking, 100, u"正在解压..");
    SetUpgradeProgress();
    RarJieYaLei extraction;
    const bool unpacked = extraction.OpenArchive(archive, u"", RarOpenMode::Extract) && extraction.ExtractAll(folder);
    extraction.CloseArchive();
    if (unpacked) {
        resultFlag = 1;
        (void)FsDeleteFile(archive);
    } else {
        // An unbranded build keeps the archive, so the user can unpack it by hand, unless the
        // archive itself is of no use (unreadable, cut short, an entry refused).
        const bool keepArchive = !IsBrandedBuild() && !extraction.archiveAtFault;
        if (!keepArchive)
            (void)FsDeleteFile(archive);
        ShowUpgradeMessage(UnpackFailureText(extraction.archiveAtFault, !keepArchive));
    }
    SetStateUnderLock(kStateIdle, 100, u"下载已完成");
    SetUpgradeProgress();
}

int ChengFengZaiXianShengJiChuangKouLei::OnUpgradeProgress(void* context, int64_t totalBytes, int64_t doneBytes,
                                                           int64_t, int64_t)
{
    auto& window = *static_cast<ChengFengZaiXianShengJiChuangKouLei*>(context);
    std::lock_guard guard(window.lock);
    // Looked at on every call, before anything else: libcurl still calls about once a second
    // while no bytes arrive, so a closed window stops a stalled transfer too.
    if (window.state != kStateDownloading)
        return 1;
    if (doneBytes <= 0)
        return 0;
    const int64_t reference = std::max(totalBytes, doneBytes);
    if (window.total == 0)
        window.total = reference;
    else if (doneBytes > totalBytes)
        window.total = doneBytes;
    // A second without a byte is a sample too: the caption's speed falls during a stall.
    const std::optional<int64_t> speed =
        TakeTransferSample(window.byteSample, window.tickSample, doneBytes, static_cast<int64_t>(GetTickCount64Ms()));
    if (!speed)
        return 0;
    window.percent = static_cast<int32_t>(doneBytes * 100 / reference);
    window.statusText = TransferProgressText(reference, doneBytes, *speed);
    window.SetUpgradeProgress();
    return 0;
}

void ChengFengZaiXianShengJiChuangKouLei::SetUpgradeProgress()
{
    if (IsMainThread())
        ApplyUpgradeProgress();
    else
        PostControlMessage(kUpgradeProgressMessage, 0, 0);
}

void ChengFengZaiXianShengJiChuangKouLei::ApplyUpgradeProgress()
{
    if (!HasWindow())
        return;
    CWString caption;
    int32_t position = 0;
    {
        std::lock_guard guard(lock);
        caption = statusText;
        position = std::clamp(percent, 0, kLargestBarPosition);
    }
    SetControlText(caption);
    progressBar.SetProgressPosition(position);
}

template class Object<ChengFengZaiXianShengJiChuangKouLei, WindowForm>;
