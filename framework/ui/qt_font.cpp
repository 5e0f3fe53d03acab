/*
 * Maps font descriptions and Windows Chinese face names onto QFonts and installed families.
 * FontFromDescription splits the comma-separated text and passes the face through FamilyForFace.
 * FamilyForFace swaps a Windows CJK face that is not installed for the first installed family of
 * kCjkFamilies. The size and the style flags are then set field by field. The installed families
 * are read once and reused for every later lookup.
 */
#include "framework/ui/qt_font.h"

#include "framework/ui/dpi.h"
#include "framework/core/qt_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

#include <cmath>

namespace {
QStringList SplitFields(CWConstString description)
{
    // Each field is trimmed, so "face, 12" yields "face" and "12".
    QStringList fields = ToQString(description).split(u',');
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// The Chinese faces of Windows, by their Chinese and their Latin names.
constexpr const char16_t* kWindowsCjkFaces[] = {
    u"微软雅黑", u"Microsoft YaHei", u"Microsoft YaHei UI", u"宋体", u"SimSun", u"新宋体", u"NSimSun",
    u"黑体", u"SimHei", u"楷体", u"KaiTi", u"楷体_GB2312", u"KaiTi_GB2312", u"仿宋", u"FangSong",
    u"仿宋_GB2312", u"FangSong_GB2312", u"等线", u"DengXian", u"幼圆", u"YouYuan", u"隶书", u"LiSu",
    u"微软正黑体", u"Microsoft JhengHei", u"新細明體", u"PMingLiU", u"細明體", u"MingLiU",
    u"MS Shell Dlg", u"MS Shell Dlg 2"};

// QFontDatabase names a family that several foundries make "Family [Foundry]".
bool HasFamily(const QStringList& installedFamilies, const QString& family)
{
    for (const QString& installed : installedFamilies) {
        const qsizetype foundry = installed.indexOf(u" [");
        // A family "X [Y]" is compared as "X"; a name without " [" is compared whole, with case
        // ignored.
        if (installed.left(foundry < 0 ? installed.size() : foundry).compare(family, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const QStringList& InstalledFamilies()
{
    // Read on the first call only, so fonts installed later are not seen.
    static const QStringList families = QFontDatabase::families();
    return families;
}
} // namespace

bool IsWindowsCjkFaceName(const QString& face)
{
    for (const char16_t* name : kWindowsCjkFaces) {
        if (face.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString PickCjkFamily(const QStringList& installedFamilies)
{
    for (const char16_t* family : kCjkFamilies) {
        if (HasFamily(installedFamilies, QString::fromUtf16(family)))
            return QString::fromUtf16(family);
    }
    return {};
}

QString FamilyForFace(const QString& face, const QStringList& installedFamilies)
{
    // A name outside the Windows list, or one installed here, is kept as it is.
    if (!IsWindowsCjkFaceName(face) || HasFamily(installedFamilies, face))
        return face;
    const QString family = PickCjkFamily(installedFamilies);
    return family.isEmpty() ? face : family;
}

QString FamilyForFace(const QString& face) { return FamilyForFace(face, InstalledFamilies()); }

void UseCjkFamilyForToolkitTexts()
{
    const QString family = PickCjkFamily(InstalledFamilies());
    if (family.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
}

QFont FontFromDescription(CWConstString description, const QFont& base)
{
    QFont font = base;
    if (description.empty())
        return font;
    const QStringList fields = SplitFields(description);
    if (fields.size() > 0 && !fields[0].isEmpty())
        font.setFamilies({FamilyForFace(fields[0].left(31))});
    if (fields.size() > 1) {
        const int points = fields[1].toInt();
        if (points > 0)
            font.setPixelSize(static_cast<int>(std::lround(points * 96.0 * DpiScale / 72.0)));
    }
    // A present field always sets the weight: "0", "true" or an empty field all give Normal, even
    // over a bold base.
    if (fields.size() > 2)
        font.setWeight(fields[2] == u"1" ? QFont::Bold : QFont::Normal);
    if (fields.size() > 3)
        font.setItalic(fields[3] == u"1");
    if (fields.size() > 4)
        font.setUnderline(fields[4] == u"1");
    if (fields.size() > 5)
        font.setStrikeOut(fields[5] == u"1");
    return font;
}

int FontAngleFromDescription(CWConstString description)
{
    const QStringList fields = SplitFields(description);
    if (fields.size() < 7 || fields[6].isEmpty())
        return 0;
    // 3700 gives 100; the remainder keeps its sign, so -900 stays -900, and a non-number gives 0.
    return fields[6].toInt() % 3600;
}
