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

// ---- Program list painting: filled in by the list painting.
void ZhuChuangKouLei::DrawSoftwareList(const ZhengShuShuZuLei&, bool) {}
// ---- Row hover, tips and clicks: filled in by the row hover and click handling.
void ZhuChuangKouLei::HitTestList(int, int) {}
void ZhuChuangKouLei::ShowRowTip() {}
int ZhuChuangKouLei::OnHoverLeft(WindowControl*) { return 0; }
int ZhuChuangKouLei::OnListClick(WindowControl&, int, int) { return 0; }
int ZhuChuangKouLei::OnListRightClick(WindowControl&, int, int) { return 0; }
// ---- Program actions and table order: filled in by the program actions.
void ZhuChuangKouLei::SortSoftwareTable() {}
void ZhuChuangKouLei::LocateProgram(int32_t, bool) {}
void ZhuChuangKouLei::OpenProgram(int32_t, bool) {}
