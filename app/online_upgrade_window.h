#pragma once
// ChengFengZaiXianShengJiChuangKouLei: the small modal window of the launcher's self-upgrade. The
// creator sets the download address and shows it modally; 100 ms after its window was created it
// downloads the new version, saves the archive beside the launcher, clears and refills the
// upgrade folder with the archive's contents and closes itself. The result flag tells whether the
// new version is ready in the upgrade folder. The user may close it during the work after a
// confirmation.
//
// Threads: the window, its events and DownloadSelfUpgrade run on the main thread; the transfer
// runs on a thread of its own while the main thread keeps dispatching messages, and
// OnUpgradeProgress runs on that thread. The progress callback writes the state, percent and
// status text only under the lock and hands them to the controls through a posted message; it
// never touches a widget. The object must outlive the transfer (DownloadSelfUpgrade returns only
// after it ended), and it lives on after its window is gone until the creator has read its result.
//
// State (under the lock):      set by                    read by
//   0 idle                     construction, the end,    the close query (closes without asking)
//                              a confirmed close
//   2 downloading              DownloadSelfUpgrade       the progress callback (anything else aborts)
//   4 unpacking                DownloadSelfUpgrade       the close query (asks)

// The window's save- and unpack-failure messages are those of the program downloads.
#include "app/program_directory.h"
#include "framework/core/mutex.h"
#include "framework/ui/progress_bar.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/window_form.h"
#include "framework/ui/window_timer.h"

#include <cstdint>

class ChengFengZaiXianShengJiChuangKouLei : public Object<ChengFengZaiXianShengJiChuangKouLei, WindowForm> {
public:
    static constexpr char kClassName[] = "ChengFengZaiXianShengJiChuangKouLei";

    ChengFengZaiXianShengJiChuangKouLei();
    ChengFengZaiXianShengJiChuangKouLei(const ChengFengZaiXianShengJiChuangKouLei&) = default;
    ChengFengZaiXianShengJiChuangKouLei& operator=(const ChengFengZaiXianShengJiChuangKouLei&) = default;
    ~ChengFengZaiXianShengJiChuangKouLei() override;

    int DefaultWidth() const override;
    int DefaultHeight() const override;

    // The whole download, run by the timer event on the main thread.
    void DownloadSelfUpgrade();
    // The transfer's progress callback: 0 goes on, 1 aborts. Runs on the transfer's thread.
    static int OnUpgradeProgress(void* window, int64_t totalBytes, int64_t doneBytes, int64_t uploadTotal,
                                 int64_t uploadDone);
    // Puts the status text into the caption and the percent into the progress bar: at once on the
    // main thread, through a posted message from any other thread.
    void SetUpgradeProgress();

    process_bar1 progressBar;
    timer1 timer;
    CWString downloadAddress;
    int32_t resultFlag = 0;
    // Relative to the program directory; gets its trailing backslash when the window is created.
    CWString upgradeFolder = u"升级目录";
    // Base name of the archive and caption of the window's message boxes.
    CWString productName = u"软件匣舟";
    int32_t state = 0;
    int32_t percent = 0;
    int64_t byteSample = 0;
    int64_t tickSample = 0;
    CWString statusText;
    int64_t total = 0;
    int32_t closing = 0;
    HuChiSuoLei lock;
    // The launcher's directory with its trailing backslash: where the archive and the upgrade
    // folder go.
    CWString programDirectory;

    static constexpr auto Fields()
    {
        using W = ChengFengZaiXianShengJiChuangKouLei;
        return std::tuple{CF_FIELD(W, progressBar),     CF_FIELD(W, timer),      CF_FIELD(W, downloadAddress),
                          CF_FIELD(W, resultFlag),      CF_FIELD(W, upgradeFolder), CF_FIELD(W, productName),
                          CF_FIELD(W, state),           CF_FIELD(W, percent),    CF_FIELD(W, byteSample),
                          CF_FIELD(W, tickSample),      CF_FIELD(W, statusText), CF_FIELD(W, total),
                          CF_FIELD(W, closing),         CF_FIELD(W, lock),       CF_FIELD(W, programDirectory)};
    }

protected:
    // Creates the progress bar and arms the one-shot timer.
    void CreateChildren() override;
    void BindEvents() override;

private:
    void NormalizeUpgradeFolder();
    // Centres the window over the launcher's main window (over the primary screen when that is
    // hidden, minimised or gone), kept on the primary screen: a window placed by nobody lands
    // wherever the window manager puts it, a corner of the screen as often as not.
    void PlaceOverMainWindow();
    int OnUpgradeWindowClosing();
    void OnUpgradeTimer(timer1& sender);
    // Applies the status text and percent, read under the lock, to the controls (main thread).
    void ApplyUpgradeProgress();
    void SaveAndUnpack(const ByteBuffer& body);
    void SetStateUnderLock(int32_t newState, int32_t newPercent, CWConstString newStatus);
    void ShowUpgradeMessage(CWConstString text) const;

    EventReceiverRef receiver;
};
extern template class Object<ChengFengZaiXianShengJiChuangKouLei, WindowForm>;

// Window message that carries a progress update from the transfer thread to the window.
inline constexpr uint32_t kUpgradeProgressMessage = kWmUser + 134;
