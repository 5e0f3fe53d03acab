#include "web/web_access.h"

#include "framework/system/process.h"
#include "framework/core/text.h"
#include "framework/ui/notice_window.h"
#include "pinyin/builtin_tables.h"
#include "tests/framework/system/held_reply.h"
#include "tests/support/gzip.h"
#include "tests/support/http_server.h"
#include "tests/support/stepping_clock.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <chrono>
#include <thread>

using namespace std::string_literals;

// The calls below name only the arguments that differ from the application's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The common call of the application: GET, no referer, defaults elsewhere.
struct Fetch {
    CWString referer = u"-1";
    CWString userAgent;
    CWString contentType;
    CWString extraHeaders;
    CWString cookie;
    CWString proxy;
    int32_t charsetCode = -1;
    int32_t timeout = 10000;
    int32_t follow = 0;
    std::optional<ByteBuffer> body;
    CWString charsetName;

    ByteBuffer Run(ChengFengWangYeFangWenLei& web, const CWString& address)
    {
        return web.FetchWebPage(address, body, charsetCode, timeout, cookie, proxy, referer, contentType, userAgent,
                                extraHeaders, charsetName, nullptr, follow);
    }
    CWString RunText(ChengFengWangYeFangWenLei& web, const CWString& address) { return TextFromUtf16Bytes(Run(web, address)); }
};

// Replies with the request's headers of interest, one "name=value" line each ("-" when absent).
HttpReply EchoHeaders(const HttpRequestRecord& request)
{
    std::string text = request.method;
    for (const char* name : {"Referer", "User-Agent", "Content-Type", "Cookie", "X-Extra"}) {
        int count = 0;
        for (const auto& [key, value] : request.headers)
            count += EqualsIgnoreAsciiCase(TextFromUtf8(key), TextFromUtf8(name)) ? 1 : 0;
        text += "\n"s + name + "=" + (count ? request.Header(name) : "-") + (count > 1 ? " (twice)" : "");
    }
    return HttpReply{200, {}, text};
}

} // namespace

TEST(WebAccess, AddressFixUpAndProxyArgument)
{
    const struct {
        const char16_t* given;
        const char16_t* requested;
    } addresses[] = {
        {u"//host/a", u"https://host/a"}, {u"host/a", u"http://host/a"}, {u"http://h/p#frag#x", u"http://h/p#"},
        {u"https://h/", u"https://h/"},
    };
    for (const auto& c : addresses)
        EXPECT_EQ(FixUpRequestAddress(c.given), c.requested) << Utf8FromText(c.given);

    const struct {
        const char16_t* argument;
        const char16_t* address;
        const char16_t* user;
        const char16_t* password;
    } proxies[] = {
        {u"", u"", u"", u""},
        {u"10.0.0.1:8080", u"http://10.0.0.1:8080", u"", u""},
        {u" socks5://p:1 , alice ", u"socks5://p:1", u"alice", u""},
        {u"p:1,u,pw", u"http://p:1", u"u", u"pw"},
        {u"ie", u"http://ie", u"", u""}, // only "IE" exactly asks the system
    };
    for (const auto& c : proxies) {
        TransferRequest request;
        ParseProxyArgument(c.argument, u"http://x/", request);
        EXPECT_EQ(request.proxyAddress, c.address) << Utf8FromText(c.argument);
        EXPECT_EQ(request.proxyUser, c.user) << Utf8FromText(c.argument);
        EXPECT_EQ(request.proxyPassword, c.password) << Utf8FromText(c.argument);
    }
    for (int code = -2; code <= 9; ++code)
        EXPECT_EQ(CharsetNameFromCode(code).empty(), code < 1 || code > 8) << code;
}

TEST(WebAccess, RequestShapingSeenByTheServer)
{
    LoopbackHttpServer server;
    server.Serve("/echo", EchoHeaders);
    const CWString address = server.UrlText("/echo");
    const std::string ua = Utf8FromText(EdgeUserAgent);
    const struct {
        const char* label;
        Fetch fetch;
        std::string expected;
    } cases[] = {
        {"defaults of the application", Fetch{}, "GET\nReferer=-\nUser-Agent=" + ua + "\nContent-Type=-\nCookie=-\nX-Extra=-"},
        {"empty referer sends the address", Fetch{.referer = u""}, "GET\nReferer=" + Utf8FromText(address) + "\nUser-Agent=" + ua + "\nContent-Type=-\nCookie=-\nX-Extra=-"},
        {"own referer, no user agent", Fetch{.referer = u"r", .userAgent = u"-1"}, "GET\nReferer=r\nUser-Agent=-\nContent-Type=-\nCookie=-\nX-Extra=-"},
        {"extra lines trimmed, content type not doubled",
         Fetch{.userAgent = u"UA", .contentType = u"text/plain", .extraHeaders = u"\r\n  content-type: a/b  \r\n\r\nX-Extra: 1 \r\n", .cookie = u"k=v"},
         "GET\nReferer=-\nUser-Agent=UA\nContent-Type=a/b\nCookie=k=v\nX-Extra=1"},
        {"a header without the blank after its colon does not count",
         Fetch{.userAgent = u"-1", .contentType = u"text/plain", .extraHeaders = u"Content-Type:a/b"},
         "GET\nReferer=-\nUser-Agent=-\nContent-Type=a/b (twice)\nCookie=-\nX-Extra=-"},
        {"a present body makes a POST", Fetch{.userAgent = u"-1", .body = ByteBuffer()}, "POST\nReferer=-\nUser-Agent=-\nContent-Type=-\nCookie=-\nX-Extra=-"},
    };
    for (const auto& c : cases) {
        ChengFengWangYeFangWenLei web;
        Fetch fetch = c.fetch;
        EXPECT_EQ(fetch.Run(web, address).ToStdString(), c.expected) << c.label;
    }
}

TEST(WebAccess, AttemptsCountedByTheServer)
{
    LoopbackHttpServer server;
    std::atomic<int> secondChance{0};
    server.Serve("/second", [&](const HttpRequestRecord&) { return HttpReply{200, {}, secondChance++ ? "late" : ""}; });
    server.Serve("/empty", HttpReply{200, {}, ""});
    server.Serve("/missing", HttpReply{404, {}, "error page"});
    server.Serve("/full", HttpReply{200, {}, "body"});
    HttpReply big;
    big.patternLength = 4 << 20;
    server.Serve("/big", big);

    server.Serve("/error", HttpReply{500, {}, "failed"});
    server.Serve("/huge-header", HttpReply{200, {{"X-Huge", std::string(1 << 20, 'h')}}, "body"});
    server.Serve("/loop", HttpReply{302, {{"Location", "/loop"}}, ""});

    // The server answered each of these: one request, whatever the answer was.
    ChengFengWangYeFangWenLei web;
    Fetch fetch;
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/second")).empty());
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/empty")).empty());
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/missing")).empty());
    EXPECT_EQ(fetch.Run(web, server.UrlText("/full")).ToStdString(), "body");
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/loop")).empty());
    Fetch post{.body = ByteBuffer(std::string_view("a=1"))};
    EXPECT_TRUE(post.Run(web, server.UrlText("/error")).empty());
    EXPECT_EQ(server.RequestCount("/second"), 1);
    EXPECT_EQ(server.RequestCount("/empty"), 1);
    EXPECT_EQ(server.RequestCount("/missing"), 1);
    EXPECT_EQ(server.RequestCount("/full"), 1);
    EXPECT_EQ(server.RequestCount("/loop"), 31); // the first request and 30 redirects, once
    EXPECT_EQ(server.RequestCount("/error"), 1);
    // A header too large comes again: the fetch fails at once, saying why.
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/huge-header")).empty());
    EXPECT_EQ(web.workerResponse.errorText, u"response header too large");
    EXPECT_EQ(server.RequestCount("/huge-header"), 1);

    // A transfer stopped by the caller's progress function is not repeated.
    web.EnableTransferProgress();
    web.transfer.SetProgressFunction([](void*, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) { return now > 0 ? 1 : 0; }, nullptr);
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/big")).empty());
    EXPECT_EQ(server.RequestCount("/big"), 1);

    // Nobody listens on the port of a stopped server.
    int closedPort = 0;
    {
        LoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    ChengFengWangYeFangWenLei refused;
    EXPECT_TRUE(fetch.Run(refused, TextFromUtf8("http://127.0.0.1:" + std::to_string(closedPort) + "/")).empty());
}

// A body that stops coming ends by the time-out. The limit leaves a slow machine time to get the
// request to the server; what ended the transfer is read from its result, not from a clock.
TEST(WebAccess, StalledBodyEndsAtTheTimeOut)
{
    LoopbackHttpServer server;
    HttpReply stalled;
    stalled.patternLength = 1 << 20;
    stalled.chunked = true;
    server.Serve("/stall", stalled);
    server.HoldBodiesAfter(100);
    ChengFengWangYeFangWenLei web;
    // A time-out is a failure of the transport: a GET is tried twice, each attempt with the whole
    // limit, a POST once.
    int requests = 0;
    for (const bool post : {false, true}) {
        Fetch fetch{.timeout = 3000};
        if (post)
            fetch.body = ByteBuffer(std::string_view("a=1"));
        EXPECT_TRUE(fetch.Run(web, server.UrlText("/stall")).empty()) << post;
        EXPECT_EQ(web.workerResponse.curlCode, CURLE_OPERATION_TIMEDOUT) << post;
        // The server may take the request in only after the client has given up on it.
        requests += post ? 1 : 2;
        ASSERT_TRUE(server.WaitForRequests(requests, std::chrono::seconds(60))) << post;
        EXPECT_EQ(server.RequestCount("/stall"), requests) << post;
    }
    server.ReleaseBodies();
}

// Each attempt has the whole time limit, which holds while a body unpacks too. The clock moves on
// 100 ms at every look, and a body unpacks in pieces of 16 KiB with a look at each: raw data that
// unpacks past the limit every time ends at it twice; a first answer that fails (its checksum is
// wrong) after about 60 of the 100 looks of a 10 s limit is followed by a second attempt that
// needs as many, which only a limit of its own lets it finish.
TEST(WebAccess, EachAttemptHasTheWholeTimeLimit)
{
    constexpr uint64_t kSixtyPieces = uint64_t{60} << 14;
    std::string badChecksum = GzipRepeated('a', kSixtyPieces);
    badChecksum[badChecksum.size() - 8] = static_cast<char>(badChecksum[badChecksum.size() - 8] ^ 0x55);
    const std::string goodChecksum = GzipRepeated('a', kSixtyPieces);
    LoopbackHttpServer server;
    server.Serve("/inflates-slowly", HttpReply{200, {{"Content-Encoding", "gzip"}}, GzipRepeated('a', uint64_t{32} << 20)});
    std::atomic<int> answered{0};
    server.Serve("/fails-late", [&](const HttpRequestRecord&) {
        return HttpReply{200, {{"Content-Encoding", "gzip"}}, answered++ == 0 ? badChecksum : goodChecksum};
    });
    const struct {
        const char* path;
        size_t size;
        CURLcode curlCode;
    } cases[] = {
        {"/inflates-slowly", 0, CURLE_OPERATION_TIMEDOUT},
        {"/fails-late", kSixtyPieces, CURLE_OK},
    };
    for (const auto& c : cases) {
        ChengFengWangYeFangWenLei web;
        CWString charsetName;
        ByteBuffer data;
        {
            const SteppingClock slow(100);
            data = web.FetchWebData(server.UrlText(c.path), std::nullopt, 0, 10000, u"", u"", u"-1", u"", u"", u"",
                                    charsetName, nullptr, 0, 0);
        }
        EXPECT_EQ(data.size(), c.size) << c.path;
        EXPECT_EQ(web.workerResponse.curlCode, c.curlCode) << c.path << ": " << Utf8FromText(web.workerResponse.errorText);
        EXPECT_EQ(server.RequestCount(c.path), 2) << c.path;
    }
}

// Status, libcurl code and error text are kept whichever thread made the request.
TEST(WebAccess, StatusRecordedOnEveryThread)
{
    LoopbackHttpServer server;
    server.Serve("/missing", HttpReply{404, {}, "error page"});
    server.Serve("/empty", HttpReply{200, {}, ""});
    HttpReply stalled;
    stalled.patternLength = 1 << 20;
    server.Serve("/stall", stalled);
    struct Seen {
        int32_t status = -1;
        int32_t curlCode = -1;
        bool hasError = false;
    };
    const auto onWorker = [&](const char* path, int32_t timeout) {
        Seen seen;
        std::thread worker([&] {
            ChengFengWangYeFangWenLei web;
            Fetch fetch{.timeout = timeout};
            fetch.Run(web, server.UrlText(path));
            seen = {web.workerResponse.statusCode, web.workerResponse.curlCode, !web.workerResponse.errorText.empty()};
        });
        worker.join();
        return seen;
    };
    const Seen missing = onWorker("/missing", 10000);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.curlCode, 0);
    EXPECT_TRUE(missing.hasError);
    const Seen empty = onWorker("/empty", 10000);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.curlCode, 0);
    EXPECT_FALSE(empty.hasError);
    server.HoldBodiesAfter(100);
    const Seen timedOut = onWorker("/stall", 300);
    EXPECT_EQ(timedOut.curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(timedOut.hasError);
    server.ReleaseBodies();
}

TEST(WebAccess, DecodesByCharset)
{
    LoopbackHttpServer server;
    server.Serve("/gbk", HttpReply{200, {}, "<meta charset=\"gbk\"><p>\xD6\xD0\xCE\xC4</p>"});
    server.Serve("/mislabelled", HttpReply{200, {}, "<meta charset=\"gb2312\"><p>\xE4\xB8\xAD\xE6\x96\x87</p>"});
    server.Serve("/utf16be", HttpReply{200, {}, "\xFE\xFF\x4E\x2D\x00\x41"s});
    server.Serve("/utf8bom", HttpReply{200, {}, "\xEF\xBB\xBFok"});
    server.Serve("/gzip", HttpReply{200, {{"Content-Encoding", "gzip"}}, Gzip("<p>\xE4\xB8\xAD</p>")});
    server.Serve("/utf16le", HttpReply{200, {}, "\xFF\xFE\x2D\x4E"});
    server.Serve("/sjis", HttpReply{200, {{"Content-Type", "text/html; charset=Shift_JIS"}}, "\x82\xA0"});
    server.Serve("/header-over-meta", HttpReply{200, {{"Content-Type", "text/html;charset=\"big5\""}}, "<meta charset=\"gbk\">\xA4\xA4"});
    server.Serve("/mark-over-header", HttpReply{200, {{"Content-Type", "text/html; charset=big5"}}, "\xEF\xBB\xBF\xE4\xB8\xAD"});
    server.Serve("/unknown", HttpReply{200, {}, "<meta charset=\"x-none\">\xE4\xB8\xAD\xE6\x96\x87"});
    ChengFengWangYeFangWenLei web;
    Fetch detect{.charsetCode = 0};
    EXPECT_EQ(detect.RunText(web, server.UrlText("/gbk")), u"<meta charset=\"gbk\"><p>中文</p>");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/mislabelled")), u"<meta charset=\"gb2312\"><p>中文</p>");
    EXPECT_EQ(detect.charsetName, u"UTF-8");
    // Detection drops the byte-order mark.
    EXPECT_EQ(detect.RunText(web, server.UrlText("/utf16be")), u"中A");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/utf8bom")), u"ok");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/utf16le")), u"中");
    // The Content-Type header's charset comes before the meta and the bytes.
    EXPECT_EQ(detect.RunText(web, server.UrlText("/sjis")), u"あ");
    EXPECT_EQ(detect.charsetName, u"Shift_JIS");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/header-over-meta")), u"<meta charset=\"gbk\">中");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/mark-over-header")), u"中");
    // A declared charset that cannot be converted gives way to what the bytes look like.
    EXPECT_EQ(detect.RunText(web, server.UrlText("/unknown")), u"<meta charset=\"x-none\">中文");
    EXPECT_EQ(detect.charsetName, u"UTF-8");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/gzip")), u"<p>中</p>");
    Fetch gbk{.charsetCode = 4};
    EXPECT_EQ(gbk.RunText(web, server.UrlText("/gbk")), u"<meta charset=\"gbk\"><p>中文</p>");
    EXPECT_EQ(gbk.charsetName, u"GBK");
    Fetch raw;
    raw.charsetName = u"untouched";
    EXPECT_EQ(raw.Run(web, server.UrlText("/gbk")).ToStdString(), "<meta charset=\"gbk\"><p>\xD6\xD0\xCE\xC4</p>");
    EXPECT_EQ(raw.charsetName, u"untouched");
}

// Pages whose charset browsers read otherwise than the label or the bytes first suggest.
TEST(WebAccess, DecodesPagesAsBrowsersDo)
{
    LoopbackHttpServer server;
    server.Serve("/meta-utf16", HttpReply{200, {}, "<meta charset=\"utf-16\"><p>\xE4\xB8\xAD</p>"});
    server.Serve("/user-defined", HttpReply{200, {}, "<meta charset=x-user-defined><p>\x93ok\x94</p>"});
    server.Serve("/hkscs", HttpReply{200, {}, "<meta charset=big5><p>\x9D\xF5\xC9\x4E\x9D\xF8\x9D\xF7</p>"});
    server.Serve("/gbk-unlabelled", HttpReply{200, {}, "<p>\xCF\xB5\xCD\xB3 \xD1\xA7\xCF\xB0 \xCD\xBC\xC6\xAC</p>"});
    server.Serve("/stray-nul", HttpReply{200, {}, "<\0p>\xE4\xB8\xAD\xE6\x96\x87, a paragraph of some length</p>"s});
    server.Serve("/hz", HttpReply{200, {{"Content-Type", "text/html; charset=HZ-GB-2312"}}, "<p>~{VPND~}</p>"});
    ChengFengWangYeFangWenLei web;
    Fetch detect{.charsetCode = 0};
    EXPECT_EQ(detect.RunText(web, server.UrlText("/meta-utf16")), u"<meta charset=\"utf-16\"><p>中</p>");
    EXPECT_EQ(detect.charsetName, u"UTF-8");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/user-defined")), u"<meta charset=x-user-defined><p>“ok”</p>");
    EXPECT_EQ(detect.charsetName, u"windows-1252");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/hkscs")), u"<meta charset=big5><p>嗰冇啲咗</p>");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/gbk-unlabelled")), u"<p>系统 学习 图片</p>");
    EXPECT_EQ(detect.RunText(web, server.UrlText("/stray-nul")), u"<\0p>中文, a paragraph of some length</p>"s);
    // An HZ page can hide markup behind its shifts: its label names the replacement encoding.
    EXPECT_EQ(detect.RunText(web, server.UrlText("/hz")), u"\uFFFD");
}

TEST(WebAccess, RedirectsCookiesAndPageRedirects)
{
    LoopbackHttpServer server;
    server.Serve("/login", HttpReply{302, {{"Location", "/area/home"}, {"Set-Cookie", "session=42"}}, ""});
    server.Serve("/area/home", [](const HttpRequestRecord& request) {
        return HttpReply{200, {}, "<meta http-equiv=\"refresh\" content=\"0; URL='next'\">" + request.Header("Cookie")};
    });
    server.Serve("/area/next", HttpReply{200, {}, "arrived"});
    server.Serve("/self", HttpReply{200, {}, "<meta http-equiv=\"refresh\" content=\"0;url=/self\">"});
    server.Serve("/to-file", HttpReply{200, {}, "<meta http-equiv=\"refresh\" content=\"0;url=file:///etc/passwd\">"});

    ChengFengWangYeFangWenLei web;
    // The relative target is resolved against where the HTTP redirect ended (/area/home).
    Fetch follow{.follow = 1};
    EXPECT_EQ(follow.Run(web, server.UrlText("/login")).ToStdString(), "arrived");
    EXPECT_EQ(server.RequestCount("/area/next"), 1);

    Fetch once;
    EXPECT_NE(once.Run(web, server.UrlText("/login")).ToStdString().find("session=42"), std::string::npos);
    EXPECT_EQ(web.receivedCookies, u"session=42");

    // A page redirecting to itself is requested six times: depths 0 to 5.
    follow.Run(web, server.UrlText("/self"));
    EXPECT_EQ(server.RequestCount("/self"), 6);

    // A file target is never read.
    EXPECT_EQ(follow.Run(web, server.UrlText("/to-file")).ToStdString().find("root:"), std::string::npos);
}

TEST(WebAccess, MainThreadKeepsDispatchingAndProgressRunsOnTheWorker)
{
    LoopbackHttpServer server;
    HttpReply big;
    big.patternLength = 1 << 20;
    server.Serve("/held", big);
    server.HoldBodiesAfter(1000);
    // Only a timer that fires during the request releases the body: the request would otherwise
    // end by its time-out with nothing.
    bool timerFired = false;
    QTimer::singleShot(50, [&] {
        timerFired = true;
        server.ReleaseBodies();
    });
    struct Progress {
        std::atomic<int> calls{0};
        std::atomic<int> onMainThread{0};
    } progress;
    ChengFengWangYeFangWenLei web;
    web.EnableTransferProgress();
    web.transfer.SetProgressFunction(
        [](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
            auto* p = static_cast<Progress*>(data);
            ++p->calls;
            p->onMainThread += IsMainThread() ? 1 : 0;
            return 0;
        },
        &progress);
    ASSERT_TRUE(IsMainThread());
    Fetch fetch{.timeout = 20000};
    EXPECT_EQ(fetch.Run(web, server.UrlText("/held")).size(), size_t{1} << 20);
    EXPECT_TRUE(timerFired);
    EXPECT_GT(progress.calls.load(), 0);
    EXPECT_EQ(progress.onMainThread.load(), 0);
    EXPECT_EQ(web.doneWord, 1);
    EXPECT_EQ(web.workerAddress, server.UrlText("/held"));
}

// The window's exit runs inside the wait of a main-thread request to a server that never answers:
// the request ends at once as stopped (no second attempt), and the wait unwinds.
TEST(WebAccess, ACancelDuringTheMainThreadsWaitEndsTheRequestWithoutASecondAttempt)
{
    LoopbackHttpServer server;
    HeldReply never(HttpReply{200, {}, "late"});
    bool cancelledInsideTheWait = false;
    server.Serve("/never", never.Handler([&] {
        PostToMainThread([&] {
            cancelledInsideTheWait = true;
            CancelTransfers();
        });
    }));
    ChengFengWangYeFangWenLei web;
    ASSERT_TRUE(IsMainThread());
    Fetch fetch{.timeout = 0};
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/never")).empty());
    EXPECT_TRUE(cancelledInsideTheWait);
    EXPECT_FALSE(never.Answered()) << "the request was cut off, not answered";
    EXPECT_EQ(server.RequestCount("/never"), 1);
    EXPECT_TRUE(web.workerResponse.aborted);
    EXPECT_EQ(web.workerResponse.curlCode, CURLE_ABORTED_BY_CALLBACK);
}

TEST(WebAccess, ReenteredRequestOnTheSameObjectKeepsItsOwnValues)
{
    LoopbackHttpServer server;
    HttpReply outerReply;
    outerReply.patternLength = 64 << 10;
    server.Serve("/outer", outerReply);
    server.Serve("/inner", HttpReply{200, {}, "inner"});
    server.HoldBodiesAfter(1000);
    ChengFengWangYeFangWenLei web;
    std::string innerResult;
    QTimer::singleShot(20, [&] {
        // Runs inside the outer request's wait, on the same object.
        server.ReleaseBodies();
        Fetch inner;
        innerResult = inner.Run(web, server.UrlText("/inner")).ToStdString();
    });
    Fetch outer{.timeout = 20000};
    EXPECT_EQ(outer.Run(web, server.UrlText("/outer")).size(), size_t{64} << 10);
    EXPECT_EQ(innerResult, "inner");
}

TEST(WebAccess, HttpsNeedsATrustedCertificate)
{
    const std::string tls = CF_TEST_DATA_DIR "/tls/";
    LoopbackHttpServer server(LoopbackHttpServer::HttpsFiles{tls + "server.pem", tls + "server.key"});
    ASSERT_TRUE(server.IsListening());
    server.Serve("/secure", HttpReply{200, {}, "secret"});
    ChengFengWangYeFangWenLei web;
    Fetch fetch;
    EXPECT_TRUE(fetch.Run(web, server.UrlText("/secure")).empty());
    SetTransferCaFile(TextFromUtf8(tls + "ca.pem"));
    EXPECT_EQ(fetch.Run(web, server.UrlText("/secure")).ToStdString(), "secret");
    SetTransferCaFile(u"");
}

// A page read as text is bounded as a page while it arrives: a gzip body of about 200 KB that
// expands to 200 MiB fails the catalogue's fetch (charset detection, page redirects) once 64 MiB
// have come, with the reason recorded, and is not tried again; a bound the caller set on the
// transfer (the banner's news: 1 MB) holds for bodies taken as received; a page within its
// bound arrives whole.
TEST(WebAccess, BodiesAreBoundedWhileTheyArrive)
{
    LoopbackHttpServer server;
    server.Serve("/bomb", HttpReply{200, {{"Content-Encoding", "gzip"}, {"Content-Type", "text/html"}},
                                    GzipRepeated('a', uint64_t{200} << 20)});
    server.Serve("/page", HttpReply{200, {{"Content-Encoding", "gzip"}}, GzipRepeated('a', 1 << 20)});
    struct Case {
        const char* path;
        int32_t charsetCode;
        int32_t follow;
        int64_t handleBound; // 0: the handle's default
        size_t size;
        const char16_t* error;
    };
    const Case cases[] = {
        {"/bomb", 0, 1, 0, 0, u"body larger than 67108864 bytes"},
        {"/bomb", 0, 0, 0, 0, u"body larger than 67108864 bytes"},
        {"/bomb", -1, 1, 0, 0, u"body larger than 67108864 bytes"},
        {"/bomb", -1, 0, 1 << 20, 0, u"body larger than 1048576 bytes"},
        {"/page", 0, 1, 0, size_t{2} << 20, u""},
        {"/page", -1, 0, 1 << 20, size_t{1} << 20, u""},
    };
    int bombFetches = 0;
    for (const Case& c : cases) {
        ChengFengWangYeFangWenLei web;
        web.transfer.SetMaximumBodySize(c.handleBound);
        // The time limit holds while a body unpacks too: a generous one, so that a slow machine
        // (or a sanitizer) meets the size bound first.
        Fetch fetch{.charsetCode = c.charsetCode, .timeout = 600000, .follow = c.follow};
        EXPECT_EQ(fetch.Run(web, server.UrlText(c.path)).size(), c.size) << c.path << " " << c.charsetCode;
        EXPECT_EQ(web.workerResponse.errorText, c.error) << c.path << " " << c.charsetCode;
        bombFetches += std::string_view(c.path) == "/bomb" ? 1 : 0;
    }
    EXPECT_EQ(server.RequestCount("/bomb"), bombFetches) << "no second attempt";
}
