/*
 * Turns a comma-separated font description into a QFont built on a given base, and reads the
 * description's angle field; both split the text the same way, trimming each field.
 */
#include "framework/qt_font.h"

#include "framework/dpi.h"
#include "framework/qt_text.h"

#include <QStringList>

#include <cmath>

namespace {
QStringList SplitFields(CWConstString description)
{
    QStringList fields = ToQString(description).split(u',');
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}
} // namespace

QFont FontFromDescription(CWConstString description, const QFont& base)
{
    QFont font = base;
    if (description.empty())
        return font;
    const QStringList fields = SplitFields(description);
    if (fields.size() > 0 && !fields[0].isEmpty())
        font.setFamilies({fields[0].left(31)});
    if (fields.size() > 1) {
        const int points = fields[1].toInt();
        if (points > 0)
            font.setPixelSize(static_cast<int>(std::lround(points * 96.0 * DpiScale / 72.0)));
    }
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
    // Keeps the sign: a field that is not a number gives 0, and -4500 becomes -900.
    return fields[6].toInt() % 3600;
}
