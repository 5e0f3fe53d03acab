#pragma once
// Turning dropped paths into a list of files. Main thread only.

#include "framework/core/containers.h"
#include "framework/core/text.h"

#include <cstdint>

class WindowControl;

// Appends every dropped file to out ("\r\n" between entries; with namesOnly the base name
// instead of the path) and, for dropped folders, their files matching patterns. choice decides
// folders and is shared by the whole call: 0 asks once (Yes 1: the folder's own files, No 2: also
// all subfolders, with a title hint while reading them; anything else 3: folders skipped); the
// caller gets the final choice back. The question box is owned by owner, else the main window.
// A folder is never entered twice (links and overlapping drops included). Pending events are
// dispatched first.
void ExpandDroppedPaths(int32_t& choice, const WenBenShuZuLei& paths, CWString& out, CWConstString patterns,
                        const WindowControl* owner, bool namesOnly);
