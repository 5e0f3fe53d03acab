/*
 * Holds one process-wide scale, the primary screen's logical DPI over 96 and never below 1, and
 * turns design lengths into pixels with it.
 */
#include "framework/dpi.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

double DpiScale = 1.0;

void InitDpiScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    DpiScale = scale < 1.0 ? 1.0 : scale;
}

int DesignToPixels(int designLength)
{
    // Rounded to the nearest pixel: at 144 DPI the scale is 1.5, so a design length of 7 becomes
    // 11.
    return static_cast<int>(std::lround(designLength * DpiScale));
}

ScreenSize GetPrimaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    return {screen->geometry().width(), screen->geometry().height()};
}
