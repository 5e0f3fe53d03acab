// Construction, properties and painting of ChengFengAnNiu1; its input is in button_input.cpp.
#include "components/drawn_button.h"

#include "commandset/font_description.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "framework/ui/svg_render.h"
#include "pinyin/builtin_tables.h"

namespace {
// Design pixels, passed through ScaleByDpi to SetTooltipStyle in CreateChildren.
constexpr int kTipMargin = 3;
} // namespace

ChengFengAnNiu1::ChengFengAnNiu1()
{
    // The hidden canvas is only drawn on; its picture reaches the screen through CopyPainterImage
    // into displayCanvas in RedrawButton.
    hiddenCanvas.SetControlVisible(false);
    hiddenCanvas.SetControlFont(kDefaultFontDescription);
    // The tab stop comes once the button has been created (unless noFocus is set).
    displayCanvas.SetTabStop(false);
}

ChengFengAnNiu1::~ChengFengAnNiu1() { receiver.Detach(); }

void ChengFengAnNiu1::ConstructButton()
{
    ResetObject();
    // Clears the hover picture derived from the old normal picture, so it is not reused.
    derivedHover = {};
    if (HasWindow()) {
        // Canvases are sized only with a window; without one, CreateChildren sizes them later.
        FitCanvasesToClient();
        RedrawButton();
    }
}

void ChengFengAnNiu1::CopyButtonProperties(const ChengFengAnNiu1& source)
{
    // A failed assignment leaves the button and its canvases untouched.
    if (!AssignObject(source))
        return;
    derivedHover = {};
    if (HasWindow()) {
        // The copied canvases carry the source's picture size; they follow this button's size.
        FitCanvasesToClient();
        // The tab stop follows the copied noFocus.
        displayCanvas.SetTabStop(noFocus == 0);
        RedrawButton();
    }
}

void ChengFengAnNiu1::DestroyButton()
{
    // Hover tracking is stopped while the window still exists; an interval of 0 is also what
    // EndHover sets.
    hoverWatch.Stop();
    hoverTimer.SetTimerInterval(0);
    for (WeiTuDuiXiangLei& picture : pictures)
        picture.Reset();
    derivedHover = {};
    // A new window paints again from its first shown event.
    shown = 0;
    DestroyControlWindow();
}

// ---- Window and children

void ChengFengAnNiu1::CreateChildren()
{
    SetTooltipStyle(kTipTextColour, ScaleByDpi(kTipMargin));
    AddChildControl(hiddenCanvas, 0, 0, 0, 0);
    AddChildControl(hoverTimer, 0, 0, 0, 0);
    AddChildControl(displayCanvas, 0, 0, 0, 0);
    // Sizes both canvases to the client area as soon as they exist.
    FitCanvasesToClient();
}

void ChengFengAnNiu1::FitCanvasesToClient()
{
    // Both canvases cover the whole client area from (0, 0), so the copy from hidden to display is
    // pixel for pixel.
    const int width = GetClientWidth(), height = GetClientHeight();
    for (painter* canvas : {&hiddenCanvas, &displayCanvas}) {
        canvas->MoveControl(0, 0, width, height);
        // A canvas whose window size did not change keeps its picture; make sure it fits.
        canvas->SetSurfaceSize(width, height);
    }
}

void ChengFengAnNiu1::RaiseCreated()
{
    // Font, icon size and SVG pictures are set up before the base class raises Created.
    ApplyStoredFont();
    ZuJianBuJuQi::RaiseCreated();
}

void ChengFengAnNiu1::RaiseResized(int clientWidth, int clientHeight)
{
    // A client width or height of 0 leaves the canvases at their last size and skips the repaint;
    // the base event is raised either way.
    if (HasWindow() && clientWidth != 0 && clientHeight != 0) {
        FitCanvasesToClient();
        RedrawButton();
    }
    ZuJianBuJuQi::RaiseResized(clientWidth, clientHeight);
}

void ChengFengAnNiu1::RaiseShownOrHidden(bool isShown)
{
    // Only the first shown event sets shown and paints; later show or hide events change nothing
    // here until DestroyButton sets shown back to 0.
    if (isShown && shown == 0) {
        shown = 1;
        RedrawButton();
    }
    ZuJianBuJuQi::RaiseShownOrHidden(isShown);
}

void ChengFengAnNiu1::ApplyStoredFont()
{
    // An empty description keeps the canvas's font, which the constructor set to the default.
    if (!fontDescription.empty())
        hiddenCanvas.SetControlFont(fontDescription);
    // Measured before the pictures are rendered, since LoadButtonIcon falls back on iconSize when
    // no design size is set.
    MeasureIconSize();
    ReloadButtonImages(true);
    displayCanvas.SetTabStop(noFocus == 0);
}

void ChengFengAnNiu1::MeasureIconSize()
{
    // Measured in the canvas's own font: that is what it draws with, and the cache key must say so.
    iconSize = MeasureTextHeight(hiddenCanvas, GlyphSampleText, hiddenCanvas.GetControlFont());
}

// ---- Actions

void ChengFengAnNiu1::SetButtonFont(CWConstString description)
{
    // Without a window only the description is stored; ApplyStoredFont applies it when the window
    // is created.
    if (!HasWindow()) {
        fontDescription = CWString(description);
        return;
    }
    if (!description.empty()) {
        fontDescription = CWString(description);
        hiddenCanvas.SetControlFont(fontDescription);
    }
    MeasureIconSize();
    // SVG pictures are rendered again only when their size comes from iconSize, that is when
    // either design size is 0.
    if (iconWidth == 0 || iconHeight == 0)
        ReloadButtonImages(true);
    RedrawButton();
}

void ChengFengAnNiu1::ReloadButtonImages(bool noRepaint)
{
    // Only states with both a source and a picture slot are visited; a state with an empty source
    // keeps its picture.
    const size_t count = std::min(svgSources.size(), pictures.size());
    for (size_t i = 0; i < count; ++i)
        if (!svgSources[i].empty())
            LoadButtonIcon(svgSources[i], pictures[i], true);
    if (!noRepaint)
        RedrawButton();
}

int ChengFengAnNiu1::IconFormat() const { return iconBackground == 0 ? kImageFormatPng : kImageFormatBmp; }

void ChengFengAnNiu1::RenderIconsAhead() const
{
    // Both design sizes must be positive, otherwise the size comes from iconSize, which needs the
    // window's font.
    if (iconWidth <= 0 || iconHeight <= 0)
        return;
    const size_t count = std::min(svgSources.size(), pictures.size());
    for (size_t i = 0; i < count; ++i)
        DrawSvgIconAhead(svgSources[i], iconWidth, iconHeight, IconFormat(), false, iconBackground);
}

void ChengFengAnNiu1::LoadButtonIcon(ByteBuffer& svg, WeiTuDuiXiangLei& picture, bool noRepaint)
{
    // Set to 0 on every call, even without a window, so a loaded icon is not drawn opaque unless
    // pictureOperation is set again.
    pictureOperation = 0;
    if (!HasWindow())
        return;
    // iconWidth 24 with iconHeight 0 is not a design size, so the icon is rendered at iconSize x
    // iconSize.
    const bool designSize = iconWidth != 0 && iconHeight != 0;
    const int width = designSize ? iconWidth : iconSize;
    const int height = designSize ? iconHeight : iconSize;
    if (width <= 0 || height <= 0) {
        // Nothing to render at (and no failed record for the cache): the picture stays empty.
        picture.Reset();
    } else {
        picture.LoadFromBytes(DrawSvgIcon(0, svg, width, height, IconFormat(), !designSize, iconBackground));
    }
    if (!noRepaint)
        RedrawButton();
}

void ChengFengAnNiu1::SetButtonImageData(const ByteBuffer& bytes)
{
    // The picture list gets exactly one slot per state before the normal slot is written.
    pictures.resize(kButtonStateCount);
    pictures[kButtonNormal].LoadFromBytes(bytes);
    RedrawButton();
}

void ChengFengAnNiu1::SetButtonImageResource(int32_t id)
{
    pictures.resize(kButtonStateCount);
    pictures[kButtonNormal] = LoadAppResource(id);
    RedrawButton();
}

void ChengFengAnNiu1::SetButtonTitle(CWConstString title)
{
    hiddenCanvas.SetControlText(title);
    // multiLine follows the title.
    multiLine = TitleHasLineBreak(title) ? 1 : 0;
    RedrawButton();
}

void ChengFengAnNiu1::SetButtonToolTip(CWConstString text)
{
    toolTip = CWString(text);
    displayCanvas.SetControlTip(toolTip);
}

// ---- Painting

const WeiTuDuiXiangLei& ChengFengAnNiu1::DerivedHoverPicture()
{
    const WeiTuDuiXiangLei& normal = pictures[kButtonNormal];
    // Derived again only when the brightness or the normal picture changed; otherwise the stored
    // picture is returned.
    if (derivedHover.brightness != hoverBrightness || !(derivedHover.from == normal)) {
        derivedHover.picture = BrightenPicture(normal, hoverBrightness);
        derivedHover.brightness = hoverBrightness;
    }
    // Sharing the normal picture's pixels makes the next comparison a pointer comparison.
    derivedHover.from = normal;
    return derivedHover.picture;
}

const WeiTuDuiXiangLei& ChengFengAnNiu1::PictureForState(int32_t drawState)
{
    // Resizing first makes every state index valid, even after an owner changed the list's length.
    pictures.resize(kButtonStateCount);
    const WeiTuDuiXiangLei& normal = pictures[kButtonNormal];
    // A hover picture is derived only when brightening is on, no hover picture is set and a normal
    // one exists.
    if (drawState == kButtonHover && hoverBrightness != 0 && pictures[kButtonHover].IsEmpty() && !normal.IsEmpty())
        return DerivedHoverPicture();
    // Out-of-range states and empty state pictures fall back to the normal picture, which may
    // itself be empty.
    if (drawState < 0 || drawState >= kButtonStateCount || pictures[static_cast<size_t>(drawState)].IsEmpty())
        return normal;
    return pictures[static_cast<size_t>(drawState)];
}

ButtonLayout ChengFengAnNiu1::LayOutFace(const WeiTuDuiXiangLei* picture, const WenBenShuZuLei& lines)
{
    ButtonLayoutInput input;
    input.clientWidth = GetClientWidth();
    input.clientHeight = GetClientHeight();
    if (!lines.empty()) {
        // A copy, because MeasureTextLines may write the default description into it.
        CWString font = hiddenCanvas.GetControlFont();
        WenBenShuZuLei measured = lines;
        ZhengShuShuZuLei widths, heights;
        int32_t totalHeight = 0;
        // The empty text makes MeasureTextLines measure the given lines rather than split a text.
        MeasureTextLines(hiddenCanvas, font, measured, widths, heights, totalHeight, u"");
        // Widths and heights have one entry per line, paired by index.
        for (size_t i = 0; i < widths.size() && i < heights.size(); ++i)
            input.titleLines.push_back({widths[i], heights[i]});
    }
    input.mark = checkStyle != 0 && markSizeMode != 0;
    input.markSizeMode = markSizeMode;
    input.iconSize = iconSize;
    if (picture != nullptr && !picture->IsEmpty()) {
        input.pictureWidth = pictureWidth != 0 ? pictureWidth : picture->GetWidth();
        input.pictureHeight = pictureHeight != 0 ? pictureHeight : picture->GetHeight();
    }
    input.centred = centred != 0;
    input.centreLines = centreLines != 0;
    input.gap = ScaleByDpi(gap);
    input.margin = ScaleByDpi(margin);
    // The scale truncated: 1 pixel at scales 1.0 to 1.99, 2 at 2.0.
    input.lineSpacing = static_cast<int>(GetCachedDpiScale());
    return LayOutButton(input);
}

void ChengFengAnNiu1::RedrawButton()
{
    // Nothing is painted before the first shown event, while redraw is off or without a window.
    if (shown == 0 || redrawEnabled == 0 || !HasWindow())
        return;
    ButtonFace face;
    face.width = GetClientWidth();
    face.height = GetClientHeight();
    face.colours = ResolveButtonColours(state, checkStyle != 0, checked != 0, textColours, backgroundColours,
                                        borderColours, baseColour);
    const bool mark = checkStyle != 0 && markSizeMode != 0;
    // With a check mark no picture is drawn.
    face.picture = mark ? nullptr : &PictureForState(face.colours.drawState);
    face.stretchPicture = stretchPicture != 0;
    face.opaquePicture = pictureOperation != 0;

    const CWString title = GetButtonTitle();
    WenBenShuZuLei lines;
    if (!title.empty())
        lines = SplitTextLines(title);
    // A stretched picture fills the face, so no layout is computed.
    if (!face.stretchPicture)
        face.layout = LayOutFace(face.picture, lines);
    face.titleLines = &lines;
    face.mark.round = roundMark != 0;
    face.mark.checked = checked != 0;
    face.mark.hovered = face.colours.markState == kButtonHover;
    // 2 x scale truncated: 2 at 1.0, 3 at 1.5.
    face.mark.inset = static_cast<int>(2 * GetCachedDpiScale());
    face.mark.ringWidth = ScaleByDpi(1);

    // The whole face is drawn on the hidden canvas first, then copied to the visible canvas in one
    // step.
    DrawButtonFace(hiddenCanvas, face);
    hiddenCanvas.CopyPainterImage(displayCanvas);
}

// The explicit instantiation that the header's extern template declaration refers to.
template class Object<ChengFengAnNiu1, ZuJianBuJuQi>;
