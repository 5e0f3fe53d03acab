#pragma once
// Font descriptions at the toolkit's edge (framework/ only).

#include "framework/core/text.h"

#include <QFont>
#include <QStringList>

// Windows face names ("微软雅黑", "宋体", "黑体", "Microsoft YaHei", ...) name no font here: fontconfig
// would draw the Latin letters and digits of a line in its default face and the Chinese ones in a
// fallback face. Such a name, unless a font of that name is installed, is drawn in the first
// installed of the CJK families below, so that one line is drawn in one face.
inline constexpr const char16_t* kCjkFamilies[] = {u"Noto Sans CJK SC", u"WenQuanYi Micro Hei"};

// True for the face names of Windows' Chinese fonts (Latin names compared without regard to case).
bool IsWindowsCjkFaceName(const QString& face);
// The first of kCjkFamilies that installedFamilies holds; empty when it holds none.
QString PickCjkFamily(const QStringList& installedFamilies);
// The family a face is drawn in, given the installed families: the face itself when it is
// installed or no Windows face name, else PickCjkFamily (the face itself when that is empty).
QString FamilyForFace(const QString& face, const QStringList& installedFamilies);
// The same with the families installed on this system (read once; needs the application object).
QString FamilyForFace(const QString& face);
// Gives the application's default font (Qt's menus, message boxes, controls without a face) the
// installed CJK family; nothing when none is installed. Needs the application object.
void UseCjkFamilyForToolkitTexts();

// Applies a description "face, size, bold, italic, underline, strike-out, angle" to base:
// the face (at most 31 characters, drawn in FamilyForFace) when not empty, the size in points
// when positive (as a pixel height: points x 96 x DpiScale / 72, rounded), weight 700 when bold
// is exactly "1", italic, underline and strike-out when exactly "1". Missing fields leave base as
// it is.
QFont FontFromDescription(CWConstString description, const QFont& base);
// The angle field in tenths of a degree, taken modulo 3600; 0 when absent.
int FontAngleFromDescription(CWConstString description);
