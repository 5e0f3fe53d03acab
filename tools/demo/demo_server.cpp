#include "tools/demo/demo_server.h"

#include "framework/system/files.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kSendBlock = 64 * 1024;
constexpr size_t kServerThreads = 48; // stalled transfers each hold one
// A kept-alive connection holds a server thread until this runs out, and stopping waits for it.
constexpr time_t kKeepAliveSeconds = 1;

using Clock = std::chrono::steady_clock;

struct Body {
    std::shared_ptr<const ByteBuffer> bytes;
    std::string contentType;
    int status = 200;
};

// A reply made once, on first use, and kept.
struct LazyBody {
    std::function<Body()> make;
    std::once_flag once;
    Body body;

    const Body& Get()
    {
        std::call_once(once, [this] { body = make(); });
        return body;
    }
};

Body BufferBody(ByteBuffer bytes, std::string contentType, int status = 200)
{
    return {std::make_shared<const ByteBuffer>(std::move(bytes)), std::move(contentType), status};
}

Body TextBody(std::string_view text, std::string contentType, int status = 200)
{
    return BufferBody(ByteBuffer(text), std::move(contentType), status);
}

std::string HtmlPage(std::string_view title, std::string_view text)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
           "</title></head>\n<body><h1>" + std::string(title) + "</h1><p>" + std::string(text) + "</p></body></html>\n";
}

// One program archive being sent, counted among those sent at the same time until End, which
// comes at the latest when its reply is destroyed.
class ArchiveTransfer {
public:
    explicit ArchiveTransfer(std::function<void()> onEnd) : onEnd(std::move(onEnd)) {}
    ~ArchiveTransfer() { End(); }
    ArchiveTransfer(const ArchiveTransfer&) = delete;
    ArchiveTransfer& operator=(const ArchiveTransfer&) = delete;

    void End()
    {
        if (!ended.exchange(true))
            onEnd();
    }

private:
    std::function<void()> onEnd;
    std::atomic<bool> ended = false;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct DemoServer::State {
    DemoServerOptions options;
    httplib::Server server;
    int port = -1;
    DemoCatalogue catalogue;
    std::string errorText;
    ByteBuffer upgradeExecutable;
    std::map<std::string, std::unique_ptr<LazyBody>, std::less<>> bodies;
    std::set<std::string> archivePaths; // the program archives' paths among the bodies

    std::thread thread;
    std::atomic<bool> listenReturned = false;

    std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;

    std::mutex requestLogLock;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> requestLog{nullptr, &std::fclose};

    std::mutex transferLock;
    int runningArchives = 0; // program archives being sent
    int peakArchives = 0;    // the most sent at the same time so far

    void AddBodies();
    void PrepareBodies();
    void Add(const std::string& path, std::function<Body()> make);
    void Handle(const httplib::Request& request, httplib::Response& response);
    void LogRequest(const httplib::Request& request);
    std::shared_ptr<ArchiveTransfer> BeginArchiveTransfer();
    // Writes peakArchives to the peak log, if there is one; called with transferLock held.
    bool WritePeak();
    void Send(const std::string& path, const Body& body, httplib::Response& response,
              std::shared_ptr<ArchiveTransfer> transfer = nullptr);
    bool SendBlock(const std::shared_ptr<const ByteBuffer>& bytes, uint64_t end, size_t offset, Clock::time_point start,
                   httplib::DataSink& sink, ArchiveTransfer* transfer);
    // Sleeps until `until` or the stop; false once stopping.
    bool WaitUntil(std::optional<Clock::time_point> until);
};

void DemoServer::State::Add(const std::string& path, std::function<Body()> make)
{
    auto lazy = std::make_unique<LazyBody>();
    lazy->make = std::move(make);
    bodies.insert_or_assign(path, std::move(lazy));
}

void DemoServer::State::AddBodies()
{
    const DemoCatalogue& c = catalogue;
    const bool html = options.htmlCatalogue;
    const auto errorPage = [] { return TextBody(HtmlPage("503 Service Unavailable", "服务器维护中，请稍后再试。"), "text/html; charset=utf-8"); };
    const auto archive = [&c, html, errorPage] { return html ? errorPage() : BufferBody(DemoCatalogueArchive(c), "application/x-rar-compressed"); };
    Add(kDemoCataloguePath, archive);
    Add("/box/BOX.RAR", archive);
    Add(kDemoTextCataloguePath, [&c, html, errorPage] {
        return html ? errorPage() : BufferBody(DemoCatalogueFileBytes(c), "text/plain; charset=GBK");
    });
    Add(kDemoUtf8CataloguePath, [&c, html, errorPage] {
        return html ? errorPage() : TextBody(Utf8FromText(DemoCatalogueText(c)), "text/plain; charset=utf-8");
    });
    if (!options.upgradeExecutablePath.empty())
        Add(kDemoUpgradePath, [this] {
            return BufferBody(DemoUpgradeArchive(upgradeExecutable, catalogue.settings.launcherVersion), "application/x-rar-compressed");
        });
    Add(kDemoUpgradeFailurePath, [] { return TextBody(HtmlPage("澄枫·软件匣舟", "请下载新版本匣舟，解压覆盖旧版本。"), "text/html; charset=utf-8"); });
    Add(kDemoNewsIconPath, [] { return TextBody(DemoNewsIconSvg(), "image/svg+xml"); });
    Add(kDemoNewsTextPath, [this] { return TextBody(options.newsText.value_or(DemoNewsTextDefault()), "text/plain; charset=utf-8"); });
    for (const DemoProgram& program : c.programs) {
        const bool escaping = !options.escapingArchiveProgram.empty() && FindDemoProgram(c, options.escapingArchiveProgram) == &program;
        for (const bool x64 : {false, true}) {
            if (x64 && !program.HasX64())
                continue;
            archivePaths.insert(x64 ? program.x64ArchivePath : program.archivePath);
            Add(x64 ? program.x64ArchivePath : program.archivePath, [&c, &program, x64, escaping] {
                return BufferBody(DemoProgramArchive(c, program, x64, escaping), "application/x-rar-compressed");
            });
        }
        const std::string name = Utf8FromText(program.name);
        const std::string number = Utf8FromText(program.homepage.substr(program.homepage.rfind(u'/')));
        Add("/home" + number, [name] { return TextBody(HtmlPage(name, "软件主页"), "text/html; charset=utf-8"); });
        Add("/video" + number, [name] { return TextBody(HtmlPage(name, "视频教程"), "text/html; charset=utf-8"); });
    }
}

// Makes every reply before the server announces itself, on several threads, so that the first
// requests (a benchmark's) do not pay for making archives.
void DemoServer::State::PrepareBodies()
{
    std::vector<LazyBody*> all;
    for (auto& [path, body] : bodies)
        all.push_back(body.get());
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        for (size_t i = next++; i < all.size(); i = next++)
            all[i]->Get();
    };
    std::vector<std::thread> threads;
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

void DemoServer::State::LogRequest(const httplib::Request& request)
{
    if (!requestLog)
        return;
    std::lock_guard guard(requestLogLock);
    std::fprintf(requestLog.get(), "%s %s\n", request.method.c_str(), request.path.c_str());
    std::fflush(requestLog.get());
}

std::shared_ptr<ArchiveTransfer> DemoServer::State::BeginArchiveTransfer()
{
    std::lock_guard guard(transferLock);
    if (++runningArchives > peakArchives) {
        peakArchives = runningArchives;
        (void)WritePeak(); // the file keeps the last peak it could take
    }
    return std::make_shared<ArchiveTransfer>([this] {
        std::lock_guard guard(transferLock);
        --runningArchives;
    });
}

bool DemoServer::State::WritePeak()
{
    if (options.peakLogPath.empty())
        return true;
    const std::string text = std::to_string(peakArchives) + "\n";
    return FsWriteFileAtomic(PathFromNative(options.peakLogPath), text.data(), text.size());
}

void DemoServer::State::Handle(const httplib::Request& request, httplib::Response& response)
{
    LogRequest(request);
    const std::string& path = request.path;
    const auto found = bodies.find(path);
    if (options.failPaths.count(path) || found == bodies.end()) {
        Send(path, TextBody(HtmlPage("404 Not Found", "没有这个文件。"), "text/html; charset=utf-8", 404), response);
        return;
    }
    std::shared_ptr<ArchiveTransfer> transfer;
    if (request.method == "GET" && archivePaths.count(path) > 0)
        transfer = BeginArchiveTransfer();
    Send(path, found->second->Get(), response, std::move(transfer));
}

bool DemoServer::State::WaitUntil(std::optional<Clock::time_point> until)
{
    std::unique_lock guard(lock);
    if (until)
        stopped.wait_until(guard, *until, [this] { return stopping; });
    else
        stopped.wait(guard, [this] { return stopping; });
    return !stopping;
}

// One block of the body from `offset`, no further than `end`; with a rate limit it is sent no
// earlier than the rate allows since `start`. The transfer, if counted, ends before its last block.
bool DemoServer::State::SendBlock(const std::shared_ptr<const ByteBuffer>& bytes, uint64_t end, size_t offset,
                                  Clock::time_point start, httplib::DataSink& sink, ArchiveTransfer* transfer)
{
    const uint64_t rate = options.bytesPerSecond;
    size_t count = static_cast<size_t>(std::min<uint64_t>(kSendBlock, end - offset));
    if (rate > 0) {
        count = static_cast<size_t>(std::min<uint64_t>(count, std::max<uint64_t>(1, rate / 20)));
        const auto due = start + std::chrono::microseconds(offset * 1000000ull / rate);
        if (Clock::now() < due && !WaitUntil(due))
            return false;
    }
    if (transfer && offset + count >= end)
        transfer->End();
    return sink.write(reinterpret_cast<const char*>(bytes->data()) + offset, count);
}

void DemoServer::State::Send(const std::string& path, const Body& body, httplib::Response& response,
                             std::shared_ptr<ArchiveTransfer> transfer)
{
    response.status = body.status;
    const auto bytes = body.bytes;
    const bool stall = options.stallPaths.count(path) > 0;
    const bool cut = options.cutPaths.count(path) > 0;
    if (bytes->empty() && !stall && !options.noSize) {
        // A provider of nothing would leave out "Content-Length: 0".
        response.set_content(std::string(), body.contentType);
        return;
    }
    // Every body goes through a provider, which sends the kept bytes without copying them. A stall
    // sends nothing, a cut half; returning false from a provider closes the connection.
    const uint64_t end = stall ? 0 : cut ? bytes->size() / 2 : bytes->size();
    const auto start = Clock::now();
    const auto provide = [this, bytes, end, start, stall, transfer](size_t offset, httplib::DataSink& sink) {
        if (stall) {
            WaitUntil(std::nullopt);
            return false;
        }
        if (offset >= end) {
            if (end < bytes->size())
                return false;
            sink.done();
            return true;
        }
        return SendBlock(bytes, end, offset, start, sink, transfer.get());
    };
    if (options.noSize)
        response.set_chunked_content_provider(body.contentType, provide);
    else
        response.set_content_provider(bytes->size(), body.contentType,
                                      [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
}

DemoServer::DemoServer(DemoServerOptions options) : state(std::make_unique<State>())
{
    state->options = std::move(options);
}

DemoServer::~DemoServer() { Stop(); }

bool DemoServer::Bind()
{
    State& s = *state;
    if (!s.options.upgradeExecutablePath.empty() && !FsReadFile(PathFromNative(s.options.upgradeExecutablePath), s.upgradeExecutable)) {
        s.errorText = "cannot read the upgrade executable " + s.options.upgradeExecutablePath;
        return false;
    }
    if (!s.options.requestLogPath.empty()) {
        s.requestLog.reset(std::fopen(s.options.requestLogPath.c_str(), "a"));
        if (!s.requestLog) {
            s.errorText = "cannot open the request log " + s.options.requestLogPath;
            return false;
        }
    }
    if (!s.WritePeak()) { // no transfer runs yet: the peak is 0
        s.errorText = "cannot write the peak log " + s.options.peakLogPath;
        return false;
    }
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    s.server.set_keep_alive_timeout(kKeepAliveSeconds);
    // A reply is written as its headers and then its body. With Nagle's algorithm a small body
    // would wait for the client to acknowledge the headers, which a client on a kept-alive
    // connection delays: tens of milliseconds per request. The accepted connections take the
    // option from the listening socket.
    s.server.set_tcp_nodelay(true);
    if (s.options.port > 0)
        s.port = s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1;
    else
        s.port = s.server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) {
        s.errorText = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port);
        return false;
    }
    DemoSettings settings = s.options.settings;
    if (settings.baseUrl.empty())
        settings.baseUrl = "http://127.0.0.1:" + std::to_string(s.port);
    s.catalogue = MakeDemoCatalogue(settings);
    s.AddBodies();
    // Up to about a gigabyte of archives is made at once; beyond that each on its first request.
    constexpr uint64_t kPreparedBytes = uint64_t(1) << 30;
    if (static_cast<uint64_t>(settings.programCount) * std::max<uint64_t>(settings.archiveSize, 32 * 1024) <= kPreparedBytes)
        s.PrepareBodies();
    // HEAD requests are answered by the GET route without their body.
    s.server.Get(".*", [&s](const httplib::Request& request, httplib::Response& response) { s.Handle(request, response); });
    return true;
}

int DemoServer::Port() const { return state->port; }

const DemoCatalogue& DemoServer::Catalogue() const { return state->catalogue; }

const std::string& DemoServer::ErrorText() const { return state->errorText; }

bool DemoServer::Start()
{
    State& s = *state;
    if (s.port <= 0 || s.thread.joinable())
        return false;
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listenReturned = true;
    });
    // A stop before the accept loop runs would be missed by the server, so wait until it runs.
    while (!s.server.is_running() && !s.listenReturned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.server.is_running();
}

void DemoServer::Stop()
{
    State& s = *state;
    {
        std::lock_guard guard(s.lock);
        s.stopping = true;
    }
    s.stopped.notify_all();
    if (!s.thread.joinable())
        return;
    s.server.stop();
    s.thread.join();
}
