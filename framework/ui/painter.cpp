#include "framework/ui/painter.h"

#include "framework/ui/control_bridge.h"
#include "framework/system/files.h"
#include "framework/ui/qt_colour.h"
#include "framework/ui/qt_font.h"
#include "framework/core/qt_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// Pixel memory for an image still to be built, allocated and touched on a worker. Fresh memory
// costs its first touch (the system maps and clears each page), which for a window-wide picture
// takes milliseconds; a worker pays it while the window is still being made.
struct PreparedPixels {
    struct Free {
        void operator()(uchar* bytes) const { std::free(bytes); }
    };
    int width = 0;
    int height = 0;
    std::future<std::unique_ptr<uchar, Free>> bytes; // freed with it when never taken

    static PreparedPixels Start(int width, int height)
    {
        PreparedPixels prepared{width, height, {}};
        std::promise<std::unique_ptr<uchar, Free>> promise;
        prepared.bytes = promise.get_future();
        const size_t size = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
        std::thread([size, promise = std::move(promise)]() mutable {
            auto* bytes = static_cast<uchar*>(std::malloc(size));
            // One write per page maps it (a fill of zeros might become a calloc that writes nothing).
            volatile uchar* const pages = bytes;
            for (size_t at = 0; bytes != nullptr && at < size; at += 4096)
                pages[at] = 0;
            promise.set_value(std::unique_ptr<uchar, Free>(bytes));
        }).detach();
        return prepared;
    }

    // An image of the height prepared serves, and of its width or a narrower one (a list whose
    // scroll bar takes a strip of its width).
    bool Fits(int imageWidth, int imageHeight) const
    {
        return bytes.valid() && imageWidth > 0 && imageWidth <= width && height == imageHeight;
    }

    // An RGB32 image of a size that Fits over the memory (null when it could not be had); the
    // image's last copy frees it.
    QImage TakeImage(int imageWidth)
    {
        uchar* const memory = bytes.get().release();
        if (memory == nullptr)
            return QImage();
        return QImage(memory, imageWidth, height, imageWidth * 4, QImage::Format_RGB32, [](void* info) { std::free(info); },
                      memory);
    }
};
} // namespace

class PainterCanvas {
public:
    PainterCanvas() = default;
    PainterCanvas(const PainterCanvas& other)
    {
        std::lock_guard guard(other.lock);
        other.EndPass();
        image = other.image;
        surfaceWidth = other.surfaceWidth;
        surfaceHeight = other.surfaceHeight;
        bandTop = other.bandTop;
        bandHeight = other.bandHeight;
    }

    mutable std::recursive_mutex lock;
    // Format_RGB32; the kept rows of the surface (all of them without a band); null without a surface.
    QImage image;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int bandTop = 0;    // the surface row that is the image's first row
    int bandHeight = 0; // 0: the image holds the whole surface
    int picturesOnFreshMemory = 0; // see painter::GetPicturesOnFreshMemoryForTests

    // The image's rows for the current surface size and band.
    int ImageHeight() const { return bandHeight > 0 ? bandHeight : surfaceHeight; }
    // See painter::PrepareSurfaceMemory.
    void PrepareBandMemory()
    {
        if (surfaceHeight <= 0 && bandHeight > 0)
            PrepareMemory(surfaceWidth, bandHeight);
    }
    // See painter::PrepareSurfaceMemory(width, height).
    void PrepareImageMemory(int width, int height)
    {
        if (bandHeight <= 0)
            PrepareMemory(width, height);
    }
    // Starts preparing the memory of a width x height picture for a surface that has none yet,
    // unless memory of that size is prepared already.
    void PrepareMemory(int width, int height)
    {
        if (!image.isNull() || width <= 0 || height <= 0)
            return;
        if (prepared.bytes.valid() && prepared.width == width && prepared.height == height)
            return;
        prepared = PreparedPixels::Start(width, height);
    }
    // Rebuilds the image for the current size and band; the rows the old image shared with the
    // new one keep their picture, the rest start in the background colour.
    void Rebuild(int oldTop, const QColor& background)
    {
        if (!image.isNull() && surfaceWidth > 0 && surfaceHeight > 0 && image.width() == surfaceWidth
            && image.height() == ImageHeight() && oldTop == bandTop)
            return;
        EndPass();
        if (surfaceWidth <= 0 || surfaceHeight <= 0) {
            image = QImage();
            return;
        }
        QImage rebuilt;
        if (prepared.Fits(surfaceWidth, ImageHeight()))
            rebuilt = prepared.TakeImage(surfaceWidth);
        prepared = {};
        if (rebuilt.isNull()) {
            rebuilt = QImage(surfaceWidth, ImageHeight(), QImage::Format_RGB32);
            ++picturesOnFreshMemory;
        }
        rebuilt.fill(background);
        if (!image.isNull()) {
            QPainter copy(&rebuilt);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(0, oldTop - bandTop, image);
        }
        image = std::move(rebuilt);
    }
    // The painter of the current drawing pass, opened by its first primitive; the image must not
    // be null. It takes surface coordinates. Between primitives it is in its starting state (the
    // band's translation, no clip, SourceOver, no smoothing): a primitive that changes any of
    // these puts it back, and sets the pen, brush and font it draws with.
    QPainter& Pass()
    {
        if (!pass.isActive()) {
            pass.begin(&image);
            if (bandTop != 0)
                pass.translate(0, -bandTop);
        }
        return pass;
    }
    // Ends the pass: before the image is read, copied or replaced, so that nothing is left to
    // draw and no copy shares the pixels a painter still writes.
    void EndPass() const
    {
        if (pass.isActive())
            pass.end();
    }
    // The image with the pass ended, for reading.
    const QImage& Finished() const
    {
        EndPass();
        return image;
    }
    // Whether the surface point is kept in the image.
    bool Holds(int x, int y) const { return image.valid(x, y - bandTop); }

    // The font of the painter's description, parsed once per description.
    const QFont& FontFor(const CWString& description)
    {
        if (!fontReady || description != fontKey) {
            font = FontFromDescription(description, QApplication::font());
            angle = FontAngleFromDescription(description);
            metrics.emplace(font);
            fontKey = description;
            fontReady = true;
        }
        return font;
    }
    int Angle() const { return angle; }
    // The metrics of the font FontFor returned last (built once per description).
    const QFontMetrics& Metrics() const { return *metrics; }

private:
    PreparedPixels prepared;
    CWString fontKey;
    QFont font;
    std::optional<QFontMetrics> metrics;
    int angle = 0;
    bool fontReady = false;
    // Declared after the image, so that it ends before the image goes.
    mutable QPainter pass;
};

PainterCanvasHolder::PainterCanvasHolder() : canvas(std::make_unique<PainterCanvas>()) {}
PainterCanvasHolder::PainterCanvasHolder(const PainterCanvasHolder& other)
    : canvas(std::make_unique<PainterCanvas>(*other.canvas))
{
}
PainterCanvasHolder::PainterCanvasHolder(PainterCanvasHolder&& other) noexcept : canvas(std::move(other.canvas))
{
    other.canvas = std::make_unique<PainterCanvas>();
}
PainterCanvasHolder& PainterCanvasHolder::operator=(const PainterCanvasHolder& other)
{
    if (this != &other)
        canvas = std::make_unique<PainterCanvas>(*other.canvas);
    return *this;
}
PainterCanvasHolder::~PainterCanvasHolder() = default;

namespace {
// The widget shows its painter's picture; the picture is the truth, the widget only a view.
class PainterWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter screen(this);
        const ControlBridge* bridge = BridgeOfWidget(this);
        auto* owner = bridge ? dynamic_cast<painter*>(bridge->Owner()) : nullptr;
        if (owner == nullptr) {
            screen.fillRect(event->rect(), palette().window());
            return;
        }
        PainterCanvas& canvas = owner->Canvas();
        std::lock_guard guard(canvas.lock);
        screen.fillRect(event->rect(), ToQColor(owner->GetBackgroundColour()));
        if (canvas.image.isNull())
            return;
        const QRect shown = event->rect() & QRect(QPoint(0, canvas.bandTop), canvas.image.size());
        if (!shown.isEmpty())
            screen.drawImage(shown.topLeft(), canvas.Finished(), shown.translated(0, -canvas.bandTop));
    }
    // Keys a canvas does not use stay with it, as window messages would; Esc alone goes on to
    // the form, which may close on it.
    void keyPressEvent(QKeyEvent* event) override { event->setAccepted(event->key() != Qt::Key_Escape); }
    void keyReleaseEvent(QKeyEvent* event) override { event->setAccepted(event->key() != Qt::Key_Escape); }
};

QRect RectFromEdges(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

// Dash patterns of GDI's cosmetic pens: lengths of on and off runs.
std::vector<int> PatternFor(int style)
{
    switch (style) {
    case painter::kPenDash:
        return {18, 6};
    case painter::kPenDot:
        return {3, 3};
    case painter::kPenDashDot:
        return {9, 6, 3, 6};
    case painter::kPenDashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

// Gathers the pixels of a one-pixel line into horizontal or vertical runs and fills each run
// with one rectangle.
class RunFiller {
public:
    RunFiller(QPainter& p, const QColor& colour) : p(p), colour(colour) {}
    RunFiller(const RunFiller&) = delete;
    RunFiller& operator=(const RunFiller&) = delete;
    ~RunFiller() { Flush(); }

    void Add(int x, int y)
    {
        if (open) {
            if (top == bottom && y == top && (x == left - 1 || x == right + 1)) {
                left = std::min(left, x);
                right = std::max(right, x);
                return;
            }
            if (left == right && x == left && (y == top - 1 || y == bottom + 1)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                return;
            }
            Flush();
        }
        open = true;
        left = right = x;
        top = bottom = y;
    }
    void Flush()
    {
        if (open)
            p.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), colour);
        open = false;
    }

private:
    QPainter& p;
    QColor colour;
    bool open = false;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A one-pixel line from (x0, y0) towards (x1, y1), leaving out the end pixel (Bresenham), with
// the pen style's dashes counted from its first pixel.
void PlotLine(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour, int style)
{
    const std::vector<int> pattern = PatternFor(style);
    if (pattern.empty() && (x0 == x1 || y0 == y1)) {
        if (x0 != x1 || y0 != y1) {
            // One run: from the start pixel up to the pixel before the end.
            const int xLast = x0 == x1 ? x0 : (x0 < x1 ? x1 - 1 : x1 + 1);
            const int yLast = y0 == y1 ? y0 : (y0 < y1 ? y1 - 1 : y1 + 1);
            p.fillRect(QRect(QPoint(std::min(x0, xLast), std::min(y0, yLast)), QPoint(std::max(x0, xLast), std::max(y0, yLast))),
                       colour);
        }
        return;
    }
    RunFiller runs(p, colour);
    size_t run = 0;
    int runLeft = pattern.empty() ? 0 : pattern[0];
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (pattern.empty() || run % 2 == 0)
            runs.Add(x0, y0);
        if (!pattern.empty() && --runLeft == 0) {
            run = (run + 1) % pattern.size();
            runLeft = pattern[run];
        }
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

} // namespace

painter::painter() = default;

QWidget* painter::MakeWidget(QWidget* parent) { return new PainterWidget(parent); }

void painter::SetPen(int style, int width, ColorRef colour)
{
    penStyle = style;
    penWidth = width < 1 ? 1 : width;
    penColour = colour;
}

void painter::SetSurfaceSize(int width, int height)
{
    std::lock_guard guard(canvas->lock);
    canvas->surfaceWidth = std::max(width, 0);
    canvas->surfaceHeight = std::max(height, 0);
    canvas->Rebuild(canvas->bandTop, ToQColor(backgroundColour));
}

void painter::SetSurfaceBand(int top, int height)
{
    {
        std::lock_guard guard(canvas->lock);
        const int oldTop = canvas->bandTop;
        const int newTop = height > 0 ? std::max(top, 0) : 0;
        if (newTop == oldTop && std::max(height, 0) == canvas->bandHeight)
            return;
        canvas->bandTop = newTop;
        canvas->bandHeight = std::max(height, 0);
        canvas->Rebuild(oldTop, ToQColor(backgroundColour));
    }
    ShowChanges();
}

void painter::PrepareSurfaceMemory()
{
    std::lock_guard guard(canvas->lock);
    canvas->PrepareBandMemory();
}

void painter::PrepareSurfaceMemory(int width, int height)
{
    std::lock_guard guard(canvas->lock);
    canvas->PrepareImageMemory(width, height);
}

int painter::GetPicturesOnFreshMemoryForTests() const
{
    std::lock_guard guard(canvas->lock);
    return canvas->picturesOnFreshMemory;
}

int painter::GetSurfaceBandTop() const
{
    std::lock_guard guard(canvas->lock);
    return canvas->bandTop;
}

int painter::GetSurfaceBandHeight() const
{
    std::lock_guard guard(canvas->lock);
    return canvas->image.isNull() ? 0 : canvas->ImageHeight();
}

int painter::GetSurfaceWidth() const
{
    std::lock_guard guard(canvas->lock);
    return canvas->image.isNull() ? 0 : canvas->surfaceWidth;
}

int painter::GetSurfaceHeight() const
{
    std::lock_guard guard(canvas->lock);
    return canvas->image.isNull() ? 0 : canvas->surfaceHeight;
}

bool painter::HasSurface() const
{
    std::lock_guard guard(canvas->lock);
    return !canvas->image.isNull();
}

void painter::OnWindowCreated() { SetSurfaceSize(GetClientWidth(), GetClientHeight()); }

void painter::OnClientResized(int width, int height)
{
    SetSurfaceSize(width, height);
    RepaintControl();
}

void painter::ShowChanges() const { const_cast<painter*>(this)->RepaintControl(); }

void painter::ClearPainter()
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull())
            return;
        const QRect kept(0, canvas->bandTop, canvas->image.width(), canvas->image.height());
        canvas->Pass().fillRect(kept, ToQColor(backgroundColour));
    }
    ShowChanges();
}

void painter::ClearRectangle(int left, int top, int right, int bottom)
{
    FillRectangle(left, top, right, bottom, backgroundColour);
}

void painter::FillRectangle(int left, int top, int right, int bottom, ColorRef colour)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull())
            return;
        canvas->Pass().fillRect(RectFromEdges(left, top, right, bottom), ToQColor(colour));
    }
    ShowChanges();
}

void painter::DrawLine(int x1, int y1, int x2, int y2)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || penStyle == kPenNull)
            return;
        QPainter& p = canvas->Pass();
        if (penWidth <= 1) {
            PlotLine(p, x1, y1, x2, y2, ToQColor(penColour), penStyle);
        } else {
            p.setPen(QPen(ToQColor(penColour), penWidth, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(x1, y1, x2, y2);
        }
    }
    ShowChanges();
}

// Draws with the canvas locked; the caller shows the changes afterwards.
void painter::DrawRectangleLocked(int left, int top, int right, int bottom)
{
    const QRect rect = RectFromEdges(left, top, right, bottom);
    if (canvas->image.isNull() || rect.isEmpty())
        return;
    QPainter& p = canvas->Pass();
    if (penStyle == kPenNull) {
        // GDI draws a rectangle without outline one pixel smaller on the right and bottom.
        if (brushColour != kNoColour)
            p.fillRect(rect.adjusted(0, 0, -1, -1), ToQColor(brushColour));
        return;
    }
    const int thickness = std::min({penWidth, (rect.width() + 1) / 2, (rect.height() + 1) / 2});
    if (brushColour != kNoColour)
        p.fillRect(rect.adjusted(thickness, thickness, -thickness, -thickness), ToQColor(brushColour));
    const QColor colour = ToQColor(penColour);
    if (penStyle == kPenSolid) {
        // The outline's four sides as filled bands (they cover the whole rectangle when it is thin).
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), thickness), colour);
        p.fillRect(QRect(rect.left(), rect.bottom() - thickness + 1, rect.width(), thickness), colour);
        p.fillRect(QRect(rect.left(), rect.top(), thickness, rect.height()), colour);
        p.fillRect(QRect(rect.right() - thickness + 1, rect.top(), thickness, rect.height()), colour);
        return;
    }
    // Dashed outlines are one pixel wide, their dashes counted from each corner.
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    if (l == r || t == b) {
        PlotLine(p, l, t, r + (l == r ? 0 : 1), b + (t == b ? 0 : 1), colour, penStyle);
        if (l == r && t == b)
            p.fillRect(QRect(l, t, 1, 1), colour);
    } else {
        PlotLine(p, l, t, r, t, colour, penStyle);
        PlotLine(p, r, t, r, b, colour, penStyle);
        PlotLine(p, r, b, l, b, colour, penStyle);
        PlotLine(p, l, b, l, t, colour, penStyle);
    }
}

void painter::DrawRectangle(int left, int top, int right, int bottom)
{
    {
        std::lock_guard guard(canvas->lock);
        DrawRectangleLocked(left, top, right, bottom);
    }
    ShowChanges();
}

namespace {
void UsePenAndBrush(QPainter& p, int penStyle, ColorRef penColour, ColorRef brushColour, qreal penWidth = 0)
{
    p.setPen(penStyle == painter::kPenNull ? QPen(Qt::NoPen) : QPen(ToQColor(penColour), penWidth));
    p.setBrush(brushColour == kNoColour ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brushColour)));
}
} // namespace

void painter::DrawRoundRectangle(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    {
        std::lock_guard guard(canvas->lock);
        const QRect rect = RectFromEdges(left, top, right, bottom);
        if (canvas->image.isNull() || rect.width() < 2 || rect.height() < 2)
            return;
        QPainter& p = canvas->Pass();
        UsePenAndBrush(p, penStyle, penColour, brushColour);
        p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), ellipseWidth / 2.0, ellipseHeight / 2.0);
    }
    ShowChanges();
}

void painter::DrawPolygon(const std::vector<PointI>& points)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || points.size() < 2)
            return;
        QPolygon polygon;
        for (const PointI& point : points)
            polygon << QPoint(point.x, point.y);
        QPainter& p = canvas->Pass();
        UsePenAndBrush(p, penStyle, penColour, brushColour);
        p.drawPolygon(polygon);
    }
    ShowChanges();
}

void painter::DrawEllipse(int left, int top, int right, int bottom, bool smooth)
{
    {
        std::lock_guard guard(canvas->lock);
        const QRect rect = RectFromEdges(left, top, right, bottom);
        if (canvas->image.isNull() || rect.width() < 2 || rect.height() < 2)
            return;
        QPainter& p = canvas->Pass();
        UsePenAndBrush(p, penStyle, penColour, brushColour, smooth ? 1.0 : 0.0);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        if (smooth)
            p.drawEllipse(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
        else
            p.drawEllipse(rect.adjusted(0, 0, -1, -1));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    ShowChanges();
}

void painter::FillEllipse(double x, double y, double width, double height, ColorRef colour, bool smooth)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || width <= 0 || height <= 0)
            return;
        QPainter& p = canvas->Pass();
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(colour));
        p.drawEllipse(QRectF(x, y, width, height));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    ShowChanges();
}

void painter::StrokeEllipse(double x, double y, double width, double height, ColorRef colour, double strokeWidth, bool smooth)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || width <= 0 || height <= 0)
            return;
        QPainter& p = canvas->Pass();
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setPen(QPen(ToQColor(colour), strokeWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x, y, width, height));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    ShowChanges();
}

void painter::DrawPainterText(int x, int y, CWConstString text) { DrawPainterText(x, y, text, -1); }

void painter::DrawPainterText(int x, int y, CWConstString text, int clipWidth)
{
    if (clipWidth == 0 || clipWidth < -1)
        return;
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || text.empty())
            return;
        const QFont& font = canvas->FontFor(GetControlFont());
        const QString qtext = ToQString(text);
        const QFontMetrics& metrics = canvas->Metrics();
        QPainter& p = canvas->Pass();
        // Upright text is placed in surface coordinates; turned text turns about (x, y) in a
        // state of its own.
        const bool turned = canvas->Angle() != 0;
        if (turned) {
            p.save();
            p.translate(x, y);
            x = y = 0;
        }
        p.setFont(font);
        if (clipWidth > 0)
            p.setClipRect(QRect(x, y - metrics.height(), clipWidth, 3 * metrics.height()));
        if (turned)
            p.rotate(-canvas->Angle() / 10.0);
        if (textBackground != kNoColour)
            p.fillRect(QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()), ToQColor(textBackground));
        p.setPen(ToQColor(textColour));
        p.drawText(QPoint(x, y + metrics.ascent()), qtext);
        if (turned)
            p.restore();
        else if (clipWidth > 0)
            p.setClipping(false);
    }
    ShowChanges();
}

SizeI painter::MeasurePainterText(CWConstString text) const
{
    std::lock_guard guard(canvas->lock);
    if (canvas->image.isNull())
        return {};
    canvas->FontFor(GetControlFont());
    const QFontMetrics& metrics = canvas->Metrics();
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

void painter::DrawBitmap(const WeiTuDuiXiangLei& bitmap, int x, int y, int width, int height, BitmapMode mode)
{
    DrawBitmapPart(bitmap, x, y, width, height, 0, 0, bitmap.GetWidth(), bitmap.GetHeight(), mode);
}

void painter::DrawBitmapPart(const WeiTuDuiXiangLei& bitmap, int x, int y, int width, int height, int sourceX,
                             int sourceY, int sourceWidth, int sourceHeight, BitmapMode mode)
{
    {
        std::lock_guard guard(canvas->lock);
        const QImage* source = bitmap.Image();
        if (canvas->image.isNull() || source == nullptr || sourceWidth <= 0 || sourceHeight <= 0)
            return;
        const QRect from(sourceX, sourceY, sourceWidth, sourceHeight);
        const QRect to(x, y, width > 0 ? width : sourceWidth, height > 0 ? height : sourceHeight);
        QPainter& p = canvas->Pass();
        const bool stretched = to.size() != from.size();
        p.setRenderHint(QPainter::SmoothPixmapTransform, stretched);
        if (mode == BitmapMode::Opaque)
            p.drawImage(to, source->convertToFormat(QImage::Format_RGB32), from);
        else
            p.drawImage(to, *source, from);
        if (stretched)
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    ShowChanges();
}

bool painter::CopyPainterImage(painter& target) const
{
    return CopyPainterRect(target, 0, 0, 0, 0, GetSurfaceWidth(), GetSurfaceHeight());
}

bool painter::CopyPainterRect(painter& target, int targetX, int targetY, int sourceX, int sourceY, int width,
                              int height) const
{
    if (&target == this)
        return false;
    {
        std::scoped_lock guard(canvas->lock, target.canvas->lock);
        if (canvas->image.isNull() || target.canvas->image.isNull() || width <= 0 || height <= 0)
            return false;
        // Only what the source keeps can be copied: the rectangle in the source image's coordinates.
        const QImage& image = canvas->Finished();
        const QRect from = QRect(sourceX, sourceY - canvas->bandTop, width, height) & image.rect();
        if (!from.isEmpty()) {
            QPainter& p = target.canvas->Pass();
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(targetX + from.x() - sourceX, targetY + from.y() + canvas->bandTop - sourceY), image, from);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    target.ShowChanges();
    return true;
}

ColorRef painter::GetPixelColour(int x, int y) const
{
    std::lock_guard guard(canvas->lock);
    if (!canvas->Holds(x, y))
        return kInvalidColour;
    return FromQColor(QColor(canvas->Finished().pixel(x, y - canvas->bandTop)));
}

void painter::SetPixelColour(int x, int y, ColorRef colour)
{
    {
        std::lock_guard guard(canvas->lock);
        if (!canvas->Holds(x, y))
            return;
        canvas->Pass().fillRect(QRect(x, y, 1, 1), ToQColor(colour));
    }
    ShowChanges();
}

WeiTuDuiXiangLei painter::CaptureBitmap(int x, int y, int width, int height) const
{
    std::lock_guard guard(canvas->lock);
    const QRect wanted(x, y - canvas->bandTop, width, height);
    if (canvas->image.isNull() || width <= 0 || height <= 0 || !canvas->image.rect().contains(wanted))
        return {};
    return WeiTuDuiXiangLei::FromImage(canvas->Finished().copy(wanted));
}

bool painter::SavePainterImage(CWConstString path) const
{
    std::lock_guard guard(canvas->lock);
    return !canvas->image.isNull() && canvas->Finished().save(QString::fromStdString(NativePath(path)), "PNG");
}

template class Object<painter, WindowControl>;
