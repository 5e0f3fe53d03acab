#pragma once
// Free helpers of the drawn controls: the cached screen scale factor, text measuring through
// process-wide caches keyed by font description and text, and a window's rectangle relative to
// its parent. Main thread only: the caches are plain globals without locks.

#include "commandset/integer_tables.h"
#include "commandset/position_record.h"
#include "framework/core/colour.h"
#include "framework/core/containers.h"
#include "framework/core/rectangle.h"
#include "framework/core/text.h"

#include <cstdint>

class painter;
class WindowControl;

// The green of the tips that the drawn controls show below themselves.
inline constexpr ColorRef kTipTextColour = 0x008000;

// ---- Process-wide state (empty or zero at process start)

// Font description text -> index into TextWidthTables and TextHeightTables (same length always).
extern WenBenDaoZhengShuHaXiBiao FontCacheIndex;
// Per font index: HashBytes64 of the text's UTF-16 code units -> width / height in pixels.
extern ObjectArray<ChangZhengShuDaoZhengShuHaXiBiao> TextWidthTables;
extern ObjectArray<ChangZhengShuDaoZhengShuHaXiBiao> TextHeightTables;
// 0.0 until first use, then DpiScale raised to 1.0 when below; it never changes afterwards
// (tests may put it back to 0.0 to take a new DpiScale).
extern double CachedDpiScale;

// ---- Scale

// CachedDpiScale, taken from DpiScale on first use.
double GetCachedDpiScale();
// length x CachedDpiScale, truncated toward zero.
int32_t ScaleByDpi(int32_t length);

// ---- Text measuring
// The canvas forms measure in the canvas's current font (the caller has set it to the
// description); the forms without a canvas measure in the description's own font. Either way a
// text is measured once per description: later calls come from the cache. A window is not
// needed (font metrics need none), and a measurement of 0 x 0 (no application object) is not
// cached. An empty description counts as kDefaultFontDescription; the in-out forms also store
// that default into the caller's text.

int32_t MeasureTextWidth(const painter& canvas, CWConstString text, CWString& fontDescription);
int32_t MeasureTextWidth(const painter& canvas, CWConstString text, CWConstString fontDescription);
int32_t MeasureTextWidth(CWConstString text, CWString& fontDescription);
int32_t MeasureTextWidth(CWConstString text, CWConstString fontDescription);

int32_t MeasureTextHeight(const painter& canvas, CWConstString text, CWConstString fontDescription);
int32_t MeasureTextHeight(CWConstString text, CWConstString fontDescription);

// The text split at every CR, every LF and every CR LF pair alike (no trimming; empty lines
// are kept, so "a" CR LF "b" gives "a" and "b", and "a" LF LF "b" gives "a", "" and "b").
WenBenShuZuLei SplitTextLines(CWConstString text);

// Measures every line and returns the greatest width (0 without lines). A non-empty text
// replaces lines by its split; an empty text measures the lines already there. The width and
// height of each line are appended to widths and heights, and the heights added to totalHeight
// (none of the three is cleared first).
int32_t MeasureTextLines(const painter& canvas, CWString& fontDescription, WenBenShuZuLei& lines,
                         ZhengShuShuZuLei& widths, ZhengShuShuZuLei& heights, int32_t& totalHeight, CWConstString text);
// The same without a canvas and without the per-line results.
int32_t MeasureTextLines(CWConstString text, CWString& fontDescription, int32_t& totalHeight);

// Empties the three measuring caches (tests).
void ClearTextMeasureCaches();

// ---- Rectangles

// The window's outer (outer true) or client rectangle in screen coordinates; with
// relativeToParent and a parent window, relative to the same kind of rectangle of the parent.
// All zero without a window.
JuXingLei GetWindowRectInParent(const WindowControl& window, bool outer, bool relativeToParent);
// A rectangle object with the four values of a RECT.
JuXingLei RectangleFromRect(const RectValue& rect);
