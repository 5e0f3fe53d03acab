/*
 * Implements the window and process commands. The main window is held through a weak control
 * reference that reads as null once its window is gone, and SetTitleHint keeps the first title it
 * sees in SavedMainWindowTitle so later hints are built on that title. Opening goes through the
 * desktop shell with a clipboard-and-message fallback, process lookup scans the numeric entries of
 * /proc, and waiting sleeps in 10 ms steps while dispatching pending messages.
 */
#include "commandset/window_commands.h"

#include "commandset/random_seeding.h"
#include "framework/ui/clipboard.h"
#include "framework/core/clock.h"
#include "framework/system/files.h"
#include "framework/ui/input_state.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"
#include "framework/system/shell.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

MainWindowReference MainWindowPointer;
CWString SavedMainWindowTitle;

MainWindowReference& MainWindowReference::operator=(WindowForm* newForm)
{
    form = newForm ? WeakControlRef(*newForm) : WeakControlRef();
    return *this;
}

WindowForm* MainWindowReference::get() const { return dynamic_cast<WindowForm*>(form.GetWithWindow()); }

namespace {
// The leading number of a text as the C library's wide-text conversion reads it; 0 without one.
double LeadingNumber(CWConstString text)
{
    std::string ascii;
    // Copying stops at the first non-ASCII unit, so strtod sees only the ASCII prefix: "3秒" reads
    // as 3, "abc" as 0.
    for (const char16_t unit : text) {
        if (unit > 0x7F)
            break;
        ascii += static_cast<char>(unit);
    }
    return std::strtod(ascii.c_str(), nullptr);
}

void ReportFailedOpen(CWConstString target)
{
    SetClipboardText(target);
    const CWString message =
        u"打开失败：" + CWString(target) + u"\r\n\r\n已将该地址复制，请手动到" + u"我的电脑" + u"粘贴打开！";
    ShowMessageBox(nullptr, message, u"信息:", kMbIconInformation);
}

void RewriteSearchEngineHost(CWString& target)
{
    const CWString from = u"://www." + CWString(kSearchEngineHost) + u"/";
    const CWString to = u"://" + CWString(kSearchEngineHost) + u"/";
    for (size_t at = target.find(from); at != CWString::npos; at = target.find(from, at + to.size()))
        target.replace(at, from.size(), to);
}

CWString SchemeOf(CWConstString address)
{
    const size_t end = address.find(u"://");
    return end == CWConstString::npos ? CWString() : AsciiLowerText(address.substr(0, end));
}

// The file name at the end of a path with "/" or "\" separators.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadFirstArgument(const std::string& processFolder)
{
    ByteBuffer commandLine;
    // cmdline holds the arguments separated by NUL bytes, so a string built from its start holds
    // just the first one.
    if (!FsReadFile(PathFromNative(processFolder + "/cmdline"), commandLine) || commandLine.empty())
        return {};
    return std::string(reinterpret_cast<const char*>(commandLine.data()));
}
} // namespace

void SetTitleHint(CWConstString hint, CWConstString waitSeconds)
{
    WindowForm* main = MainWindowPointer.get();
    if (main == nullptr) {
        ShowMessageBox(nullptr, u"还没有设置主窗口指针，无法设置标题提示", u"信息:", kMbIconInformation);
        return;
    }
    // Captured only while empty, so the first hint saves the original title and later hints
    // replace the previous hint instead of appending to it.
    if (SavedMainWindowTitle.empty())
        SavedMainWindowTitle = main->GetControlText();
    if (hint.empty()) {
        if (!SavedMainWindowTitle.empty())
            main->SetControlText(SavedMainWindowTitle);
        return;
    }
    // Example: saved title "App", hint "Loading", waitSeconds "3" gives "App - 等待 3 秒后，Loading";
    // with waitSeconds "0" or "abc" the wait part is dropped.
    const CWString wait =
        LeadingNumber(waitSeconds) > 0 ? u"等待 " + CWString(waitSeconds) + u" 秒后，" : CWString();
    main->SetControlText(SavedMainWindowTitle + u" - " + wait + CWString(hint));
}

void BringWindowToFront(WindowForm& form)
{
    if (!form.IsControlVisible())
        return;
    form.BringFormToFront();
    // Dispatches pending messages so the messages caused by the move to the front are handled
    // before the caller continues.
    ProcessPendingMessages();
}

CWString CompleteSchemeRelativeUrl(CWConstString address)
{
    if (address.size() >= 2 && address.substr(0, 2) == u"//")
        return u"https:" + CWString(address);
    return CWString(address);
}

CWString EnsureHttpScheme(CWString& address)
{
    address = CompleteSchemeRelativeUrl(address);
    if (AsciiLowerText(CWConstString(address).substr(0, 4)) == u"http")
        return address;
    return u"http://" + address;
}

void WaitPumpingMessages(const LuoJiXingLei& stopFlag, int64_t timeoutMs)
{
    const uint64_t start = GetTickCount64Ms();
    const auto elapsed = [start] { return static_cast<int64_t>(GetTickCount64Ms() - start); };
    // The time-out is tested before the flag, so with a time-out of 0 or less the flag is never
    // read.
    while (elapsed() < timeoutMs) {
        if (stopFlag.Get())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ProcessPendingMessages(); // does nothing on a worker
    }
}

void WaitPumpingMessages(int64_t timeoutMs) { WaitPumpingMessages(MakeNullObject<LuoJiXingLei>(), timeoutMs); }

bool OpenUrlInBrowser(CWString& target, CWConstString parameters)
{
    if (target.find(u"://") != CWString::npos) {
        RewriteSearchEngineHost(target);
        const CWString scheme = SchemeOf(target);
        if (scheme == u"http" || scheme == u"https") {
            // The shell's result is ignored here, so a web address always reports success.
            OpenWithShell(target, {}, 5);
            return true;
        }
        // Other schemes would hand an outside address to whatever program claims them.
        ReportFailedOpen(target);
        return false;
    }
    if (OpenWithShell(target, parameters, 5))
        return true;
    ReportFailedOpen(target);
    return false;
}

bool ShowInExplorer(CWConstString path)
{
    if (ShowItemInFileManager(path))
        return true;
    ReportFailedOpen(path);
    return false;
}

bool IsKeyDown(int32_t virtualKey) { return IsVirtualKeyDown(virtualKey); }

int32_t FindProcessIdByName(CWConstString name)
{
    // Empty names and names holding a separator return 0 before /proc is opened.
    if (name.empty() || name.find_first_of(u"/\\") != CWConstString::npos)
        return 0;
    const std::string wanted = Utf8FromText(AsciiLowerText(name));
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return 0;
    int32_t found = 0;
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit entries of /proc are processes; the others fail here because strtol reads
        // no number or stops before the end.
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        char target[4096];
        // readlink does not terminate the text, so the string is built from the returned length; a
        // link that cannot be read leaves the executable name empty and only the first argument is
        // compared.
        const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof(target) - 1);
        const std::string executable = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
        // Programs run through a loader (Windows programs under a compatibility layer) show their
        // own name as the first argument.
        for (const std::string& candidate : {FileNameOf(executable), FileNameOf(ReadFirstArgument(folder))}) {
            // Both sides are lower-cased for A to Z only, so "Foo.EXE" matches "foo.exe".
            if (!candidate.empty() && Utf8FromText(AsciiLowerText(TextFromUtf8(candidate))) == wanted) {
                found = static_cast<int32_t>(pid);
                break;
            }
        }
        if (found != 0)
            break;
    }
    ::closedir(processes);
    return found;
}

void SeedRandomForThread()
{
    const uint32_t seconds = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t thread = static_cast<uint32_t>(::syscall(SYS_gettid));
    uint32_t seed = seconds + thread; // wraps around at 32 bits
    // A sum that wraps to exactly 0 is replaced by the low 32 bits of the tick count.
    if (seed == 0)
        seed = static_cast<uint32_t>(GetTickCount64Ms());
    RandomSeeded = 1;
    std::srand(seed);
}
