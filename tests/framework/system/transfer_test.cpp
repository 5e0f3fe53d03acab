#include "framework/system/transfer.h"

#include "tests/framework/system/held_reply.h"
#include "tests/support/gzip.h"
#include "tests/support/http_server.h"
#include "tests/support/stepping_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

TransferRequest Get(const CWString& address)
{
    TransferRequest request;
    request.address = address;
    request.timeoutMilliseconds = 10000;
    return request;
}

} // namespace

TEST(Transfer, GetPostAndFailedStatus)
{
    LoopbackHttpServer server;
    server.Serve("/page", HttpReply{200, {{"Content-Type", "text/html"}}, "hello"});
    server.Serve("/missing", HttpReply{404, {}, "not here"});
    server.Serve("/echo", [](const HttpRequestRecord& request) {
        return HttpReply{200, {}, request.method + ":" + request.body + ":" + request.Header("X-Test") + ":" + request.Header("Cookie")};
    });
    WangLaoFangWenLei network;
    WangYeFangWenXiangYingLei response;

    network.ExecuteRequest(Get(server.UrlText("/page")), response);
    EXPECT_EQ(response.body.ToStdString(), "hello");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.contentType, u"text/html");

    // A final status outside 200-299 is a failure: no body, the status still reported.
    network.ExecuteRequest(Get(server.UrlText("/missing")), response);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.statusCode, 404);

    TransferRequest post = Get(server.UrlText("/echo"));
    post.hasBody = true;
    post.body = ByteBuffer(std::string_view("a=1"));
    post.headerLines = {u"X-Test: 值"};
    post.cookie = u"k=v";
    network.ExecuteRequest(post, response);
    EXPECT_EQ(response.body.ToStdString(), "POST:a=1:值:k=v");

    // A present but empty body is still a POST.
    post.body.clear();
    network.ExecuteRequest(post, response);
    EXPECT_EQ(response.body.ToStdString().substr(0, 6), "POST::");
}

TEST(Transfer, RedirectsKeepCookiesAndStayOnHttp)
{
    LoopbackHttpServer server;
    server.Serve("/login", HttpReply{302, {{"Location", "/home"}, {"Set-Cookie", "session=42; Path=/"}}, ""});
    server.Serve("/home", [](const HttpRequestRecord& request) { return HttpReply{200, {}, "cookie=" + request.Header("Cookie")}; });
    server.Serve("/to-file", HttpReply{302, {{"Location", "file:///etc/passwd"}}, ""});
    server.Serve("/loop", HttpReply{302, {{"Location", "/loop"}}, ""});
    WangLaoFangWenLei network;
    WangYeFangWenXiangYingLei response;

    network.ExecuteRequest(Get(server.UrlText("/login")), response);
    EXPECT_EQ(response.body.ToStdString(), "cookie=session=42");
    EXPECT_EQ(response.redirectCount, 1);
    EXPECT_EQ(response.redirectAddress, server.UrlText("/home"));
    ASSERT_EQ(response.setCookies.size(), 1u);
    EXPECT_EQ(response.setCookies[0], u"session=42; Path=/");

    network.ExecuteRequest(Get(server.UrlText("/to-file")), response);
    EXPECT_TRUE(response.body.empty());
    EXPECT_NE(response.curlCode, 0);

    network.ExecuteRequest(Get(server.UrlText("/loop")), response);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(server.RequestCount("/loop"), 31); // the first request and 30 redirects

    network.ExecuteRequest(Get(u"file:///etc/hostname"), response);
    EXPECT_TRUE(response.body.empty());
}

TEST(Transfer, DecodesCompressedBodies)
{
    LoopbackHttpServer server;
    const std::string text(10000, 'x');
    server.Serve("/gz", HttpReply{200, {{"Content-Encoding", "gzip"}}, Gzip(text)});
    WangLaoFangWenLei network;
    WangYeFangWenXiangYingLei response;
    network.ExecuteRequest(Get(server.UrlText("/gz")), response);
    EXPECT_EQ(response.body.ToStdString(), text);
    EXPECT_EQ(response.contentEncoding, u"gzip");
}

TEST(Transfer, ProgressFunctionAbortsAndCopiesKeepSettings)
{
    LoopbackHttpServer server;
    HttpReply big;
    big.patternLength = 8 << 20;
    server.Serve("/big", big);
    struct Counter {
        int calls = 0;
    } counter;
    auto abortAfterData = [](void* data, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) -> int {
        auto* c = static_cast<Counter*>(data);
        ++c->calls;
        return now > 0 ? 1 : 0;
    };
    WangLaoFangWenLei network;
    network.EnableTransferProgress();
    network.transfer.SetProgressFunction(abortAfterData, &counter);
    WangYeFangWenXiangYingLei response;
    network.ExecuteRequest(Get(server.UrlText("/big")), response);
    EXPECT_TRUE(response.aborted);
    EXPECT_TRUE(response.body.empty());
    EXPECT_GT(counter.calls, 0);

    // A copy has a handle of its own but the same progress settings.
    WangLaoFangWenLei copy = network;
    EXPECT_NE(copy.transfer.Native(), network.transfer.Native());
    counter.calls = 0;
    copy.ExecuteRequest(Get(server.UrlText("/big")), response);
    EXPECT_TRUE(response.aborted);
    EXPECT_GT(counter.calls, 0);
}

// The end of the process's transfers: a transfer waiting on a server that never answers ends as
// stopped before any reply went out; every handle that existed (a copy made later included)
// fails at once without connecting; a handle made afterwards transfers and reports as usual.
TEST(Transfer, CancelEndsEveryTransferOfTheHandlesThatExist)
{
    LoopbackHttpServer server;
    server.Serve("/page", HttpReply{200, {}, "hello"});
    HeldReply never(HttpReply{200, {}, "late"});
    server.Serve("/never", never.Handler());
    WangLaoFangWenLei waiting;
    WangLaoFangWenLei idle;
    WangYeFangWenXiangYingLei waited;
    TransferRequest endless = Get(server.UrlText("/never"));
    endless.timeoutMilliseconds = 0; // no time-out: only the cancel ends it
    std::thread transfer([&] { waiting.ExecuteRequest(endless, waited); });
    EXPECT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));
    CancelTransfers();
    transfer.join();
    EXPECT_FALSE(never.Answered()) << "the transfer was cut off, not answered";
    EXPECT_TRUE(waited.aborted);
    EXPECT_EQ(waited.curlCode, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(waited.body.empty());
    EXPECT_FALSE(waited.errorText.empty());

    const int requests = server.RequestCount();
    WangLaoFangWenLei copy = idle;
    for (WangLaoFangWenLei* network : {&waiting, &idle, &copy}) {
        WangYeFangWenXiangYingLei response;
        network->ExecuteRequest(Get(server.UrlText("/page")), response);
        EXPECT_TRUE(response.aborted);
        EXPECT_EQ(response.curlCode, CURLE_ABORTED_BY_CALLBACK);
        EXPECT_TRUE(response.body.empty());
    }
    EXPECT_EQ(server.RequestCount(), requests) << "nothing was sent";

    int calls = 0;
    WangLaoFangWenLei fresh;
    fresh.EnableTransferProgress();
    fresh.transfer.SetProgressFunction(
        [](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
            ++*static_cast<int*>(data);
            return 0;
        },
        &calls);
    WangYeFangWenXiangYingLei response;
    fresh.ExecuteRequest(Get(server.UrlText("/page")), response);
    EXPECT_EQ(response.body.ToStdString(), "hello");
    EXPECT_FALSE(response.aborted);
    EXPECT_GT(calls, 0);
}

TEST(Transfer, NoProxyUnlessAsked)
{
    LoopbackHttpServer server;
    server.Serve("/direct", HttpReply{200, {}, "direct"});
    // A dead proxy in the environment must not be used when the request names none.
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    WangLaoFangWenLei network;
    WangYeFangWenXiangYingLei response;
    network.ExecuteRequest(Get(server.UrlText("/direct")), response);
    EXPECT_EQ(response.body.ToStdString(), "direct");
    EXPECT_EQ(SystemProxyFromEnvironment(u"http://example.org/"), u"http://127.0.0.1:9");
    ::setenv("no_proxy", "example.org", 1);
    EXPECT_EQ(SystemProxyFromEnvironment(u"http://www.example.org/"), u"");
    ::unsetenv("no_proxy");
    ::unsetenv("http_proxy");

    // The proxy a request names is used: here it is the server itself, which receives the
    // absolute-form request for another host.
    TransferRequest viaProxy = Get(u"http://unreachable.invalid/via-proxy");
    viaProxy.proxyAddress = server.UrlText("");
    network.ExecuteRequest(viaProxy, response);
    const std::vector<HttpRequestRecord> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "http://unreachable.invalid/via-proxy");
}

TEST(Transfer, TimeOutOnStalledBody)
{
    LoopbackHttpServer server;
    HttpReply slow;
    slow.patternLength = 1 << 20;
    server.Serve("/slow", slow);
    server.HoldBodiesAfter(1000);
    WangLaoFangWenLei network;
    WangYeFangWenXiangYingLei response;
    TransferRequest request = Get(server.UrlText("/slow"));
    request.timeoutMilliseconds = 300;
    network.ExecuteRequest(request, response);
    EXPECT_EQ(response.curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(response.body.empty());
    server.ReleaseBodies();
}

// A compressed body unpacks within one read from the socket, where libcurl never looks at its
// time-out: the body's collection keeps the limit. The clock moves on 100 ms at every look, so
// 32 MiB that unpack in pieces of 16 KiB take minutes by it.
TEST(Transfer, TimeLimitHoldsWhileACompressedBodyUnpacks)
{
    LoopbackHttpServer server;
    server.Serve("/inflates-slowly", HttpReply{200, {{"Content-Encoding", "gzip"}}, GzipRepeated('a', uint64_t{32} << 20)});
    WangLaoFangWenLei network;
    WangYeFangWenXiangYingLei response;
    TransferRequest request = Get(server.UrlText("/inflates-slowly"));
    request.timeoutMilliseconds = 5000;
    {
        const SteppingClock slow(100);
        network.ExecuteRequest(request, response);
    }
    EXPECT_EQ(response.curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(response.errorText.empty());
    EXPECT_TRUE(response.body.empty());
}

TEST(Transfer, BodiesAboveTheLimitFailCleanly)
{
    LoopbackHttpServer server;
    // 8 MB of zeros that arrive as a few kilobytes of gzip.
    server.Serve("/bomb", HttpReply{200, {{"Content-Encoding", "gzip"}}, Gzip(std::string(8 << 20, '\0'))});
    HttpReply plain;
    plain.patternLength = 2 << 20;
    server.Serve("/plain", plain);

    WangLaoFangWenLei network;
    EXPECT_EQ(network.transfer.MaximumBodySize(), int64_t{2} << 30);
    network.transfer.SetMaximumBodySize(1 << 20);
    WangYeFangWenXiangYingLei response;
    for (const char* path : {"/bomb", "/plain"}) {
        network.ExecuteRequest(Get(server.UrlText(path)), response);
        EXPECT_TRUE(response.body.empty()) << path;
        EXPECT_EQ(response.curlCode, CURLE_FILESIZE_EXCEEDED) << path;
        EXPECT_FALSE(response.errorText.empty()) << path;
    }

    // Within the limit the same bodies arrive whole; copies keep the limit.
    network.transfer.SetMaximumBodySize(8 << 20);
    WangLaoFangWenLei copy = network;
    EXPECT_EQ(copy.transfer.MaximumBodySize(), 8 << 20);
    copy.ExecuteRequest(Get(server.UrlText("/bomb")), response);
    EXPECT_EQ(response.body.size(), size_t{8} << 20);
    copy.ExecuteRequest(Get(server.UrlText("/plain")), response);
    EXPECT_TRUE(response.body == PatternBytes(0, 2 << 20));
}

// An announced length alone claims little: while a body announced as 2 GiB has brought its
// first 4 bytes, the buffer that takes it holds at most 1 MiB (longer bodies grow as they arrive,
// as the 2 MiB body above shows).
TEST(Transfer, AnnouncedLengthReservesLittle)
{
    LoopbackHttpServer server;
    HttpReply announced;
    announced.patternLength = uint64_t{2} << 30;
    server.Serve("/announced", announced);
    server.HoldBodiesAfter(4);
    struct Seen {
        const WangYeFangWenXiangYingLei* response = nullptr;
        size_t size = 0;
        size_t capacity = 0;
    } seen;
    WangYeFangWenXiangYingLei response;
    seen.response = &response;
    WangLaoFangWenLei network;
    network.EnableTransferProgress();
    network.transfer.SetProgressFunction(
        [](void* data, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) -> int {
            auto* s = static_cast<Seen*>(data);
            if (now < 4)
                return 0;
            s->size = s->response->body.size();
            s->capacity = s->response->body.capacity();
            return 1;
        },
        &seen);
    network.ExecuteRequest(Get(server.UrlText("/announced")), response);
    server.ReleaseBodies();
    EXPECT_EQ(response.contentLength, int64_t{2} << 30);
    EXPECT_EQ(seen.size, 4u);
    EXPECT_LE(seen.capacity, size_t{1} << 20);
    EXPECT_TRUE(response.aborted);
    EXPECT_TRUE(response.body.empty());
}

// A response header too large fails the transfer as such, whether one line is too long for
// libcurl or many lines are together; headers of a fair size arrive.
TEST(Transfer, HeaderTooLargeIsReportedAsSuch)
{
    LoopbackHttpServer server;
    const auto lines = [](int count, size_t length) {
        HttpHeaderList headers;
        for (int i = 0; i < count; ++i)
            headers.emplace_back("X-Part-" + std::to_string(i), std::string(length, 'h'));
        return headers;
    };
    server.Serve("/one-line", HttpReply{200, lines(1, 1 << 20), "body"});
    server.Serve("/many-lines", HttpReply{200, lines(8, 50 << 10), "body"});
    server.Serve("/fair", HttpReply{200, lines(4, 50 << 10), "body"});
    server.Serve("/to-one-line", HttpReply{302, {{"Location", "/one-line"}}, ""});
    struct Case {
        const char* path;
        const char* body;
        const char16_t* error;
    };
    const Case cases[] = {
        {"/one-line", "", u"response header too large"},
        {"/many-lines", "", u"response header too large"},
        {"/to-one-line", "", u"response header too large"},
        {"/fair", "body", u""},
    };
    WangLaoFangWenLei network;
    for (const Case& c : cases) {
        WangYeFangWenXiangYingLei response;
        network.ExecuteRequest(Get(server.UrlText(c.path)), response);
        EXPECT_EQ(response.body.ToStdString(), c.body) << c.path;
        EXPECT_EQ(response.errorText, c.error) << c.path;
        EXPECT_EQ(response.curlCode == CURLE_OK, *c.error == 0) << c.path;
    }
}

// A transfer that started on https never continues on plain http; redirects that stay on https,
// or go from http to https, are followed.
TEST(Transfer, HttpsNeverContinuesOnPlainHttp)
{
    const std::string tls = CF_TEST_DATA_DIR "/tls/";
    LoopbackHttpServer plain;
    LoopbackHttpServer secure(LoopbackHttpServer::HttpsFiles{tls + "server.pem", tls + "server.key"});
    ASSERT_TRUE(plain.IsListening());
    ASSERT_TRUE(secure.IsListening());
    plain.Serve("/landing", HttpReply{200, {}, "plain"});
    plain.Serve("/to-secure", HttpReply{302, {{"Location", secure.Url("/page")}}, ""});
    secure.Serve("/page", HttpReply{200, {}, "secure"});
    secure.Serve("/to-plain", HttpReply{302, {{"Location", plain.Url("/landing")}}, ""});
    secure.Serve("/to-secure", HttpReply{301, {{"Location", "/page"}}, ""});
    struct CaFile {
        explicit CaFile(const std::string& path) { SetTransferCaFile(TextFromUtf8(path)); }
        ~CaFile() { SetTransferCaFile(u""); }
    } ca(tls + "ca.pem");
    struct Case {
        CWString address;
        const char* body;
        CWString error;
    };
    const Case cases[] = {
        {secure.UrlText("/to-plain"), "", u"redirect from https to plain http refused: " + plain.UrlText("/landing")},
        {secure.UrlText("/to-secure"), "secure", u""},
        {plain.UrlText("/to-secure"), "secure", u""},
    };
    WangLaoFangWenLei network;
    for (const Case& c : cases) {
        WangYeFangWenXiangYingLei response;
        network.ExecuteRequest(Get(c.address), response);
        EXPECT_EQ(response.body.ToStdString(), c.body) << Utf8FromText(c.address);
        EXPECT_EQ(response.errorText, c.error) << Utf8FromText(c.address);
    }
    EXPECT_EQ(plain.RequestCount("/landing"), 0);
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// A handle used for request after request leaks nothing (libcurl's cookie engine included).
TEST(Transfer, ReusedHandleLeaksNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    LoopbackHttpServer server;
    server.Serve("/login", HttpReply{302, {{"Location", "/home"}, {"Set-Cookie", "session=42; Path=/"}}, ""});
    server.Serve("/home", HttpReply{200, {}, "home"});
    {
        WangLaoFangWenLei network;
        WangYeFangWenXiangYingLei response;
        for (int i = 0; i < 4; ++i) {
            network.ExecuteRequest(Get(server.UrlText("/login")), response);
            EXPECT_EQ(response.body.ToStdString(), "home");
        }
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "needs LeakSanitizer";
#endif
}
