#pragma once
// Compares an installed program's version with the catalogue's latest version.

#include "framework/core/text.h"

#include <cstdint>

// The version an installed program shows when its executable carries no version resource.
inline constexpr char16_t kUnknownVersion[] = u"未知";

// 0 when nothing is installed (installed is empty or "(未下载)"), 1 when the catalogue version
// is newer, 2 when the installed version is as new or newer. Both texts are dotted numbers;
// parts are trimmed, empty parts are dropped, a part without leading digits counts as 0. Only as
// many parts as the installed version has are compared; a missing catalogue part counts as 0.
// An installed program of unknown version (kUnknownVersion) gives 3. Never fails.
int32_t CompareDottedVersions(CWConstString installed, CWConstString catalogue);
