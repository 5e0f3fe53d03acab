// DownloadWorkerThreads: starting the download workers, joining the finished ones and joining
// them all at the end while the main thread's messages keep flowing.

#include "app/download_worker_threads.h"

#include "framework/ui/messages.h"

#include <chrono>
#include <iterator>
#include <system_error>

DownloadWorkerThreads::~DownloadWorkerThreads()
{
    // The window joins its workers before it goes (JoinAll); whatever is left here has ended
    // its work or is joined without pumping, as there is no window any more.
    closing = true;
    std::lock_guard guard(lock);
    for (Worker& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

bool DownloadWorkerThreads::Start(std::function<void()> work)
{
    JoinFinished();
    Worker worker;
    try {
        worker.thread = std::thread([work = std::move(work), done = worker.done] {
            work();
            done->store(true);
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard guard(lock);
    workers.push_back(std::move(worker));
    return true;
}

void DownloadWorkerThreads::JoinFinished()
{
    std::list<Worker> finished;
    {
        std::lock_guard guard(lock);
        for (auto it = workers.begin(); it != workers.end();) {
            auto next = std::next(it);
            if (it->done->load())
                finished.splice(finished.end(), workers, it);
            it = next;
        }
    }
    for (Worker& worker : finished)
        worker.thread.join();
}

size_t DownloadWorkerThreads::Count()
{
    JoinFinished();
    std::lock_guard guard(lock);
    return workers.size();
}

void DownloadWorkerThreads::JoinAll()
{
    closing = true;
    while (Count() != 0) {
        // Any handler may run here, this one again too: the closing mark refuses new starts, and
        // the workers' hand-backs and message boxes are answered meanwhile.
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
