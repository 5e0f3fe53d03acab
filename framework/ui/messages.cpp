#include "framework/ui/messages.h"

#include "framework/system/process.h"

#include <QCoreApplication>

void ProcessPendingMessages()
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
