#pragma once
// An HTTP server on 127.0.0.1 and a free port, owned by one test: it listens once constructed and
// is stopped and joined when destroyed. Tests register replies by path, then check what arrived.
//
// Threads: handlers and body generators run on the server's own threads; every other member may be
// called from any thread. Destruction releases held bodies, stops the server and joins its threads.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as the server received it.
struct HttpRequestRecord {
    std::string method;
    std::string path;   // decoded, without the query
    std::string target; // as sent on the request line, query included
    HttpHeaderList headers;
    std::string body;

    // The first value of a header, its name compared without case; empty when absent.
    std::string Header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    // Sent as given; without a "Content-Type" here the reply carries none.
    HttpHeaderList headers{};
    std::string body{};
    // Non-zero: the body is this many pattern bytes (PatternBytes), produced while sending, for
    // bodies too large to keep in memory. Replaces `body`.
    uint64_t patternLength = 0;
    // Chunked transfer coding instead of a Content-Length.
    bool chunked = false;
};

using HttpHandler = std::function<HttpReply(const HttpRequestRecord&)>;

// Bytes of the generated bodies: byte i depends on all of i, so a shifted or repeated block shows.
ByteBuffer PatternBytes(uint64_t offset, size_t count);

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    // An HTTPS server with this certificate and key (PEM files).
    struct HttpsFiles {
        std::string certificatePath;
        std::string keyPath;
    };
    explicit LoopbackHttpServer(const HttpsFiles& https);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // False when the server could not bind or start within the start-up time-out.
    bool IsListening() const;
    int Port() const;
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    std::string Url(std::string_view path) const;
    CWString UrlText(std::string_view path) const;

    // Replies for a path (without the query), any method; a later call replaces an earlier one.
    // Paths without a reply get 404.
    void Serve(const std::string& path, HttpReply reply);
    void Serve(const std::string& path, HttpHandler handler);

    // Requests received so far, counted when they arrive (before their reply is sent).
    int RequestCount() const;
    int RequestCount(std::string_view path) const;
    std::vector<HttpRequestRecord> Requests() const;
    // Waits until at least `count` requests have arrived; false on time-out.
    [[nodiscard]] bool WaitForRequests(int count, std::chrono::milliseconds timeout) const;

    // From now on every reply body stops after its first `bytes` bytes and waits for
    // ReleaseBodies(), so a test can act while a transfer is under way.
    void HoldBodiesAfter(uint64_t bytes);
    void ReleaseBodies();
    // Waits until a body has reached the hold; false on time-out.
    [[nodiscard]] bool WaitUntilBodyHeld(std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> state;
};
