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
#include <mutex>
#include <optional>

class PainterCanvas {
public:
    PainterCanvas() = default;
    PainterCanvas(const PainterCanvas& other)
    {
        std::lock_guard guard(other.lock);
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

    // The image's rows for the current surface size and band.
    int ImageHeight() const { return bandHeight > 0 ? bandHeight : surfaceHeight; }
    // Rebuilds the image for the current size and band; the rows the old image shared with the
    // new one keep their picture, the rest start in the background colour.
    void Rebuild(int oldTop, const QColor& background)
    {
        if (surfaceWidth <= 0 || surfaceHeight <= 0) {
            image = QImage();
            return;
        }
        if (!image.isNull() && image.width() == surfaceWidth && image.height() == ImageHeight() && oldTop == bandTop)
            return;
        QImage rebuilt(surfaceWidth, ImageHeight(), QImage::Format_RGB32);
        rebuilt.fill(background);
        if (!image.isNull()) {
            QPainter copy(&rebuilt);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(0, oldTop - bandTop, image);
        }
        image = std::move(rebuilt);
    }
    // A painter on the image that takes surface coordinates.
    void Translate(QPainter& p) const
    {
        if (bandTop != 0)
            p.translate(0, -bandTop);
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
    CWString fontKey;
    QFont font;
    std::optional<QFontMetrics> metrics;
    int angle = 0;
    bool fontReady = false;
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
            screen.drawImage(shown.topLeft(), canvas.image, shown.translated(0, -canvas.bandTop));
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

// A one-pixel line from (x0, y0) towards (x1, y1), leaving out the end pixel (Bresenham).
void PlotLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour, int style)
{
    const std::vector<int> pattern = PatternFor(style);
    size_t run = 0;
    int runLeft = pattern.empty() ? 0 : pattern[0];
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        const bool on = pattern.empty() || run % 2 == 0;
        if (on && image.valid(x0, y0))
            image.setPixel(x0, y0, colour);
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

QRgb Opaque(ColorRef colour) { return ToQColor(colour).rgb(); }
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
        canvas->image.fill(ToQColor(backgroundColour));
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
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.fillRect(RectFromEdges(left, top, right, bottom), ToQColor(colour));
    }
    ShowChanges();
}

void painter::DrawLine(int x1, int y1, int x2, int y2)
{
    {
        std::lock_guard guard(canvas->lock);
        QImage& image = canvas->image;
        if (image.isNull() || penStyle == kPenNull)
            return;
        if (penWidth <= 1) {
            const int top = canvas->bandTop;
            PlotLine(image, x1, y1 - top, x2, y2 - top, Opaque(penColour), penStyle);
        } else {
            QPainter p(&image);
            canvas->Translate(p);
            p.setPen(QPen(ToQColor(penColour), penWidth, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(x1, y1, x2, y2);
        }
    }
    ShowChanges();
}

// Draws with the canvas locked; the caller shows the changes afterwards.
void painter::DrawRectangleLocked(int left, int top, int right, int bottom)
{
    QImage& image = canvas->image;
    // In the image's coordinates.
    const QRect rect = RectFromEdges(left, top, right, bottom).translated(0, -canvas->bandTop);
    if (image.isNull() || rect.isEmpty())
        return;
    QPainter p(&image);
    if (penStyle == kPenNull) {
        // GDI draws a rectangle without outline one pixel smaller on the right and bottom.
        if (brushColour != kNoColour)
            p.fillRect(rect.adjusted(0, 0, -1, -1), ToQColor(brushColour));
        return;
    }
    const int thickness = std::min({penWidth, (rect.width() + 1) / 2, (rect.height() + 1) / 2});
    if (brushColour != kNoColour)
        p.fillRect(rect.adjusted(thickness, thickness, -thickness, -thickness), ToQColor(brushColour));
    if (thickness > 1 && penStyle == kPenSolid) {
        const QColor colour = ToQColor(penColour);
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), thickness), colour);
        p.fillRect(QRect(rect.left(), rect.bottom() - thickness + 1, rect.width(), thickness), colour);
        p.fillRect(QRect(rect.left(), rect.top(), thickness, rect.height()), colour);
        p.fillRect(QRect(rect.right() - thickness + 1, rect.top(), thickness, rect.height()), colour);
    } else {
        p.end();
        const QRgb colour = Opaque(penColour);
        const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
        if (l == r || t == b) {
            PlotLine(image, l, t, r + (l == r ? 0 : 1), b + (t == b ? 0 : 1), colour, penStyle);
            if (l == r && t == b && image.valid(l, t))
                image.setPixel(l, t, colour);
        } else {
            PlotLine(image, l, t, r, t, colour, penStyle);
            PlotLine(image, r, t, r, b, colour, penStyle);
            PlotLine(image, r, b, l, b, colour, penStyle);
            PlotLine(image, l, b, l, t, colour, penStyle);
        }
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

void painter::DrawRoundRectangle(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    {
        std::lock_guard guard(canvas->lock);
        const QRect rect = RectFromEdges(left, top, right, bottom);
        if (canvas->image.isNull() || rect.width() < 2 || rect.height() < 2)
            return;
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.setPen(penStyle == kPenNull ? QPen(Qt::NoPen) : QPen(ToQColor(penColour), 0));
        p.setBrush(brushColour == kNoColour ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brushColour)));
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
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.setPen(penStyle == kPenNull ? QPen(Qt::NoPen) : QPen(ToQColor(penColour), 0));
        p.setBrush(brushColour == kNoColour ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brushColour)));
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
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setPen(penStyle == kPenNull ? QPen(Qt::NoPen) : QPen(ToQColor(penColour), smooth ? 1.0 : 0.0));
        p.setBrush(brushColour == kNoColour ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brushColour)));
        if (smooth)
            p.drawEllipse(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
        else
            p.drawEllipse(rect.adjusted(0, 0, -1, -1));
    }
    ShowChanges();
}

void painter::FillEllipse(double x, double y, double width, double height, ColorRef colour, bool smooth)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || width <= 0 || height <= 0)
            return;
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(colour));
        p.drawEllipse(QRectF(x, y, width, height));
    }
    ShowChanges();
}

void painter::StrokeEllipse(double x, double y, double width, double height, ColorRef colour, double strokeWidth, bool smooth)
{
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull() || width <= 0 || height <= 0)
            return;
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setPen(QPen(ToQColor(colour), strokeWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x, y, width, height));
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
        QPainter p(&canvas->image);
        p.setFont(font);
        p.translate(x, y - canvas->bandTop);
        if (clipWidth > 0)
            p.setClipRect(QRect(0, -metrics.height(), clipWidth, 3 * metrics.height()));
        if (canvas->Angle() != 0)
            p.rotate(-canvas->Angle() / 10.0);
        if (textBackground != kNoColour)
            p.fillRect(QRect(0, 0, metrics.horizontalAdvance(qtext), metrics.height()), ToQColor(textBackground));
        p.setPen(ToQColor(textColour));
        p.drawText(QPoint(0, metrics.ascent()), qtext);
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
        QPainter p(&canvas->image);
        canvas->Translate(p);
        p.setRenderHint(QPainter::SmoothPixmapTransform, to.size() != from.size());
        if (mode == BitmapMode::Opaque)
            p.drawImage(to, source->convertToFormat(QImage::Format_RGB32), from);
        else
            p.drawImage(to, *source, from);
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
        const QRect from = QRect(sourceX, sourceY - canvas->bandTop, width, height) & canvas->image.rect();
        if (!from.isEmpty()) {
            QPainter p(&target.canvas->image);
            target.canvas->Translate(p);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(targetX + from.x() - sourceX, targetY + from.y() + canvas->bandTop - sourceY), canvas->image,
                        from);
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
    return FromQColor(QColor(canvas->image.pixel(x, y - canvas->bandTop)));
}

void painter::SetPixelColour(int x, int y, ColorRef colour)
{
    {
        std::lock_guard guard(canvas->lock);
        if (!canvas->Holds(x, y))
            return;
        canvas->image.setPixel(x, y - canvas->bandTop, Opaque(colour));
    }
    ShowChanges();
}

WeiTuDuiXiangLei painter::CaptureBitmap(int x, int y, int width, int height) const
{
    std::lock_guard guard(canvas->lock);
    const QRect wanted(x, y - canvas->bandTop, width, height);
    if (canvas->image.isNull() || width <= 0 || height <= 0 || !canvas->image.rect().contains(wanted))
        return {};
    return WeiTuDuiXiangLei::FromImage(canvas->image.copy(wanted));
}

bool painter::SavePainterImage(CWConstString path) const
{
    std::lock_guard guard(canvas->lock);
    return !canvas->image.isNull() && canvas->image.save(QString::fromStdString(NativePath(path)), "PNG");
}

template class Object<painter, WindowControl>;
