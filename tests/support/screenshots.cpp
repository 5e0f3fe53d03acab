/*
 * Saves test pictures as PNG files and helps check pictures grabbed from a window. Both
 * SaveScreenshot overloads turn their picture into PNG bytes and hand them to WriteScreenshot,
 * which joins the name to ScreenshotFolder() and writes the file atomically. RectInWindow gives a
 * control's rectangle in its window's picture, which AnyPixelIn can then scan.
 */
#include "tests/support/screenshots.h"

#include "framework/ui/bitmap.h"
#include "framework/system/files.h"
#include "framework/ui/painter.h"
#include "framework/ui/window_control.h"

#include <QBuffer>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace {
bool WriteScreenshot(const ByteBuffer& png, std::string_view name)
{
    // An empty buffer means encoding failed, so it gives false without touching the disk.
    return !png.empty() && FsWriteFileAtomic(ScreenshotFolder() + u"/" + TextFromUtf8(name), png);
}
} // namespace

CWString ScreenshotFolder()
{
    const char* chosen = std::getenv("CF_SCREENSHOT_DIR");
    // An unset or empty variable falls back to the build's CF_SCREENSHOT_FOLDER.
    return PathFromNative(chosen && *chosen ? chosen : CF_SCREENSHOT_FOLDER);
}

bool SaveScreenshot(const QImage& image, std::string_view name)
{
    QByteArray png;
    QBuffer device(&png);
    if (image.isNull() || !device.open(QIODevice::WriteOnly) || !image.save(&device, "PNG"))
        return false;
    return WriteScreenshot(ByteBuffer(png.constData(), static_cast<size_t>(png.size())), name);
}

bool SaveScreenshot(const painter& canvas, std::string_view name)
{
    return WriteScreenshot(canvas.CaptureBitmap(0, 0, canvas.GetSurfaceWidth(), canvas.GetSurfaceHeight()).ToPngBytes(), name);
}

QRect RectInWindow(const WindowControl& control, const WindowControl& window)
{
    const QWidget* widget = control.Widget();
    const QWidget* top = window.Widget();
    if (widget == nullptr || top == nullptr || (widget != top && !top->isAncestorOf(widget)))
        return {};
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
}

bool AnyPixelIn(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}
