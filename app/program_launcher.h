#pragma once
// Starting an installed program and making its desktop shortcut, with the command line this
// system runs it by (directly, or through wine; see framework/system/program_runner.h). Main thread.

#include "framework/core/text.h"

// Starts the program at exePath with its folder as working folder. When this system cannot run
// it, or starting fails, an information box says why; false then.
bool LaunchProgramFile(const CWString& exePath);
// A desktop shortcut named name + ".lnk" that runs the program the same way. False when it
// could not be made; reason then tells what this system lacks (empty for a failed write).
bool MakeProgramShortcut(const CWString& exePath, const CWString& name, CWString& reason);
