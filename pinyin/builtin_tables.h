#pragma once
// Read-only texts built into the program. They are constants: nothing changes them, so they
// need no place in the ordered start-up of the changeable globals.

#include "framework/core/containers.h"
#include "framework/core/text.h"

#include <cstddef>

// "\r\n" followed by 31 lines "number,name,description\r\n" (920 characters). A code page is
// found by searching for "\r\n" + number + ",", which the leading "\r\n" makes work for the
// first line too.
extern const CWString CodePageTable;

// The User-Agent sent when a request names none.
extern const CWString EdgeUserAgent;

// "澄aA枫": measured to get one line's height covering CJK and Latin glyphs.
extern const CWString TextHeightSample;
// The window components know the same text by this name.
inline const CWString& GlyphSampleText = TextHeightSample;

// Date and time templates built from the placeholders [年] [月] [日] [时] [分] [秒].
extern const WenBenShuZuLei DateTimeTemplates;
// "[年]年[月]月[日]日", the template that dates are formatted with.
inline constexpr size_t kChineseDateTemplate = 0;
