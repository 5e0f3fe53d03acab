#include "framework/system/files.h"

#include "tests/support/temp_folder.h"
#include "tests/support/byte_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
std::vector<CWString> ListedNames(CWConstString folder, CWConstString pattern)
{
    std::vector<CWString> names;
    for (const FolderEntry& entry : FsListFolder(folder, pattern))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(Files, WildcardTable)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    };
    const Case cases[] = {
        {u"*.*", u"README", true},      {u"*.*", u"a.b.c", true},      {u"*", u"x", true},
        {u"*.exe", u"APP.EXE", true},   {u"*.exe", u"app.exe.bak", false}, {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},         {u"a*.*", u"abc", true},       {u"*.txt", u"txt", false},
        {u"澄枫*", u"澄枫·工具", true}, {u"*b*", u"aaa", false},       {u"", u"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches) << Utf8FromText(c.pattern) << " vs " << Utf8FromText(c.name);
}

TEST(Files, WriteReadAndBothSeparators)
{
    TempFolder folder;
    const CWString path = folder.Path() + u"\\新\\子目录/file.bin";
    ASSERT_TRUE(FsWriteFileAtomic(path, Bytes("hello")));
    ByteBuffer read;
    ASSERT_TRUE(FsReadFile(folder.Join(u"新/子目录\\file.bin"), read));
    EXPECT_EQ(read.ToStdString(), "hello");
    EXPECT_EQ(FsFileSize(path), 5);
    EXPECT_GT(FsModifiedTime(path), 1e9);
    EXPECT_TRUE(FsIsFolder(folder.Join(u"新")));
    EXPECT_FALSE(FsReadFile(folder.Join(u"missing"), read));
    EXPECT_TRUE(read.empty());
    // Nothing but the target is left beside it.
    EXPECT_EQ(ListedNames(folder.Join(u"新/子目录"), u"*"), std::vector<CWString>{u"file.bin"});
}

TEST(Files, FailedAtomicWriteLeavesOldFile)
{
    TempFolder folder;
    ::chmod(NativePath(folder.Path()).c_str(), 0755);
    const CWString locked = folder.Join(u"locked");
    const CWString path = locked + u"/settings.ini";
    ASSERT_TRUE(FsWriteFileAtomic(path, Bytes("old")));
    ASSERT_EQ(::chmod(NativePath(locked).c_str(), 0555), 0);
    // Root may write anywhere; drop to an ordinary file-system identity for the attempt.
    const uid_t previous = static_cast<uid_t>(::setfsuid(65534));
    const bool written = FsWriteFileAtomic(path, Bytes("new content"));
    ::setfsuid(previous);
    EXPECT_FALSE(written);
    ByteBuffer read;
    ASSERT_TRUE(FsReadFile(path, read));
    EXPECT_EQ(read.ToStdString(), "old");
    ::chmod(NativePath(locked).c_str(), 0755);
}

TEST(Files, CopyRenameDelete)
{
    TempFolder folder;
    const CWString a = folder.Join(u"a.txt"), b = folder.Join(u"b.txt");
    ASSERT_TRUE(FsWriteFileAtomic(a, Bytes("A")));
    ASSERT_TRUE(FsWriteFileAtomic(b, Bytes("B")));
    EXPECT_FALSE(FsCopyFile(a, b, false));
    EXPECT_FALSE(FsRenameNoReplace(a, b)); // never replaces
    ByteBuffer read;
    ASSERT_TRUE(FsReadFile(b, read));
    EXPECT_EQ(read.ToStdString(), "B");
    EXPECT_TRUE(FsCopyFile(a, b, true));
    ASSERT_TRUE(FsReadFile(b, read));
    EXPECT_EQ(read.ToStdString(), "A");
    EXPECT_TRUE(FsRenameNoReplace(a, folder.Join(u"c.txt")));
    EXPECT_FALSE(FsExists(a));
    EXPECT_TRUE(FsDeleteFile(b));
    EXPECT_FALSE(FsDeleteFile(b));
    EXPECT_EQ(ListedNames(folder.Path(), u"*.*"), std::vector<CWString>{u"c.txt"});
}

TEST(Files, DeleteTreeNeverFollowsLinks)
{
    TempFolder outside, folder;
    ASSERT_TRUE(FsWriteFileAtomic(outside.Join(u"keep.txt"), Bytes("keep")));
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"tree/sub/file"), Bytes("x")));
    ASSERT_EQ(::symlink(NativePath(outside.Path()).c_str(), folder.NativeJoin("tree/sub/link").c_str()), 0);
    EXPECT_TRUE(FsDeleteTree(folder.Join(u"tree")));
    EXPECT_FALSE(FsExists(folder.Join(u"tree")));
    EXPECT_TRUE(FsExists(outside.Join(u"keep.txt")));
    EXPECT_FALSE(FsDeleteTree(folder.Join(u"tree")));
}

TEST(Files, TemporaryNamesAreFresh)
{
    TempFolder folder;
    const CWString first = FsTemporaryName(folder.Path(), u"dl", u".rar");
    ASSERT_TRUE(FsWriteFileAtomic(first, Bytes("")));
    const CWString second = FsTemporaryName(folder.Path(), u"dl", u".rar");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(folder.Path() + u"/dl", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), u".rar");
}

namespace {
// Writes the bytes at the offset through an open of its own, as another program would.
void PwriteAt(const CWString& path, off_t offset, std::string_view bytes, int flags)
{
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}
} // namespace

// Another program may write the file between the comparison and the append. The append then
// went to a file that is no longer the one at the path, or that holds more than the caller knows:
// it is reported as overtaken (never as appended), and nothing is trusted about the file after.
TEST(Files, AnAppendOvertakenByAnotherWriteIsNotReportedAsAppended)
{
    const std::string known = "[s]\r\nk=aaaa\r\n";
    const struct {
        const char* what;
        std::function<void(const CWString&)> write;
        std::optional<std::string> atPath; // what the path holds afterwards (none: no file)
    } cases[] = {
        {"nothing written meanwhile", [](const CWString&) {}, known + "tail"},
        {"one letter changed in place", [](const CWString& path) { PwriteAt(path, 10, "b", 0); }, "[s]\r\nk=aaab\r\ntail"},
        {"grown by another program", [](const CWString& path) { PwriteAt(path, 0, "x", O_APPEND); }, known + "xtail"},
        {"replaced by a rename with the same bytes", [&](const CWString& path) { ASSERT_TRUE(FsWriteFileAtomic(path, Bytes(known))); }, known},
        {"deleted", [](const CWString& path) { ASSERT_TRUE(FsDeleteFile(path)); }, std::nullopt},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const CWString path = folder.Join(u"软件配置.ini");
        ASSERT_TRUE(FsWriteFileAtomic(path, Bytes(known)));
        FileIdentity identity = FsFileIdentity(path);
        int seamRuns = 0;
        SetAppendSeamForTests([&](CWConstString at) {
            ++seamRuns;
            EXPECT_EQ(CWString(at), path) << c.what;
            c.write(path);
        });
        const AppendResult result = FsAppendToFile(path, identity, known, "tail", 4);
        SetAppendSeamForTests({});
        EXPECT_EQ(seamRuns, 1) << c.what;
        const bool untouched = c.atPath == known + "tail";
        EXPECT_EQ(result, untouched ? AppendResult::Appended : AppendResult::Overtaken) << c.what;
        EXPECT_EQ(identity.size, untouched ? static_cast<int64_t>(known.size()) + 4 : -1) << c.what;
        ByteBuffer after;
        EXPECT_EQ(FsReadFile(path, after), c.atPath.has_value()) << c.what;
        if (c.atPath) {
            EXPECT_EQ(after.ToStdString(), *c.atPath) << c.what;
        }
    }
}

// An append goes only to the file that still holds the bytes the caller knows: a file rewritten
// in place at the same size keeps its inode and size, and is refused all the same.
TEST(Files, AppendGoesOnlyToAFileThatHoldsTheExpectedBytes)
{
    // Larger than one read, so that a change after the first read is seen too.
    std::string known(200 * 1024, 'k');
    const struct {
        const char* what;
        std::function<void(const CWString&)> change;
        bool appended;
    } cases[] = {
        {"untouched", [](const CWString&) {}, true},
        {"its time stamps changed", [](const CWString& path) { ASSERT_EQ(::utimensat(AT_FDCWD, NativePath(path).c_str(), nullptr, 0), 0); }, true},
        {"one byte changed in place at its start", [](const CWString& path) { PwriteAt(path, 0, "x", 0); }, false},
        {"one byte changed in place at its end", [](const CWString& path) { PwriteAt(path, 200 * 1024 - 1, "x", 0); }, false},
        {"emptied and written again at the same size",
         [](const CWString& path) { PwriteAt(path, 0, std::string(200 * 1024 - 1, 'k').append("x"), O_TRUNC); }, false},
        {"grown", [](const CWString& path) { PwriteAt(path, 0, "k", O_APPEND); }, false},
        {"replaced by a rename", [&](const CWString& path) { ASSERT_TRUE(FsWriteFileAtomic(path, Bytes(known))); }, false},
        {"gone", [](const CWString& path) { ASSERT_TRUE(FsDeleteFile(path)); }, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const CWString path = folder.Join(u"软件配置.ini");
        ASSERT_TRUE(FsWriteFileAtomic(path, Bytes(known)));
        FileIdentity identity = FsFileIdentity(path);
        ASSERT_EQ(identity.size, static_cast<int64_t>(known.size()));
        ASSERT_NO_FATAL_FAILURE(c.change(path)) << c.what;
        ByteBuffer before;
        const bool existed = FsReadFile(path, before);
        const AppendResult result = FsAppendToFile(path, identity, known, "tail", 4);
        EXPECT_EQ(result, c.appended ? AppendResult::Appended : AppendResult::Refused) << c.what;
        ByteBuffer after;
        EXPECT_EQ(FsReadFile(path, after), existed) << c.what;
        if (c.appended) {
            EXPECT_EQ(after.ToStdString(), known + "tail") << c.what;
            EXPECT_EQ(identity.size, static_cast<int64_t>(known.size()) + 4) << c.what;
        } else {
            EXPECT_EQ(after, before) << c.what << ": a refused append wrote";
        }
    }
}
