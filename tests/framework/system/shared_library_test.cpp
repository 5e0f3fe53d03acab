// Libraries opened on first use: a table of functions filled from a real system library, and
// the reasons given when the library or one of its functions is missing.
#include "framework/system/shared_library.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace {
#define CF_ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
struct ZlibFunctions {
    CF_ZLIB_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER)
};

// A library that is there but lacks what is asked of it: zlib has no compressBound2.
extern "C" int compressBound2(int);
#define CF_INCOMPLETE_FUNCTIONS(X) X(zlibVersion) X(compressBound2)
struct IncompleteFunctions {
    CF_INCOMPLETE_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER)
};

struct MissingFunctions {
    CF_ZLIB_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER)
};

const ZlibFunctions* LoadZlib(std::string* reason)
{
    return LoadLibraryFunctions<ZlibFunctions>(
        "libz.so.1", [](SharedLibrary& library, ZlibFunctions& table) { return CF_ZLIB_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; },
        reason);
}
} // namespace

TEST(SharedLibrary, TablesAreFilledOnceOrRefusedWithTheReason)
{
    std::string reason = "unchanged";
    const ZlibFunctions* zlib = LoadZlib(&reason);
    ASSERT_NE(zlib, nullptr) << reason;
    EXPECT_EQ(reason, "");
    EXPECT_STREQ(zlib->zlibVersion(), zlibVersion());
    const auto* bytes = reinterpret_cast<const Bytef*>("123456789");
    EXPECT_EQ(zlib->crc32(0, bytes, 9), 0xCBF43926u);
    // Asked again, the same table: the library is opened once.
    EXPECT_EQ(LoadZlib(nullptr), zlib);

    const IncompleteFunctions* incomplete = LoadLibraryFunctions<IncompleteFunctions>(
        "libz.so.1",
        [](SharedLibrary& library, IncompleteFunctions& table) { return CF_INCOMPLETE_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; },
        &reason);
    EXPECT_EQ(incomplete, nullptr);
    EXPECT_NE(reason.find("libz.so.1 lacks"), std::string::npos) << reason;

    const MissingFunctions* missing = LoadLibraryFunctions<MissingFunctions>(
        "libcf-not-installed.so.7",
        [](SharedLibrary& library, MissingFunctions& table) { return CF_ZLIB_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; }, &reason);
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(reason.find("libcf-not-installed.so.7"), std::string::npos) << reason;
}
