/*
 * Runs Qt's pending events once, only on the main thread and with an application object.
 */
#include "framework/messages.h"

#include "framework/process.h"

#include <QCoreApplication>

void ProcessPendingMessages()
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
