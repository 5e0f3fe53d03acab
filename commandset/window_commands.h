#pragma once
// Window and process commands of the command set: the hint in the main window's title,
// bringing a form to the front, waiting while the thread's messages keep flowing, opening
// addresses and files, showing a file in the file manager, key state, finding a process by its
// executable name, seeding the random generator of a thread, completing address schemes.
// Main thread unless said otherwise.

#include "framework/core/flag_value.h"
#include "framework/core/text.h"
#include "framework/ui/window_form.h"

#include <cstdint>

// The application's main window as the command set knows it. The application stores it when
// the window has been created; it reads as null again once that window is destroyed, so a late
// title hint falls back to its message box instead of touching a window that is gone.
class MainWindowReference {
public:
    MainWindowReference& operator=(WindowForm* form);
    WindowForm* get() const;
    WindowForm* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    WeakControlRef form;
};
extern MainWindowReference MainWindowPointer;
// The main window's title before the first hint.
extern CWString SavedMainWindowTitle;

// Shows hint in the main window's title after its saved title and " - " (with "等待 " +
// waitSeconds + " 秒后，" before the hint when waitSeconds reads as a number above 0); an empty
// hint restores the saved title. Without a main window: an information box says so.
void SetTitleHint(CWConstString hint, CWConstString waitSeconds);
// A visible form is shown normal when minimised and put above other windows.
void BringWindowToFront(WindowForm& form);

// "//host/..." becomes "https://host/..."; anything else is returned unchanged.
CWString CompleteSchemeRelativeUrl(CWConstString address);
// Completes a scheme-relative address in place, then prefixes "http://" unless the address
// starts with "http" (any letter case).
CWString EnsureHttpScheme(CWString& address);

// Waits up to timeoutMs, returning early once stopFlag is true; between 10 ms sleeps the main
// thread dispatches its pending events (timers and handlers run meanwhile). On a worker it only
// sleeps. A time-out of 0 or less returns at once.
void WaitPumpingMessages(const LuoJiXingLei& stopFlag, int64_t timeoutMs);
void WaitPumpingMessages(int64_t timeoutMs);

// Opens a web address in the browser (true whatever the browser does) or a file, folder or
// program through its default application. Another "scheme://" address, or a target that
// cannot be opened, is put on the clipboard with a message saying so, and the result is false.
// A "www." form of the configured search-engine host is rewritten without "www." in target.
bool OpenUrlInBrowser(CWString& target, CWConstString parameters);
// The host whose "www." form OpenUrlInBrowser rewrites.
inline constexpr char16_t kSearchEngineHost[] = u"search.example.com";
// Shows the file selected in the file manager; false (with the failure message) when it cannot.
bool ShowInExplorer(CWConstString path);

// True while the key (a virtual-key code) is held.
bool IsKeyDown(int32_t virtualKey);
// The id of the first process whose executable file name equals name (letters A to Z without
// case); 0 when none. A name with a directory never matches.
int32_t FindProcessIdByName(CWConstString name);
// Seeds the calling thread's C random generator from the time and the thread id; sets
// RandomSeeded. Any thread.
void SeedRandomForThread();
