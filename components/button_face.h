#pragma once
// The drawn button's face as plain functions: which colours a state shows, where the picture,
// the check mark and the title lines go, and the drawing itself on any painter. The button
// (drawn_button.h) gathers its properties into these arguments; tests call them on an image
// surface without a window.

#include "framework/ui/bitmap.h"
#include "framework/core/colour.h"
#include "framework/core/containers.h"
#include "framework/ui/painter.h"
#include "framework/core/rectangle.h"

#include <cstdint>
#include <span>
#include <vector>

// Button states; disabled is set only by the owner.
inline constexpr int32_t kButtonNormal = 0;
inline constexpr int32_t kButtonHover = 1;
inline constexpr int32_t kButtonPressed = 2;
inline constexpr int32_t kButtonDisabled = 3;
inline constexpr int kButtonStateCount = 4;

// Special values in the button's colour tables (besides kButtonFaceColour, 0xFF000000, which
// stands for the button's base colour).
inline constexpr ColorRef kSameAsNormalState = 0xFFFFFFFE;   // -2
inline constexpr ColorRef kSystemButtonFaceValue = 0xFFFFFFFF; // -1: the system button face

// The plain colours one paint of the button uses.
struct ButtonColours {
    int32_t drawState = kButtonNormal; // the state whose colours and picture are shown
    int32_t markState = kButtonNormal; // the state the check mark shows (hovered when 1)
    ColorRef background = 0;
    ColorRef text = 0;
    ColorRef border = 0;
    bool operator==(const ButtonColours&) const = default;
};

// Resolves the three colour tables (normal, hover, pressed, disabled) for a state. A checked,
// checkable button shows the pressed colours while normal or hovered. -2 takes the normal
// state's value (background 0xECECEC, text 0 and border the text colour when that is -2 too),
// -1 the system button face, 0xFF000000 the base colour (itself -1 for the button face).
ButtonColours ResolveButtonColours(int32_t state, bool checkable, bool checked, std::span<const ColorRef> textColours,
                                   std::span<const ColorRef> backgroundColours, std::span<const ColorRef> borderColours,
                                   ColorRef baseColour);

// True when the title holds a CR or an LF (it is then drawn line by line).
bool TitleHasLineBreak(CWConstString title);

// The hover picture derived from the normal one: brightness (clamped to -255..255) added to the
// red, green and blue of every pixel, each clamped to 0..255, alpha unchanged (the pixels are
// straight colour, so transparent stays transparent). Only 24- and 32-bit pictures are
// brightened; others come back unchanged.
WeiTuDuiXiangLei BrightenPicture(const WeiTuDuiXiangLei& picture, int32_t brightness);

// What the layout needs to know, all in pixels.
struct ButtonLayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    // Measured size of every title line, top to bottom; no lines or a widest line of 0 means no title.
    std::vector<SizeI> titleLines;
    bool mark = false;    // a check mark takes the picture's place
    int markSizeMode = 0; // 1: as high as the button minus the gap; 2: as high as the title
    int iconSize = 0;     // the mark's side in mode 2 when the title has no height
    int pictureWidth = 0; // drawn size of the picture; 0 when there is none
    int pictureHeight = 0;
    bool centred = true;     // picture and title centred as one block
    bool centreLines = true; // each line centred within the widest
    int gap = 5;             // between picture and title
    int margin = 5;          // smallest left offset of the content
    int lineSpacing = 1;     // added below each line of a multi-line title
};

struct ButtonLayout {
    int titleWidth = 0;  // the widest line
    int titleHeight = 0; // the sum of the lines' heights
    int contentX = 0;
    int side = 0; // width of the picture or side of the mark; 0 when neither is drawn
    bool drawMark = false;
    bool drawPicture = false;
    JuXingLei markRect;             // the mark's square
    JuXingLei pictureRect;          // where the picture goes, in its drawn size
    std::vector<PointI> lineOrigins; // top-left of each title line; empty without a title
    bool operator==(const ButtonLayout&) const = default;
};

ButtonLayout LayOutButton(const ButtonLayoutInput& input);

// How the check mark looks at one paint.
struct ButtonMarkLook {
    bool round = false;
    bool checked = false;
    bool hovered = false;
    int inset = 2;       // the checked square's inset, trunc(2 x scale)
    int ringWidth = 1;   // round mark: extra inset of the checked dot, one scaled pixel
};

inline constexpr ColorRef kMarkHoverColour = 0x6666FF;
inline constexpr ColorRef kMarkColour = 0xAD9EB1;
inline constexpr ColorRef kMarkFill = 0xFFFFFF;

// Draws the mark in the square of the given side at (x, y) and nowhere else; the canvas's
// background colour is the face colour beneath it.
void DrawButtonMark(painter& canvas, int x, int y, int side, const ButtonMarkLook& look);

// Everything one paint of the face draws.
struct ButtonFace {
    int width = 0;
    int height = 0;
    ButtonColours colours;
    const WeiTuDuiXiangLei* picture = nullptr; // may be null or empty
    bool stretchPicture = false;               // the face is only the picture over the whole button
    bool opaquePicture = false;                // drawn without its alpha (a nonzero picture operation)
    ButtonLayout layout;
    const WenBenShuZuLei* titleLines = nullptr;
    ButtonMarkLook mark;
};

// Clears the canvas to the background, draws the border, the picture or mark and the title in
// the canvas's current font. The canvas must have a surface of the face's size.
void DrawButtonFace(painter& canvas, const ButtonFace& face);
