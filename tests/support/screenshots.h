#pragma once
// The one folder every test saves its screenshots in: $CF_SCREENSHOT_DIR when set, else
// screenshots/ of the build folder. A picture is written whole or not at all, so two runs of one
// test program at once (in order and shuffled) never leave a torn file there.

#include "framework/core/text.h"

#include <QColor>
#include <QRect>

#include <functional>
#include <string_view>

class QImage;
class WindowControl;
class painter;

// The folder, without a final separator.
CWString ScreenshotFolder();
// Saves the picture as PNG under name (a single file name) in the folder, made when missing;
// false when it could not be written.
bool SaveScreenshot(const QImage& image, std::string_view name);
bool SaveScreenshot(const painter& canvas, std::string_view name);

// Where a control lies in a picture grabbed from the window (the control's top-level window or
// another control it lies in).
QRect RectInWindow(const WindowControl& control, const WindowControl& window);
// Whether a pixel of the area passes the test; pixels outside the picture are left out.
bool AnyPixelIn(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test);
// Text ink: every channel dark.
inline bool IsDarkInk(QColor colour) { return colour.red() < 0x50 && colour.green() < 0x50 && colour.blue() < 0x50; }
