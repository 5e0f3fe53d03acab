#pragma once
// Stand-ins for the parts of the launcher that are built elsewhere: each does nothing, or the
// smallest sensible thing, until the real one replaces it. Entries leave this file as their
// real implementations arrive.

#include "framework/container.h"
#include "framework/text.h"

// The brand banner's stand-in: a container of the banner's size that raises the two events the
// main window binds. The brand banner (ChengFengPinPaiHengFuLei1) replaces it.
class BannerPlaceholder : public Object<BannerPlaceholder, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "BannerPlaceholder";

    BannerPlaceholder();
    // The product page address the main window sets before creation.
    void SetHomepageAddress(CWConstString address) { homepageAddress = CWString(address); }

    EventBinding<WindowControl&> BannerCreated;
    EventBinding<WindowControl&> BannerClicked;
    WindowControl* slideLimitControl = nullptr;
    CWString homepageAddress;

protected:
    void BindEvents() override;
    void RaiseCreated() override;
};
// The banner type of the main window (the brand banner replaces the stand-in here).
using MainWindowBanner = BannerPlaceholder;

// The self-upgrade: acts on the self-upgrade arguments; true when the process must end.
bool HandleSelfUpgradeArguments();
// The self-upgrade: downloads and starts the new launcher; returns only when it did not go ahead.
bool StartSelfUpgrade(const CWString& downloadAddress, const CWString& fallbackAddress);
// The WebView2 runtime check: true when the launcher goes on.
bool EnsureWebView2Runtime();
// The input box (AppInputBox): destroys its window when it has one.
void DestroyInputBoxWindow();
