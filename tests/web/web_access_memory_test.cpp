// Memory that cannot be had while a fetched page is read fails that fetch; it never leaves the
// call. The allocation failure is made with a bound on the size of single allocations on the
// test's own thread: the transfer's worker thread receives the body as usual, the calling thread
// cannot get the memory to read it.
#include "web/web_access.h"

#include "framework/system/process.h"
#include "tests/support/gzip.h"
#include "tests/support/http_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CF_OWN_ALLOCATOR 0 // the sanitizers bring their own operator new
#else
#define CF_OWN_ALLOCATOR 1
#endif

#if CF_OWN_ALLOCATOR
namespace {
thread_local size_t largestAllocation = SIZE_MAX;
} // namespace

void* operator new(std::size_t size)
{
    if (size > largestAllocation)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif

#if CF_OWN_ALLOCATOR
namespace {

ByteBuffer FetchPage(ChengFengWangYeFangWenLei& web, const CWString& address)
{
    CWString charsetName;
    return web.FetchWebPage(address, std::nullopt, 0, 10000, u"", u"", u"-1", u"", u"", u"", charsetName, nullptr, 1);
}

} // namespace
#endif

TEST(WebAccessMemory, AllocationFailureFailsTheFetch)
{
#if CF_OWN_ALLOCATOR
    ASSERT_TRUE(IsMainThread()) << "the transfer must run on a worker thread of its own";
    LoopbackHttpServer server;
    server.Serve("/page", HttpReply{200, {{"Content-Encoding", "gzip"}}, GzipRepeated('a', 4 << 20)});
    ChengFengWangYeFangWenLei web;
    ByteBuffer result;
    largestAllocation = 1 << 20;
    EXPECT_NO_THROW(result = FetchPage(web, server.UrlText("/page")));
    largestAllocation = SIZE_MAX;
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(web.workerResponse.curlCode, CURLE_OUT_OF_MEMORY);
    EXPECT_EQ(web.workerResponse.errorText, u"out of memory");

    // With memory to spare the same object fetches the page.
    EXPECT_EQ(FetchPage(web, server.UrlText("/page")).size(), size_t{8} << 20);
    EXPECT_TRUE(web.workerResponse.errorText.empty());
#else
    GTEST_SKIP() << "needs the test's own operator new";
#endif
}
