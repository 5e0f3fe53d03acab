#pragma once
// One HTTP(S) request over libcurl. Certificate and host checks stay on (system store, or the CA
// file a test names); only http and https are spoken, redirects included, at most 30 of them, and
// a transfer that started on https follows redirects on https alone; without a proxy address
// libcurl is told to use none, so the environment is never read here. Memory that cannot be had
// fails the transfer (CURLE_OUT_OF_MEMORY); no exception leaves Perform for it.

#include "framework/core/containers.h"
#include "framework/core/object_base.h"

#include <curl/curl.h>

#include <memory>

// What the server answered. A failed transfer leaves the body empty; a final status outside
// 200-299 counts as failed (the status code is still reported).
class WangYeFangWenXiangYingLei : public Object<WangYeFangWenXiangYingLei> {
public:
    static constexpr char kClassName[] = "WangYeFangWenXiangYingLei";

    ByteBuffer body;
    WenBenShuZuLei setCookies;  // one value per Set-Cookie header, over the whole redirect chain
    WenBenShuZuLei headerLines; // the header lines of the final response
    int32_t statusCode = 0;
    int32_t redirectCount = 0;
    CWString redirectAddress; // the address the transfer really ended at
    double totalTime = 0;     // seconds
    CWString location;
    CWString contentType;
    CWString contentMd5;
    CWString contentEncoding;
    int64_t contentLength = -1;
    int32_t curlCode = 0;     // CURLcode of the transfer
    bool aborted = false;     // the caller's progress function or CancelTransfers stopped it
    CWString errorText;       // libcurl's own reason, empty on success

    static constexpr auto Fields()
    {
        using R = WangYeFangWenXiangYingLei;
        return std::tuple{CF_FIELD(R, body),          CF_FIELD(R, setCookies),      CF_FIELD(R, headerLines),
                          CF_FIELD(R, statusCode),    CF_FIELD(R, redirectCount),   CF_FIELD(R, redirectAddress),
                          CF_FIELD(R, totalTime),     CF_FIELD(R, location),        CF_FIELD(R, contentType),
                          CF_FIELD(R, contentMd5),    CF_FIELD(R, contentEncoding), CF_FIELD(R, contentLength),
                          CF_FIELD(R, curlCode),      CF_FIELD(R, aborted),         CF_FIELD(R, errorText)};
    }
};
extern template class Object<WangYeFangWenXiangYingLei>;

struct TransferRequest {
    CWString address;
    bool hasBody = false; // false: GET; true: POST with body (which may be empty)
    ByteBuffer body;
    WenBenShuZuLei headerLines; // "Name: value"
    CWString cookie;            // value of the Cookie header; empty sends none
    CWString proxyAddress;      // empty: no proxy at all
    CWString proxyUser;
    CWString proxyPassword;
    int32_t timeoutMilliseconds = 0; // below 1: none; the unpacking of a compressed body counts too
    bool headersOnly = false;
    // Above 0: a tighter bound for this request's body than the handle's MaximumBodySize.
    int64_t maximumBodySize = 0;
};

// The libcurl easy handle of one network object, made anew for every request. A copy gets a
// handle of its own (with the same settings); the handle is never shared between objects.
class TransferHandle {
public:
    TransferHandle();
    TransferHandle(const TransferHandle& other);
    TransferHandle& operator=(const TransferHandle& other);
    ~TransferHandle();

    CURL* Native() const { return handle; }
    bool operator==(const TransferHandle&) const { return true; }

    // Progress reporting: the function runs on the thread that performs the transfer, and a
    // nonzero result aborts it.
    void EnableProgress(bool enabled) { progressEnabled = enabled; }
    void SetProgressFunction(curl_xferinfo_callback function, void* data)
    {
        progressFunction = function;
        progressData = data;
    }

    // The largest body a transfer takes (after decoding), enforced while it arrives; a longer
    // one, or one longer than the Content-Length of a body that is not encoded, fails the
    // transfer with an empty body. An announced length alone never reserves more than 1 MiB.
    static constexpr int64_t kDefaultMaximumBodySize = int64_t{2} << 30;
    void SetMaximumBodySize(int64_t bytes) { maximumBodySize = bytes > 0 ? bytes : kDefaultMaximumBodySize; }
    int64_t MaximumBodySize() const { return maximumBodySize; }

    // Fails at once, without connecting, once CancelTransfers ran after this handle was made.
    void Perform(const TransferRequest& request, WangYeFangWenXiangYingLei& response);

private:
    void PerformOnHandle(const TransferRequest& request, WangYeFangWenXiangYingLei& response);

    CURL* handle = nullptr;
    int64_t maximumBodySize = kDefaultMaximumBodySize;
    bool progressEnabled = false;
    curl_xferinfo_callback progressFunction = nullptr;
    void* progressData = nullptr;
    // TransferCancelCount when the handle was made; a copy takes the original's.
    uint64_t cancelsAtCreation = 0;
};

template <>
struct CustomFieldTraits<TransferHandle> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const TransferHandle&) {}
    static bool Read(ByteStreamReader&, TransferHandle&) { return true; }
    static CWString Dump(const TransferHandle&) { return u"(transfer)"; }
    static bool Equal(const TransferHandle&, const TransferHandle&) { return true; }
};

// The framework's network access class: a transfer handle and one request at a time.
class WangLaoFangWenLei : public Object<WangLaoFangWenLei> {
public:
    static constexpr char kClassName[] = "WangLaoFangWenLei";

    TransferHandle transfer;
    CWString text;

    // Performs the request; the response always exists afterwards (empty body on failure).
    void ExecuteRequest(const TransferRequest& request, WangYeFangWenXiangYingLei& response) { transfer.Perform(request, response); }
    void EnableTransferProgress(bool enabled = true) { transfer.EnableProgress(enabled); }

    static constexpr auto Fields() { return std::tuple{CF_FIELD(WangLaoFangWenLei, transfer), CF_FIELD(WangLaoFangWenLei, text)}; }
};
extern template class Object<WangLaoFangWenLei>;

// The CA bundle used for certificate checks instead of the system store (tests name their own);
// empty restores the system store.
void SetTransferCaFile(CWConstString path);
// The proxy the environment names for an address (https_proxy, http_proxy, all_proxy and their
// upper-case forms; no_proxy is honoured); empty when none.
CWString SystemProxyFromEnvironment(CWConstString address);
// Opens libcurl and initialises its global state, once; every request calls it. False, with the
// loader's reason in `*error` when given, when the library cannot be opened.
bool InitializeNetworkLibrary(std::string* error = nullptr);

// The end of the process's transfers (the launcher's exit and close): every transfer handle that
// exists now fails each transfer it has under way or starts later, as one stopped by a progress
// function (CURLE_ABORTED_BY_CALLBACK, aborted set). A transfer under way is woken and ends at
// once, also one that receives nothing. Handles made afterwards transfer as usual. Any thread.
void CancelTransfers();
// The end of the launcher: CancelTransfers, and from then on every transfer fails at once in the
// same way, also one of a handle made afterwards (a timer that fires while the exit waits for its
// workers), until ResumeTransfers (the launcher's window is gone). Any thread.
void EndTransfers();
void ResumeTransfers();
// How often CancelTransfers ran: a caller that sees it change across a piece of work knows that
// the work's transfers were ended because the process is ending. Any thread.
uint64_t TransferCancelCount();
