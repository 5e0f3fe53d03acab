#pragma once
// The screen scale factor. Every design size of a window or control is multiplied by DpiScale.

// The primary screen's logical DPI divided by 96, never below 1.0. Set once at start-up by
// InitDpiScale (after the application object exists); tests may assign it directly.
extern double DpiScale;

// Reads the primary screen's logical DPI; without a screen the scale stays 1.0.
void InitDpiScale();

// A design length in pixels times DpiScale, rounded to the nearest pixel (halves away from 0).
int DesignToPixels(int designLength);

// Width and height in pixels of the primary screen (GetSystemMetrics SM_CXSCREEN, SM_CYSCREEN);
// 0 x 0 without a screen.
struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize GetPrimaryScreenSize();

// Where the top-left corner of a window of width x height goes so that it is centred over the
// area (screen pixels), kept on the primary screen; where the screen is too small for all of
// it, its top-left corner (title bar) stays on the screen.
struct ScreenPoint {
    int left = 0;
    int top = 0;
};
ScreenPoint CentredOver(int areaLeft, int areaTop, int areaWidth, int areaHeight, int width, int height);
