#pragma once
// The WebView2 runtime check of the first showing: programs of the maker that show web content
// need the runtime; when it is missing the launcher offers its installer (fetched from the
// maker's file storage into a private temporary folder) or, failing that, a download page whose
// address it puts on the clipboard. No such runtime exists or is needed on this system: the probe
// answers "present", so the real check never downloads; the offer runs with a stand-in probe.
// Main thread.

#include "framework/core/text.h"

#include <functional>

// Set once the runtime was found or the user declined the offer; the check then passes at once.
extern bool webView2Checked;

inline constexpr char16_t kWebView2InstallerName[] = u"MicrosoftEdgeSetupDev.exe";
// A downloaded installer of more than this many bytes is usable; less is an error page.
inline constexpr int64_t kSmallestWebView2Installer = 102400;
inline constexpr char16_t kWebView2DownloadPageBranded[] = u"https://developer.microsoft.com/zh-cn/microsoft-edge/webview2/";

// What one check works with.
struct WebView2CheckSetup {
    // Answers whether the runtime is installed.
    std::function<bool()> runtimeInstalled;
    // Where the installer is kept. Its folder is made private (this user's alone) only once the
    // runtime is found missing; when it is empty, or its folder cannot be made private, nothing is
    // downloaded or read, and the page is offered.
    CWString installerPath;
    CWString installerAddress;
    CWString downloadPage;
};

// True when the runtime is installed, the check already passed, or the user declined the offer;
// false when the user accepted it (the installer was started or the page opened).
bool EnsureWebView2Runtime();
bool EnsureWebView2Runtime(const WebView2CheckSetup& setup);

// The probe of this system: the runtime counts as present.
bool IsWebView2RuntimeInstalled();
// The setup of the real check: this system's probe, the installer in the user's private
// temporary folder (not made here), the installer on the maker's file storage, the page for this
// build.
WebView2CheckSetup DefaultWebView2CheckSetup();
