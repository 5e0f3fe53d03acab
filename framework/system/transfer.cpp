#include "framework/system/transfer.h"

#include "framework/core/clock.h"
#include "framework/system/shared_library.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>

namespace {
// libcurl is opened on the first transfer (see shared_library.h).
#define CF_CURL_FUNCTIONS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_perform) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_global_init) \
    X(curl_multi_add_handle) \
    X(curl_multi_cleanup) \
    X(curl_multi_info_read) \
    X(curl_multi_init) \
    X(curl_multi_perform) \
    X(curl_multi_poll) \
    X(curl_multi_remove_handle) \
    X(curl_multi_wakeup) \
    X(curl_slist_append) \
    X(curl_slist_free_all)

struct CurlFunctions {
    CF_CURL_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER)
};

const CurlFunctions* LoadCurl(std::string* error = nullptr)
{
    return LoadLibraryFunctions<CurlFunctions>(
        "libcurl.so.4", [](SharedLibrary& library, CurlFunctions& table) { return CF_CURL_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; },
        error);
}

// The functions of a library already opened: only code that runs after a transfer was set up
// (a handle exists) calls them.
const CurlFunctions& Curl() { return *LoadCurl(); }

std::mutex caFileLock;
std::string caFile;
std::atomic<uint64_t> transferCancels{0};
std::atomic<bool> transfersEnded{false};

std::string CurrentCaFile()
{
    std::lock_guard guard(caFileLock);
    return caFile;
}

// Addresses reach libcurl as UTF-8 with every non-ASCII byte and blank percent-encoded, as a
// browser sends them.
std::string EncodeAddress(CWConstString address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char byte : Utf8FromText(address)) {
        if (byte >= 0x80 || byte == ' ') {
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 15]);
        } else {
            encoded.push_back(static_cast<char>(byte));
        }
    }
    return encoded;
}

// The most taken from a Content-Length up front: a larger body grows as its bytes arrive, so an
// announcement alone never claims memory.
constexpr int64_t kLargestReserve = int64_t{1} << 20;
// The header lines of one response together; past this the transfer fails as "header too large".
// (libcurl itself refuses a single line above 100 KB.)
constexpr size_t kLargestResponseHeader = size_t{256} << 10;

struct TransferState {
    WangYeFangWenXiangYingLei* response;
    int64_t maximumBodySize;
    // The request's time limit as a tick of the clock seam; 0: none. libcurl looks at its own
    // time-out only between reads from the socket, and one read of a compressed body can unpack
    // into gigabytes: the body's collection looks at the clock as well.
    uint64_t deadline = 0;
    bool timedOut = false;
    size_t headerBytes = 0; // of the current response
    bool reserved = false;
    bool headersComplete = false; // the blank line after the current response's headers came
    bool tooLarge = false;
    bool longerThanAnnounced = false;
    bool headerTooLarge = false;
    bool outOfMemory = false;
};

// Past the largest body allowed, or when memory cannot be had, the transfer stops (a short count
// makes libcurl fail it); no exception leaves a libcurl callback.
size_t CollectBody(char* data, size_t size, size_t count, void* context)
{
    auto* state = static_cast<TransferState*>(context);
    WangYeFangWenXiangYingLei& response = *state->response;
    const size_t bytes = size * count;
    if (state->deadline != 0 && GetTickCount64Ms() >= state->deadline) {
        state->timedOut = true;
        return 0;
    }
    const int64_t total = static_cast<int64_t>(response.body.size()) + static_cast<int64_t>(bytes);
    if (total > state->maximumBodySize) {
        state->tooLarge = true;
        return 0;
    }
    // A body that is not encoded is never longer than the length the server announced.
    if (response.contentLength >= 0 && response.contentEncoding.empty() && total > response.contentLength) {
        state->longerThanAnnounced = true;
        return 0;
    }
    try {
        if (!state->reserved && response.contentLength > 0 && response.contentEncoding.empty()) {
            // Reserve from the announced length once (bounded), so a body of common size is
            // gathered in one block; a longer one grows as it arrives.
            response.body.reserve(static_cast<size_t>(std::min({response.contentLength, state->maximumBodySize, kLargestReserve})));
            state->reserved = true;
        }
        response.body.Append(data, bytes);
    } catch (const std::bad_alloc&) {
        state->outOfMemory = true;
        return 0;
    }
    return bytes;
}

CWString HeaderValue(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return {};
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return {};
    }
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    return TextFromUtf8(value);
}

void ReadHeaderLine(std::string_view line, WangYeFangWenXiangYingLei* response);

size_t CollectHeader(char* data, size_t size, size_t count, void* context)
{
    auto* state = static_cast<TransferState*>(context);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        state->headerBytes = 0;
        state->headersComplete = false;
    }
    state->headersComplete = state->headersComplete || line == "\r\n" || line == "\n";
    state->headerBytes += bytes;
    if (state->headerBytes > kLargestResponseHeader) {
        state->headerTooLarge = true;
        return 0;
    }
    try {
        ReadHeaderLine(line, state->response);
    } catch (const std::bad_alloc&) {
        state->outOfMemory = true;
        return 0;
    }
    return bytes;
}

void ReadHeaderLine(std::string_view line, WangYeFangWenXiangYingLei* response)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response in the redirect chain: only the last one's headers are kept.
        response->headerLines.clear();
        response->location.clear();
        response->contentType.clear();
        response->contentMd5.clear();
        response->contentEncoding.clear();
        response->contentLength = -1;
    }
    if (line.empty())
        return;
    response->headerLines.push_back(TextFromUtf8(line));
    if (CWString value = HeaderValue(line, "set-cookie"); !value.empty())
        response->setCookies.push_back(value);
    if (CWString value = HeaderValue(line, "location"); !value.empty())
        response->location = value;
    if (CWString value = HeaderValue(line, "content-type"); !value.empty())
        response->contentType = value;
    if (CWString value = HeaderValue(line, "content-md5"); !value.empty())
        response->contentMd5 = value;
    if (CWString value = HeaderValue(line, "content-encoding"); !value.empty())
        response->contentEncoding = value;
    if (CWString value = HeaderValue(line, "content-length"); !value.empty())
        response->contentLength = std::strtoll(Utf8FromText(value).c_str(), nullptr, 10);
}

// Every transfer reports its progress here: the process-wide cancel is looked at first, then the
// handle's own progress function (if any) decides.
struct ProgressRelay {
    uint64_t cancelsAtCreation;
    curl_xferinfo_callback function;
    void* data;
};

int RelayProgress(void* context, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal, curl_off_t uploadNow)
{
    const auto* relay = static_cast<const ProgressRelay*>(context);
    if (TransferCancelCount() != relay->cancelsAtCreation || transfersEnded.load())
        return 1;
    return relay->function ? relay->function(relay->data, downloadTotal, downloadNow, uploadTotal, uploadNow) : 0;
}

// Clears the options that point into one Perform call's locals.
struct DetachLocals {
    CURL* handle;
    ~DetachLocals()
    {
        Curl().curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        Curl().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        Curl().curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
    }
};

// The transfers under way, each on a multi handle of its own: a cancel wakes their waits at once.
// libcurl's own wait of a transfer that receives nothing lasts up to a second before it reports
// progress (where the cancel is seen), which held the launcher's end that long.
std::mutex wakeableLock;
std::set<CURLM*> wakeable;

void WakeTransfers()
{
    std::lock_guard guard(wakeableLock);
    for (CURLM* multi : wakeable)
        Curl().curl_multi_wakeup(multi);
}

// curl_easy_perform on a multi handle that a cancel can wake; the transfer ends as aborted when
// a cancel came. Without a multi handle, the plain perform.
CURLcode PerformWakeably(CURL* handle, uint64_t cancelsAtCreation)
{
    CURLM* multi = Curl().curl_multi_init();
    if (multi == nullptr || Curl().curl_multi_add_handle(multi, handle) != CURLM_OK) {
        if (multi != nullptr)
            Curl().curl_multi_cleanup(multi);
        return Curl().curl_easy_perform(handle);
    }
    {
        std::lock_guard guard(wakeableLock);
        wakeable.insert(multi);
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int active = 0;
        if (Curl().curl_multi_perform(multi, &active) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = Curl().curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || active == 0)
            break;
        // Looked at after every wake: a cancel between this look and the wait wakes the wait.
        if (TransferCancelCount() != cancelsAtCreation || transfersEnded.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (Curl().curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    {
        std::lock_guard guard(wakeableLock);
        wakeable.erase(multi);
    }
    Curl().curl_multi_remove_handle(multi, handle);
    Curl().curl_multi_cleanup(multi);
    return result;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { Curl().curl_slist_free_all(list); }
    void Add(const std::string& line) { list = Curl().curl_slist_append(list, line.c_str()); }
};

} // namespace

bool InitializeNetworkLibrary(std::string* error)
{
    const CurlFunctions* curl = LoadCurl(error);
    if (curl == nullptr)
        return false;
    static std::once_flag once;
    std::call_once(once, [curl] { curl->curl_global_init(CURL_GLOBAL_DEFAULT); });
    return true;
}

void CancelTransfers()
{
    transferCancels.fetch_add(1);
    WakeTransfers();
}

void EndTransfers()
{
    transfersEnded.store(true);
    CancelTransfers();
}

void ResumeTransfers() { transfersEnded.store(false); }

uint64_t TransferCancelCount() { return transferCancels.load(); }

void SetTransferCaFile(CWConstString path)
{
    std::lock_guard guard(caFileLock);
    caFile = Utf8FromText(path);
}

CWString SystemProxyFromEnvironment(CWConstString address)
{
    const bool secure = EqualsIgnoreAsciiCase(address.substr(0, 8), u"https://");
    std::string host = Utf8FromText(address.substr(std::min(address.size(), address.find(u"://") + 3)));
    host = host.substr(0, host.find_first_of("/:?#"));
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (!value)
            continue;
        std::string list = value;
        for (size_t start = 0; start <= list.size();) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            std::string entry = list.substr(start, comma - start);
            while (!entry.empty() && entry.front() == ' ')
                entry.erase(0, 1);
            while (!entry.empty() && entry.back() == ' ')
                entry.pop_back();
            if (!entry.empty() && entry.front() == '.')
                entry.erase(0, 1);
            if (entry == "*" || (!entry.empty() && (host == entry || (host.size() > entry.size() && host.ends_with("." + entry)))))
                return {};
            start = comma + 1;
        }
    }
    const char* names[] = {secure ? "https_proxy" : "http_proxy", secure ? "HTTPS_PROXY" : "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value && *value)
            return TextFromUtf8(value);
    }
    return {};
}

// The libcurl handle is made by the first request: a transfer object that never sends one
// (most of the launcher's, at its start) neither opens the library nor holds a handle.
TransferHandle::TransferHandle() : cancelsAtCreation(TransferCancelCount()) {}

TransferHandle::TransferHandle(const TransferHandle& other)
    : TransferHandle()
{
    maximumBodySize = other.maximumBodySize;
    progressEnabled = other.progressEnabled;
    progressFunction = other.progressFunction;
    progressData = other.progressData;
    // A copy works for the original (a request re-entered on a busy object): it ends with it.
    cancelsAtCreation = other.cancelsAtCreation;
}

TransferHandle& TransferHandle::operator=(const TransferHandle& other)
{
    // The handle stays this object's own; only the settings are taken over.
    maximumBodySize = other.maximumBodySize;
    progressEnabled = other.progressEnabled;
    progressFunction = other.progressFunction;
    progressData = other.progressData;
    return *this;
}

TransferHandle::~TransferHandle()
{
    if (handle)
        Curl().curl_easy_cleanup(handle);
}

void TransferHandle::Perform(const TransferRequest& request, WangYeFangWenXiangYingLei& response)
{
    // Memory that cannot be had fails this transfer alone.
    try {
        PerformOnHandle(request, response);
    } catch (const std::bad_alloc&) {
        response.body = ByteBuffer();
        response.curlCode = CURLE_OUT_OF_MEMORY;
        response.aborted = false;
        response.errorText = u"out of memory";
    }
}

void TransferHandle::PerformOnHandle(const TransferRequest& request, WangYeFangWenXiangYingLei& response)
{
    response.ResetObject();
    std::string unavailable;
    if (!InitializeNetworkLibrary(&unavailable)) {
        response.curlCode = CURLE_FAILED_INIT;
        response.errorText = u"cannot create a transfer: " + TextFromUtf8(unavailable);
        return;
    }
    if (TransferCancelCount() != cancelsAtCreation || transfersEnded.load()) {
        response.curlCode = CURLE_ABORTED_BY_CALLBACK;
        response.aborted = true;
        response.errorText = TextFromUtf8(Curl().curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
        return;
    }
    // A fresh handle for every request: libcurl's reset would drop the pending cookie-file list
    // of the previous request (a leak per request), and nothing of an earlier request lingers.
    if (handle)
        Curl().curl_easy_cleanup(handle);
    handle = Curl().curl_easy_init();
    if (!handle) {
        response.curlCode = CURLE_FAILED_INIT;
        response.errorText = u"cannot create a transfer";
        return;
    }
    const int64_t bodyBound = request.maximumBodySize > 0 ? std::min(request.maximumBodySize, maximumBodySize) : maximumBodySize;
    TransferState state{&response, bodyBound};
    if (request.timeoutMilliseconds > 0)
        state.deadline = GetTickCount64Ms() + static_cast<uint64_t>(request.timeoutMilliseconds);
    const std::string address = EncodeAddress(request.address);
    Curl().curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    Curl().curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A transfer that started on https never continues on plain http.
    const bool secure = EqualsIgnoreAsciiCase(CWConstString(request.address).substr(0, 8), u"https://");
    Curl().curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    Curl().curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);
    Curl().curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    const std::string ca = CurrentCaFile();
    if (!ca.empty())
        Curl().curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str());
    Curl().curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl can decode
    Curl().curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");      // cookies set during redirects are sent on
    Curl().curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyBound));
    Curl().curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMilliseconds > 0 ? request.timeoutMilliseconds : 0));
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    Curl().curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, CollectHeader);
    Curl().curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);

    const std::string proxy = Utf8FromText(request.proxyAddress);
    const std::string proxyUser = Utf8FromText(request.proxyUser);
    const std::string proxyPassword = Utf8FromText(request.proxyPassword);
    Curl().curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str()); // "" means no proxy, environment ignored
    if (!proxy.empty()) {
        Curl().curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        Curl().curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }

    HeaderList headers;
    bool hasContentType = false;
    for (const CWString& line : request.headerLines) {
        headers.Add(Utf8FromText(line));
        hasContentType = hasContentType || EqualsIgnoreAsciiCase(CWConstString(line).substr(0, 13), u"content-type:");
    }
    // libcurl would label a body as a form; a request sends only the content type it was given.
    if (request.hasBody && !hasContentType)
        headers.Add("Content-Type:");
    Curl().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    const std::string cookie = Utf8FromText(request.cookie);
    if (!cookie.empty())
        Curl().curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
    if (request.hasBody) {
        Curl().curl_easy_setopt(handle, CURLOPT_POST, 1L);
        Curl().curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        Curl().curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
    } else {
        Curl().curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    if (request.headersOnly)
        Curl().curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // Progress is always reported (through the relay, so libcurl never prints its own meter):
    // the process-wide cancel reaches every transfer there.
    ProgressRelay relay{cancelsAtCreation, progressEnabled ? progressFunction : nullptr, progressData};
    Curl().curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    Curl().curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, RelayProgress);
    Curl().curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &relay);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Curl().curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // The options point into this call's locals: they are detached before these go, however the
    // call ends.
    const DetachLocals detach{handle};

    const CURLcode result = PerformWakeably(handle, cancelsAtCreation);
    long status = 0, redirects = 0;
    curl_off_t totalMicroseconds = 0;
    char* effective = nullptr;
    Curl().curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    Curl().curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    Curl().curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &totalMicroseconds);
    Curl().curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    response.statusCode = static_cast<int32_t>(status);
    response.redirectCount = static_cast<int32_t>(redirects);
    response.totalTime = static_cast<double>(totalMicroseconds) / 1e6;
    response.redirectAddress = effective ? TextFromUtf8(effective) : request.address;
    response.curlCode = static_cast<int32_t>(result);
    response.aborted = result == CURLE_ABORTED_BY_CALLBACK;
    // libcurl refuses a header line above its own limit (100 KB) as if memory had run out.
    const bool headerRefused =
        result == CURLE_OUT_OF_MEMORY && !state.outOfMemory && state.headerBytes > 0 && !state.headersComplete;
    // A redirect that libcurl would not follow; only an absolute "http:" Location leaves https.
    const bool leftHttps = secure && result == CURLE_UNSUPPORTED_PROTOCOL &&
                           EqualsIgnoreAsciiCase(CWConstString(response.location).substr(0, 5), u"http:");
    if (state.timedOut) {
        response.curlCode = CURLE_OPERATION_TIMEDOUT;
        response.errorText = TextFromAscii("Operation timed out after " + std::to_string(request.timeoutMilliseconds) +
                                           " milliseconds while the body was collected");
        response.body = ByteBuffer();
    } else if (state.headerTooLarge || headerRefused) {
        response.curlCode = CURLE_WEIRD_SERVER_REPLY;
        response.errorText = u"response header too large";
        response.body = ByteBuffer();
    } else if (state.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.curlCode = CURLE_FILESIZE_EXCEEDED;
        response.errorText = TextFromAscii("body larger than " + std::to_string(state.maximumBodySize) + " bytes");
        response.body = ByteBuffer();
    } else if (state.longerThanAnnounced) {
        response.curlCode = CURLE_FILESIZE_EXCEEDED;
        response.errorText = u"body longer than its announced length";
        response.body = ByteBuffer();
    } else if (state.outOfMemory) {
        response.curlCode = CURLE_OUT_OF_MEMORY;
        response.errorText = u"out of memory for the body";
        response.body = ByteBuffer();
    } else if (leftHttps) {
        response.errorText = u"redirect from https to plain http refused: " + response.location;
        response.body = ByteBuffer();
    } else if (result != CURLE_OK) {
        response.errorText = TextFromUtf8(errorBuffer[0] ? errorBuffer : Curl().curl_easy_strerror(result));
        response.body = ByteBuffer();
    } else if (status < 200 || status > 299) {
        response.errorText = TextFromAscii("HTTP status " + std::to_string(status));
        response.body = ByteBuffer();
    }
}

template class Object<WangYeFangWenXiangYingLei>;
template class Object<WangLaoFangWenLei>;
