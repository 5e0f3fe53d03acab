#pragma once
// The desktop shell: opening addresses, files and programs, showing a file in the file
// manager, desktop shortcuts and special folders. Main thread only.
//
// What opens what: http and https addresses (and mailto:) go to the default browser or mail
// program; any other "scheme://" address is refused; a program file (executable) starts with
// the parameters as its argument vector, never through a shell string; other files and folders
// open with their default application.

#include "framework/core/text.h"

#include <functional>
#include <vector>

// showMode is the Windows show number the callers pass (5 = show); it changes nothing here.
// False when nothing could be opened or started.
bool OpenWithShell(CWConstString target, CWConstString parameters = {}, int showMode = 5);
// Shows the file selected in the file manager (org.freedesktop.FileManager1), else opens its
// folder.
bool ShowItemInFileManager(CWConstString path);

// A desktop entry (".desktop") for target; a link name ending in ".lnk" ends in ".desktop"
// instead. Exec is quoted by the desktop-entry rules, so no argument is split or expanded.
bool CreateShortcut(CWConstString linkPath, CWConstString target, CWConstString description,
                    CWConstString arguments, CWConstString workingFolder, int showMode = 5);
// The same with an argument vector (each one kept whole, whatever characters it holds).
bool CreateShortcutWithArguments(CWConstString linkPath, CWConstString target, const std::vector<CWString>& arguments,
                                 CWConstString workingFolder, CWConstString description = {});
// The file name a shortcut at linkPath is written to.
CWString ShortcutFilePath(CWConstString linkPath);

inline constexpr int kSpecialFolderDesktop = 3;
// 3: the desktop folder, with a trailing "\". Empty for folders this system does not know.
CWString GetSpecialFolderPath(int folder);

// Splits parameters at blanks; a quoted argument runs to the next quote.
std::vector<CWString> SplitCommandLine(CWConstString parameters);

// Test seam: receives what would be opened or started and answers in its place.
struct ShellRequest {
    enum class Kind { Browser, OpenDocument, StartProgram, ShowItem };
    Kind kind = Kind::Browser;
    CWString target; // address, or native path
    std::vector<CWString> arguments;
};
void SetShellHandlerForTests(std::function<bool(const ShellRequest&)> handler);
