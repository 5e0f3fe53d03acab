/*
 * Measures text through process-wide caches. FontIndexFor gives each font description one slot,
 * used by both the width and the height table, and TextKey hashes the text. MeasureCached returns
 * a cached value or measures once and stores both width and height. It measures on the caller's
 * canvas when that has a surface, else on a one-pixel scratch painter made on first need. Line
 * measuring splits the text with SplitTextLines and measures each line that way. The scale factor
 * is read from DpiScale once and kept, and GetWindowRectInParent turns a window's screen rectangle
 * into its parent's coordinates.
 */
#include "components/component_helpers.h"

#include "commandset/font_description.h"
#include "commandset/text_helpers.h"
#include "framework/ui/dpi.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_control.h"

#include <algorithm>

WenBenDaoZhengShuHaXiBiao FontCacheIndex;
ObjectArray<ChangZhengShuDaoZhengShuHaXiBiao> TextWidthTables;
ObjectArray<ChangZhengShuDaoZhengShuHaXiBiao> TextHeightTables;
double CachedDpiScale = 0.0;

double GetCachedDpiScale()
{
    // Zero means not read yet. A DpiScale of 0.8 is stored as 1.0, so scaled lengths never shrink,
    // and later DpiScale changes are ignored until CachedDpiScale is set back to 0.0.
    if (CachedDpiScale == 0.0)
        CachedDpiScale = DpiScale < 1.0 ? 1.0 : DpiScale;
    return CachedDpiScale;
}

// Truncates toward zero: at scale 1.5 a length of 3 gives 4 (4.5), and -3 gives -4.
int32_t ScaleByDpi(int32_t length) { return static_cast<int32_t>(length * GetCachedDpiScale()); }

namespace {
CWConstString EffectiveDescription(CWConstString description)
{
    return description.empty() ? CWConstString(kDefaultFontDescription) : description;
}

size_t FontIndexFor(CWConstString description)
{
    // try_emplace inserts only for a new description, so both tables grow in step and index i of
    // one always belongs to index i of the other.
    const auto [entry, added] = FontCacheIndex.try_emplace(CWString(description), 0);
    if (added) {
        TextWidthTables.emplace_back();
        TextHeightTables.emplace_back();
        // The new slot is the last element: the third description seen gets index 2.
        entry->second = static_cast<int32_t>(TextWidthTables.size()) - 1;
    }
    return static_cast<size_t>(entry->second);
}

// The hash covers text.size() x 2 bytes, every UTF-16 code unit of the text.
int64_t TextKey(CWConstString text) { return HashBytes64(text.data(), text.size() * sizeof(char16_t)); }

// A painter that exists only to measure: it gets a one-pixel surface, which is all font metrics
// need. Never destroyed, so that its font does not outlive the application object at exit.
painter*& ScratchSlot()
{
    static painter* scratch = nullptr;
    return scratch;
}

painter& ScratchPainter()
{
    painter*& scratch = ScratchSlot();
    // Kept for every later call; ClearTextMeasureCaches deletes it and empties the slot, so the
    // next call makes a fresh one.
    if (scratch == nullptr) {
        scratch = new painter();
        scratch->SetSurfaceSize(1, 1);
    }
    return *scratch;
}

// The text's size in the canvas's font, or in fontDescription's font without a canvas. A canvas
// without a surface (no window yet) is measured through the scratch painter in its own font.
SizeI MeasureOnce(const painter* canvas, CWConstString text, CWConstString fontDescription)
{
    // A canvas with a surface measures in its own current font, whatever description is passed.
    if (canvas != nullptr && canvas->HasSurface())
        return canvas->MeasurePainterText(text);
    painter& scratch = ScratchPainter();
    // The scratch font is replaced only when it differs, so repeated calls in one font reuse it.
    const CWString& wanted = canvas != nullptr ? canvas->GetControlFont() : CWString(fontDescription);
    if (scratch.GetControlFont() != wanted)
        scratch.SetControlFont(wanted);
    return scratch.MeasurePainterText(text);
}

enum class Dimension { Width, Height };

// The cache key ignores the canvas: a canvas form is cached under fontDescription although it
// measures in the canvas's font, so the two must agree.
int32_t MeasureCached(const painter* canvas, CWConstString text, CWConstString fontDescription, Dimension dimension)
{
    // An empty description and an explicit default description name the same slot.
    const CWConstString description = EffectiveDescription(fontDescription);
    const size_t index = FontIndexFor(description);
    const int64_t key = TextKey(text);
    // Only the requested dimension is looked up, but a miss fills both tables, so a later query of
    // the other dimension for the same text and font is a hit.
    auto& table = (dimension == Dimension::Width ? TextWidthTables : TextHeightTables)[index].entries;
    if (const auto found = table.find(key); found != table.end())
        return found->second;
    const SizeI size = MeasureOnce(canvas, text, description);
    // Nothing was measured (no application object): a later call should measure for real.
    if (size.width == 0 && size.height == 0)
        return 0;
    // Both values come from one measurement and are stored under the same key.
    TextWidthTables[index].entries[key] = size.width;
    TextHeightTables[index].entries[key] = size.height;
    return dimension == Dimension::Width ? size.width : size.height;
}

void FillDefaultDescription(CWString& fontDescription)
{
    // The default is written into the caller's text so that it names the slot used for caching.
    if (fontDescription.empty())
        fontDescription = kDefaultFontDescription;
}
} // namespace

int32_t MeasureTextWidth(const painter& canvas, CWConstString text, CWString& fontDescription)
{
    FillDefaultDescription(fontDescription);
    return MeasureCached(&canvas, text, fontDescription, Dimension::Width);
}

int32_t MeasureTextWidth(const painter& canvas, CWConstString text, CWConstString fontDescription)
{
    return MeasureCached(&canvas, text, fontDescription, Dimension::Width);
}

int32_t MeasureTextWidth(CWConstString text, CWString& fontDescription)
{
    FillDefaultDescription(fontDescription);
    return MeasureCached(nullptr, text, fontDescription, Dimension::Width);
}

int32_t MeasureTextWidth(CWConstString text, CWConstString fontDescription)
{
    return MeasureCached(nullptr, text, fontDescription, Dimension::Width);
}

int32_t MeasureTextHeight(const painter& canvas, CWConstString text, CWConstString fontDescription)
{
    return MeasureCached(&canvas, text, fontDescription, Dimension::Height);
}

int32_t MeasureTextHeight(CWConstString text, CWConstString fontDescription)
{
    return MeasureCached(nullptr, text, fontDescription, Dimension::Height);
}

WenBenShuZuLei SplitTextLines(CWConstString text)
{
    WenBenShuZuLei lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // A CR followed by LF skips the LF, so the pair ends one line: for "a" CR LF "b", "a" is
        // cut at i=1, i moves to 2, start becomes 3, and "b" is added after the loop.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The tail is always added: an empty text gives one empty line, and "a" LF gives "a" and an
    // empty line.
    lines.emplace_back(text.substr(start));
    return lines;
}

namespace {
int32_t MeasureLines(const painter* canvas, CWString& fontDescription, const WenBenShuZuLei& lines,
                     ZhengShuShuZuLei* widths, ZhengShuShuZuLei* heights, int32_t& totalHeight)
{
    FillDefaultDescription(fontDescription);
    // totalHeight is only added to, never reset; with no lines the result is 0.
    int32_t widest = 0;
    for (const CWString& line : lines) {
        const int32_t w = MeasureCached(canvas, line, fontDescription, Dimension::Width);
        const int32_t h = MeasureCached(canvas, line, fontDescription, Dimension::Height);
        if (widths != nullptr)
            widths->push_back(w);
        if (heights != nullptr)
            heights->push_back(h);
        totalHeight += h;
        widest = std::max(widest, w);
    }
    return widest;
}
} // namespace

int32_t MeasureTextLines(const painter& canvas, CWString& fontDescription, WenBenShuZuLei& lines,
                         ZhengShuShuZuLei& widths, ZhengShuShuZuLei& heights, int32_t& totalHeight, CWConstString text)
{
    // An empty text keeps the caller's lines and measures those.
    if (!text.empty())
        lines = SplitTextLines(text);
    return MeasureLines(&canvas, fontDescription, lines, &widths, &heights, totalHeight);
}

int32_t MeasureTextLines(CWConstString text, CWString& fontDescription, int32_t& totalHeight)
{
    // An empty text returns 0 at once and leaves fontDescription and totalHeight untouched, unlike
    // the canvas form.
    if (text.empty())
        return 0;
    return MeasureLines(nullptr, fontDescription, SplitTextLines(text), nullptr, nullptr, totalHeight);
}

void ClearTextMeasureCaches()
{
    // All three are cleared together, so the index and the two tables stay the same length.
    FontCacheIndex.clear();
    TextWidthTables.clear();
    TextHeightTables.clear();
    // The measuring painter keeps the fonts it made at the scale of their time; a test that
    // changes the scale and empties the caches must measure in fonts of the new scale.
    delete ScratchSlot();
    ScratchSlot() = nullptr;
}

JuXingLei GetWindowRectInParent(const WindowControl& window, bool outer, bool relativeToParent)
{
    // Without a window the rectangle is all zero.
    if (!window.HasWindow())
        return {};
    const auto rectOf = [outer](const WindowControl& control) {
        return outer ? control.GetWindowScreenRect() : control.GetClientScreenRect();
    };
    JuXingLei result = rectOf(window);
    const WindowControl* parent = window.GetParentControl();
    // A parent without a window leaves the result in screen coordinates.
    if (relativeToParent && parent != nullptr && parent->HasWindow()) {
        const JuXingLei base = rectOf(*parent);
        // A child at screen (120, 80) in a parent at (100, 50) gives left 20 and top 30; the
        // parent's rectangle is of the same kind (outer or client) as the child's.
        result = JuXingLei(result.left - base.left, result.top - base.top, result.right - base.left,
                           result.bottom - base.top);
    }
    return result;
}

JuXingLei RectangleFromRect(const RectValue& rect) { return JuXingLei(rect.left, rect.top, rect.right, rect.bottom); }
