/*
 * Implements LoopbackHttpServer on cpp-httplib. Every method on every path goes to State::Handle,
 * which records the request, picks the registered reply or handler (404 otherwise) and turns it
 * into an httplib response. Bodies are streamed through content providers in blocks of at most 64
 * KiB, and each block first passes WaitForRoom, which is how HoldBodiesAfter and ReleaseBodies
 * pause and resume transfers. A single mutex in State guards the replies, the recorded requests,
 * the hold point and the stopping flag, and its one condition variable wakes both test threads
 * waiting for requests or held bodies and server threads waiting to send.
 */
#include "tests/support/http_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr size_t kSendBlock = 64 * 1024;
// No offset reaches this, so it means no hold.
constexpr uint64_t kNoHold = std::numeric_limits<uint64_t>::max();
// A kept-alive connection holds a server thread until this runs out, and stopping waits for it.
constexpr time_t kKeepAliveSeconds = 1;

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The four-iterator equal is false when the lengths differ, so a name never matches a mere
    // prefix.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

HttpRequestRecord RecordOf(const httplib::Request& request)
{
    // Each header pair is copied as received, so a repeated header stays as separate pairs.
    HttpRequestRecord record{request.method, request.path, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers)
        record.headers.emplace_back(name, value);
    return record;
}

// Where a reply's body comes from: kept bytes, or generated pattern bytes of a length.
struct BodySource {
    std::shared_ptr<const std::string> kept;
    uint64_t length = 0;

    ByteBuffer Bytes(uint64_t offset, size_t count) const
    {
        // Kept bodies are sliced from the shared string, and generated ones are computed from the
        // offset, so any block can be made without making what comes before it.
        return kept ? ByteBuffer(kept->data() + offset, count) : PatternBytes(offset, count);
    }
};

} // namespace

std::string HttpRequestRecord::Header(std::string_view name) const
{
    // The first matching name wins.
    for (const auto& [key, value] : headers)
        if (SameTextIgnoringAsciiCase(key, name))
            return value;
    return {};
}

ByteBuffer PatternBytes(uint64_t offset, size_t count)
{
    ByteBuffer bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(((offset + i) * 0x9E3779B97F4A7C15ull) >> 56);
    return bytes;
}

struct LoopbackHttpServer::State {
    std::unique_ptr<httplib::Server> server;
    std::string scheme = "http";
    std::thread thread;
    int port = -1;
    bool listening = false;
    // Lets the destructor stop waiting for the accept loop when the listen call has already
    // returned without running it.
    std::atomic<bool> listenReturned = false;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, std::variant<HttpReply, HttpHandler>, std::less<>> replies;
    std::vector<HttpRequestRecord> requests;
    // Byte offset at which body senders wait.
    uint64_t holdAfter = kNoHold;
    // Senders blocked in WaitForRoom, which WaitUntilBodyHeld watches.
    int bodiesWaiting = 0;
    bool stopping = false;

    void Handle(const httplib::Request& request, httplib::Response& response);
    HttpReply ReplyFor(const HttpRequestRecord& record);
    void Apply(HttpReply reply, httplib::Response& response);
    bool WaitForRoom(uint64_t offset, uint64_t& limit);
    bool SendBody(const BodySource& source, uint64_t offset, uint64_t length, httplib::DataSink& sink);
};

void LoopbackHttpServer::State::Handle(const httplib::Request& request, httplib::Response& response)
{
    HttpRequestRecord record = RecordOf(request);
    {
        std::lock_guard guard(lock);
        // The request is recorded before its reply is chosen, so the counts include requests whose
        // reply is still being made or held.
        requests.push_back(record);
    }
    // Wakes WaitForRequests.
    changed.notify_all();
    Apply(ReplyFor(record), response);
}

HttpReply LoopbackHttpServer::State::ReplyFor(const HttpRequestRecord& record)
{
    std::variant<HttpReply, HttpHandler> found;
    {
        std::lock_guard guard(lock);
        const auto entry = replies.find(record.path);
        if (entry == replies.end())
            return HttpReply{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "not found"};
        // The entry is copied out so that the lock is released before the reply is built.
        found = entry->second;
    }
    // The handler runs unlocked, so that it may call back into the server (counts, holds).
    if (auto* handler = std::get_if<HttpHandler>(&found))
        return (*handler)(record);
    return std::get<HttpReply>(found);
}

void LoopbackHttpServer::State::Apply(HttpReply reply, httplib::Response& response)
{
    response.status = reply.status;
    std::string contentType;
    for (const auto& [name, value] : reply.headers) {
        if (SameTextIgnoringAsciiCase(name, "Content-Type"))
            contentType = value;
        else
            response.headers.emplace(name, value);
    }
    BodySource source;
    // A pattern length takes precedence over a kept body.
    if (reply.patternLength > 0)
        source.length = reply.patternLength;
    else if (!reply.body.empty()) {
        source.length = reply.body.size();
        source.kept = std::make_shared<const std::string>(std::move(reply.body));
    }
    // An empty, unchunked reply gets no provider, only its content type.
    if (source.length == 0 && !reply.chunked) {
        if (!contentType.empty())
            response.set_header("Content-Type", contentType);
        return;
    }
    // Every body goes through a provider, so that holding works for kept and generated bodies alike.
    if (reply.chunked) {
        // The source is captured by value, so the shared body lives as long as the provider does.
        response.set_chunked_content_provider(contentType, [this, source](size_t offset, httplib::DataSink& sink) {
            // At or past the end, the chunked provider signals done instead of sending.
            if (offset >= source.length) {
                sink.done();
                return true;
            }
            // Each call sends at most one block, and httplib calls the provider again at the new
            // offset.
            return SendBody(source, offset, source.length - offset, sink);
        });
    } else {
        response.set_content_provider(
            source.length, contentType,
            [this, source](size_t offset, size_t length, httplib::DataSink& sink) { return SendBody(source, offset, length, sink); });
    }
    // The provider calls add a "Content-Type" even when it is empty; the reply asked for none.
    if (contentType.empty())
        response.headers.erase("Content-Type");
}

// Blocks while bodies are held at `offset`; `limit` is where the next block must stop. False once
// the server is stopping.
bool LoopbackHttpServer::State::WaitForRoom(uint64_t offset, uint64_t& limit)
{
    std::unique_lock guard(lock);
    // A sender at or past the hold waits; one before it goes on, but the limit cuts its block
    // short at the hold.
    if (offset >= holdAfter && !stopping) {
        ++bodiesWaiting;
        // Wakes WaitUntilBodyHeld.
        changed.notify_all();
        changed.wait(guard, [&] { return offset < holdAfter || stopping; });
        --bodiesWaiting;
    }
    limit = holdAfter;
    // False ends the provider, so httplib stops the transfer.
    return !stopping;
}

bool LoopbackHttpServer::State::SendBody(const BodySource& source, uint64_t offset, uint64_t length,
                                         httplib::DataSink& sink)
{
    uint64_t limit = kNoHold;
    if (!WaitForRoom(offset, limit))
        return false;
    // The block is the smallest of 64 KiB, the bytes left and the room before the hold; with a
    // hold at 100000 and offset 65536, it is 34464 bytes, and the next call at 100000 waits.
    const size_t count = static_cast<size_t>(std::min({uint64_t{kSendBlock}, length, limit - offset}));
    const ByteBuffer block = source.Bytes(offset, count);
    return sink.write(reinterpret_cast<const char*>(block.data()), block.size());
}

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(HttpsFiles{}) {}

LoopbackHttpServer::LoopbackHttpServer(const HttpsFiles& https) : state(std::make_unique<State>())
{
    State& s = *state;
    if (https.certificatePath.empty()) {
        s.server = std::make_unique<httplib::Server>();
    } else {
        // The certificate path alone decides HTTPS; the key path is passed as given.
        s.server = std::make_unique<httplib::SSLServer>(https.certificatePath.c_str(), https.keyPath.c_str());
        s.scheme = "https";
    }
    // The handler holds the State by reference, which the destructor keeps valid by joining the
    // server threads before the State goes.
    const auto handle = [&s](const httplib::Request& request, httplib::Response& response) { s.Handle(request, response); };
    // HEAD requests are answered by the GET route without their body.
    s.server->Get(".*", handle).Post(".*", handle).Put(".*", handle).Delete(".*", handle).Patch(".*", handle).Options(".*", handle);
    s.server->set_keep_alive_timeout(kKeepAliveSeconds);
    // Binds an ephemeral port; a value of 0 or less means it failed, and then no thread starts and
    // IsListening stays false.
    s.port = s.server->bind_to_any_port("127.0.0.1");
    if (s.port <= 0)
        return;
    s.thread = std::thread([&s] {
        s.server->listen_after_bind();
        s.listenReturned = true;
    });
    // Stopping before the accept loop runs would be missed by the server, so wait until it runs.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!s.server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stays false when the accept loop did not start within the time-out.
    s.listening = s.server->is_running();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard guard(state->lock);
        // Set under the lock so that senders waiting in WaitForRoom see it when woken.
        state->stopping = true;
    }
    state->changed.notify_all();
    // Binding failed, so there is no thread to stop.
    if (!state->thread.joinable())
        return;
    // A server that never reached its accept loop cannot be stopped; wait for it to get there.
    while (!state->server->is_running() && !state->listenReturned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // stop ends the accept loop, and join then waits for the handler threads.
    state->server->stop();
    state->thread.join();
}

bool LoopbackHttpServer::IsListening() const { return state->listening; }

int LoopbackHttpServer::Port() const { return state->port; }

std::string LoopbackHttpServer::Url(std::string_view path) const
{
    return state->scheme + "://127.0.0.1:" + std::to_string(state->port) + std::string(path);
}

CWString LoopbackHttpServer::UrlText(std::string_view path) const { return TextFromUtf8(Url(path)); }

void LoopbackHttpServer::Serve(const std::string& path, HttpReply reply)
{
    std::lock_guard guard(state->lock);
    // A later reply or handler for the same path replaces the earlier one; the transparent
    // comparator lets the lookup use the request path directly.
    state->replies.insert_or_assign(path, std::move(reply));
}

void LoopbackHttpServer::Serve(const std::string& path, HttpHandler handler)
{
    std::lock_guard guard(state->lock);
    state->replies.insert_or_assign(path, std::move(handler));
}

int LoopbackHttpServer::RequestCount() const
{
    std::lock_guard guard(state->lock);
    return static_cast<int>(state->requests.size());
}

int LoopbackHttpServer::RequestCount(std::string_view path) const
{
    std::lock_guard guard(state->lock);
    return static_cast<int>(std::count_if(state->requests.begin(), state->requests.end(),
                                          [&](const HttpRequestRecord& record) { return record.path == path; }));
}

std::vector<HttpRequestRecord> LoopbackHttpServer::Requests() const
{
    std::lock_guard guard(state->lock);
    return state->requests;
}

bool LoopbackHttpServer::WaitForRequests(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(state->lock);
    // wait_for with a predicate returns the predicate's last value, so reaching the count just at
    // the deadline still counts as success.
    return state->changed.wait_for(guard, timeout, [&] { return static_cast<int>(state->requests.size()) >= count; });
}

void LoopbackHttpServer::HoldBodiesAfter(uint64_t bytes)
{
    std::lock_guard guard(state->lock);
    // No notify here: the new hold point applies from each sender's next WaitForRoom.
    state->holdAfter = bytes;
}

void LoopbackHttpServer::ReleaseBodies()
{
    {
        std::lock_guard guard(state->lock);
        // Clears the hold, then wakes every waiting sender.
        state->holdAfter = kNoHold;
    }
    state->changed.notify_all();
}

bool LoopbackHttpServer::WaitUntilBodyHeld(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(state->lock);
    // True as soon as any sender is blocked at the hold.
    return state->changed.wait_for(guard, timeout, [&] { return state->bodiesWaiting > 0; });
}
