#pragma once
// AppHelpText: the launcher's help text, shown read-only by the banner's explanation link. Empty
// at process start; the start routine sets it, a branded build rewrites it when the banner is
// created. Main thread only.

#include "framework/text.h"

extern CWString AppHelpText;
