#pragma once
// painter: the drawing canvas. It keeps its picture in a buffer as large as its client area (or a
// band of it, for surfaces taller than what is ever shown at once) and shows it in one step, so the picture survives repaints and can be copied onto another painter.
// Drawing follows GDI's pixel rules: no anti-aliasing unless asked, rectangles cover
// [left, right) x [top, bottom) with their outline on the outermost pixels, and a line leaves out
// its end pixel. Colours are COLORREF values. The primitives of one drawing pass share one
// painter on the picture; it ends when the picture is read, copied, shown or resized.
//
// Threads: the window operations belong to the main thread. The drawing, measuring and copying
// operations may run on a worker too (one thread at a time per painter, under the caller's lock);
// the canvas's own lock keeps the screen copy consistent.

#include "framework/ui/bitmap.h"
#include "framework/core/colour.h"
#include "framework/ui/window_control.h"

#include <memory>
#include <vector>

class PainterCanvas;

// A deep-copying holder of the canvas (copies of a painter get their own picture).
class PainterCanvasHolder {
public:
    PainterCanvasHolder();
    PainterCanvasHolder(const PainterCanvasHolder& other);
    PainterCanvasHolder(PainterCanvasHolder&& other) noexcept;
    PainterCanvasHolder& operator=(const PainterCanvasHolder& other);
    ~PainterCanvasHolder();
    PainterCanvas& operator*() const { return *canvas; }
    PainterCanvas* operator->() const { return canvas.get(); }
    bool operator==(const PainterCanvasHolder&) const { return true; }

private:
    std::unique_ptr<PainterCanvas> canvas;
};

class painter : public Object<painter, WindowControl> {
public:
    static constexpr char kClassName[] = "painter";

    // GDI pen styles.
    enum PenStyle : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNull = 5 };
    // How DrawBitmap puts pixels: blended by their alpha, or copied as opaque colour.
    enum class BitmapMode { AlphaBlend, Opaque };

    painter();

    // ---- Drawing state
    ColorRef GetBackgroundColour() const { return backgroundColour; }
    void SetBackgroundColour(ColorRef colour) { backgroundColour = colour; }
    void SetPen(int style, int width, ColorRef colour);
    void SetPenColour(ColorRef colour) { penColour = colour; }
    ColorRef GetPenColour() const { return penColour; }
    void SetPenStyle(int style) { penStyle = style; }
    void SetPenWidth(int width) { penWidth = width < 1 ? 1 : width; }
    // kNoColour: a hollow brush (shapes are outlined only).
    void SetBrushColour(ColorRef colour) { brushColour = colour; }
    ColorRef GetBrushColour() const { return brushColour; }
    void SetTextColour(ColorRef colour) { textColour = colour; }
    ColorRef GetTextColour() const { return textColour; }
    // kNoColour: text is drawn over what is there; any other colour fills the text's cell first.
    void SetTextBackground(ColorRef colour) { textBackground = colour; }
    ColorRef GetTextBackground() const { return textBackground; }

    // ---- Surface
    // Gives the painter a picture of this size without a window (measuring and drawing then
    // work as with a window). With a window the picture follows the client size.
    void SetSurfaceSize(int width, int height);
    int GetSurfaceWidth() const;
    int GetSurfaceHeight() const;
    bool HasSurface() const;
    // A tall surface may keep only a band of its rows in memory, [top, top + height): drawing
    // elsewhere is dropped, pixels elsewhere read as kInvalidColour and show the background. Rows
    // the old and the new band share keep their picture; the others start in the background
    // colour. height 0 keeps the whole surface again (with a blank picture outside the old band).
    void SetSurfaceBand(int top, int height);
    // For a surface with its width and band but no height yet: the memory of the picture it gets
    // with its height is allocated and touched on a worker meanwhile, so that building that
    // picture costs no fresh pages then. Nothing otherwise; a size or band that changes before
    // the height comes drops it.
    void PrepareSurfaceMemory();
    // For a surface without a picture that is to get one of width x height (or as tall and
    // narrower) later, when it is first shown: its memory is allocated and touched on a worker
    // meanwhile. Nothing for a banded surface or one with a picture; the next picture built
    // takes the memory when it fits and drops it otherwise.
    void PrepareSurfaceMemory(int width, int height);
    // Test seam: the pictures built so far on memory that was not prepared ahead (each paid its
    // fresh pages), which shows a test whether the preparation served them. Nothing else reads it.
    int GetPicturesOnFreshMemoryForTests() const;
    int GetSurfaceBandTop() const;
    // The kept rows (the surface's height without a band); 0 without a surface.
    int GetSurfaceBandHeight() const;

    // ---- Drawing (no effect without a surface)
    void ClearPainter();
    void ClearRectangle(int left, int top, int right, int bottom); // to the background colour
    void FillRectangle(int left, int top, int right, int bottom, ColorRef colour);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawRectangle(int left, int top, int right, int bottom);
    void DrawRoundRectangle(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    void DrawPolygon(const std::vector<PointI>& points);
    // GDI ellipse in [left, right) x [top, bottom): pen outline and brush fill.
    void DrawEllipse(int left, int top, int right, int bottom, bool smooth = false);
    // GDI+ style ellipse pieces in real coordinates (smoothing as GDI+ high quality).
    void FillEllipse(double x, double y, double width, double height, ColorRef colour, bool smooth = true);
    void StrokeEllipse(double x, double y, double width, double height, ColorRef colour, double penWidth = 1.0,
                       bool smooth = true);
    // Text with its top-left corner at (x, y), in the painter's font and text colour.
    void DrawPainterText(int x, int y, CWConstString text);
    // The same, cut off clipWidth pixels right of x (nothing is drawn when clipWidth <= 0).
    void DrawPainterText(int x, int y, CWConstString text, int clipWidth);
    // Width and height of the text in the painter's font; 0 x 0 without a surface.
    SizeI MeasurePainterText(CWConstString text) const;
    // The bitmap at (x, y), stretched to width x height when those are above 0.
    void DrawBitmap(const WeiTuDuiXiangLei& bitmap, int x, int y, int width = 0, int height = 0,
                    BitmapMode mode = BitmapMode::AlphaBlend);
    // Part of the bitmap (source rectangle) into a target rectangle.
    void DrawBitmapPart(const WeiTuDuiXiangLei& bitmap, int x, int y, int width, int height, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, BitmapMode mode = BitmapMode::AlphaBlend);
    // Copies the whole picture onto target's picture at (0, 0) and shows it there.
    bool CopyPainterImage(painter& target) const;
    // Copies a rectangle of the picture onto target at (targetX, targetY).
    bool CopyPainterRect(painter& target, int targetX, int targetY, int sourceX, int sourceY, int width,
                         int height) const;

    // ---- Pixels
    // kInvalidColour outside the surface.
    ColorRef GetPixelColour(int x, int y) const;
    void SetPixelColour(int x, int y, ColorRef colour);
    // A copy of a rectangle of the picture; empty when the rectangle leaves the surface.
    WeiTuDuiXiangLei CaptureBitmap(int x, int y, int width, int height) const;
    // Writes the picture as PNG (screenshots, tests).
    bool SavePainterImage(CWConstString path) const;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(painter, backgroundColour), CF_FIELD(painter, penStyle), CF_FIELD(painter, penWidth),
                          CF_FIELD(painter, penColour),        CF_FIELD(painter, brushColour), CF_FIELD(painter, textColour),
                          CF_FIELD(painter, textBackground)};
    }

    // framework/ only.
    PainterCanvas& Canvas() const { return *canvas; }

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    void OnWindowCreated() override;
    void OnClientResized(int width, int height) override;

private:
    void ShowChanges() const;
    void DrawRectangleLocked(int left, int top, int right, int bottom);

    ColorRef backgroundColour = 0xFFFFFF;
    int penStyle = kPenSolid;
    int penWidth = 1;
    ColorRef penColour = 0x000000;
    ColorRef brushColour = 0xFFFFFF;
    ColorRef textColour = 0x000000;
    ColorRef textBackground = kNoColour;
    PainterCanvasHolder canvas;
};
extern template class Object<painter, WindowControl>;
