#pragma once
// The window program's application object and its run: the toolkit's application object is
// built, the main thread recorded, the window class named and DpiScale set; then the program's
// start routine runs, and the message loop runs until the main form's window is destroyed.

#include "framework/text.h"

#include <functional>
#include <vector>

// The program's command line after the program name, as given.
const std::vector<CWString>& ProgramArguments();

// Builds the application object (Qt's own high-DPI scaling switched off first: the program scales
// by DpiScale itself), names the windows' class (on X11 the WM_CLASS class), sets DpiScale and
// calls start. The start fails unless it returns nonzero and a main form with a window exists
// afterwards (SetApplicationMainForm); then the result is 0 without running the loop. Otherwise
// the message loop runs and its result is returned. finish runs in both cases while the
// application object still exists (the program's windows go there).
int RunWindowProgram(int argc, char** argv, CWConstString windowClass, const std::function<int()>& start,
                     const std::function<void()>& finish);
