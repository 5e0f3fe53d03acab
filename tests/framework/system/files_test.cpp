#include "framework/system/files.h"

#include "tests/support/temp_folder.h"
#include "tests/support/byte_helpers.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
