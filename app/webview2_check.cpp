#include "app/webview2_check.h"

#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "app/self_upgrade.h"
#include "commandset/path_commands.h"
#include "commandset/window_commands.h"
#include "framework/ui/clipboard.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/system/shell.h"
#include "web/web_access.h"

bool webView2Checked = false;

namespace {

constexpr int32_t kInstallerTimeoutMilliseconds = 120000;
constexpr int kShowNormal = 1;

bool Ask(CWConstString text, CWConstString title)
{
    return ShowMessageBox(nullptr, text, title, kMbOkCancel | kMbIconQuestion) == kIdOk;
}

ByteBuffer DownloadInstaller(const CWString& address)
{
    // A status outside 2xx gives no body, so an error page is never kept as an installer.
    ChengFengWangYeFangWenLei web;
    CWString charsetName;
    return web.FetchWebData(address, std::nullopt, 0, kInstallerTimeoutMilliseconds, u"", u"", u"-1", u"", u"", u"",
                            charsetName, nullptr);
}

// The installer goes into the private folder as a file created anew, so nothing another user
// placed there (or a link) is ever written through or run.
bool SaveInstaller(const CWString& path, const ByteBuffer& bytes)
{
    if (FsExists(path) && !FsDeleteFile(path))
        return false;
    return FsCreateNewFile(path, bytes, 0700);
}

bool OfferInstaller(const WebView2CheckSetup& setup)
{
    if (!Ask(u"本机缺少Edge运行时组件，已经下载好安装包，立刻安装？\r\n安装后才能使用软件的浏览器功能！", u"信息:")) {
        webView2Checked = true;
        return true;
    }
    (void)OpenWithShell(setup.installerPath, u"", kShowNormal);
    return false;
}

bool OfferDownloadPage(const WebView2CheckSetup& setup)
{
    (void)SetClipboardText(setup.downloadPage);
    if (!Ask(u"本机缺少Edge运行时组件，是否弹出下载，再手动安装？\r\n安装后才能使用软件的浏览器功能！", u"下载地址已复制")) {
        webView2Checked = true;
        return true;
    }
    CWString page = setup.downloadPage;
    (void)OpenUrlInBrowser(page, u"");
    return false;
}

} // namespace

bool IsWebView2RuntimeInstalled() { return true; }

WebView2CheckSetup DefaultWebView2CheckSetup()
{
    WebView2CheckSetup setup;
    setup.runtimeInstalled = IsWebView2RuntimeInstalled;
    setup.installerPath = FsPrivateTemporaryFolderPath(u"cf-launcher-") + u"/" + kWebView2InstallerName;
    setup.installerAddress = u"https://" + FilesHost() + u"/" + kWebView2InstallerName;
    setup.downloadPage = IsBrandedBuild() ? CWString(kWebView2DownloadPageBranded)
                                          : u"https://" + CWString(kMakerWebHost) + u"/go.html?Edge";
    return setup;
}

bool EnsureWebView2Runtime()
{
    if (webView2Checked)
        return true;
    return EnsureWebView2Runtime(DefaultWebView2CheckSetup());
}

bool EnsureWebView2Runtime(const WebView2CheckSetup& setup)
{
    if (webView2Checked)
        return true;
    if (setup.runtimeInstalled && setup.runtimeInstalled()) {
        webView2Checked = true;
        return true;
    }
    // The installer's folder is made (or checked) private only now that the installer is needed;
    // an empty path has no folder, which no private folder can be.
    if (!FsEnsurePrivateFolder(GetParentPath(setup.installerPath)))
        return OfferDownloadPage(setup);

    ByteBuffer installer = ReadFileToBuffer(setup.installerPath);
    const bool downloadedNow = installer.empty();
    if (downloadedNow)
        installer = DownloadInstaller(setup.installerAddress);
    if (static_cast<int64_t>(installer.size()) <= kSmallestWebView2Installer)
        return OfferDownloadPage(setup);
    // An installer that could not be saved cannot be run: the page is offered instead.
    if (downloadedNow && !SaveInstaller(setup.installerPath, installer))
        return OfferDownloadPage(setup);
    return OfferInstaller(setup);
}
