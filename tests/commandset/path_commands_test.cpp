/*
 * Tests the path string helpers and the file commands: cutting a path into parent, file name and
 * base name, adding or dropping a trailing separator, finding the program directory, and writing,
 * reading, listing, creating, deleting and moving files. The FileCommands fixture gives each test
 * a fresh TempFolder and helpers that address files in it by relative "/" paths. Many calls
 * instead join "\\" onto the folder's path, and reading the result back through a "/" path shows
 * the commands accept either separator.
 */
#include "commandset/path_commands.h"

#include "framework/system/files.h"
#include "framework/system/process.h"
#include "tests/support/own_executable_folder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

TEST(PathCutters, Table)
{
    struct Case {
        CWString path;
        bool useSlash;
        CWString parent, fileName;
    };
    // With useSlash false both "\\" and "/" count and the last one wins; with true only "/"
    // counts. The parent never keeps the separator, so "C:\\a\\" splits into "C:\\a" and an empty
    // file name, and "\\b" into "" and "b".
    const Case cases[] = {
        {u"C:\\a\\b.txt", false, u"C:\\a", u"b.txt"},
        {u"b.txt", false, u"", u"b.txt"},
        {u"\\b", false, u"", u"b"},
        {u"C:\\a\\", false, u"C:\\a", u""},
        {u"", false, u"", u""},
        {u"a/b/c", true, u"a/b", u"c"},
        {u"http://h/x\\y", true, u"http://h", u"x\\y"}, // addresses: only "/" counts
        {u"/home/u/app\\软件配置.ini", false, u"/home/u/app", u"软件配置.ini"},
        {u"/home/u/app/box.txt", false, u"/home/u/app", u"box.txt"}, // system paths use "/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromText(c.path));
        EXPECT_EQ(GetParentPath(c.path, c.useSlash), c.parent);
        EXPECT_EQ(GetFileNamePart(c.path, c.useSlash), c.fileName);
    }

    // Only the last extension of the file-name part is dropped: "x.tar.gz" keeps "x.tar", a dot in
    // a folder name such as "a.b" is ignored, and ".ini" leaves an empty base.
    const std::pair<CWString, CWString> baseNames[] = {
        {u"C:\\a\\x.tar.gz", u"x.tar"}, {u"C:\\a.b\\x", u"x"}, {u".ini", u""},
        {u"D:\\软件配置.ini", u"软件配置"}, {u"/tmp/a.b/c", u"c"},
    };
    for (const auto& [path, expected] : baseNames)
        EXPECT_EQ(GetBaseName(path), expected) << Utf8FromText(path);

    // Only one trailing backslash is removed; the Ensure helpers add a separator only when it is
    // missing, so an empty input becomes the bare separator.
    EXPECT_EQ(RemoveTrailingBackslash(u"C:\\a\\\\"), u"C:\\a\\");
    EXPECT_EQ(RemoveTrailingBackslash(u"C:\\a"), u"C:\\a");
    EXPECT_EQ(RemoveTrailingBackslash(u""), u"");
    EXPECT_EQ(EnsureTrailingBackslash(u""), u"\\");
    EXPECT_EQ(EnsureTrailingBackslash(u"C:\\a"), u"C:\\a\\");
    EXPECT_EQ(EnsureTrailingBackslash(u"C:\\a\\"), u"C:\\a\\");
    EXPECT_EQ(EnsureTrailingSlash(u""), u"/");
    EXPECT_EQ(EnsureTrailingSlash(u"http://h/a"), u"http://h/a/");
    EXPECT_EQ(EnsureTrailingSlash(u"http://h/a/"), u"http://h/a/");
}

TEST(ProgramDirectory, IsTheExecutablesFolderWithoutFinalSeparator)
{
    {
        // While this object is alive, the program directory is the executable's own folder, and
        // GetModuleDirectory is that same folder followed by "\\".
        const OwnExecutableFolder own;
        const CWString directory = GetProgramDirectory();
        EXPECT_EQ(directory, GetParentPath(GetExecutablePath()));
        ASSERT_FALSE(directory.empty());
        EXPECT_NE(directory.back(), u'\\');
        EXPECT_NE(directory.back(), u'/');
        EXPECT_EQ(GetModuleDirectory(), directory + u"\\");
        EXPECT_TRUE(PathExists(directory + u"\\" + GetFileNamePart(GetExecutablePath())));
    }
    // In a test run: the folder the test main gave the run, not the build folder.
    const CWString runFolder = GetExecutableFolder();
    EXPECT_EQ(GetProgramDirectory(), runFolder);
    EXPECT_EQ(GetModuleDirectory(), runFolder + u"\\");
    // This difference shows the scope's effect ended with the object, since the run folder is not
    // the executable's folder.
    EXPECT_NE(runFolder, GetParentPath(GetExecutablePath()));
}

class FileCommands : public ::testing::Test {
protected:
    // Joins a relative path with "/" segments onto the temporary folder, which every other helper
    // here goes through.
    CWString Path(CWConstString relative) const { return folder.Join(relative); }
    void Write(CWConstString relative, std::string_view content) const
    {
        ASSERT_TRUE(FsWriteFileAtomic(Path(relative), ByteBuffer(content)));
    }
    std::string Read(CWConstString relative) const { return ReadFileToBuffer(Path(relative)).ToStdString(); }
    size_t EntryCount(CWConstString relative) const { return FsListFolder(Path(relative), u"*").size(); }

    TempFolder folder;
};

TEST_F(FileCommands, WriteWholeFileCreatesFoldersAndReplaces)
{
    const CWString target = folder.Path() + u"\\new\\deeper\\f.bin";
    // WriteWholeFile creates the missing folders "new" and "deeper" first, then replaces an
    // existing file whole; an empty buffer still leaves an existing, empty file.
    EXPECT_TRUE(WriteWholeFile(target, ByteBuffer("first")));
    EXPECT_EQ(Read(u"new/deeper/f.bin"), "first");
    EXPECT_TRUE(WriteWholeFile(target, ByteBuffer("2nd")));
    EXPECT_EQ(Read(u"new/deeper/f.bin"), "2nd");
    EXPECT_TRUE(WriteWholeFile(target, ByteBuffer()));
    EXPECT_TRUE(PathExists(target));
    EXPECT_EQ(Read(u"new/deeper/f.bin"), "");
    EXPECT_EQ(EntryCount(u"new/deeper"), 1u); // no temporary file left behind

    // An empty path fails, and so does a target that is a folder, which must survive the attempt.
    EXPECT_FALSE(WriteWholeFile(u"", ByteBuffer("x")));
    EXPECT_FALSE(WriteWholeFile(Path(u"new"), ByteBuffer("x"))); // a folder is not replaced
    EXPECT_TRUE(FsIsFolder(Path(u"new")));
}

TEST_F(FileCommands, FailedWriteKeepsTheOldFile)
{
    Write(u"keep.txt", "old content");
    // A file-size limit makes the write itself fail, even for root.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // 16 bytes is far below the 4096-byte content, so the write must fail partway.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteWholeFile(Path(u"keep.txt"), ByteBuffer(std::string(4096, 'n')));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(Read(u"keep.txt"), "old content");
    // keep.txt is the only entry, so the failed write left no partial or temporary file.
    EXPECT_EQ(EntryCount(u""), 1u);
}

TEST_F(FileCommands, ReadAndExistence)
{
    Write(u"a.txt", "abc");
    EXPECT_EQ(ReadFileToBuffer(Path(u"a.txt")), ByteBuffer("abc"));
    EXPECT_EQ(LoadFileIntoBuffer(folder.Path() + u"\\a.txt"), ByteBuffer("abc"));
    // A missing file, an empty path and a folder all give an empty buffer rather than an error.
    EXPECT_TRUE(ReadFileToBuffer(Path(u"missing")).empty());
    EXPECT_TRUE(ReadFileToBuffer(u"").empty());
    EXPECT_TRUE(ReadFileToBuffer(folder.Path()).empty());
    EXPECT_TRUE(PathExists(Path(u"a.txt")));
    EXPECT_FALSE(PathExists(Path(u"missing")));
    EXPECT_FALSE(PathExists(u""));

    // Both levels x and y are created in one call; deleting x later removes it together with its
    // child y.
    EXPECT_TRUE(CreateDirectoryTree(folder.Path() + u"\\x\\y"));
    EXPECT_TRUE(FsIsFolder(Path(u"x/y")));
    EXPECT_FALSE(DeleteDirectoryTree(Path(u"a.txt"))); // only folders
    EXPECT_TRUE(DeleteDirectoryTree(Path(u"x")));
    EXPECT_FALSE(PathExists(Path(u"x")));
}

TEST_F(FileCommands, ListFilesByPatterns)
{
    for (const char16_t* name : {u"a.txt", u"b.log", u"c.txt", u".hidden.txt", u"d.TXT"})
        Write(name, "x");
    ASSERT_TRUE(FsCreateFolders(Path(u"sub.txt")));
    ASSERT_TRUE(FsCreateFolders(Path(u"sub2")));
    ASSERT_TRUE(FsCreateFolders(Path(u".hiddenfolder")));
    const CWString d = folder.Path() + u"\\";

    WenBenShuZuLei out = {u"stale"};
    // Patterns are split at "|", with spaces trimmed and blank parts skipped. Results follow
    // pattern order, with b.log last, each file appears once, and hidden files and the folder
    // sub.txt are left out. The stale entry in out is replaced, and the returned count equals the
    // number listed.
    EXPECT_EQ(ListFilesByPatterns(folder.Path(), u" *.txt | |*.TXT|*.log", out, false), 4);
    EXPECT_EQ(out, (WenBenShuZuLei{d + u"a.txt", d + u"c.txt", d + u"d.TXT", d + u"b.log"}));

    // With the flag set only folders are listed, the hidden one excluded, and a trailing backslash
    // on the folder path is accepted.
    EXPECT_EQ(ListFilesByPatterns(d, u"*", out, true), 2);
    EXPECT_EQ(out, (WenBenShuZuLei{d + u"sub.txt", d + u"sub2"}));

    // An empty folder path, a missing folder and patterns that are all blank each give 0; out is
    // cleared as well.
    EXPECT_EQ(ListFilesByPatterns(u"", u"*", out, false), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ListFilesByPatterns(Path(u"missing"), u"*", out, false), 0);
    EXPECT_EQ(ListFilesByPatterns(folder.Path(), u" | ", out, false), 0);
}

TEST_F(FileCommands, MoveOntoMissingTarget)
{
    Write(u"f.txt", "file");
    // With no target present, a file and a folder each simply move to the new name.
    EXPECT_TRUE(MoveFileOrFolder(Path(u"f.txt"), Path(u"g.txt"), false));
    EXPECT_FALSE(PathExists(Path(u"f.txt")));
    EXPECT_EQ(Read(u"g.txt"), "file");

    Write(u"dir/inner.txt", "inner");
    EXPECT_TRUE(MoveFileOrFolder(Path(u"dir"), Path(u"moved"), false));
    EXPECT_FALSE(PathExists(Path(u"dir")));
    EXPECT_EQ(Read(u"moved/inner.txt"), "inner");

    // A missing source fails.
    EXPECT_FALSE(MoveFileOrFolder(Path(u"nothing"), Path(u"also-nothing"), false));
}

TEST_F(FileCommands, MoveIntoExistingFolderMergesAndRemovesSource)
{
    Write(u"src/new.txt", "new");
    Write(u"src/same.txt", "from source");
    Write(u"src/deep/x.txt", "x");
    Write(u"dst/same.txt", "old");
    Write(u"dst/own.txt", "own");

    // Moving onto an existing folder merges the two: source files overwrite same-named ones, files
    // only in the target stay, nested folders are carried over and the source is removed.
    EXPECT_TRUE(MoveFileOrFolder(Path(u"src"), Path(u"dst"), false));
    EXPECT_FALSE(PathExists(Path(u"src")));
    EXPECT_EQ(Read(u"dst/new.txt"), "new");
    EXPECT_EQ(Read(u"dst/same.txt"), "from source");
    EXPECT_EQ(Read(u"dst/deep/x.txt"), "x");
    EXPECT_EQ(Read(u"dst/own.txt"), "own");
}

TEST_F(FileCommands, MoveIntoFolderReportsAFailedCopy)
{
    // The target holds a file where the source has a folder, so that part cannot be copied.
    Write(u"src/sub/x.txt", "x");
    Write(u"src/y.txt", "y");
    Write(u"dst/sub", "a file");

    // One entry cannot be copied, so the move fails and the source is kept, although the other
    // entries have already reached the target.
    EXPECT_FALSE(MoveFileOrFolder(Path(u"src"), Path(u"dst"), false));
    EXPECT_EQ(Read(u"src/sub/x.txt"), "x"); // nothing deleted
    EXPECT_EQ(Read(u"dst/y.txt"), "y");     // the other entries were copied

    // The delete-anyway flag still deletes, but the move is not reported as done.
    EXPECT_FALSE(MoveFileOrFolder(Path(u"src"), Path(u"dst"), true));
    EXPECT_FALSE(PathExists(Path(u"src")));
}

TEST_F(FileCommands, MoveIntoOwnSubfolderIsRefused)
{
    Write(u"src/inside/x.txt", "x");
    // A target inside the source is refused even with the delete flag, as is the source itself
    // written with backslashes and a trailing separator.
    EXPECT_FALSE(MoveFileOrFolder(Path(u"src"), Path(u"src/inside"), true));
    EXPECT_FALSE(MoveFileOrFolder(Path(u"src"), folder.Path() + u"\\src\\", true));
    EXPECT_EQ(Read(u"src/inside/x.txt"), "x");
    // Nothing was copied into the subfolder, which still holds only x.txt.
    EXPECT_EQ(EntryCount(u"src/inside"), 1u);
}

TEST_F(FileCommands, MoveOntoExistingFileReplacesIt)
{
    Write(u"a.txt", "new");
    Write(u"b.txt", "old");
    // A file moved onto an existing file replaces its content and the source name disappears.
    EXPECT_TRUE(MoveFileOrFolder(Path(u"a.txt"), Path(u"b.txt"), false));
    EXPECT_FALSE(PathExists(Path(u"a.txt")));
    EXPECT_EQ(Read(u"b.txt"), "new");

    Write(u"dir/x.txt", "x");
    EXPECT_FALSE(MoveFileOrFolder(Path(u"dir"), Path(u"b.txt"), false)); // a folder never replaces a file
    // Both the target file and the folder's content stay as they were after the refused move.
    EXPECT_EQ(Read(u"b.txt"), "new");
    EXPECT_EQ(Read(u"dir/x.txt"), "x");
}

} // namespace
