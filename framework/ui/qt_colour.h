#pragma once
// COLORREF values at the toolkit's edge (framework/ only).

#include "framework/core/colour.h"

#include <QColor>

inline QColor ToQColor(ColorRef colour)
{
    const ColorRef plain = ResolveColour(colour);
    return QColor(RedOf(plain), GreenOf(plain), BlueOf(plain));
}
inline ColorRef FromQColor(const QColor& colour)
{
    return MakeColorRef(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}
