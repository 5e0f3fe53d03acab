// The loopback HTTP server of the test support, fetched from with libcurl directly.

#include "tests/support/http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Holds what Fetch reports: code stays CURLE_FAILED_INIT until curl_easy_perform sets it, and
// status stays 0 when no response line arrived, as in a transfer cut off before headers.
struct Fetched {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string headers;
    ByteBuffer body;
};

struct FetchOptions {
    // Setting postBody alone is enough for a POST; method renames the request on the wire without
    // changing what libcurl sends.
    std::string method{};        // empty: GET, or POST with a body
    std::string postBody{};      // sent as a form body (POST)
    std::string requestHeader{}; // one extra "Name: value"
    bool headOnly = false;
    // Called from libcurl's write callback on the fetching thread, once per block, so a test can
    // watch a transfer grow while it is held.
    std::function<void(size_t)> onBytes{}; // told of every block of the body as it arrives
};

// libcurl's write callback gets a single user pointer, so this pairs the result with the options;
// it lives on Fetch's stack and must outlast curl_easy_perform.
struct BodyTarget {
    Fetched& fetched;
    const FetchOptions& options;
};

// Appends each block to the body and then reports its size; returning size * count tells libcurl
// every byte was taken, while any other count would make libcurl abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* target)
{
    auto& body = *static_cast<BodyTarget*>(target);
    body.fetched.body.Append(data, size * count);
    if (body.options.onBytes)
        body.options.onBytes(size * count);
    return size * count;
}

// Keeps every header line raw, status line included, with its CRLF ending. No redirect is
// followed, so one response's headers end up here.
size_t CollectHeader(char* data, size_t size, size_t count, void* target)
{
    static_cast<Fetched*>(target)->headers.append(data, size * count);
    return size * count;
}

// One blocking transfer on a fresh easy handle. NOSIGNAL lets it run on a test thread, the empty
// proxy keeps environment proxies away from the loopback address, and the 30-second timeout turns
// a stuck server into a failed code instead of a hang.
Fetched Fetch(const std::string& url, const FetchOptions& options = {})
{
    Fetched result;
    CURL* curl = curl_easy_init();
    curl_slist* headers = options.requestHeader.empty() ? nullptr : curl_slist_append(nullptr, options.requestHeader.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    BodyTarget bodyTarget{result, options};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bodyTarget);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOBODY, options.headOnly ? 1L : 0L);
    if (!options.postBody.empty())
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, options.postBody.c_str());
    if (!options.method.empty())
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    result.code = curl_easy_perform(curl);
    // Asked even after a failure: status stays 0 when no response line arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    // The header list is freed only after cleanup, because the handle refers to it until then.
    curl_slist_free_all(headers);
    return result;
}

bool HasHeaderLine(const Fetched& fetched, const std::string& line)
{
    // Matching with the CRLF appended keeps a prefix from passing: "Content-Length: 8" does not
    // match a line "Content-Length: 80".
    return fetched.headers.find(line + "\r\n") != std::string::npos;
}

} // namespace

TEST(LoopbackHttpServer, ServesRegisteredRepliesAndCountsRequests)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    EXPECT_GT(server.Port(), 0);
    // The string is built with an explicit length of 8 so the embedded zero byte stays part of the
    // body; Content-Length must therefore be 8, not the length up to the zero.
    server.Serve("/hello", HttpReply{.headers = {{"Content-Type", "text/plain; charset=gbk"}, {"X-Extra", "1"}},
                                     .body = std::string("\xC4\xE3\xBA\xC3\0end", 8)});
    server.Serve("/moved", HttpReply{.status = 302, .headers = {{"Location", "/hello"}}});

    const Fetched hello = Fetch(server.Url("/hello?x=1"));
    ASSERT_EQ(hello.code, CURLE_OK) << curl_easy_strerror(hello.code);
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body.View(), std::string_view("\xC4\xE3\xBA\xC3\0end", 8));
    EXPECT_TRUE(HasHeaderLine(hello, "Content-Type: text/plain; charset=gbk")) << hello.headers;
    EXPECT_TRUE(HasHeaderLine(hello, "X-Extra: 1"));
    EXPECT_TRUE(HasHeaderLine(hello, "Content-Length: 8"));

    const Fetched moved = Fetch(server.Url("/moved"));
    EXPECT_EQ(moved.status, 302);
    EXPECT_TRUE(HasHeaderLine(moved, "Location: /hello"));
    // The server adds no Content-Type of its own when the reply sets none.
    EXPECT_EQ(moved.headers.find("Content-Type"), std::string::npos) << "no type was asked for";

    const Fetched missing = Fetch(server.Url("/absent"));
    EXPECT_EQ(missing.status, 404);

    // All three fetches count, the unregistered path that got 404 included.
    EXPECT_EQ(server.RequestCount(), 3);
    EXPECT_EQ(server.RequestCount("/hello"), 1);
    EXPECT_EQ(server.RequestCount("/absent"), 1);
    const std::vector<HttpRequestRecord> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/hello");
    EXPECT_EQ(requests[0].target, "/hello?x=1");
    // The header is looked up as "host" while libcurl sends "Host", so the lookup ignores case.
    EXPECT_EQ(requests[0].Header("host"), "127.0.0.1:" + std::to_string(server.Port()));
}

TEST(LoopbackHttpServer, HandlersSeeMethodHeadersAndBody)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.Serve("/echo", [](const HttpRequestRecord& request) {
        return HttpReply{.status = 201, .body = request.method + "|" + request.Header("X-Token") + "|" + request.body};
    });

    // With only postBody set, Fetch sends a POST; the multibyte value must come back byte for byte
    // through request.body.
    const Fetched posted = Fetch(server.Url("/echo"), {.postBody = "a=1&b=中", .requestHeader = "X-Token: t0k"});
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body.View(), "POST|t0k|a=1&b=中");

    // NOBODY makes libcurl send HEAD; the handler still runs (status 201, method recorded) but no
    // body bytes come back.
    const Fetched head = Fetch(server.Url("/echo"), {.headOnly = true});
    EXPECT_EQ(head.code, CURLE_OK);
    EXPECT_EQ(head.status, 201);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(server.Requests().back().method, "HEAD");
}

TEST(LoopbackHttpServer, GeneratedLargeBodiesArriveWhole)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    // A whole number of MiB plus 5 bytes: 48 × 1048576 + 5 = 50331653, the Content-Length expected
    // below.
    constexpr uint64_t kLength = 48ull * 1024 * 1024 + 5;
    server.Serve("/large.bin", HttpReply{.patternLength = kLength});
    // With chunked set, libcurl decodes the chunks, so the body is compared directly with the
    // pattern.
    server.Serve("/chunked.bin", HttpReply{.patternLength = 300001, .chunked = true});

    const Fetched large = Fetch(server.Url("/large.bin"));
    ASSERT_EQ(large.code, CURLE_OK);
    EXPECT_TRUE(HasHeaderLine(large, "Content-Length: " + std::to_string(kLength)));
    ASSERT_EQ(large.body.size(), kLength);
    EXPECT_TRUE(large.body == PatternBytes(0, kLength));

    const Fetched chunked = Fetch(server.Url("/chunked.bin"));
    ASSERT_EQ(chunked.code, CURLE_OK);
    EXPECT_TRUE(HasHeaderLine(chunked, "Transfer-Encoding: chunked")) << chunked.headers;
    EXPECT_TRUE(chunked.body == PatternBytes(0, 300001));
}

TEST(LoopbackHttpServer, PatternBytesShowShiftedBlocks)
{
    // The pattern depends on absolute position: bytes 10..19 of the block from 990 are the block
    // from 1000.
    const ByteBuffer wider = PatternBytes(990, 20);
    EXPECT_EQ(PatternBytes(1000, 10), ByteBuffer(wider.begin() + 10, wider.end()));
    EXPECT_NE(PatternBytes(0, 4096), PatternBytes(1, 4096));
    // A shift of 256 must change the bytes too, so the pattern is not simply the position modulo
    // 256.
    EXPECT_NE(PatternBytes(0, 4096), PatternBytes(256, 4096));
}

// A held body lets a test act mid-transfer: the client has exactly the bytes before the hold until
// the release, then the rest.
TEST(LoopbackHttpServer, HeldBodiesWaitForRelease)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.Serve("/slow.bin", HttpReply{.body = std::string(200000, 'z')});
    // Set before the fetch starts, so the first response is already held after 1000 body bytes.
    server.HoldBodiesAfter(1000);

    std::mutex lock;
    std::condition_variable arrived;
    size_t received = 0;
    Fetched fetched;
    // Fetch blocks until the release, so it runs on its own thread while the test inspects the
    // held state.
    std::thread client([&] {
        fetched = Fetch(server.Url("/slow.bin"), {.onBytes = [&](size_t count) {
                                                       std::lock_guard guard(lock);
                                                       received += count;
                                                       arrived.notify_all();
                                                   }});
    });
    ASSERT_TRUE(server.WaitUntilBodyHeld(60s));
    {
        std::unique_lock guard(lock);
        // Waiting for at least 1000 and then expecting exactly 1000 shows no byte past the hold
        // has been sent.
        EXPECT_TRUE(arrived.wait_for(guard, 60s, [&] { return received >= 1000; }));
        EXPECT_EQ(received, 1000u);
    }
    // Released before join; otherwise the client would wait on the held body until its 30-second
    // timeout.
    server.ReleaseBodies();
    client.join();
    EXPECT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.body.View(), std::string(200000, 'z'));
}

TEST(LoopbackHttpServer, StopsPromptlyWhileABodyIsHeld)
{
    // Held by a unique_ptr so the server can be destroyed while the client is still mid-transfer.
    auto server = std::make_unique<LoopbackHttpServer>();
    ASSERT_TRUE(server->IsListening());
    server->Serve("/held", HttpReply{.patternLength = 1 << 20});
    // A hold at 0 sends headers but no body bytes.
    server->HoldBodiesAfter(0);
    Fetched fetched;
    // The URL is copied into the lambda because the server is destroyed before the client thread
    // ends.
    std::thread client([&, url = server->Url("/held")] { fetched = Fetch(url); });
    ASSERT_TRUE(server->WaitUntilBodyHeld(60s));
    ASSERT_TRUE(server->WaitForRequests(1, 60s));
    server.reset(); // must not hang on the held body
    client.join();
    // A destroyed server cuts the transfer off, so the code is not CURLE_OK and no body byte
    // arrived.
    EXPECT_NE(fetched.code, CURLE_OK);
    EXPECT_TRUE(fetched.body.empty());
}
