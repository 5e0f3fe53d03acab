/*
 * Tests the process helpers (executable path and folder, main-thread detection, starting programs
 * from an argument vector and under a file-size limit), the tick source seam and day-number dates,
 * message dispatch on the main thread, digests and resource lookup by number. Tests that swap a
 * seam, the executable folder or the tick source, restore it before they end so later tests see
 * real values. StartProcess only returns a pid, so the child tests wait for a file the child
 * writes before reading its result.
 */
#include "framework/core/clock.h"
#include "framework/core/digest.h"
#include "framework/system/files.h"
#include "framework/ui/messages.h"
#include "framework/system/process.h"
#include "framework/ui/resources.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/own_executable_folder.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Polls every 5 ms until the file has at least one byte or the deadline passes; a file created but
// not yet written still counts as absent.
bool WaitForFile(const CWString& path, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FsFileSize(path) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace

TEST(Process, ExecutableAndMainThread)
{
    {
        const OwnExecutableFolder own;
        // The executable path must begin with the folder followed by a slash.
        EXPECT_EQ(GetExecutablePath().substr(0, GetExecutableFolder().size() + 1), GetExecutableFolder() + u"/");
        // The test main gives the run a program directory of its own, elsewhere.
        ASSERT_FALSE(own.RunFolder().empty());
        EXPECT_NE(own.RunFolder(), GetExecutableFolder());
    }
    const CWString runFolder = GetExecutableFolder();
    EXPECT_TRUE(FsIsFolder(runFolder));
    // The setter returns the previous folder, which the next call restores.
    EXPECT_EQ(SetExecutableFolderForTests(u"/elsewhere"), runFolder);
    EXPECT_EQ(GetExecutableFolder(), u"/elsewhere");
    EXPECT_EQ(SetExecutableFolderForTests(runFolder), u"/elsewhere");
    EXPECT_TRUE(FsIsFile(GetExecutablePath()));
    EXPECT_TRUE(IsMainThread());
    bool workerIsMain = true;
    // Joined before checking, so the flag is written before it is read.
    std::thread([&] { workerIsMain = IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(Process, StartsWithArgumentVectorNotShell)
{
    TempFolder folder;
    const CWString output = folder.Join(u"out.txt");
    // The argument holds shell syntax; it must arrive as one literal argument.
    const int64_t pid = StartProcess(u"/bin/sh", {u"-c", u"printf '%s' \"$1\" > \"$2\"", u"sh", u"a b; $(x) 澄", output});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(output, 60000));
    ByteBuffer read;
    ASSERT_TRUE(FsReadFile(output, read));
    EXPECT_EQ(TextFromUtf8(read.View()), u"a b; $(x) 澄");
    // A missing program gives -1 rather than a pid.
    EXPECT_EQ(StartProcess(folder.Join(u"no-such-program"), {}), -1);
}

// Under a file-size limit (`ulimit -f`) the launcher's own write past it fails with EFBIG and
// the launcher goes on; a program it starts is not told so, and is ended by the signal as it would
// be when started from a shell (status 128 + SIGXFSZ), not left failing with "File too large".
TEST(Process, AProgramStartedUnderAFileSizeLimitGetsTheSignalsDefault)
{
    TempFolder folder;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set);
        const std::string large(8192, 'x');
        EXPECT_FALSE(FsWriteFileAtomic(folder.Join(u"large"), large.data(), large.size()));
        const int fd = ::open(folder.NativeJoin("past").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        errno = 0;
        // A write at offset 4096 under a 4096-byte limit would end past it, so it fails instead of
        // the launcher being ended.
        EXPECT_EQ(::pwrite(fd, "x", 1, 4096), -1);
        EXPECT_EQ(errno, EFBIG);
        ::close(fd);

        const CWString status = folder.Join(u"status");
        // head writes 4096 bytes past the one-block limit; the shell then records its exit status
        // in the status file.
        const int64_t pid = StartProcess(u"/bin/sh", {u"-c", u"ulimit -f 1; /usr/bin/head -c 4096 /dev/zero > \"$1\"; echo $? > \"$2\"",
                                                      u"sh", folder.Join(u"written"), status});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForFile(status, 60000));
        ByteBuffer read;
        ASSERT_TRUE(FsReadFile(status, read));
        EXPECT_EQ(TextFromUtf8(read.View()), TextFromAscii(std::to_string(128 + SIGXFSZ)) + u"\n")
            << "1: the started program inherited the launcher's own way with the signal";
    }
}

TEST(Clock, TickSeamAndDates)
{
    // The tick source is replaced with a fixed value and then reset with an empty function, back
    // to the real clock.
    SetTickSourceForTests([] { return uint64_t{123456}; });
    EXPECT_EQ(GetTickCount64Ms(), 123456u);
    SetTickSourceForTests({});
    EXPECT_NE(GetTickCount64Ms(), 123456u);

    struct Case {
        double date;
        int year, month, day, hour, minute;
    };
    // The whole part counts days from 0.0 and the fraction is the time of day: 2.5 is two days on
    // at noon, and -1.25 is one day back at 06:00, because the fraction's size counts forward even
    // for negative days.
    const Case cases[] = {
        {0.0, 1899, 12, 30, 0, 0}, {2.5, 1900, 1, 1, 12, 0}, {-1.25, 1899, 12, 29, 6, 0}, {45000.75, 2023, 3, 15, 18, 0},
    };
    for (const Case& c : cases) {
        DateTimeParts parts;
        ASSERT_TRUE(DateToParts(c.date, parts)) << c.date;
        EXPECT_EQ(parts.year, c.year) << c.date;
        EXPECT_EQ(parts.month, c.month) << c.date;
        EXPECT_EQ(parts.day, c.day) << c.date;
        EXPECT_EQ(parts.hour, c.hour) << c.date;
        EXPECT_EQ(parts.minute, c.minute) << c.date;
        double back = 0;
        ASSERT_TRUE(PartsToDate(parts, back));
        // Converting back must give the same day number within 1e-9.
        EXPECT_NEAR(back, c.date, 1e-9) << c.date;
    }
    const double now = 1.7e9;
    // 1.7e9 Unix seconds must survive the round trip within a millisecond.
    EXPECT_NEAR(UnixTimeFromDate(DateFromUnixTime(now)), now, 1e-3);
}

TEST(Messages, DispatchesOnlyOnTheMainThread)
{
    bool fired = false;
    // The timer is queued on the main thread's event loop; the worker's call below must not run
    // it.
    QTimer::singleShot(0, [&] { fired = true; });
    std::thread([] { ProcessPendingMessages(); }).join();
    EXPECT_FALSE(fired);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only the main thread's calls dispatch it, bounded at 60 seconds so a failure ends the test.
    while (!fired && std::chrono::steady_clock::now() < deadline)
        ProcessPendingMessages();
    EXPECT_TRUE(fired);
}

TEST(Digest, StandardVectors)
{
    // The known digests of the empty input and of "abc".
    EXPECT_EQ(HexLower(Sha1Digest(ByteBuffer())), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(HexLower(Sha1Digest(ByteBuffer(std::string_view("abc")))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(HexLower(Md5Digest(ByteBuffer(std::string_view("abc")))), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Resources, AbsentNumberIsEmpty)
{
    // An absent number gives empty bytes and a null view.
    EXPECT_TRUE(LoadResourceBytes(999999).empty());
    EXPECT_EQ(ResourceView(999999).first, nullptr);
}
