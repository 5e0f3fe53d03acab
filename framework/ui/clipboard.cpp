/*
 * Reads and writes clipboard text through the application's QClipboard; both do nothing without an
 * application object.
 */
#include "framework/ui/clipboard.h"

#include "framework/core/qt_text.h"

#include <QClipboard>
#include <QGuiApplication>

CWString GetClipboardText()
{
    if (QGuiApplication::instance() == nullptr)
        return {};
    return FromQString(QGuiApplication::clipboard()->text());
}

bool SetClipboardText(CWConstString text)
{
    if (QGuiApplication::instance() == nullptr)
        return false;
    QGuiApplication::clipboard()->setText(ToQString(text));
    return true;
}
