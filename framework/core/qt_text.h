#pragma once
// Texts at the toolkit's edge: QString appears only inside framework/.

#include "framework/core/text.h"

#include <QString>

inline QString ToQString(CWConstString text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline CWString FromQString(const QString& text)
{
    return CWString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}
