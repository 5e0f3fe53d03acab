#pragma once
// The window program's application object and its run: the toolkit's application object is
// built, the main thread recorded, the window class named and DpiScale set; then the program's
// start routine runs, and the message loop runs until the main form's window is destroyed.

#include "framework/core/text.h"

#include <functional>
#include <string>
#include <vector>

// Qt's own texts (the edit boxes' menus, the message boxes' buttons) in Chinese: installs Qt's
// translation qtbase_zh_CN from Qt's translations folder, once. False when it is not installed or
// there is no application object. Forms make sure of it when the window framework starts.
bool InstallToolkitTranslation();

// The platform plugin a start asks Qt for, from the environment (getenv's contract: null when
// unset): "xcb" on a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland") that
// has an X server at hand (DISPLAY set, XWayland), because on Wayland no program places its own
// windows, and the pop-up forms (the combo boxes' open lists) are windows placed against their
// controls; empty, leaving the choice to Qt, when the user chose a platform with QT_QPA_PLATFORM,
// the session is no Wayland one or has no X server.
std::string ChooseWindowingPlatform(const std::function<const char*(const char*)>& environment);

// The program's command line after the program name, as given.
const std::vector<CWString>& ProgramArguments();

// Builds the application object (Qt's own high-DPI scaling switched off first: the program scales
// by DpiScale itself; on the platform ChooseWindowingPlatform names, passed on the command line
// so that the programs it starts choose their own), names the windows' class (on X11 the WM_CLASS
// class), gives Qt's own texts the CJK family and the Chinese translation, sets DpiScale and
// calls start. The start fails unless it returns nonzero and a main form with a window exists
// afterwards (SetApplicationMainForm); then the result is 0, or what the start gave
// SetStartExitStatus, without running the loop. Otherwise
// the message loop runs and its result is returned. finish runs in both cases while the
// application object still exists (the program's windows go there).
int RunWindowProgram(int argc, char** argv, CWConstString windowClass, const std::function<int()>& start,
                     const std::function<void()>& finish);
// The exit status of the run when its start ends it without a main form: a start that could not do
// what it was started for says so by a status other than 0. Set by the start, main thread.
void SetStartExitStatus(int status);
