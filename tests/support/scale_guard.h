#pragma once
// The screen scale factor for one test (every drawn size is multiplied by it); the old one comes
// back when the guard goes. Measurements depend on the scale through the font size, so the cached
// scale and the text-measuring caches start afresh both times.

#include "components/component_helpers.h"
#include "framework/ui/dpi.h"

class ScaleGuard {
public:
    explicit ScaleGuard(double scale) : saved(DpiScale) { Apply(scale); }
    ~ScaleGuard() { Apply(saved); }
    ScaleGuard(const ScaleGuard&) = delete;
    ScaleGuard& operator=(const ScaleGuard&) = delete;

private:
    static void Apply(double scale)
    {
        DpiScale = scale;
        CachedDpiScale = 0.0;
        ClearTextMeasureCaches();
    }
    double saved;
};
