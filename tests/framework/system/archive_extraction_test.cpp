// The RAR extraction class: both RAR formats through the test writer, zip and tar through
// libarchive's own writer (for modes, hard links and passwords, which the RAR writer has not),
// and the entries a hostile archive uses to write outside the target folder.
//
// Sections: RAR archives of both formats; archives written by libarchive (modes, hard links,
// passwords); zip names; sparse files.

#include "framework/system/archive_extraction.h"
#include "framework/system/files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/rar_writer.h"
#include "tests/support/temp_folder.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace {

class ArchiveExtractionTest : public testing::TestWithParam<RarFormat> {
protected:
    // Writes the archive as "in.rar" and extracts it into "out"; the result of the extraction.
    bool Extract(const std::vector<RarEntry>& entries)
    {
        if (!WriteRarArchiveFile(ArchivePath(), entries, GetParam()) || !extractor.OpenArchive(ArchivePath()))
            return false;
        return extractor.ExtractAll(Target());
    }
    CWString ArchivePath() const { return temp.Join(u"in.rar"); }
    CWString Target() const { return temp.Join(u"out"); }
    CWString Out(CWConstString relative) const { return Target() + u"/" + CWString(relative); }

    TempFolder temp;
    RarJieYaLei extractor;
};

std::string ReadText(CWConstString path)
{
    ByteBuffer bytes;
    return FsReadFile(path, bytes) ? bytes.ToStdString() : std::string("(missing)");
}

bool IsSymbolicLink(const std::string& nativePath)
{
    struct stat info {};
    return ::lstat(nativePath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Every entry below and beside the target, so a test can tell that nothing landed elsewhere.
std::vector<CWString> Names(CWConstString folder)
{
    std::vector<CWString> names;
    for (const FolderEntry& entry : FsListFolder(folder))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_P(ArchiveExtractionTest, ExtractsFilesFoldersAndCjkNamesIntoTheTarget)
{
    RarEntry old = RarFile(u"软件匣舟\\old.txt", "dated");
    old.modifiedTime = 946782244; // 2000-01-02 03:04:04 UTC
    ASSERT_TRUE(Extract({RarFolder(u"软件匣舟"), RarFile(u"软件匣舟\\说明.txt", "第一行\r\n"), old,
                         RarFolder(u"软件匣舟/空目录"), RarFile(u"box.txt", std::string_view("a\0b", 3)),
                         RarFile(u"deep\\er/file.bin", "nested without folder entries")}))
        << Utf8FromText(extractor.errorText);
    EXPECT_TRUE(extractor.errorText.empty());
    EXPECT_EQ(ReadText(Out(u"软件匣舟/说明.txt")), "第一行\r\n");
    EXPECT_EQ(ReadText(Out(u"box.txt")), std::string("a\0b", 3));
    EXPECT_EQ(ReadText(Out(u"deep/er/file.bin")), "nested without folder entries");
    EXPECT_TRUE(FsIsFolder(Out(u"软件匣舟/空目录")));
    EXPECT_EQ(FsModifiedTime(Out(u"软件匣舟/old.txt")), 946782244.0);
    EXPECT_EQ(Names(Target()), (std::vector<CWString>{u"box.txt", u"deep", u"软件匣舟"}));
}

TEST_P(ArchiveExtractionTest, ReplacesExistingFilesAndCanExtractTwice)
{
    ASSERT_TRUE(FsWriteFileAtomic(Out(u"a.txt"), ByteBuffer(std::string_view("old and longer"))));
    ASSERT_TRUE(Extract({RarFile(u"a.txt", "new")}));
    EXPECT_EQ(ReadText(Out(u"a.txt")), "new");
    // The first pass read the archive to its end; the second starts it again.
    ASSERT_TRUE(extractor.ExtractAll(temp.Join(u"second")));
    EXPECT_EQ(ReadText(temp.Join(u"second/a.txt")), "new");
    EXPECT_EQ(Names(Target()), std::vector<CWString>{u"a.txt"}) << "no temporary file is left behind";
}

// Paths that leave the target: the extraction stops at the entry and fails; what came before
// stays, nothing is written outside, and the entry after it is not reached.
TEST_P(ArchiveExtractionTest, RefusesEntriesWhosePathLeavesTheTarget)
{
    const std::vector<CWString> hostile = {u"../escaped",  u"a/../../escaped", u"..\\escaped",
                                           u"a\\..\\..\\escaped", u"C:\\escaped", u"c:escaped",
                                           temp.Join(u"escaped")};
    for (const CWString& path : hostile) {
        SCOPED_TRACE(Utf8FromText(path));
        ASSERT_TRUE(FsDeleteTree(Target()) || !FsExists(Target()));
        EXPECT_FALSE(Extract({RarFile(u"before.txt", "b"), RarFile(path, "x"), RarFile(u"after.txt", "a")}));
        EXPECT_NE(extractor.errorText.find(u"refused"), CWString::npos) << Utf8FromText(extractor.errorText);
        EXPECT_TRUE(extractor.archiveAtFault);
        EXPECT_EQ(Names(Target()), std::vector<CWString>{u"before.txt"});
        EXPECT_EQ(Names(temp.Path()), (std::vector<CWString>{u"in.rar", u"out"}));
    }
}

TEST_P(ArchiveExtractionTest, RefusesLinksInsideAndOutside)
{
    for (const CWString& target : {CWString(u"../../outside"), CWString(u"inside.txt"), temp.Join(u"in.rar")}) {
        SCOPED_TRACE(Utf8FromText(target));
        ASSERT_TRUE(FsDeleteTree(Target()) || !FsExists(Target()));
        EXPECT_FALSE(Extract({RarFile(u"inside.txt", "i"), RarLink(u"link", target)}));
        EXPECT_NE(extractor.errorText.find(u"links are not extracted"), CWString::npos);
        EXPECT_TRUE(extractor.archiveAtFault);
        EXPECT_EQ(Names(Target()), std::vector<CWString>{u"inside.txt"});
    }
}

// A link that is already in the target tree is never followed: a folder on the way that is a
// link stops the extraction (a fault of the target, not of the archive); a file's link is
// replaced by the file itself.
TEST_P(ArchiveExtractionTest, DoesNotWriteThroughLinksAlreadyInTheTarget)
{
    ASSERT_TRUE(FsCreateFolders(temp.Join(u"elsewhere")));
    ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"victim.txt"), ByteBuffer(std::string_view("keep"))));
    ASSERT_TRUE(FsCreateFolders(Target()));
    ASSERT_EQ(::symlink(temp.NativeJoin("elsewhere").c_str(), (NativePath(Target()) + "/sub").c_str()), 0);
    ASSERT_EQ(::symlink(temp.NativeJoin("victim.txt").c_str(), (NativePath(Target()) + "/file.txt").c_str()), 0);

    EXPECT_FALSE(Extract({RarFile(u"sub/planted.txt", "p")}));
    EXPECT_FALSE(extractor.archiveAtFault);
    EXPECT_FALSE(Extract({RarFolder(u"sub")}));
    EXPECT_FALSE(extractor.archiveAtFault);
    EXPECT_TRUE(Names(temp.Join(u"elsewhere")).empty());

    ASSERT_TRUE(Extract({RarFile(u"file.txt", "new content")})) << Utf8FromText(extractor.errorText);
    EXPECT_EQ(ReadText(temp.Join(u"victim.txt")), "keep");
    EXPECT_FALSE(IsSymbolicLink(NativePath(Out(u"file.txt"))));
    EXPECT_EQ(ReadText(Out(u"file.txt")), "new content");
}

TEST_P(ArchiveExtractionTest, FileInPlaceOfAFolderFails)
{
    ASSERT_TRUE(FsWriteFileAtomic(Out(u"dir"), ByteBuffer(std::string_view("a file"))));
    EXPECT_FALSE(Extract({RarFile(u"dir/x.txt", "x")}));
    EXPECT_FALSE(Extract({RarFolder(u"dir")}));
    ASSERT_TRUE(FsCreateFolders(Out(u"folder")));
    EXPECT_FALSE(Extract({RarFile(u"folder", "a file over a folder")}));
    EXPECT_TRUE(FsIsFolder(Out(u"folder")));
}

// Cut anywhere, between blocks too, the archive fails; only the whole archive extracts. The
// half-read file is never left under its name.
TEST_P(ArchiveExtractionTest, TruncatedArchiveFails)
{
    const std::string content(200000, 'z');
    const RarEntry first = RarFile(u"first.txt", "1");
    const ByteBuffer whole = WriteRarArchive({first, RarFile(u"big.bin", content)}, GetParam());
    const size_t endBlockSize = GetParam() == RarFormat::Rar4 ? 7 : 8;
    const size_t afterFirst = WriteRarArchive({first}, GetParam()).size() - endBlockSize;
    const size_t dataAt = whole.View().find(content.substr(0, 64));
    ASSERT_NE(dataAt, std::string_view::npos);
    for (const size_t cut : {size_t(20), afterFirst, afterFirst + 1, dataAt - 3, dataAt, dataAt + content.size() / 2,
                             dataAt + content.size() - 1, whole.size() - endBlockSize, whole.size() - 1, whole.size()}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(FsDeleteTree(Target()) || !FsExists(Target()));
        ASSERT_TRUE(FsWriteFileAtomic(ArchivePath(), whole.data(), cut));
        const bool extracted = extractor.OpenArchive(ArchivePath()) && extractor.ExtractAll(Target());
        EXPECT_EQ(extracted, cut == whole.size());
        EXPECT_EQ(extractor.errorText.empty(), extracted);
        EXPECT_EQ(extractor.archiveAtFault, !extracted);
        EXPECT_EQ(FsExists(Out(u"big.bin")), extracted);
    }
}

// A stop asked for ends the extraction where it is: before any entry, between entries, or inside
// an entry's data (that file is never left under its name); it is no fault of the archive.
TEST_P(ArchiveExtractionTest, AStopEndsTheExtractionWhereItIs)
{
    const std::vector<RarEntry> entries = {RarFile(u"a.txt", "1"), RarFile(u"big.bin", std::string(300000, 'z')),
                                           RarFile(u"c.txt", "3")};
    const struct {
        const char* name;
        int stopAt; // the look that says stop, counted from the first one after a.txt landed; 0: the very first, -1: never
        std::vector<CWString> landed;
    } cases[] = {
        {"before any entry", 0, {}},
        {"between entries", 1, {u"a.txt"}},
        {"inside an entry's data", 2, {u"a.txt"}},
        {"never", -1, {u"a.txt", u"big.bin", u"c.txt"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(FsDeleteTree(Target()) || !FsExists(Target()));
        int looksAfterFirst = 0;
        extractor.StopRequested.Bind([&](RarJieYaLei&) -> int64_t {
            if (row.stopAt <= 0)
                return row.stopAt == 0 ? 1 : 0;
            if (FsIsFile(Out(u"a.txt")))
                ++looksAfterFirst;
            return looksAfterFirst >= row.stopAt ? 1 : 0;
        });
        const bool extracted = Extract(entries);
        EXPECT_EQ(extracted, row.stopAt == -1);
        EXPECT_EQ(extractor.errorText, extracted ? u"" : u"stopped");
        EXPECT_FALSE(extractor.archiveAtFault);
        EXPECT_EQ(FsExists(Target()) ? Names(Target()) : std::vector<CWString>{}, row.landed);
        extractor.CloseArchive();
    }
}

TEST_P(ArchiveExtractionTest, ListModeNamesTheEntriesAndRefusesExtraction)
{
    ASSERT_TRUE(WriteRarArchiveFile(ArchivePath(), {RarFolder(u"目录"), RarFile(u"目录\\a.txt", "a"), RarFile(u"..\\b", "b")},
                                    GetParam()));
    ASSERT_TRUE(extractor.OpenArchive(ArchivePath(), u"", RarOpenMode::List));
    std::vector<CWString> paths;
    ASSERT_TRUE(extractor.ListEntries(paths)) << Utf8FromText(extractor.errorText);
    EXPECT_EQ(paths, (std::vector<CWString>{u"目录", u"目录/a.txt", u"../b"}));
    ASSERT_TRUE(extractor.ListEntries(paths));
    EXPECT_EQ(paths.size(), 3u);
    EXPECT_FALSE(extractor.ExtractAll(Target()));
    EXPECT_FALSE(FsExists(Target()));
}

// libarchive converts names into the charset of the thread's locale; extraction must not
// depend on a UTF-8 locale being set for the process.
TEST_P(ArchiveExtractionTest, CjkNamesSurviveAThreadInTheCLocale)
{
    ASSERT_TRUE(WriteRarArchiveFile(ArchivePath(), {RarFile(u"中文\\名称.txt", "c")}, GetParam()));
    bool ok = false;
    std::thread worker([&] {
        const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const locale_t previous = ::uselocale(plain);
        ok = extractor.OpenArchive(ArchivePath()) && extractor.ExtractAll(Target());
        ::uselocale(previous);
        ::freelocale(plain);
    });
    worker.join();
    ASSERT_TRUE(ok) << Utf8FromText(extractor.errorText);
    EXPECT_EQ(ReadText(Out(u"中文/名称.txt")), "c");
}

// A name longer than the file system allows (255 bytes a part) is said to be too long, for a
// file, a folder and a folder on the way alike.
TEST_P(ArchiveExtractionTest, NameTooLongForTheFileSystemIsSaidSo)
{
    const CWString longName(90, u'长'); // 270 bytes in UTF-8
    const std::vector<RarEntry> cases[] = {
        {RarFile(longName + u".txt", "x")},
        {RarFolder(longName)},
        {RarFile(longName + u"\\a.txt", "x")},
    };
    for (const auto& entries : cases) {
        SCOPED_TRACE(Utf8FromText(entries.front().path));
        ASSERT_TRUE(FsDeleteTree(Target()) || !FsExists(Target()));
        EXPECT_FALSE(Extract(entries));
        EXPECT_NE(extractor.errorText.find(u"the name is too long"), CWString::npos) << Utf8FromText(extractor.errorText);
        EXPECT_TRUE(Names(Target()).empty()) << "no temporary file is left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ArchiveExtractionTest, testing::Values(RarFormat::Rar4, RarFormat::Rar5),
                         [](const testing::TestParamInfo<RarFormat>& info) {
                             return info.param == RarFormat::Rar4 ? std::string("Rar4") : std::string("Rar5");
                         });

TEST(SafeEntryPath, KeepsInsidePathsAndRefusesTheRest)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a.txt", "a.txt"},
        {"dir\\sub\\a.txt", "dir/sub/a.txt"},
        {"./dir//a.txt", "dir/a.txt"},
        {"dir/./", "dir"},
        {".", ""},
        {"", ""},
        {"..a/b..", "..a/b.."},
        {"x/C:/y", "x/C:/y"}, // a colon inside is an ordinary character on Linux
        {"ab:c", "ab:c"},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {"a/../b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"z:x", std::nullopt},
        {"C:", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SafeEntryPath(name), expected) << name;
}

TEST(ArchiveExtraction, OpenFailsForMissingAndForeignFiles)
{
    TempFolder temp;
    RarJieYaLei extractor;
    EXPECT_FALSE(extractor.OpenArchive(temp.Join(u"missing.rar")));
    EXPECT_FALSE(extractor.errorText.empty());
    EXPECT_FALSE(extractor.ExtractAll(temp.Join(u"out")));
    EXPECT_NE(extractor.errorText.find(u"missing.rar"), CWString::npos) << "the opening's reason is kept";

    ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"text.rar"), ByteBuffer(std::string_view("[匣舟]\r\n最新版本=1\r\n"))));
    EXPECT_FALSE(extractor.OpenArchive(temp.Join(u"text.rar")) && extractor.ExtractAll(temp.Join(u"out")));
    EXPECT_FALSE(extractor.IsOpen() && extractor.errorText.empty());
    EXPECT_FALSE(FsExists(temp.Join(u"out/text.rar")));
}

// A copy has no open archive and no password; the password is not in the text dump either.
TEST(ArchiveExtraction, ACopyStartsClosedAndThePasswordStaysInside)
{
    TempFolder temp;
    ASSERT_TRUE(WriteRarArchiveFile(temp.Join(u"a.rar"), {RarFile(u"a", "a")}, RarFormat::Rar5));
    RarJieYaLei extractor;
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"a.rar"), u"secret-word"));
    const RarJieYaLei copy = extractor;
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_TRUE(copy.reader.password.empty());
    EXPECT_EQ(copy.archivePath, extractor.archivePath);
    CWString dump;
    extractor.DumpToText(dump);
    EXPECT_EQ(dump.find(u"secret-word"), CWString::npos) << Utf8FromText(dump);
    EXPECT_TRUE(extractor.ExtractAll(temp.Join(u"out")));
    extractor.CloseArchive();
    EXPECT_TRUE(extractor.reader.password.empty());
}

// ----- Archives written by libarchive: modes, hard links, passwords. -----

namespace {

struct WrittenEntry {
    std::string path;
    std::string bytes;
    mode_t mode = AE_IFREG | 0644;
    std::string hardlink = {};
};

// Writes the entries into an opened writer (ok: whether opening it went well), closes and frees it;
// true when every step succeeded.
bool WriteEntriesAndClose(archive* writer, bool ok, const std::vector<WrittenEntry>& entries)
{
    for (const WrittenEntry& written : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, written.path.c_str());
        archive_entry_set_mode(entry, written.mode);
        if (!written.hardlink.empty())
            archive_entry_set_hardlink(entry, written.hardlink.c_str());
        else
            archive_entry_set_size(entry, static_cast<la_int64_t>(written.bytes.size()));
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, written.bytes.data(), written.bytes.size()) == la_ssize_t(written.bytes.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// A tar or zip archive (format "ustar" or "zip"); zip options such as "zip:encryption=zipcrypt";
// a compression filter by libarchive's name ("gzip", "xz", ...).
bool WriteLibarchive(const std::string& path, const std::string& format, const std::vector<WrittenEntry>& entries,
                     const char* options = nullptr, const char* passphrase = nullptr, const char* filter = nullptr)
{
    archive* writer = archive_write_new();
    bool ok = archive_write_set_format_by_name(writer, format.c_str()) == ARCHIVE_OK &&
              (!filter || archive_write_add_filter_by_name(writer, filter) == ARCHIVE_OK) &&
              (!options || archive_write_set_options(writer, options) == ARCHIVE_OK) &&
              (!passphrase || archive_write_set_passphrase(writer, passphrase) == ARCHIVE_OK) &&
              archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK;
    return WriteEntriesAndClose(writer, ok, entries);
}

mode_t ModeOf(const std::string& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

TEST(ArchiveExtraction, FileModesKeepExecutableBitsAndDropSetIdAndForeignWrite)
{
    TempFolder temp;
    ASSERT_TRUE(WriteLibarchive(temp.NativeJoin("m.tar"), "ustar",
                                {{"setuid-tool", "#!/bin/sh\n", AE_IFREG | 06777},
                                 {"plain.txt", "p", AE_IFREG | 0644},
                                 {"readonly.txt", "r", AE_IFREG | 0400}}));
    RarJieYaLei extractor;
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"m.tar")));
    ASSERT_TRUE(extractor.ExtractAll(temp.Join(u"out"))) << Utf8FromText(extractor.errorText);
    const mode_t mask = CurrentUmask();
    EXPECT_EQ(ModeOf(temp.NativeJoin("out/setuid-tool")), 0755 & ~mask);
    EXPECT_EQ(ModeOf(temp.NativeJoin("out/plain.txt")), 0644 & ~mask);
    EXPECT_EQ(ModeOf(temp.NativeJoin("out/readonly.txt")), 0600 & ~mask);
}

TEST(ArchiveExtraction, CompressedTarArchivesExtract)
{
    for (const char* filter : {"gzip", "bzip2", "xz", "lzma", "zstd", "lz4", "compress"}) {
        SCOPED_TRACE(filter);
        TempFolder temp;
        ASSERT_TRUE(WriteLibarchive(temp.NativeJoin("c.tar"), "ustar", {{"软件/说明.txt", "compressed words"}}, nullptr,
                                    nullptr, filter));
        RarJieYaLei extractor;
        ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"c.tar"))) << Utf8FromText(extractor.errorText);
        ASSERT_TRUE(extractor.ExtractAll(temp.Join(u"out"))) << Utf8FromText(extractor.errorText);
        EXPECT_EQ(ReadText(temp.Join(u"out/软件/说明.txt")), "compressed words");
    }
}

// Two entries that land on one path: the later one is refused, naming it, and the earlier one
// keeps its content. Only a folder may come again.
TEST(ArchiveExtraction, EntriesLandingOnOnePathFailTheExtraction)
{
    const struct {
        const char* what;
        std::vector<WrittenEntry> entries;
        bool extracted;
        const char16_t* refused; // the entry named in the failure
    } cases[] = {
        {"one name twice", {{"a.txt", "first"}, {"a.txt", "second"}}, false, u"\"a.txt\""},
        {"a dot folder on the way", {{"a.txt", "first"}, {"./a.txt", "second"}}, false, u"\"./a.txt\""},
        {"both separators", {{"dir/a.txt", "first"}, {"dir\\a.txt", "second"}}, false, u"\"dir\\a.txt\""},
        {"a file over a folder entry", {{"a.txt/", "", AE_IFDIR | 0755}, {"a.txt", "second"}}, false, u"\"a.txt\""},
        {"a folder twice", {{"a.txt", "first"}, {"dir/", "", AE_IFDIR | 0755}, {"dir/", "", AE_IFDIR | 0755}}, true, nullptr},
        {"letter case differs", {{"a.txt", "first"}, {"A.TXT", "second"}}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        ASSERT_TRUE(WriteLibarchive(temp.NativeJoin("d.tar"), "ustar", c.entries));
        RarJieYaLei extractor;
        ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"d.tar")));
        EXPECT_EQ(extractor.ExtractAll(temp.Join(u"out")), c.extracted) << Utf8FromText(extractor.errorText);
        if (!c.extracted) {
            EXPECT_TRUE(extractor.errorText.starts_with(c.refused)) << Utf8FromText(extractor.errorText);
            EXPECT_NE(extractor.errorText.find(u"earlier entry"), CWString::npos) << Utf8FromText(extractor.errorText);
            EXPECT_TRUE(extractor.archiveAtFault);
        }
        if (c.entries.front().mode == (AE_IFREG | 0644)) {
            EXPECT_EQ(ReadText(temp.Join(u"out/") + TextFromUtf8(c.entries.front().path)), "first");
        }
    }
}

TEST(ArchiveExtraction, RefusesHardLinksAndSpecialFiles)
{
    TempFolder temp;
    ASSERT_TRUE(WriteLibarchive(temp.NativeJoin("h.tar"), "ustar",
                                {{"a.txt", "a"}, {"hard", "", AE_IFREG | 0644, "../../etc/passwd"}}));
    ASSERT_TRUE(WriteLibarchive(temp.NativeJoin("f.tar"), "ustar", {{"fifo", "", AE_IFIFO | 0644}}));
    RarJieYaLei extractor;
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"h.tar")));
    EXPECT_FALSE(extractor.ExtractAll(temp.Join(u"out")));
    EXPECT_NE(extractor.errorText.find(u"links are not extracted"), CWString::npos);
    EXPECT_FALSE(FsExists(temp.Join(u"out/hard")));
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"f.tar")));
    EXPECT_FALSE(extractor.ExtractAll(temp.Join(u"out")));
    EXPECT_FALSE(FsExists(temp.Join(u"out/fifo")));
}

TEST(ArchiveExtraction, EncryptedEntriesUseTheGivenOrTheRequestedPassword)
{
    TempFolder temp;
    // Zip's traditional encryption checks a password by one byte of a random header, so one
    // archive in 256 takes a given wrong password and fails only in decompression. The archive
    // is written again until it refuses "wrong" at that check: asked for a password twice, the
    // second time with nothing given.
    const auto refusesWrong = [&] {
        RarJieYaLei probe;
        int asked = 0;
        probe.PasswordNeeded.Bind([&](RarJieYaLei&, CWString& password) -> int64_t {
            password = u"wrong";
            return ++asked == 1;
        });
        return probe.OpenArchive(temp.Join(u"p.zip")) && !probe.ExtractAll(temp.Join(u"probe")) && asked == 2;
    };
    bool written = false;
    for (int attempt = 0; attempt < 8 && !written; ++attempt)
        written = WriteLibarchive(temp.NativeJoin("p.zip"), "zip", {{"secret.txt", "classified"}},
                                  "zip:encryption=zipcrypt", "right") && refusesWrong();
    ASSERT_TRUE(written);
    RarJieYaLei extractor;
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"p.zip"), u"right"));
    ASSERT_TRUE(extractor.ExtractAll(temp.Join(u"given"))) << Utf8FromText(extractor.errorText);
    EXPECT_EQ(ReadText(temp.Join(u"given/secret.txt")), "classified");

    int requests = 0;
    extractor.PasswordNeeded.Bind([&](RarJieYaLei&, CWString& password) -> int64_t {
        password = ++requests == 1 ? u"wrong" : u"right";
        return 1;
    });
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"p.zip")));
    ASSERT_TRUE(extractor.ExtractAll(temp.Join(u"asked"))) << Utf8FromText(extractor.errorText);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(ReadText(temp.Join(u"asked/secret.txt")), "classified");

    extractor.PasswordNeeded.Bind([](RarJieYaLei&, CWString&) -> int64_t { return 0; });
    ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"p.zip"), u"wrong"));
    EXPECT_FALSE(extractor.ExtractAll(temp.Join(u"refused")));
    EXPECT_FALSE(FsExists(temp.Join(u"refused/secret.txt")));
}

namespace {

// A zip archive in memory: the folder "docs", then "docs/secret.txt" and "docs/more.txt" under
// traditional encryption with the password "right", stored or deflated.
std::string ZipWithEncryptedFiles(const char* compression)
{
    std::string bytes(4096, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    bool ok = archive_write_set_format_zip(writer) == ARCHIVE_OK &&
              archive_write_set_format_option(writer, "zip", "compression", compression) == ARCHIVE_OK &&
              archive_write_set_format_option(writer, "zip", "encryption", "zipcrypt") == ARCHIVE_OK &&
              archive_write_set_passphrase(writer, "right") == ARCHIVE_OK &&
              archive_write_open_memory(writer, bytes.data(), bytes.size(), &used) == ARCHIVE_OK;
    ok = WriteEntriesAndClose(writer, ok,
                              {{"docs/", "", AE_IFDIR | 0755},
                               {"docs/secret.txt", "classified, classified, classified"},
                               {"docs/more.txt", "more classified words"}});
    bytes.resize(ok ? used : 0);
    return bytes;
}

// Whether "wrong" passes the one-byte password check of "docs/secret.txt", so that only its data
// fails.
bool WrongPassesTheCheck(const std::string& zip)
{
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    archive_read_add_passphrase(reader, "wrong");
    archive_entry* entry = nullptr;
    char block[256];
    bool passes = false;
    if (archive_read_open_memory(reader, zip.data(), zip.size()) == ARCHIVE_OK) {
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            la_ssize_t count = 0;
            while ((count = archive_read_data(reader, block, sizeof block)) > 0) {
            }
            if (count < 0) {
                passes = std::string_view(archive_error_string(reader)) != "Incorrect passphrase";
                break;
            }
        }
    }
    archive_read_free(reader);
    return passes;
}

} // namespace

// Traditional zip encryption takes about one wrong password in 256 at its check byte; the entry's
// data then fails. Such a password counts as wrong: the handler is asked again (also when it
// gives the same one again) and the extraction goes on from that entry to the end; given up, the
// failure is said as a wrong password. Stored and deflated data fail differently (CRC or
// decompression).
TEST(ArchiveExtraction, DataFailingAfterAPasswordPassedTheCheckCountsAsAWrongPassword)
{
    for (const char* compression : {"store", "deflate"}) {
        SCOPED_TRACE(compression);
        TempFolder temp;
        std::string zip;
        for (int attempt = 0; attempt < 20000 && zip.empty(); ++attempt) {
            zip = ZipWithEncryptedFiles(compression);
            ASSERT_FALSE(zip.empty());
            if (!WrongPassesTheCheck(zip))
                zip.clear();
        }
        ASSERT_FALSE(zip.empty()) << "no archive that takes \"wrong\" at the check";
        ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"p.zip"), zip.data(), zip.size()));
        const struct {
            const char* name;
            const char16_t* given;
            std::vector<const char16_t*> answers; // the handler's answers; past their end it gives up
            bool extracted;
        } cases[] = {
            {"given wrong, asked once", u"wrong", {u"right"}, true},
            {"asked: wrong, right", u"", {u"wrong", u"right"}, true},
            {"asked: wrong twice, right", u"", {u"wrong", u"wrong", u"right"}, true},
            {"given wrong, given up", u"wrong", {}, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const CWString target = temp.Join(CWString(u"out-") + TextFromUtf8(c.name));
            RarJieYaLei extractor;
            size_t asked = 0;
            extractor.PasswordNeeded.Bind([&](RarJieYaLei&, CWString& password) -> int64_t {
                if (asked == c.answers.size())
                    return 0;
                password = c.answers[asked++];
                return 1;
            });
            ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"p.zip"), c.given));
            EXPECT_EQ(extractor.ExtractAll(target), c.extracted) << Utf8FromText(extractor.errorText);
            EXPECT_EQ(asked, c.answers.size());
            EXPECT_EQ(ReadText(target + u"/docs/secret.txt"),
                      c.extracted ? "classified, classified, classified" : "(missing)");
            EXPECT_EQ(ReadText(target + u"/docs/more.txt"), c.extracted ? "more classified words" : "(missing)");
            if (!c.extracted) {
                EXPECT_NE(extractor.errorText.find(u"Incorrect passphrase"), CWString::npos)
                    << Utf8FromText(extractor.errorText);
                EXPECT_TRUE(extractor.archiveAtFault);
                EXPECT_TRUE(Names(target + u"/docs").empty()) << "a half-written file is left";
            }
        }
    }
}

// ----- Zip names: the UTF-8 flag, UTF-8 without it (Info-ZIP on Linux), CP936 (Windows). -----

namespace {

// Writes the value's low bytes, then zeros when more bytes are asked than it holds.
void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i, value >>= 8)
        out.push_back(static_cast<char>(value & 0xFF));
}

struct ZipName {
    std::string bytes;
    bool utf8Flag = false; // general purpose bit 11
};

enum class ZipEnd { Classic, Zip64 };

// A zip archive of stored files named by the bytes as given, each holding its name's index
// ("0", "1", ...). With a ZIP64 end, the end record sends the reader to the ZIP64 one, and the
// central directory keeps the local header offsets in ZIP64 extra fields.
std::string StoredZip(const std::vector<ZipName>& names, ZipEnd end = ZipEnd::Classic)
{
    const bool zip64 = end == ZipEnd::Zip64;
    std::string zip, directory;
    for (size_t index = 0; index < names.size(); ++index) {
        const ZipName& name = names[index];
        const std::string content = std::to_string(index);
        const uint32_t crc = static_cast<uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        const auto common = [&](std::string& out, bool directoryEntry) {
            PutLittleEndian(out, zip64 ? 45 : 20, 2); // version needed
            PutLittleEndian(out, name.utf8Flag ? 0x0800 : 0, 2);
            PutLittleEndian(out, 0, 2);      // stored
            PutLittleEndian(out, 0x6000, 2); // 12:00
            PutLittleEndian(out, 0x5A21, 2); // 2025-01-01
            PutLittleEndian(out, crc, 4);
            PutLittleEndian(out, static_cast<uint32_t>(content.size()), 4);
            PutLittleEndian(out, static_cast<uint32_t>(content.size()), 4);
            PutLittleEndian(out, static_cast<uint32_t>(name.bytes.size()), 2);
            PutLittleEndian(out, zip64 && directoryEntry ? 12 : 0, 2); // extra field
        };
        PutLittleEndian(directory, 0x02014B50, 4);
        PutLittleEndian(directory, 45, 2); // made by: MS-DOS attributes
        common(directory, true);
        PutLittleEndian(directory, 0, 2 + 2 + 2 + 4); // comment, disk, internal and external attributes
        PutLittleEndian(directory, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(zip.size()), 4);
        directory += name.bytes;
        if (zip64) {
            PutLittleEndian(directory, 0x0001, 2);
            PutLittleEndian(directory, 8, 2);
            PutLittleEndian(directory, static_cast<uint32_t>(zip.size()), 8);
        }
        PutLittleEndian(zip, 0x04034B50, 4);
        common(zip, false);
        zip += name.bytes + content;
    }
    const size_t directoryAt = zip.size();
    zip += directory;
    if (zip64) {
        const size_t recordAt = zip.size();
        PutLittleEndian(zip, 0x06064B50, 4);
        PutLittleEndian(zip, 44, 8);     // size of the rest of the record
        PutLittleEndian(zip, 45, 2 + 2); // made by, version needed
        PutLittleEndian(zip, 0, 4 + 4);  // disks
        PutLittleEndian(zip, static_cast<uint32_t>(names.size()), 8);
        PutLittleEndian(zip, static_cast<uint32_t>(names.size()), 8);
        PutLittleEndian(zip, static_cast<uint32_t>(directory.size()), 8);
        PutLittleEndian(zip, static_cast<uint32_t>(directoryAt), 8);
        PutLittleEndian(zip, 0x07064B50, 4); // locator
        PutLittleEndian(zip, 0, 4);
        PutLittleEndian(zip, static_cast<uint32_t>(recordAt), 8);
        PutLittleEndian(zip, 1, 4);
    }
    PutLittleEndian(zip, 0x06054B50, 4);
    PutLittleEndian(zip, 0, 4); // disks
    PutLittleEndian(zip, static_cast<uint32_t>(names.size()), 2);
    PutLittleEndian(zip, static_cast<uint32_t>(names.size()), 2);
    PutLittleEndian(zip, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directory.size()), 4);
    PutLittleEndian(zip, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directoryAt), 4);
    PutLittleEndian(zip, 0, 2);
    return zip;
}

} // namespace

// Names are UTF-8 when valid, else CP936, whether the UTF-8 flag is set or not: Windows tools
// set it on CP936 names too. Names that decode to one path (CP437 from older tools, which is
// neither) fail the extraction at the second one instead of overwriting the first.
TEST(ArchiveExtraction, ZipNamesAreUtf8WhenValidElseCp936WithOrWithoutTheFlag)
{
    const CWString name = u"软件匣舟/说明.txt";
    const std::string utf8 = Utf8FromText(name), cp936 = SystemCodePageBytesFromText(name).ToStdString();
    const std::string cp936Second = SystemCodePageBytesFromText(u"软件匣舟/图片.png").ToStdString();
    const struct {
        const char* what;
        std::vector<ZipName> names;
        std::vector<CWString> expected;
        bool extracted;
        ZipEnd end = ZipEnd::Classic;
    } cases[] = {
        {"UTF-8 with the flag", {{utf8, true}}, {name}, true},
        {"UTF-8 without the flag", {{utf8, false}}, {name}, true},
        {"CP936 without the flag", {{cp936, false}}, {name}, true},
        {"CP936 with the flag", {{cp936, true}}, {name}, true},
        {"ASCII", {{"readme.txt", false}}, {u"readme.txt"}, true},
        {"neither UTF-8 nor CP936", {{"bad\xFF.txt", false}}, {u"bad\uFFFD.txt"}, true},
        {"neither, with the flag", {{"bad\xFF.txt", true}}, {u"bad\uFFFD.txt"}, true},
        {"flagged UTF-8 and flagged CP936 mixed",
         {{"readme.txt", true}, {cp936Second, true}, {utf8, true}, {cp936Second.substr(0, 9) + "a.txt", true}},
         {u"readme.txt", u"软件匣舟/图片.png", name, u"软件匣舟/a.txt"},
         true},
        {"flagged CP936 in a ZIP64 archive", {{"readme.txt", true}, {cp936, true}}, {u"readme.txt", name}, true, ZipEnd::Zip64},
        {"CP437 names that decode alike", {{"caf\x82.txt", false}, {"caf\x8A.txt", false}}, {u"caf\uFFFD.txt", u"caf\uFFFD.txt"}, false},
        {"one name in UTF-8 and in CP936", {{utf8, true}, {cp936, true}}, {name, name}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"names.zip"), ByteBuffer(std::string_view(StoredZip(c.names, c.end)))));
        RarJieYaLei extractor;
        ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"names.zip"))) << Utf8FromText(extractor.errorText);
        std::vector<CWString> paths;
        ASSERT_TRUE(extractor.ListEntries(paths)) << Utf8FromText(extractor.errorText);
        EXPECT_EQ(paths, c.expected);
        EXPECT_EQ(extractor.ExtractAll(temp.Join(u"out")), c.extracted) << Utf8FromText(extractor.errorText);
        if (c.extracted) {
            for (size_t index = 0; index < c.expected.size(); ++index)
                EXPECT_EQ(ReadText(temp.Join(u"out/" + c.expected[index])), std::to_string(index));
        } else {
            EXPECT_TRUE(extractor.errorText.starts_with(u"\"" + c.expected.back() + u"\": refused"))
                << Utf8FromText(extractor.errorText);
            EXPECT_EQ(ReadText(temp.Join(u"out/" + c.expected.front())), "0") << "the first entry is kept";
        }
    }
}

// ----- Sparse files: holes stay holes. -----

namespace {

// One stretch of data inside a sparse file; the rest of the file is a hole.
struct SparseChunk {
    uint64_t offset;
    std::string bytes;
};

struct SparseFile {
    uint64_t size;
    std::vector<SparseChunk> chunks;
};

// Some kilobytes of data that differ from byte to byte, none of them zero.
std::string SeededBytes(size_t count, char seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(1 + (i * 7 + static_cast<unsigned char>(seed)) % 251);
    return bytes;
}

// Writes `value` in octal into a tar header field of `width` bytes (digits, then NUL).
void PutOctal(std::string& header, size_t at, size_t width, uint64_t value)
{
    for (size_t digit = width - 1; digit-- > 0; value >>= 3)
        header[at + digit] = static_cast<char>('0' + (value & 7));
    header[at + width - 1] = '\0';
}

// Writes `value` into a tar number field: in octal when it fits, else in GNU tar's base-256 form
// (a leading 0x80, then the value's bytes, most significant first).
void PutTarNumber(std::string& header, size_t at, size_t width, uint64_t value)
{
    if (width - 1 >= 22 || value >> (3 * (width - 1)) == 0)
        return PutOctal(header, at, width, value);
    for (size_t i = width; i-- > 1; value >>= 8)
        header[at + i] = static_cast<char>(value & 0xFF);
    header[at] = static_cast<char>(0x80);
}

// A tar archive of one file in GNU tar's own sparse form: a header of type 'S' whose map lists
// the stretches of data (four at most, no extension headers) as given, in that order, and the
// file's real size; the data of the stretches follows one after the other.
std::string GnuSparseTar(const std::string& name, const SparseFile& file)
{
    std::string header(512, '\0'), data;
    name.copy(header.data(), std::min<size_t>(name.size(), 99));
    PutOctal(header, 100, 8, 0644);
    PutOctal(header, 108, 8, 0);
    PutOctal(header, 116, 8, 0);
    PutOctal(header, 136, 12, 946782244);
    header[156] = 'S';
    std::string("ustar  ").copy(&header[257], 7); // the old GNU magic and version, "ustar  \0"
    for (size_t i = 0; i < file.chunks.size() && i < 4; ++i) {
        PutTarNumber(header, 386 + 24 * i, 12, file.chunks[i].offset);
        PutTarNumber(header, 386 + 24 * i + 12, 12, file.chunks[i].bytes.size());
        data += file.chunks[i].bytes;
    }
    PutTarNumber(header, 483, 12, file.size);
    PutOctal(header, 124, 12, data.size());
    std::fill_n(&header[148], 8, ' ');
    unsigned checksum = 0;
    for (const char c : header)
        checksum += static_cast<unsigned char>(c);
    PutOctal(header, 148, 7, checksum);
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return header + data + std::string(1024, '\0');
}

// The same file as a pax archive, written by libarchive in GNU tar's sparse form 1.0 for pax (the
// map leads the data, the file's real size is an extended attribute).
bool WritePaxSparseTar(const std::string& path, const std::string& name, const SparseFile& file)
{
    archive* writer = archive_write_new();
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_mode(entry, AE_IFREG | 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(file.size));
    for (const SparseChunk& chunk : file.chunks)
        archive_entry_sparse_add_entry(entry, static_cast<la_int64_t>(chunk.offset),
                                       static_cast<la_int64_t>(chunk.bytes.size()));
    bool ok = archive_write_set_format_pax(writer) == ARCHIVE_OK &&
              archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK &&
              archive_write_header(writer, entry) == ARCHIVE_OK;
    // The writer takes the whole file, holes too, and leaves out what falls into a hole.
    const std::string zeros(1 << 20, '\0');
    uint64_t at = 0;
    const auto put = [&](const char* bytes, size_t count) {
        ok = ok && archive_write_data(writer, bytes, count) == la_ssize_t(count);
        at += count;
    };
    for (const SparseChunk& chunk : file.chunks) {
        while (ok && at < chunk.offset)
            put(zeros.data(), static_cast<size_t>(std::min<uint64_t>(zeros.size(), chunk.offset - at)));
        put(chunk.bytes.data(), chunk.bytes.size());
    }
    while (ok && at < file.size)
        put(zeros.data(), static_cast<size_t>(std::min<uint64_t>(zeros.size(), file.size - at)));
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    archive_entry_free(entry);
    return ok;
}

// Where the file on disk first differs from the sparse file (its stretches, zeros elsewhere);
// "" when it is equal, size included.
std::string FirstDifference(const std::string& nativePath, const SparseFile& expected)
{
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot open the file";
    struct stat info {};
    std::string difference;
    if (::fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != expected.size)
        difference = "size " + std::to_string(info.st_size) + ", expected " + std::to_string(expected.size);
    std::string block(1 << 20, '\0'), wanted;
    for (uint64_t at = 0; difference.empty() && at < expected.size; at += block.size()) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(block.size(), expected.size - at));
        if (::pread(fd, block.data(), count, static_cast<off_t>(at)) != static_cast<ssize_t>(count)) {
            difference = "cannot read at " + std::to_string(at);
            break;
        }
        wanted.assign(count, '\0');
        for (const SparseChunk& chunk : expected.chunks) {
            const uint64_t from = std::max(at, chunk.offset);
            const uint64_t to = std::min(at + count, chunk.offset + chunk.bytes.size());
            if (from < to)
                chunk.bytes.copy(&wanted[from - at], to - from, from - chunk.offset);
        }
        const auto mismatch = std::mismatch(wanted.begin(), wanted.end(), block.begin());
        if (mismatch.first != wanted.end())
            difference = "content differs at " + std::to_string(at + (mismatch.first - wanted.begin()));
    }
    ::close(fd);
    return difference;
}

uint64_t AllocatedBytes(const std::string& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_blocks) * 512 : UINT64_MAX;
}

constexpr uint64_t kSparseSize = uint64_t(128) << 20;
// A sparse file of some kilobytes of data takes far less than this on a file system with holes;
// written out, it takes its whole size.
constexpr uint64_t kSmallAllocation = uint64_t(1) << 20;

// Whether the folder's file system keeps holes: a file with one block of data near its end.
bool KeepsHoles(const std::string& nativeFolder)
{
    const std::string probe = nativeFolder + "/hole-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::pwrite(fd, "end", 3, static_cast<off_t>(kSparseSize - 3)) == 3;
    ::close(fd);
    const bool keeps = written && AllocatedBytes(probe) < kSmallAllocation;
    ::unlink(probe.c_str());
    return keeps;
}

} // namespace

// A sparse file in a tar archive (either of GNU tar's forms) lands as a sparse file: the same
// content, the same size (a hole at its end too), and only its data allocated. Ordinary data of
// 7z and zip, which come in many blocks, lands as it was.
TEST(ArchiveExtraction, SparseFilesKeepTheirHoles)
{
    const SparseFile holeDataHole{kSparseSize, {{40 << 20, SeededBytes(5000, 'm')}}};
    // GNU tar ends its map with an empty stretch at the file's end.
    SparseFile endMarked = holeDataHole;
    endMarked.chunks.push_back({kSparseSize, ""});
    const SparseFile dataHoleData{kSparseSize,
                                  {{0, SeededBytes(3000, 'h')}, {kSparseSize - 4100, SeededBytes(4100, 't')}}};
    std::string ordinary = SeededBytes(300000, 'o');
    std::fill_n(ordinary.begin() + 100000, 70000, '\0'); // zeros inside ordinary data are data
    const SparseFile ordinaryFile{ordinary.size(), {{0, ordinary}}};
    const struct {
        const char* name;
        const char* archive;
        const SparseFile& file;
        bool sparse;
    } cases[] = {
        {"GNU sparse tar: hole, data, hole", "gnu.tar", holeDataHole, true},
        {"GNU sparse tar: hole, data, hole, end marked", "gnu.tar", endMarked, true},
        {"GNU sparse tar: data, hole, data", "gnu.tar", dataHoleData, true},
        {"pax sparse tar: hole, data, hole", "pax.tar", holeDataHole, true},
        {"pax sparse tar: data, hole, data", "pax.tar", dataHoleData, true},
        {"7z of ordinary data", "o.7z", ordinaryFile, false},
        {"zip of ordinary data", "o.zip", ordinaryFile, false},
    };
    TempFolder temp;
    const bool keepsHoles = KeepsHoles(NativePath(temp.Path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FsDeleteTree(temp.Join(u"out")) || !FsExists(temp.Join(u"out")));
        const std::string archivePath = temp.NativeJoin(c.archive), kind(c.archive);
        if (kind == "gnu.tar") {
            const std::string tar = GnuSparseTar("dir/file.img", c.file);
            ASSERT_TRUE(FsWriteFileAtomic(PathFromNative(archivePath), tar.data(), tar.size()));
        } else if (kind == "pax.tar") {
            ASSERT_TRUE(WritePaxSparseTar(archivePath, "dir/file.img", c.file));
        } else {
            ASSERT_TRUE(WriteLibarchive(archivePath, kind == "o.7z" ? "7zip" : "zip", {{"dir/file.img", ordinary}}));
        }
        RarJieYaLei extractor;
        ASSERT_TRUE(extractor.OpenArchive(PathFromNative(archivePath))) << Utf8FromText(extractor.errorText);
        ASSERT_TRUE(extractor.ExtractAll(temp.Join(u"out"))) << Utf8FromText(extractor.errorText);
        const std::string landed = temp.NativeJoin("out/dir/file.img");
        EXPECT_EQ(FirstDifference(landed, c.file), "");
        if (c.sparse && keepsHoles) {
            EXPECT_LT(AllocatedBytes(landed), kSmallAllocation) << "the holes were written out as zeros";
        }
        EXPECT_EQ(Names(temp.Join(u"out/dir")), std::vector<CWString>{u"file.img"});
    }
    if (!keepsHoles)
        GTEST_SKIP() << "the temporary folder's file system does not keep holes: only the content was checked";
}

// libarchive promises the blocks of an entry in order, yet hands a tar's sparse map on as the
// archive gives it: a stretch that starts before the end of the one before it (going back, or
// overlapping it) would overwrite data already written, and one that lies wholly or partly past
// the file's size in the same map would make the file larger than the archive says. An entry
// that states a size no file can have (8 EiB, in a tar of a few bytes) cannot be written: that is
// the archive's fault too, not the disk's, which has room for what the archive really holds,
// whether the file system refuses the data's offset or the size at the end. Such an entry is
// refused, and no file is left under its name.
TEST(ArchiveExtraction, SparseEntriesThatTheArchiveGetsWrongAreRefused)
{
    constexpr uint64_t kEightExbibytes = uint64_t(INT64_MAX);
    const struct {
        const char* name;
        SparseFile file;
        bool tooLarge = false;
    } cases[] = {
        {"going back", {16384, {{8192, "late"}, {0, "early"}}}},
        {"overlapping", {16384, {{0, "abcdefgh"}, {4, "WXYZ"}}}},
        {"the same offset twice", {16384, {{4096, "first"}, {4096, "again"}}}},
        {"wholly past the size", {16384, {{0, "start"}, {65536, "beyond"}}}},
        {"reaching over the size", {16384, {{16380, "straddles"}}}},
        {"in a file stated empty", {0, {{4096, "data"}}}},
        {"8 EiB, data far out", {kEightExbibytes, {{uint64_t(1) << 62, "far out"}}}, true},
        {"8 EiB, data at the start, a hole up to the size", {kEightExbibytes, {{0, "start"}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string tar = GnuSparseTar("file.img", c.file);
        ASSERT_TRUE(FsWriteFileAtomic(temp.Join(u"s.tar"), tar.data(), tar.size()));
        RarJieYaLei extractor;
        ASSERT_TRUE(extractor.OpenArchive(temp.Join(u"s.tar"))) << Utf8FromText(extractor.errorText);
        bool extracted = true;
        {
            std::optional<FileSizeLimit> limit;
            if (c.tooLarge) {
                limit.emplace(rlim_t(1) << 30);
                ASSERT_TRUE(limit->set);
            }
            extracted = extractor.ExtractAll(temp.Join(u"out"));
        }
        EXPECT_FALSE(extracted);
        EXPECT_TRUE(extractor.errorText.starts_with(u"\"file.img\": refused")) << Utf8FromText(extractor.errorText);
        EXPECT_TRUE(extractor.archiveAtFault) << "blamed on the disk: " << Utf8FromText(extractor.errorText);
        EXPECT_TRUE(Names(temp.Join(u"out")).empty()) << "a half-written file is left";
    }
}

// A file the archive holds as it says may still be larger than the disk or a file-size limit of
// the process takes (FAT32 takes 4 GiB, `ulimit -f` less): the write fails, but the archive is
// sound, and blaming it would have the download throw it away and fetch it again for the same
// failure. The failure is the disk's, and no file is left under the entry's name nor beside it.
TEST(ArchiveExtraction, AFileLargerThanTheDiskTakesIsNotBlamedOnTheArchive)
{
    constexpr rlim_t kLimit = rlim_t(10) << 20;
    constexpr uint64_t kSize = uint64_t(20) << 20;
    const struct {
        const char* name;
        const char* archive;
        SparseFile file;
    } cases[] = {
        {"zip, ordinary data past the limit", "o.zip", {kSize, {{0, std::string(kSize, 'z')}}}},
        {"sparse tar, data past the limit", "s.tar", {kSize, {{0, "start"}, {kSize - 4096, "end"}}}},
        {"sparse tar, a hole up to a size past the limit", "s.tar", {kSize, {{0, "start"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string archivePath = temp.NativeJoin(c.archive);
        if (std::string(c.archive) == "o.zip") {
            ASSERT_TRUE(WriteLibarchive(archivePath, "zip", {{"file.img", c.file.chunks[0].bytes}}));
        } else {
            const std::string tar = GnuSparseTar("file.img", c.file);
            ASSERT_TRUE(FsWriteFileAtomic(PathFromNative(archivePath), tar.data(), tar.size()));
        }
        ASSERT_LT(FsFileSize(PathFromNative(archivePath)), static_cast<int64_t>(kLimit));
        RarJieYaLei extractor;
        ASSERT_TRUE(extractor.OpenArchive(PathFromNative(archivePath))) << Utf8FromText(extractor.errorText);
        bool extracted = true;
        {
            FileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.set);
            extracted = extractor.ExtractAll(temp.Join(u"out"));
        }
        EXPECT_FALSE(extracted);
        EXPECT_TRUE(extractor.errorText.starts_with(u"\"file.img\": cannot write the file")) << Utf8FromText(extractor.errorText);
        EXPECT_FALSE(extractor.archiveAtFault) << "blamed on the archive: " << Utf8FromText(extractor.errorText);
        EXPECT_TRUE(Names(temp.Join(u"out")).empty()) << "a half-written file is left";
    }
}
