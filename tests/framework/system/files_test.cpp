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

namespace {
constexpr off_t kSparseCopySize = off_t(16) << 20;
// A copy that wrote its holes out takes the whole size; one that kept them, a few blocks.
constexpr off_t kKeptHolesAllocation = off_t(1) << 20;

off_t DiskBytes(const std::string& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.c_str(), &info) == 0 ? off_t(info.st_blocks) * 512 : -1;
}

// Writes the stretches at their offsets and gives the file its size; the rest stays a hole.
bool WriteSparseFile(const std::string& nativePath, off_t size, const std::vector<std::pair<off_t, std::string>>& stretches)
{
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, size) == 0;
    for (const auto& [offset, bytes] : stretches)
        ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

std::string StretchBytes(size_t count, char seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(1 + (i * 13 + static_cast<unsigned char>(seed)) % 251);
    return bytes;
}
} // namespace

// The self-upgrade merges files by copying them: a sparse file's copy keeps its holes (it would
// otherwise take its whole size on the disk) and has the same bytes, size and mode. A file
// without holes, zeros inside its data included, is copied as it is.
TEST(Files, CopyKeepsTheHolesOfASparseFile)
{
    std::string ordinary = StretchBytes(300000, 'o');
    std::fill_n(ordinary.begin() + 100000, 70000, '\0');
    const struct {
        const char* what;
        off_t size;
        std::vector<std::pair<off_t, std::string>> stretches;
        bool sparse;
    } cases[] = {
        {"hole, data, hole", kSparseCopySize, {{off_t(6) << 20, StretchBytes(5000, 'm')}}, true},
        {"data, hole, data", kSparseCopySize, {{0, StretchBytes(3000, 'h')}, {kSparseCopySize - 4100, StretchBytes(4100, 't')}}, true},
        {"only a hole", kSparseCopySize, {}, true},
        {"ordinary data with zeros inside", off_t(ordinary.size()), {{0, ordinary}}, false},
    };
    TempFolder folder;
    // Whether the folder's file system keeps holes at all: else only the bytes are compared.
    ASSERT_TRUE(WriteSparseFile(folder.NativeJoin("probe"), kSparseCopySize, {{kSparseCopySize - 3, "end"}}));
    const bool keepsHoles = DiskBytes(folder.NativeJoin("probe")) < kKeptHolesAllocation;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteSparseFile(folder.NativeJoin("source"), c.size, c.stretches));
        ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"copy"), Bytes("an older copy")));
        ASSERT_TRUE(FsCopyFile(folder.Join(u"source"), folder.Join(u"copy"), true));
        ByteBuffer source, copy;
        ASSERT_TRUE(FsReadFile(folder.Join(u"source"), source));
        ASSERT_TRUE(FsReadFile(folder.Join(u"copy"), copy));
        EXPECT_EQ(copy.size(), static_cast<size_t>(c.size));
        EXPECT_TRUE(copy == source) << "the copy's bytes differ";
        struct stat sourceInfo {}, copyInfo {};
        ASSERT_EQ(::stat(folder.NativeJoin("source").c_str(), &sourceInfo), 0);
        ASSERT_EQ(::stat(folder.NativeJoin("copy").c_str(), &copyInfo), 0);
        EXPECT_EQ(copyInfo.st_mode & 07777, sourceInfo.st_mode & 07777);
        if (c.sparse && keepsHoles) {
            EXPECT_LT(DiskBytes(folder.NativeJoin("copy")), kKeptHolesAllocation) << "the holes were written out as zeros";
        }
    }
    if (!keepsHoles)
        GTEST_SKIP() << "the temporary folder's file system does not keep holes: only the bytes were compared";
}

namespace {
// Runs a change of the test's to the source whenever a copy looks for its next stretch of data,
// for as long as it lives.
class ChangeDuringTheCopy {
public:
    explicit ChangeDuringTheCopy(std::function<void(CWConstString, int64_t)> change) { SetCopySeamForTests(std::move(change)); }
    ~ChangeDuringTheCopy() { SetCopySeamForTests({}); }
    ChangeDuringTheCopy(const ChangeDuringTheCopy&) = delete;
    ChangeDuringTheCopy& operator=(const ChangeDuringTheCopy&) = delete;
};
} // namespace

namespace {
// Waits until the file system's clock has moved past the file's change time: a change made
// after that gives the file other times, as a change a moment later would. (File times come from
// a clock that moves a few times a second, and the tests change files within microseconds.)
bool FileClockPassed(const std::string& folder, const std::string& file)
{
    const std::string probe = folder + "/clock-probe";
    struct stat changed {}, now {};
    if (::stat(file.c_str(), &changed) != 0)
        return false;
    for (int tries = 0; tries < 10000; ++tries, ::usleep(1000)) { // 10 s at the most
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, "t", 1) == 1;
        if (fd >= 0)
            ::close(fd);
        if (written && ::stat(probe.c_str(), &now) == 0
            && (now.st_ctim.tv_sec != changed.st_ctim.tv_sec || now.st_ctim.tv_nsec != changed.st_ctim.tv_nsec)) {
            ::unlink(probe.c_str());
            return true;
        }
    }
    ::unlink(probe.c_str());
    return false;
}

// Writes the bytes at the offset of the open file.
void WriteAt(int fd, off_t offset, const std::string& bytes)
{
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}
} // namespace

// Another program may cut the source short, add to it or rewrite it while it is copied. A copy
// of a source that changed meanwhile would hold parts of two files, or zeros where the file was
// cut: the copy fails, and neither that nor the temporary copy is left, while an older copy at the
// target stays. A source cut short and written back up to its size, or past it, is a change too.
TEST(Files, ACopyOfASourceChangedMeanwhileFails)
{
    const std::string plain = StretchBytes(300000, 'p');
    const std::string head = StretchBytes(3000, 'h'), tail = StretchBytes(4100, 't');
    const std::string added = StretchBytes(70000, 'a'), rewritten = StretchBytes(3000, 'n');
    const std::vector<std::pair<off_t, std::string>> sparse = {{0, head}, {kSparseCopySize - 4100, tail}};
    // What another program does to the source (open for writing).
    using Change = std::function<void(int fd)>;
    const Change append = [&](int fd) { WriteAt(fd, ::lseek(fd, 0, SEEK_END), added); };
    // Cut short inside what was copied already, then written anew up to its old size and more.
    const auto cutAndWriteBack = [&](off_t more) {
        return [&, more](int fd) {
            ASSERT_EQ(::ftruncate(fd, 1000), 0);
            ASSERT_EQ(::ftruncate(fd, kSparseCopySize + more), 0);
            WriteAt(fd, 0, rewritten);
            WriteAt(fd, kSparseCopySize + more - 4100, tail);
        };
    };
    const struct {
        const char* what;
        std::vector<std::pair<off_t, std::string>> stretches;
        off_t size;
        int changeAtCall; // 0: before the copy begins; 1: once the first stretch of data is copied
        Change change;
    } cases[] = {
        {"cut to half before the copy", {{0, plain}}, off_t(plain.size()), 0, [](int fd) { ASSERT_EQ(::ftruncate(fd, 150000), 0); }},
        {"cut to nothing before the copy", {{0, plain}}, off_t(plain.size()), 0, [](int fd) { ASSERT_EQ(::ftruncate(fd, 0), 0); }},
        {"sparse, cut inside its hole after its first data", sparse, kSparseCopySize, 1,
         [](int fd) { ASSERT_EQ(::ftruncate(fd, off_t(1) << 20), 0); }},
        {"sparse, cut inside its last data", sparse, kSparseCopySize, 1, [](int fd) { ASSERT_EQ(::ftruncate(fd, kSparseCopySize - 100), 0); }},
        {"grown before the copy", {{0, plain}}, off_t(plain.size()), 0, append},
        {"sparse, grown after its first data", sparse, kSparseCopySize, 1, append},
        {"sparse, cut short after its first data and written back to its size", sparse, kSparseCopySize, 1, cutAndWriteBack(0)},
        {"sparse, cut short after its first data and written back past its size", sparse, kSparseCopySize, 1,
         cutAndWriteBack(off_t(1) << 20)},
        {"sparse, its first data rewritten once copied", sparse, kSparseCopySize, 1, [&](int fd) { WriteAt(fd, 0, rewritten); }},
    };
    TempFolder folder;
    const std::string source = folder.NativeJoin("source");
    // A file system that tells no holes gives the whole file as one stretch from its start.
    ASSERT_TRUE(WriteSparseFile(source, kSparseCopySize, sparse));
    const int probe = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    const bool tellsHoles = ::lseek(probe, 0, SEEK_HOLE) < kSparseCopySize;
    ::close(probe);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.changeAtCall != 0 && !tellsHoles)
            continue;
        ASSERT_TRUE(WriteSparseFile(source, c.size, c.stretches));
        ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"copy"), Bytes("an older copy")));
        ASSERT_TRUE(FileClockPassed(NativePath(folder.Path()), source));
        int changes = 0, calls = 0;
        bool copied = false;
        {
            const ChangeDuringTheCopy change([&](CWConstString, int64_t) {
                if (calls++ != c.changeAtCall)
                    return;
                ++changes;
                const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                c.change(fd);
                ::close(fd);
            });
            copied = FsCopyFile(PathFromNative(source), folder.Join(u"copy"), true);
        }
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(copied) << "a copy of a source changed meanwhile was reported good";
        ByteBuffer copy;
        ASSERT_TRUE(FsReadFile(folder.Join(u"copy"), copy));
        EXPECT_TRUE(copy.ToStdString() == "an older copy") << "a copy of " << copy.size() << " bytes was left";
        EXPECT_EQ(ListedNames(folder.Path(), u"*"), (std::vector<CWString>{u"copy", u"source"}));
    }
    // Left alone, the same source is copied whole.
    ASSERT_TRUE(WriteSparseFile(source, kSparseCopySize, sparse));
    ASSERT_TRUE(FsCopyFile(PathFromNative(source), folder.Join(u"copy"), true));
    EXPECT_TRUE(FileBytes(folder.Join(u"copy")) == FileBytes(PathFromNative(source)));
}

// Every name the file system takes can be written whole and copied, up to its longest (255
// bytes): the temporary file beside it takes a name of its own that fits. One byte more is refused,
// and nothing is left.
TEST(Files, NamesUpToTheLongestAreWrittenAndCopied)
{
    auto repeated = [](const std::string& piece, size_t times) {
        std::string name;
        for (size_t i = 0; i < times; ++i)
            name += piece;
        return name;
    };
    const struct {
        const char* what;
        std::string name;
        bool taken;
    } cases[] = {
        {"84 Chinese characters, 252 bytes", repeated("汉", 84), true},
        {"85 Chinese characters, 255 bytes", repeated("汉", 85), true},
        {"248 bytes", std::string(248, 'a'), true},
        {"255 bytes, a dot before the last", std::string(253, 'b') + ".c", true},
        {"256 bytes", std::string(256, 'd'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder from, to;
        const CWString name = TextFromUtf8(c.name);
        const CWString written = from.Join(name), copied = to.Join(name);
        EXPECT_EQ(FsWriteFileAtomic(written, Bytes("first")), c.taken);
        EXPECT_EQ(FsWriteFileAtomic(written, Bytes("second")), c.taken) << "over the file written before";
        EXPECT_EQ(FsCopyFile(written, copied, true), c.taken);
        if (c.taken) {
            ASSERT_TRUE(FsWriteFileAtomic(copied, Bytes("an older copy")));
            EXPECT_TRUE(FsCopyFile(written, copied, true)) << "over the copy made before";
            EXPECT_TRUE(FileBytes(copied).ToStdString() == "second");
            EXPECT_EQ(ListedNames(from.Path(), u"*"), std::vector<CWString>{name});
            EXPECT_EQ(ListedNames(to.Path(), u"*"), std::vector<CWString>{name});
        } else {
            EXPECT_TRUE(ListedNames(from.Path(), u"*").empty());
            EXPECT_TRUE(ListedNames(to.Path(), u"*").empty());
        }
    }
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
