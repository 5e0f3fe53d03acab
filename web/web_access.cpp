#include "web/web_access.h"

#include "commandset/text_helpers.h"
#include "framework/ui/messages.h"
#include "framework/system/process.h"
#include "pinyin/builtin_tables.h"
#include "web/page_redirect.h"
#include "web/text_encodings.h"
#include "framework/core/text_pieces.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr int32_t kMaximumPageRedirectDepth = 5;

void AppendHeaderUnlessPresent(CWString& block, CWConstString name, CWConstString value)
{
    // The name is searched with its blank: "Referer:x" does not count as the header.
    const CWString marker = CWString(name) + u": ";
    if (FindText(block, marker, 0, true) >= 0)
        return;
    block += u"\r\n";
    block += marker;
    block += value;
}

// Hands one transfer to a worker thread and waits for it, dispatching the main thread's
// messages between short waits. The worker thread is joined before this returns; an exception of
// the work is thrown again on the calling thread.
class WorkerHandOver {
public:
    template <class Work>
    bool Run(Work&& work)
    {
        std::thread worker;
        std::exception_ptr failure;
        try {
            worker = std::thread([&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
                std::lock_guard guard(mutex);
                done = true;
                finished.notify_one();
            });
        } catch (const std::system_error&) {
            return false;
        }
        // Any handler of the main thread may run at each dispatch: a request re-entered on the
        // same object (it gets a handle of its own, and the worker works on this call's own
        // request and response), or the window's exit or close, which ends the transfer through
        // CancelTransfers, so this wait ends within about a second and the caller unwinds.
        for (;;) {
            ProcessPendingMessages();
            std::unique_lock guard(mutex);
            if (finished.wait_for(guard, std::chrono::milliseconds(1), [&] { return done; }))
                break;
        }
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// A failure of the connection or of the transfer itself, which a second attempt may overcome.
bool TransportFailed(const WangYeFangWenXiangYingLei& response)
{
    switch (response.curlCode) {
    case CURLE_OK:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WRITE_ERROR:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_FAILED_INIT:
    case CURLE_WEIRD_SERVER_REPLY: // an answer this client cannot take (a header too large) comes again
        return false;
    default:
        return !response.aborted;
    }
}

// Decodes the body in place to UTF-16LE text bytes and returns the charset name used. With
// detection (code 0) a byte-order mark wins, then the charset of the Content-Type header, then
// the page's own (meta, then its bytes), as browsers do; the mark itself is dropped. A charset
// that cannot be converted is replaced by what the bytes look like.
CWString DecodePageText(ByteBuffer& body, int32_t charsetCode, CWConstString contentType)
{
    int32_t markLength = 0;
    CWString charsetName;
    if (charsetCode == 0) {
        charsetName = DetectTextEncoding(body, true, &markLength);
        const CWString headerCharset = CharsetFromContentType(contentType);
        if (markLength == 0 && !headerCharset.empty())
            charsetName = headerCharset;
    } else {
        charsetName = CharsetNameFromCode(charsetCode);
    }
    // A code without a charset of its own is decoded as a detected page would be.
    CWString sourceName = charsetName.empty() ? DetectTextEncoding(body, true, &markLength) : charsetName;
    const CWString upper = AsciiUpperText(sourceName);
    if (upper != u"UTF-16" && upper != u"UTF-16LE") {
        ByteBuffer decoded = body;
        CWString targetName = u"UTF-16";
        if (!ConvertTextEncoding(decoded, sourceName, targetName, 0)) {
            decoded = body;
            sourceName = DetectTextEncoding(body, false, &markLength);
            targetName = u"UTF-16";
            ConvertTextEncoding(decoded, sourceName, targetName, 0);
            charsetName = sourceName;
        } else if (!charsetName.empty()) {
            charsetName = sourceName;
        }
        body = std::move(decoded);
    }
    if (charsetCode == 0 && markLength > 0 && body.size() >= 2 && body[0] == 0xFF && body[1] == 0xFE)
        body.erase(body.begin(), body.begin() + 2);
    return charsetName;
}

} // namespace

CWString CharsetNameFromCode(int32_t code)
{
    switch (code) {
    case 1: return u"GB2312";
    case 2: return u"UTF-8";
    case 3: return u"UTF-16";
    case 4: return u"GBK";
    case 5: return u"GB18030";
    case 6: return u"BIG5";
    case 7:
    case 8: return u"BIG5-HKSCS";
    default: return {};
    }
}

std::optional<ByteBuffer> TextToRequestBody(const std::optional<CWString>& text)
{
    if (!text)
        return std::nullopt;
    return SystemCodePageBytesFromText(*text);
}

CWString FixUpRequestAddress(CWConstString address)
{
    CWString fixed(address);
    if (fixed.rfind(u"//", 0) == 0)
        fixed = u"https:" + fixed;
    if (fixed.find(u"://") == CWString::npos)
        fixed = u"http://" + fixed;
    if (const size_t hash = fixed.find(u'#'); hash != CWString::npos)
        fixed.erase(hash + 1);
    return fixed;
}

WenBenShuZuLei BuildRequestHeaderLines(const CWString& fixedAddress, const CWString& referer, const CWString& contentType,
                                       const CWString& userAgent, const CWString& extraHeaderLines)
{
    CWString block = extraHeaderLines;
    if (!contentType.empty())
        AppendHeaderUnlessPresent(block, u"Content-Type", contentType);
    if (userAgent != u"-1")
        AppendHeaderUnlessPresent(block, u"User-Agent", userAgent.empty() ? EdgeUserAgent : userAgent);
    const CWString refererValue = referer == u"-1" ? CWString() : (referer.empty() ? fixedAddress : referer);
    if (!refererValue.empty())
        AppendHeaderUnlessPresent(block, u"Referer", refererValue);
    return SplitText(block, u"\r\n", EmptyParts::Drop);
}

void ParseProxyArgument(const CWString& proxy, const CWString& targetAddress, TransferRequest& request)
{
    WenBenShuZuLei parts;
    if (proxy == u"IE")
        parts = {SystemProxyFromEnvironment(targetAddress)};
    else
        parts = SplitText(proxy, u",", EmptyParts::Drop);
    parts.resize(std::max<size_t>(parts.size(), 3));
    request.proxyAddress = parts[0];
    request.proxyUser = parts[1];
    request.proxyPassword = parts[2];
    if (!request.proxyAddress.empty() && request.proxyAddress.find(u"://") == CWString::npos)
        request.proxyAddress = u"http://" + request.proxyAddress;
}

void ChengFengWangYeFangWenLei::RecordHandOver(const TransferRequest& request)
{
    workerAddress = request.address;
    workerHasBody = request.hasBody;
    workerBody = request.body;
    workerHeaderLines = request.headerLines;
    workerCookie = request.cookie;
    workerProxyAddress = request.proxyAddress;
    workerProxyUser = request.proxyUser;
    workerProxyPassword = request.proxyPassword;
    workerTimeout = request.timeoutMilliseconds;
    headersOnlyFlag = 0;
    doneWord = 0;
}

void ChengFengWangYeFangWenLei::RunQueuedRequest()
{
    TransferRequest request;
    request.address = workerAddress;
    request.hasBody = workerHasBody;
    request.body = workerBody;
    request.headerLines = workerHeaderLines;
    request.cookie = workerCookie;
    request.proxyAddress = workerProxyAddress;
    request.proxyUser = workerProxyUser;
    request.proxyPassword = workerProxyPassword;
    request.timeoutMilliseconds = workerTimeout;
    ExecuteRequest(request, workerResponse);
    doneWord = 1;
}

void ChengFengWangYeFangWenLei::PerformOnWorkerThread(const TransferRequest& request, WangYeFangWenXiangYingLei& response)
{
    std::lock_guard guard(lock);
    RecordHandOver(request);
    // The worker works on this call's own request and response, so a request re-entered during
    // the wait cannot change what it sends; a re-entered request also gets its own handle.
    std::optional<TransferHandle> ownHandle;
    if (busy.count > 0)
        ownHandle.emplace(transfer);
    TransferHandle& handle = ownHandle ? *ownHandle : transfer;
    struct BusyWhile {
        int& count;
        explicit BusyWhile(int& c) : count(c) { ++count; }
        ~BusyWhile() { --count; }
    } busyWhile(busy.count);
    WorkerHandOver handOver;
    if (!handOver.Run([&] { handle.Perform(request, response); }))
        handle.Perform(request, response); // no thread could be started: run here
    doneWord = 1;
}

void ChengFengWangYeFangWenLei::RecordResponse(WangYeFangWenXiangYingLei& response)
{
    // The record keeps the response's details; the body goes to the caller alone, so a large
    // download is not held twice.
    ByteBuffer received = std::move(response.body);
    workerResponse = response;
    response.body = std::move(received);
}

void ChengFengWangYeFangWenLei::PerformAttempt(const TransferRequest& request, WangYeFangWenXiangYingLei& response)
{
    if (IsMainThread())
        PerformOnWorkerThread(request, response);
    else
        ExecuteRequest(request, response);
}

ByteBuffer ChengFengWangYeFangWenLei::FetchWebPage(const CWString& requestAddress, const std::optional<ByteBuffer>& body,
                                                   int32_t charsetCode, int32_t timeoutMilliseconds, const CWString& cookie,
                                                   const CWString& proxy, const CWString& referer, const CWString& contentType,
                                                   const CWString& userAgent, const CWString& extraHeaderLines,
                                                   CWString& charsetName, ByteBuffer* rawBody, int32_t followPageRedirects,
                                                   int32_t unused1, int32_t depth, int32_t unused2)
{
    // Memory that cannot be had, for the body or for reading it, fails this fetch alone.
    try {
        return FetchPageUnguarded(requestAddress, body, charsetCode, timeoutMilliseconds, cookie, proxy, referer,
                                  contentType, userAgent, extraHeaderLines, charsetName, rawBody, followPageRedirects,
                                  unused1, depth, unused2);
    } catch (const std::bad_alloc&) {
        if (rawBody)
            *rawBody = ByteBuffer();
        workerResponse.curlCode = CURLE_OUT_OF_MEMORY;
        workerResponse.aborted = false;
        workerResponse.errorText = u"out of memory";
        return {};
    }
}

ByteBuffer ChengFengWangYeFangWenLei::FetchPageUnguarded(const CWString& requestAddress, const std::optional<ByteBuffer>& body,
                                                         int32_t charsetCode, int32_t timeoutMilliseconds, const CWString& cookie,
                                                         const CWString& proxy, const CWString& referer,
                                                         const CWString& contentType, const CWString& userAgent,
                                                         const CWString& extraHeaderLines, CWString& charsetName,
                                                         ByteBuffer* rawBody, int32_t followPageRedirects, int32_t unused1,
                                                         int32_t depth, int32_t unused2)
{
    TransferRequest request;
    request.address = FixUpRequestAddress(requestAddress);
    address = request.address;
    if (!body || body->empty())
        bodyText.clear();
    else if (charsetCode == 1)
        bodyText = TextFromSystemCodePage(*body);
    else if (charsetCode == 2)
        bodyText = TextFromUtf8(body->View());
    else
        bodyText = TextFromUtf16Bytes(*body, charsetCode == 4 ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
    request.hasBody = body.has_value();
    if (body)
        request.body = *body;
    request.headerLines = BuildRequestHeaderLines(request.address, referer, contentType, userAgent, extraHeaderLines);
    request.cookie = cookie;
    ParseProxyArgument(proxy, request.address, request);
    request.timeoutMilliseconds = timeoutMilliseconds > 0 ? timeoutMilliseconds : 0;
    // A page that is read as text (decoded, searched for a page redirect) takes several times its
    // size while it is read: it is bounded as a page, whatever the handle allows.
    if (charsetCode != -1 || followPageRedirects != 0)
        request.maximumBodySize = kLargestPageBody;

    // A second attempt only when the first brought no body because the transport failed (a
    // time-out too), and only for a request without a body: never after an HTTP error status, a
    // redirect limit, a body over the limit or a stop by the caller's progress function. Each
    // attempt has the whole time limit, which holds while a compressed body unpacks as well.
    WangYeFangWenXiangYingLei response;
    for (int attempt = 0; attempt < 2; ++attempt) {
        PerformAttempt(request, response);
        if (!response.body.empty() || request.hasBody || !TransportFailed(response))
            break;
    }
    // Status, libcurl code and error text are kept on every thread.
    RecordResponse(response);
    receivedCookies = JoinTexts(response.setCookies, u"; ", true);
    if (rawBody)
        *rawBody = response.body;

    ByteBuffer result = std::move(response.body);
    if (charsetCode != -1)
        charsetName = DecodePageText(result, charsetCode, response.contentType);

    if (followPageRedirects != 0 && depth < kMaximumPageRedirectDepth && !result.empty()) {
        const CWString pageText = charsetCode == -1 ? TextFromSystemCodePage(result) : TextFromUtf16Bytes(result);
        // Relative targets are resolved against the address the transfer really ended at.
        const CWString base = response.redirectAddress.empty() ? request.address : response.redirectAddress;
        const CWString target = FindPageRedirect(pageText, base);
        if (!target.empty())
            return FetchWebPage(target, body, charsetCode, timeoutMilliseconds, cookie, proxy, referer, contentType,
                                userAgent, extraHeaderLines, charsetName, rawBody, followPageRedirects, unused1, depth + 1,
                                unused2);
    }
    return result;
}

ByteBuffer ChengFengWangYeFangWenLei::FetchWebData(const CWString& requestAddress, const std::optional<CWString>& bodyTextArgument,
                                                   int32_t, int32_t timeoutMilliseconds, const CWString& cookie,
                                                   const CWString& proxy, const CWString& referer, const CWString& contentType,
                                                   const CWString& userAgent, const CWString& extraHeaderLines,
                                                   CWString& charsetName, ByteBuffer* rawBody, int32_t, int32_t)
{
    return FetchWebPage(requestAddress, TextToRequestBody(bodyTextArgument), -1, timeoutMilliseconds, cookie, proxy,
                        referer, contentType, userAgent, extraHeaderLines, charsetName, rawBody, 0, 1, 0, 0);
}

template class Object<ChengFengWangYeFangWenLei, WangLaoFangWenLei>;
