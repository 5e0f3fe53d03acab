#pragma once
// ChengFengWangYeFangWenLei: one HTTP(S) request per call. On the main thread the transfer runs on
// a thread of its own while the caller keeps dispatching window messages (so handlers may be
// re-entered meanwhile); on any other thread it runs directly. One object per task; an object is
// never shared between threads.

#include "framework/core/mutex.h"
#include "framework/system/transfer.h"

#include <optional>

class ChengFengWangYeFangWenLei : public Object<ChengFengWangYeFangWenLei, WangLaoFangWenLei> {
public:
    static constexpr char kClassName[] = "ChengFengWangYeFangWenLei";

    // The largest body of a page read as text (charset code other than -1, or page redirects
    // followed); a longer one fails the fetch while it arrives. Bodies taken as received keep the
    // transfer handle's bound (transfer.SetMaximumBodySize).
    static constexpr int64_t kLargestPageBody = int64_t{64} << 20;

    // Charset code -1 returns the body as received; 0 detects the charset (a byte-order mark,
    // then the Content-Type header's charset, then the page's meta charset, then its bytes; the
    // mark is dropped); 1..8 name one (CharsetNameFromCode). Other results are UTF-16LE text
    // bytes without a terminating zero. An empty result means nothing was received (a body over
    // its bound, or memory that cannot be had, fails the fetch: workerResponse says why). A
    // request without a body is tried a second time only when the transport failed (a time-out
    // too); each attempt has the whole time limit.
    ByteBuffer FetchWebPage(const CWString& address, const std::optional<ByteBuffer>& body, int32_t charsetCode,
                            int32_t timeoutMilliseconds, const CWString& cookie, const CWString& proxy,
                            const CWString& referer, const CWString& contentType, const CWString& userAgent,
                            const CWString& extraHeaderLines, CWString& charsetName, ByteBuffer* rawBody,
                            int32_t followPageRedirects, int32_t unused1 = 1, int32_t depth = 0, int32_t unused2 = 0);

    // The body bytes as received: no charset conversion, no page-level redirects.
    ByteBuffer FetchWebData(const CWString& address, const std::optional<CWString>& bodyText, int32_t unused,
                            int32_t timeoutMilliseconds, const CWString& cookie, const CWString& proxy,
                            const CWString& referer, const CWString& contentType, const CWString& userAgent,
                            const CWString& extraHeaderLines, CWString& charsetName, ByteBuffer* rawBody,
                            int32_t unused2 = 0, int32_t unused3 = 0);

    // The worker side: performs the request recorded in the hand-over fields and stores the
    // response (kept for callers that drive a hand-over themselves).
    void RunQueuedRequest();

    CWString receivedCookies; // Set-Cookie values of the latest request, joined with "; "
    CWString address;         // the latest request's address after its fix-up
    CWString bodyText;        // the latest request body as text
    int32_t fileNameFlag = 0;
    CWString fileName;
    int32_t doneWord = 0; // 1 once the worker stored its response
    HuChiSuoLei lock;     // held by a main-thread request from hand-over to copy-back
    CWString workerAddress;
    ByteBuffer workerBody;
    bool workerHasBody = false;
    WenBenShuZuLei workerHeaderLines;
    CWString workerCookie;
    CWString workerProxyAddress;
    CWString workerProxyUser;
    CWString workerProxyPassword;
    int32_t workerTimeout = 0;
    WangYeFangWenXiangYingLei workerResponse; // the latest response without its body, on every thread
    int32_t headersOnlyFlag = 0;

    static constexpr auto Fields()
    {
        using W = ChengFengWangYeFangWenLei;
        return std::tuple{CF_FIELD(W, receivedCookies),    CF_FIELD(W, address),          CF_FIELD(W, bodyText),
                          CF_FIELD(W, fileNameFlag),       CF_FIELD(W, fileName),         CF_FIELD(W, doneWord),
                          CF_FIELD(W, lock),               CF_FIELD(W, workerAddress),    CF_FIELD(W, workerBody),
                          CF_FIELD(W, workerHasBody),      CF_FIELD(W, workerHeaderLines), CF_FIELD(W, workerCookie),
                          CF_FIELD(W, workerProxyAddress), CF_FIELD(W, workerProxyUser),  CF_FIELD(W, workerProxyPassword),
                          CF_FIELD(W, workerTimeout),      CF_FIELD(W, workerResponse),   CF_FIELD(W, headersOnlyFlag)};
    }

private:
    ByteBuffer FetchPageUnguarded(const CWString& address, const std::optional<ByteBuffer>& body, int32_t charsetCode,
                                  int32_t timeoutMilliseconds, const CWString& cookie, const CWString& proxy,
                                  const CWString& referer, const CWString& contentType, const CWString& userAgent,
                                  const CWString& extraHeaderLines, CWString& charsetName, ByteBuffer* rawBody,
                                  int32_t followPageRedirects, int32_t unused1, int32_t depth, int32_t unused2);
    // One transfer attempt with the calling thread's rules (worker hand-over on the main thread).
    void PerformAttempt(const TransferRequest& request, WangYeFangWenXiangYingLei& response);
    void PerformOnWorkerThread(const TransferRequest& request, WangYeFangWenXiangYingLei& response);
    void RecordHandOver(const TransferRequest& request);
    // Keeps the response's status, libcurl code, error text and headers (not its body).
    void RecordResponse(WangYeFangWenXiangYingLei& response);

    // Transfers under way on this object (main thread only). A request re-entered during the
    // wait of another uses a transfer handle of its own, never the busy one. Copies start idle.
    struct BusyCount {
        int count = 0;
        BusyCount() = default;
        BusyCount(const BusyCount&) {}
        BusyCount& operator=(const BusyCount&) { return *this; }
    } busy;
};
extern template class Object<ChengFengWangYeFangWenLei, WangLaoFangWenLei>;

// A request body from a text: none for no text (a GET), else its bytes in the system code page.
std::optional<ByteBuffer> TextToRequestBody(const std::optional<CWString>& text);
// "GB2312", "UTF-8", "UTF-16", "GBK", "GB18030", "BIG5", "BIG5-HKSCS" for 1..8; empty otherwise.
CWString CharsetNameFromCode(int32_t code);
// The address as it is requested: "https:" before "//", "http://" when there is no scheme, and
// everything after the first "#" cut (the "#" stays).
CWString FixUpRequestAddress(CWConstString address);
// The request header lines made from the arguments (content type, user agent, referer added only
// when the extra lines lack them; lines trimmed, empty ones dropped).
WenBenShuZuLei BuildRequestHeaderLines(const CWString& fixedAddress, const CWString& referer, const CWString& contentType,
                                       const CWString& userAgent, const CWString& extraHeaderLines);
// Proxy address, user and password from the proxy argument ("IE" asks the system).
void ParseProxyArgument(const CWString& proxy, const CWString& targetAddress, TransferRequest& request);
