#pragma once
// Font descriptions at the toolkit's edge (framework/ only).

#include "framework/text.h"

#include <QFont>

// Applies a description "face, size, bold, italic, underline, strike-out, angle" to base:
// the face (at most 31 characters) when not empty, the size in points when positive (as a pixel
// height: points x 96 x DpiScale / 72, rounded), weight 700 when bold is exactly "1", italic,
// underline and strike-out when exactly "1". Missing fields leave base as it is.
QFont FontFromDescription(CWConstString description, const QFont& base);
// The angle field in tenths of a degree, taken modulo 3600; 0 when absent.
int FontAngleFromDescription(CWConstString description);
