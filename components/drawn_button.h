#pragma once
// ChengFengAnNiu1: the drawn push button of the main window, the banner, the tag panel and the
// dialogs. A picture (an SVG rendered at the icon size, or a bitmap) and a one- or multi-line
// title on a coloured, bordered face whose colours follow four states (normal, hover, pressed,
// disabled), optionally with a square or round check mark.
//
// Children, created with the window in this order (101, 102, 103): a hidden painter on which
// every paint is drawn, the 50 ms hover-poll timer, and the visible painter that shows a copy
// of the hidden one and receives the mouse and the keyboard. Owners set the public properties
// directly and call RedrawButton afterwards; the setters below repaint by themselves.
//
// Input (button_input.cpp) changes state; RedrawButton only reads it. A handler bound to
// one of the events may destroy the button (DestroyButton hides its window now and deletes it
// once dispatch has unwound; deleting the object itself is also safe): the input code touches
// nothing of the button after an event whose handler made it go away.
//
// Main thread only. A button with a window lives in stable storage (its handlers hold `this`).

#include "components/button_face.h"
#include "framework/ui/container.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/painter.h"
#include "framework/ui/pointer_watch.h"
#include "framework/ui/window_timer.h"

#include <cstdint>
#include <memory>
#include <vector>

class ChengFengAnNiu1 : public Object<ChengFengAnNiu1, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "ChengFengAnNiu1";

    // ---- Construction
    // The defaults below; the child controls are created with the window.
    ChengFengAnNiu1();
    ChengFengAnNiu1(const ChengFengAnNiu1&) = default;
    ChengFengAnNiu1& operator=(const ChengFengAnNiu1&) = default;
    // Detaches the button's own handlers first: nothing reaches a half-destroyed button.
    ~ChengFengAnNiu1() override;

    // Every property and child setting back to its default (the constructor's work).
    void ConstructButton();
    // Copies every property and child setting of source; pictures are shared until changed.
    void CopyButtonProperties(const ChengFengAnNiu1& source);
    // Stops the hover poll, releases the pictures and destroys the window: hidden at once,
    // deleted once the event being dispatched has unwound, so a handler may call it.
    void DestroyButton();

    // ---- Properties (set directly, then RedrawButton)
    int32_t noFocus = 0;            // nonzero: the display canvas takes no tab stop
    int32_t state = kButtonNormal;  // 0 normal, 1 hover, 2 pressed, 3 disabled (owner only)
    CWString toolTip;               // see SetButtonToolTip
    int32_t centred = 1;            // picture and title centred as one block; 0: from the margin
    CWString fontDescription;       // empty: the hidden canvas keeps its font
    int32_t multiLine = 0;          // set by SetButtonTitle
    int32_t roundMark = 0;          // 1: the check mark is a circle
    int32_t checkStyle = 0;         // nonzero: checkable (mark and checked colours)
    int32_t markSizeMode = 0;       // with checkStyle: 1 button height - gap, 2 title height, 0 no mark
    int32_t checked = 0;            // toggled by every click
    int32_t hoverBrightness = 0;    // nonzero: a missing hover picture is the normal one brightened
    int32_t redrawEnabled = 1;      // 0: painting is skipped
    int32_t pictureWidth = 0;       // nonzero: the picture is drawn this wide
    int32_t pictureHeight = 0;      // nonzero: the picture is drawn this high
    int32_t shown = 0;              // set by the first shown event; no painting before
    int32_t pressSeen = 0;          // a press arrived as a button-down since the last release
    int32_t displayHasFocus = 0;
    int64_t lastPressTime = 0;      // GetTickCount64 of the last press
    int32_t hoverX = 0;             // hover reference: position in the button ...
    int32_t hoverY = 0;
    int32_t hoverCursorX = 0;       // ... and the cursor on the screen when the hover began
    int32_t hoverCursorY = 0;
    int32_t stretchPicture = 0;     // nonzero: the face is the picture stretched over the button
    int32_t gap = 5;                // design pixels between picture and title
    int32_t margin = 5;             // design pixels: smallest left offset of the content
    int32_t centreLines = 1;        // multi-line titles: each line centred in the block
    int32_t pictureOperation = 0;   // nonzero: the picture is drawn opaque (reset by LoadButtonIcon)
    ColorRef baseColour = kSystemButtonFaceValue; // what 0xFF000000 stands for; -1 the button face
    int32_t iconHeight = 0;         // design pixels of SVG pictures (used with iconWidth)
    int32_t iconWidth = 0;
    ColorRef iconBackground = 0;    // 0: SVG pictures as PNG on transparent; else BMP on this colour
    int32_t iconSize = 0;           // pixels: height of GlyphSampleText in the button's font
    // Per state (normal, hover, pressed, disabled).
    std::vector<ByteBuffer> svgSources = std::vector<ByteBuffer>(kButtonStateCount);
    std::vector<WeiTuDuiXiangLei> pictures = std::vector<WeiTuDuiXiangLei>(kButtonStateCount);
    std::vector<ColorRef> textColours{0x000000, 0x0000FF, kSameAsNormalState, 0xC0C0C0};
    std::vector<ColorRef> backgroundColours{0xECECEC, 0xFBF1E5, 0xFBF1E5, kSameAsNormalState};
    std::vector<ColorRef> borderColours{0xC0C0C0, 0xDB8417, kSameAsNormalState, kSameAsNormalState};

    // ---- Child controls
    painter hiddenCanvas;  // keeps the title as its text
    timer1 hoverTimer;     // a tick checks the cursor against the hover reference; never started here
    painter displayCanvas;

    // ---- Events (sender first; a binding's own value travels in its handler)
    EventBinding<ChengFengAnNiu1&, int, int, int> MouseEntered; // every move over it: x, y, modifiers
    EventBinding<ChengFengAnNiu1&> BeforeClick;                 // 1 cancels the click
    EventBinding<ChengFengAnNiu1&> Clicked;
    EventBinding<ChengFengAnNiu1&> DoubleClicked;
    EventBinding<ChengFengAnNiu1&> MouseReleased;               // the right button, released over it
    EventBinding<ChengFengAnNiu1&, int, int> KeyPressed;        // key code, modifiers (0xE000)
    // The inherited MouseMoved (x, y, modifiers) follows MouseEntered on every move.

    // ---- Actions
    // Stores the description; with a window applies it (an empty one keeps the font), measures
    // the icon size again, renders the SVG pictures again when the icon size is theirs, repaints.
    void SetButtonFont(CWConstString description);
    // For every state with an SVG source: LoadButtonIcon; repaints unless noRepaint.
    void ReloadButtonImages(bool noRepaint);
    // Starts rendering, on the SVG renderer's thread, the SVG pictures that the window's creation
    // will render at iconWidth x iconHeight design pixels; without both set there is nothing to
    // start (the icon size comes from the window's font).
    void RenderIconsAhead() const;
    // With a window: renders svg (or the picture of resource 0 when empty) through the icon
    // cache at iconWidth x iconHeight design pixels when both are set, else at iconSize pixels,
    // into picture; repaints unless noRepaint. Without a window nothing is rendered: the sources
    // are rendered when the window is created.
    void LoadButtonIcon(ByteBuffer& svg, WeiTuDuiXiangLei& picture, bool noRepaint);
    // The normal picture from image-file bytes / from the program's image resource; repaints.
    void SetButtonImageData(const ByteBuffer& bytes);
    void SetButtonImageResource(int32_t id);
    CWString GetButtonTitle() const { return hiddenCanvas.GetControlText(); }
    // Stores the title (lines break at CR LF, CR or LF), sets multiLine, repaints.
    void SetButtonTitle(CWConstString title);
    const CWString& GetButtonToolTip() const { return toolTip; }
    // Also the display canvas's tip; empty removes it.
    void SetButtonToolTip(CWConstString text);
    // Paints the face for the current state and mark (once shown, with redraw enabled and a window).
    void RedrawButton();

    // ---- Input handlers (bound to both canvases and the timer when the window is created)
    // Each returns false when an event handler destroyed the button (then nothing was touched).
    bool ButtonClick();
    bool ButtonRelease(bool clickAllowed);
    bool ButtonRightPress();
    bool ButtonRightRelease();
    bool ButtonDoubleClick();
    bool ButtonMouseMove(int x, int y, int modifiers);
    // Ends the hover (and a press) once the cursor is outside the button.
    void PollButtonHover();
    void ButtonFocusChanged(const WindowControl& sender, bool hasFocus);
    bool ButtonKeyDown(const WindowControl& sender, int virtualKey, int modifiers);

    static constexpr auto Fields()
    {
        using C = ChengFengAnNiu1;
        return std::tuple{
            CF_FIELD(C, noFocus),          CF_FIELD(C, state),           CF_FIELD(C, toolTip),
            CF_FIELD(C, centred),          CF_FIELD(C, fontDescription), CF_FIELD(C, multiLine),
            CF_FIELD(C, roundMark),        CF_FIELD(C, checkStyle),      CF_FIELD(C, markSizeMode),
            CF_FIELD(C, checked),          CF_FIELD(C, hoverBrightness), CF_FIELD(C, redrawEnabled),
            CF_FIELD(C, pictureWidth),     CF_FIELD(C, pictureHeight),   CF_FIELD(C, shown),
            CF_FIELD(C, pressSeen),        CF_FIELD(C, displayHasFocus), CF_FIELD(C, lastPressTime),
            CF_FIELD(C, hoverX),           CF_FIELD(C, hoverY),          CF_FIELD(C, hoverCursorX),
            CF_FIELD(C, hoverCursorY),     CF_FIELD(C, stretchPicture),  CF_FIELD(C, gap),
            CF_FIELD(C, margin),           CF_FIELD(C, centreLines),     CF_FIELD(C, pictureOperation),
            CF_FIELD(C, baseColour),       CF_FIELD(C, iconHeight),      CF_FIELD(C, iconWidth),
            CF_FIELD(C, iconBackground),   CF_FIELD(C, iconSize),        CF_FIELD(C, svgSources),
            CF_FIELD(C, pictures),         CF_FIELD(C, textColours),     CF_FIELD(C, backgroundColours),
            CF_FIELD(C, borderColours),    CF_FIELD(C, hiddenCanvas),    CF_FIELD(C, hoverTimer),
            CF_FIELD(C, displayCanvas)};
    }

protected:
    void CreateChildren() override;
    void BindEvents() override;
    // The button's own work on these container events comes first; the events stay free for owners.
    void RaiseCreated() override;
    void RaiseResized(int clientWidth, int clientHeight) override;
    void RaiseShownOrHidden(bool isShown) override;

private:
    // Lets the input code see whether an event handler destroyed the button. A copy gets its own.
    struct LifeToken {
        std::shared_ptr<int> token = std::make_shared<int>(0);
        LifeToken() = default;
        LifeToken(const LifeToken&) {}
        LifeToken& operator=(const LifeToken&) { return *this; }
    };
    // The hover picture derived from a normal picture, with what it was derived from, so that a
    // new normal picture or brightness derives it again.
    struct DerivedHover {
        WeiTuDuiXiangLei from;
        int32_t brightness = 0;
        WeiTuDuiXiangLei picture;
    };

    // The button's window reported what may end the hover (see PointerLeaveWatch).
    void CheckHoverLeave(bool leftWindow);
    void EndHover();
    void ApplyStoredFont();
    void MeasureIconSize();
    void FitCanvasesToClient();
    const WeiTuDuiXiangLei& PictureForState(int32_t drawState);
    const WeiTuDuiXiangLei& DerivedHoverPicture();
    // SVG pictures become PNG on a transparent background, or BMP on iconBackground.
    int IconFormat() const;
    ButtonLayout LayOutFace(const WeiTuDuiXiangLei* picture, const WenBenShuZuLei& lines);
    std::weak_ptr<int> Alive() const { return life.token; }

    EventReceiverRef receiver;
    LifeToken life;
    DerivedHover derivedHover;
    // While hovered: the window tells when the pointer leaves; nothing runs while it rests.
    PointerLeaveWatch hoverWatch;
};
extern template class Object<ChengFengAnNiu1, ZuJianBuJuQi>;
