#include "framework/notice_window.h"

#include "framework/process.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void PostToMainThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !call)
        return;
    // The application object lives on the main thread, so a queued call to it runs there.
    QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

int64_t CallOnMainThread(const std::function<int64_t()>& call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !call)
        return 0;
    if (application->thread() == QThread::currentThread())
        return call();
    int64_t result = 0;
    QMetaObject::invokeMethod(application, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}
