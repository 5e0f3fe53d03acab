// Throughput of FetchWebData on a worker thread and on the main thread (with its message wait)
// against the curl command line, all fetching the same 256 MB body from one loopback server.
#include "framework/system/process.h"
#include "tests/support/http_server.h"
#include "web/web_access.h"
#include "bench/smoke_run.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <thread>

namespace {

constexpr uint64_t kBodySize = uint64_t{256} << 20;

LoopbackHttpServer& Server()
{
    static LoopbackHttpServer server;
    static const bool served = [] {
        HttpReply reply;
        reply.patternLength = kBodySize;
        server.Serve("/body", reply);
        return true;
    }();
    (void)served;
    return server;
}

double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ByteBuffer FetchBody()
{
    ChengFengWangYeFangWenLei web;
    CWString charsetName;
    return web.FetchWebData(Server().UrlText("/body"), std::nullopt, 0, 600000, u"", u"", u"-1", u"", u"", u"", charsetName, nullptr);
}

void BM_CurlCommandLine(benchmark::State& state)
{
    const std::string command = "curl -s -o /dev/null " + Server().Url("/body");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_FetchOnWorkerThread(benchmark::State& state)
{
    for (auto _ : state) {
        size_t size = 0;
        std::thread([&] { size = FetchBody().size(); }).join();
        if (size != kBodySize)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_FetchOnMainThread(benchmark::State& state)
{
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const ByteBuffer body = FetchBody();
        // Measured before the body is freed: giving 256 MB back is not part of the wait.
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpuBefore;
        if (body.size() != kBodySize)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
    // The main thread's own share of one core while it waited (its dispatching and polling).
    state.counters["main_thread_cpu_percent"] = 100.0 * cpu / wall;
}

} // namespace

BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->Iterations(Passes(3))->UseRealTime();
BENCHMARK(BM_FetchOnWorkerThread)->Unit(benchmark::kMillisecond)->Iterations(Passes(3))->UseRealTime();
BENCHMARK(BM_FetchOnMainThread)->Unit(benchmark::kMillisecond)->Iterations(Passes(3))->UseRealTime();

int main(int argc, char** argv)
{
    RecordMainThreadId();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
    benchmark::Shutdown();
}
