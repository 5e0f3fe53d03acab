#pragma once
// DownloadWorkerThreads: the download worker threads of the main window. Each worker is started
// here and joined by JoinAll, which keeps the main thread's messages flowing meanwhile (a
// worker waits for the main thread to rebuild its record). A copy starts empty: threads belong
// to the window that started them.
//
// Threads: JoinAll on the main thread (it dispatches the main thread's messages); Start, Count and
// IsClosing from any thread (a worker never joins itself: it is done only once its work returned).

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class DownloadWorkerThreads {
public:
    DownloadWorkerThreads() = default;
    DownloadWorkerThreads(const DownloadWorkerThreads&) {}
    DownloadWorkerThreads& operator=(const DownloadWorkerThreads&) { return *this; }
    ~DownloadWorkerThreads();
    bool operator==(const DownloadWorkerThreads&) const { return true; }

    // Runs work on a new thread; false when no thread could be started. Finished workers are
    // joined on the way.
    [[nodiscard]] bool Start(std::function<void()> work);
    // Sets the closing mark, then joins every worker, dispatching pending messages between
    // short waits.
    void JoinAll();
    // True once JoinAll began or MarkClosing was called: nothing will answer a hand-back any more.
    bool IsClosing() const { return closing.load(); }
    void MarkClosing() { closing = true; }
    // Workers started and not yet joined.
    size_t Count();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    };
    void JoinFinished();

    std::mutex lock;
    std::list<Worker> workers;
    std::atomic<bool> closing{false};
};
