#pragma once
// Waiting on the event loop in window tests: bounded, never a fixed sleep.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Dispatches events until done() holds or timeoutMs passed; returns done(). The bound only ends
// a wait for something that does not come: a minute, so that a slow, busy machine (or a
// sanitizer) still gets there.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets posted events (deferred deletes included) run.
inline void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
