#include "app/pending_parts.h"

#include "app/main_window.h"

// ---- Brand banner: filled in by the brand banner (ChengFengPinPaiHengFuLei1).
BannerPlaceholder::BannerPlaceholder() { SetBackgroundColour(0xFFFFFF); }
void BannerPlaceholder::BindEvents()
{
    BindHandler(LeftButtonDown, [this](WindowControl&, int, int, int) { BannerClicked.Raise(*this); });
}
void BannerPlaceholder::RaiseCreated()
{
    BannerCreated.Raise(*this);
    ZuJianBuJuQi::RaiseCreated();
}

// ---- Self-upgrade: filled in by the self-upgrade protocol.
bool HandleSelfUpgradeArguments() { return false; }
bool StartSelfUpgrade(const CWString&, const CWString&) { return false; }

// ---- WebView2 check: filled in by the WebView2 runtime check (present here).
bool EnsureWebView2Runtime() { return true; }

// ---- Input box: filled in by the input box window.
void DestroyInputBoxWindow() {}

// ---- Search: filled in by the search by pinyin initials.
int ZhuChuangKouLei::FilterSearchList() { return 0; }
int ZhuChuangKouLei::OnSearchBoxKey(WindowControl&, int, int) { return 0; }
int ZhuChuangKouLei::OnResultRowClicked() { return 0; }
// ---- Download-all and update-check buttons, tag panel: filled in by those buttons.
int ZhuChuangKouLei::OnDownloadButton(ChengFengAnNiu1&, int32_t) { return 0; }
void ZhuChuangKouLei::ShowTagPanel() {}
// ---- Downloads: filled in by the downloads (joins every download worker, pumping messages).
void ZhuChuangKouLei::WaitForDownloadWorkers() {}
// Downloads: filled in by the downloads (fetches, unpacks and rebuilds one record).
void ZhuChuangKouLei::DownloadProgram(int32_t, bool, bool) {}
// Downloads: filled in by the downloads (a worker thread on DownloadThreadEntry; none started here).
bool ZhuChuangKouLei::StartDownloadThread(int32_t) { return false; }
