#pragma once
// Small text operations shared across folders: trimming of control
// characters and blanks, and splitting at separator characters or a separator text.

#include "framework/core/containers.h"
#include "framework/core/text.h"

// The text without the characters up to U+0020 at both ends.
CWString TrimSpaces(CWConstString text);

enum class EmptyParts { Keep, Drop };

// Parts between any of the separator characters, each trimmed.
WenBenShuZuLei SplitTextByChars(CWConstString text, CWConstString separators, EmptyParts empty);
// Parts between occurrences of separator (not empty), each trimmed.
WenBenShuZuLei SplitText(CWConstString text, CWConstString separator, EmptyParts empty);
