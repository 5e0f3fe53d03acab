/*
 * Turns a button's state and settings into plain colours, a layout and drawn pixels.
 * ResolveButtonColours picks each colour from a per-state table, falling back to the normal state,
 * and maps the special values to real colours. LayOutButton places the picture or check mark and
 * the title lines from measured sizes. DrawButtonFace then paints a ButtonFace built from both
 * results, calling DrawButtonMark for the mark. The functions keep no state between calls.
 */
#include "components/button_face.h"

#include <algorithm>

namespace {
constexpr ColorRef kDefaultNormalBackground = 0xECECEC;
constexpr ColorRef kDefaultNormalText = 0x000000;

ColorRef TableValue(std::span<const ColorRef> table, int32_t state)
{
    // A negative or out-of-range state reads as kSameAsNormalState, so a short table falls back to
    // its normal entry.
    return state >= 0 && static_cast<size_t>(state) < table.size() ? table[static_cast<size_t>(state)]
                                                                     : kSameAsNormalState;
}

// The state's own value, else the normal state's, else the fallback.
ColorRef StateValue(std::span<const ColorRef> table, int32_t state, ColorRef fallback)
{
    // Example: background table {0x112233, -2, -2, -2} in the hover state gives -2, then the
    // normal 0x112233; an empty table gives the fallback.
    ColorRef value = TableValue(table, state);
    if (value == kSameAsNormalState)
        value = TableValue(table, kButtonNormal);
    return value == kSameAsNormalState ? fallback : value;
}

bool StandsForSystemFace(ColorRef value)
{
    return value == kSystemButtonFaceValue || value == kButtonFaceColour || value == kSameAsNormalState;
}

// 0xFF000000 becomes the base colour, -1 (also as the base colour) the system button face.
ColorRef PlainColour(ColorRef value, ColorRef baseColour)
{
    if (value == kButtonFaceColour)
        value = baseColour;
    // Other values lose their top byte, so 0x01ABCDEF becomes 0xABCDEF. Example: 0xFF000000 with
    // base 0x123456 gives 0x123456, and with base -1 the system face.
    return StandsForSystemFace(value) ? kSystemButtonFace : (value & 0xFFFFFF);
}
} // namespace

ButtonColours ResolveButtonColours(int32_t state, bool checkable, bool checked, std::span<const ColorRef> textColours,
                                   std::span<const ColorRef> backgroundColours, std::span<const ColorRef> borderColours,
                                   ColorRef baseColour)
{
    ButtonColours colours;
    colours.drawState = state;
    colours.markState = state;
    if (checkable && checked) {
        // markState stays hover while hovered, so a checked mark can still show its hover outline;
        // only the normal state moves to pressed for the mark.
        if (state == kButtonNormal || state == kButtonHover)
            colours.drawState = kButtonPressed;
        if (state == kButtonNormal)
            colours.markState = kButtonPressed;
    }
    const int32_t s = colours.drawState;
    colours.background = PlainColour(StateValue(backgroundColours, s, kDefaultNormalBackground), baseColour);
    colours.text = PlainColour(StateValue(textColours, s, kDefaultNormalText), baseColour);
    // The fallback is the text colour already resolved, so a border left at -2 in every state
    // matches the drawn text.
    colours.border = PlainColour(StateValue(borderColours, s, colours.text), baseColour);
    return colours;
}

bool TitleHasLineBreak(CWConstString title) { return title.find_first_of(u"\r\n") != CWConstString::npos; }

WeiTuDuiXiangLei BrightenPicture(const WeiTuDuiXiangLei& picture, int32_t brightness)
{
    const int depth = picture.GetBitsPerPixel();
    if (picture.IsEmpty() || (depth != 24 && depth != 32))
        return picture;
    const int amount = std::clamp(brightness, -255, 255);
    const int width = picture.GetWidth(), height = picture.GetHeight();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    auto channel = [amount](uint32_t argb, int shift) {
        // Example with amount 20: pixel 0x80FF1000 gives red 255 (275 clamped), green 36, blue 20
        // and alpha 0x80.
        return static_cast<uint8_t>(std::clamp(static_cast<int>((argb >> shift) & 0xFF) + amount, 0, 255));
    };
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = picture.GetPixelArgb(x, y);
            rgba[at++] = channel(argb, 16);
            rgba[at++] = channel(argb, 8);
            rgba[at++] = channel(argb, 0);
            rgba[at++] = static_cast<uint8_t>(argb >> 24);
        }
    }
    return WeiTuDuiXiangLei::FromRgba(width, height, rgba.data());
}

ButtonLayout LayOutButton(const ButtonLayoutInput& input)
{
    ButtonLayout layout;
    for (const SizeI& line : input.titleLines) {
        // The title block is as wide as its widest line and as high as the lines' heights summed;
        // lineSpacing is not included here.
        layout.titleWidth = std::max(layout.titleWidth, line.width);
        layout.titleHeight += line.height;
    }
    const int tw = layout.titleWidth, th = layout.titleHeight;
    const int cw = input.clientWidth, ch = input.clientHeight;

    int side = input.pictureWidth;
    if (input.mark && input.markSizeMode == 1)
        side = ch - input.gap;
    else if (input.mark && input.markSizeMode == 2)
        side = th != 0 ? th : input.iconSize;
    layout.side = std::max(side, 0);
    layout.drawMark = input.mark && layout.side > 0;
    // A picture is drawn only without a mark and needs a positive height as well as width; a mark
    // needs only a positive side.
    layout.drawPicture = !input.mark && layout.side > 0 && input.pictureHeight > 0;
    const bool hasPart = layout.drawMark || layout.drawPicture;
    if (!hasPart)
        layout.side = 0;

    const int gapBeforeTitle = tw > 0 ? input.gap : 0;
    // Example: client width 100, title width 40, side 16, gap 5 gives (100-5-40-16)/2 = 19; never
    // less than margin.
    layout.contentX = input.centred ? std::max((cw - gapBeforeTitle - tw - layout.side) / 2, input.margin) : input.margin;
    const int x = layout.contentX;
    if (layout.drawMark) {
        const int y = (ch - layout.side) / 2;
        layout.markRect = JuXingLei(x, y, x + layout.side, y + layout.side);
    } else if (layout.drawPicture) {
        const int y = (ch - input.pictureHeight) / 2;
        layout.pictureRect = JuXingLei(x, y, x + input.pictureWidth, y + input.pictureHeight);
    }

    if (tw <= 0)
        return layout;
    int tx = input.centred ? std::max((cw - tw) / 2, input.margin) : input.margin;
    // With a picture or mark the title follows it after the gap, so centring then comes only from
    // contentX; in the example above the title starts at 19+16+5 = 40.
    if (hasPart)
        tx = x + layout.side + input.gap;
    int ty = (ch - th) / 2;
    for (const SizeI& line : input.titleLines) {
        // With centreLines, a 30-wide line in a 40-wide title starts 5 pixels right of tx.
        layout.lineOrigins.push_back({input.centreLines ? tx + (tw - line.width) / 2 : tx, ty});
        ty += line.height + input.lineSpacing;
    }
    return layout;
}

void DrawButtonMark(painter& canvas, int x, int y, int side, const ButtonMarkLook& look)
{
    if (side <= 0)
        return;
    const ColorRef outline = look.hovered ? kMarkHoverColour : kMarkColour;
    if (!look.round) {
        canvas.SetPen(painter::kPenSolid, 1, outline);
        canvas.SetBrushColour(kMarkFill);
        canvas.DrawRectangle(x, y, x + side, y + side);
        if (look.checked) {
            // The inner square's pen is the canvas background, which leaves a face-coloured line
            // between the outline and the filled square.
            canvas.SetPen(painter::kPenSolid, 1, canvas.GetBackgroundColour());
            canvas.SetBrushColour(kMarkHoverColour);
            canvas.DrawRectangle(x + look.inset, y + look.inset, x + side - look.inset, y + side - look.inset);
        }
        return;
    }
    // The ring's one-pixel stroke is centred on the square's outermost pixels, so the whole
    // mark stays inside [x, x + side) and nothing else of the face is touched.
    canvas.StrokeEllipse(x + 0.5, y + 0.5, side - 1.0, side - 1.0, outline, 1.0, true);
    canvas.FillEllipse(x + 1.0, y + 1.0, side - 2.0, side - 2.0, kMarkFill, true);
    if (look.checked) {
        // Example: side 13, inset 2, ringWidth 1 gives a dot 3 pixels in and 7 across.
        const int dot = look.inset + look.ringWidth;
        canvas.FillEllipse(x + dot, y + dot, side - 2.0 * dot, side - 2.0 * dot, kMarkHoverColour, true);
    }
}

void DrawButtonFace(painter& canvas, const ButtonFace& face)
{
    canvas.SetBackgroundColour(face.colours.background);
    canvas.ClearPainter();
    canvas.SetTextColour(face.colours.text);
    canvas.SetTextBackground(kNoColour);
    const bool hasPicture = face.picture != nullptr && !face.picture->IsEmpty();
    const auto mode = face.opaquePicture ? painter::BitmapMode::Opaque : painter::BitmapMode::AlphaBlend;
    // A stretched picture replaces the whole face: no border, mark or title is drawn, and without
    // a picture only the cleared background remains.
    if (face.stretchPicture) {
        if (hasPicture)
            canvas.DrawBitmap(*face.picture, 0, 0, face.width, face.height, mode);
        return;
    }

    canvas.SetPen(painter::kPenSolid, 1, face.colours.border);
    canvas.SetBrushColour(kNoColour);
    canvas.DrawRectangle(0, 0, face.width, face.height);

    const ButtonLayout& layout = face.layout;
    if (layout.drawMark) {
        DrawButtonMark(canvas, layout.markRect.left, layout.markRect.top, layout.side, face.mark);
    } else if (layout.drawPicture && hasPicture) {
        const JuXingLei& at = layout.pictureRect;
        canvas.DrawBitmap(*face.picture, at.left, at.top, at.Width(), at.Height(), mode);
    }

    if (face.titleLines == nullptr)
        return;
    // Drawing stops at the shorter of the title lines and the computed origins, so a layout made
    // from a different line count never indexes past either.
    const size_t count = std::min(face.titleLines->size(), layout.lineOrigins.size());
    for (size_t i = 0; i < count; ++i)
        canvas.DrawPainterText(layout.lineOrigins[i].x, layout.lineOrigins[i].y, (*face.titleLines)[i]);
}
