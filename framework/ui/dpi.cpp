/*
 * Turns the primary screen's logical DPI into the process-wide scale factor that converts design
 * lengths to pixels, and reads that screen's size so CentredOver can keep a centred window on it.
 */
#include "framework/ui/dpi.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

double DpiScale = 1.0;

void InitDpiScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    // Screens below 96 DPI keep 1.0, so layouts never shrink.
    DpiScale = scale < 1.0 ? 1.0 : scale;
}

int DesignToPixels(int designLength)
{
    return static_cast<int>(std::lround(designLength * DpiScale));
}

ScreenSize GetPrimaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    return {screen->geometry().width(), screen->geometry().height()};
}

ScreenPoint CentredOver(int areaLeft, int areaTop, int areaWidth, int areaHeight, int width, int height)
{
    // An 800 x 600 area at 0,0 and a 400 x 300 window give a corner of 200,150.
    ScreenPoint corner{areaLeft + (areaWidth - width) / 2, areaTop + (areaHeight - height) / 2};
    if (const ScreenSize screen = GetPrimaryScreenSize(); screen.width > 0 && screen.height > 0) {
        // A 1000-wide window on an 800-wide screen gives min(left, -200), then max(0, that) = 0,
        // so the left edge stays on screen.
        corner.left = std::max(0, std::min(corner.left, screen.width - width));
        corner.top = std::max(0, std::min(corner.top, screen.height - height));
    }
    return corner;
}
