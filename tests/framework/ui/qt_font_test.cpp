// Font descriptions at the toolkit's edge: Windows face names drawn in an installed CJK family,
// so that a line of Chinese, Latin letters and digits is drawn in one face.

#include "framework/ui/dpi.h"
#include "framework/ui/qt_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {
// The families whose glyphs draw text in font, laid out as one line.
QSet<QString> FamiliesDrawing(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families.insert(run.rawFont().familyName());
    return families;
}

std::string Utf8(const QString& text) { return text.toStdString(); }
} // namespace

TEST(QtFont, WindowsChineseFaceNamesAreKnownByEitherName)
{
    const struct {
        const char16_t* face;
        bool windowsCjk;
    } cases[] = {
        {u"微软雅黑", true},   {u"Microsoft YaHei", true}, {u"microsoft yahei", true}, {u"宋体", true},
        {u"SimSun", true},    {u"黑体", true},             {u"SimHei", true},          {u"楷体", true},
        {u"MS Shell Dlg 2", true}, {u"DejaVu Sans", false}, {u"Arial", false},       {u"微软", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWindowsCjkFaceName(QString::fromUtf16(c.face)), c.windowsCjk) << Utf8(QString::fromUtf16(c.face));
}

TEST(QtFont, AWindowsFaceIsDrawnInTheFirstInstalledCjkFamily)
{
    const QStringList both = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
    const QStringList wenQuanYiOnly = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei [WQY]")};
    const QStringList none = {QStringLiteral("DejaVu Sans")};
    const QStringList yaHeiInstalled = {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei")};
    const struct {
        QString face;
        const QStringList* installed;
        QString family;
    } cases[] = {
        {QStringLiteral("微软雅黑"), &both, QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("Microsoft YaHei"), &both, QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("宋体"), &wenQuanYiOnly, QStringLiteral("WenQuanYi Micro Hei")},
        {QStringLiteral("黑体"), &wenQuanYiOnly, QStringLiteral("WenQuanYi Micro Hei")},
        // Nothing to draw it in: the name stays, and fontconfig does what it can.
        {QStringLiteral("微软雅黑"), &none, QStringLiteral("微软雅黑")},
        // A Windows font that is installed here is used as it is.
        {QStringLiteral("Microsoft YaHei"), &yaHeiInstalled, QStringLiteral("Microsoft YaHei")},
        {QStringLiteral("DejaVu Sans"), &both, QStringLiteral("DejaVu Sans")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(FamilyForFace(c.face, *c.installed)), Utf8(c.family)) << Utf8(c.face);
    EXPECT_EQ(PickCjkFamily(none), QString());
}

// On this system (fonts-wqy-microhei is one of the packages the build installs).
TEST(QtFont, ALineInAWindowsFaceIsDrawnInOneFace)
{
    const QString cjk = PickCjkFamily(QFontDatabase::families());
    ASSERT_FALSE(cjk.isEmpty()) << "no CJK family installed";
    const double savedScale = DpiScale;
    DpiScale = 1.0;
    for (const char16_t* description : {u"微软雅黑, 17, 0, 0, 0, 0, 0", u"宋体, 11, 1, 0, 0, 0, 0", u"Microsoft YaHei, 13, 0, 0, 0, 0, 0"}) {
        const QFont font = FontFromDescription(description, QApplication::font());
        SCOPED_TRACE(Utf8(QString::fromUtf16(description)));
        EXPECT_EQ(Utf8(QFontInfo(font).family()), Utf8(cjk));
        const QSet<QString> families = FamiliesDrawing(QStringLiteral("输入汉字首拼搜索，按Esc键关闭列表 64位 v1.2.3"), font);
        EXPECT_EQ(families.size(), 1) << Utf8(QStringList(families.values()).join(u", "));
    }
    DpiScale = savedScale;
}

TEST(QtFont, QtsOwnTextsTakeTheCjkFamily)
{
    const QFont saved = QApplication::font();
    UseCjkFamilyForToolkitTexts();
    const QString family = QFontInfo(QApplication::font()).family();
    QApplication::setFont(saved);
    EXPECT_EQ(Utf8(family), Utf8(PickCjkFamily(QFontDatabase::families())));
}
