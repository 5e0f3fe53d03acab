#include "framework/ui/messages.h"

#include "framework/system/process.h"

#include <QCoreApplication>

void ProcessPendingMessages()
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PaintChangedWindowsNow()
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread())
        return;
    // A widget shown meanwhile asks for its first paint through an update posted for later; it
    // is turned into a repaint first, so that the one paint below holds it too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}
