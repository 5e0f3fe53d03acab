// The RAR writer of the test support, checked against libarchive's RAR 4 and RAR 5 readers and,
// where installed, against bsdtar.

#include "tests/support/rar_writer.h"
#include "tests/support/temp_folder.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// One entry as libarchive reports it: type is an AE_IF* value, modifiedTime is in seconds, and
// linkTarget stays empty for entries that are not links.
struct ReadEntry {
    std::string path; // UTF-8
    ByteBuffer bytes;
    mode_t type = 0;
    std::string linkTarget;
    int64_t modifiedTime = 0;
};

// ok is set only when reading reached ARCHIVE_EOF; error then stays empty.
struct ReadResult {
    bool ok = false;
    std::string error;
    std::vector<ReadEntry> entries;
};

const char* FormatName(RarFormat format) { return format == RarFormat::Rar4 ? "RAR 4" : "RAR 5"; }

// Reads the entry's data in 16 KiB blocks until archive_read_data returns 0 at its end, or a
// negative value on failure. The large sample entry takes about 190 rounds.
bool ReadEntryData(archive* reader, ReadEntry& entry)
{
    char block[16384];
    for (;;) {
        const la_ssize_t count = archive_read_data(reader, block, sizeof block);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        entry.bytes.Append(block, static_cast<size_t>(count));
    }
}

// Reads every entry and its data as the launcher's extraction does: RAR only, names of RAR 4 in GBK.
ReadResult ReadWithLibarchive(const ByteBuffer& archiveBytes)
{
    ReadResult result;
    archive* reader = archive_read_new();
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    // The option is given to the rar module, the RAR 4 reader; RAR 5 names are UTF-8 in the format
    // itself.
    archive_read_set_options(reader, "rar:hdrcharset=CP936");
    // libarchive may have no error string, so a fixed text takes its place.
    if (archive_read_open_memory(reader, archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK) {
        result.error = archive_error_string(reader) ? archive_error_string(reader) : "open failed";
        archive_read_free(reader);
        return result;
    }
    archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    // Any status other than ARCHIVE_OK ends the loop, warnings included, and only ARCHIVE_EOF
    // counts as success.
    while ((status = archive_read_next_header(reader, &header)) == ARCHIVE_OK) {
        ReadEntry entry;
        // A null name or link target is kept as an empty string, so comparisons need no null
        // checks.
        entry.path = archive_entry_pathname_utf8(header) ? archive_entry_pathname_utf8(header) : "";
        entry.type = archive_entry_filetype(header);
        entry.linkTarget = archive_entry_symlink_utf8(header) ? archive_entry_symlink_utf8(header) : "";
        entry.modifiedTime = archive_entry_mtime(header);
        // Folders have no data to read, and the RAR 5 reader fails when asked for it anyway.
        if (entry.type != AE_IFDIR && !ReadEntryData(reader, entry))
            break;
        result.entries.push_back(std::move(entry));
    }
    // When a data read fails, the loop breaks while status is still ARCHIVE_OK. ok then becomes
    // false and the failed entry is never added.
    result.ok = status == ARCHIVE_EOF;
    if (!result.ok)
        result.error = archive_error_string(reader) ? archive_error_string(reader) : "read failed";
    archive_read_free(reader);
    return result;
}

// i=0 gives 0, i=1 gives 131, and i=2 gives 262&0xFF=6. Because 131 is odd, each aligned run of
// 256 bytes holds every byte value. The i/256 term shifts each run by one, for example i=256 gives
// 1, so the pattern does not repeat every 256 bytes.
ByteBuffer AllByteValues(size_t count)
{
    ByteBuffer bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + i / 256) & 0xFF);
    return bytes;
}

std::vector<RarEntry> SampleEntries()
{
    RarEntry large = RarFile(u"目录\\大文件.bin", {});
    large.bytes = AllByteValues(3 * 1024 * 1024 + 17); // several read blocks, multi-byte sizes
    RarEntry older = RarFile(u"old.txt", "written long ago");
    older.modifiedTime = 946782245 - 1; // 2000-01-02 03:04:04 UTC
    // The read test compares entries by index, so this order is also the expected read order. The
    // folder 目录 comes before the files inside it.
    return {RarFolder(u"目录"),
            RarFile(u"目录/说明.txt", "第一行\r\nsecond line\r\n"),
            RarFile(u"中文名称.dat", std::string_view("\x00\x01\xFF\xFE binary\x00", 12)),
            RarFile(u"空文件.txt", ""),
            RarFolder(u"a/b"),
            RarFile(u"a\\b/c.txt", "mixed separators"),
            large,
            older};
}

// Gives the name libarchive is expected to report: UTF-8 with every backslash turned into a slash.
// For example, "a\\b/c.txt" becomes "a/b/c.txt".
std::string ReadPath(CWConstString path)
{
    std::string utf8 = Utf8FromText(path);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

// Runs each TEST_P once for RAR 4 and once for RAR 5.
class RarWriterTest : public testing::TestWithParam<RarFormat> {};

} // namespace

TEST(RarWriter, Crc32MatchesTheStandardCheckValue)
{
    EXPECT_EQ(RarCrc32("123456789", 9), 0xCBF43926u);
    // Empty input gives 0.
    EXPECT_EQ(RarCrc32("", 0), 0u);
}

TEST_P(RarWriterTest, LibarchiveReadsBackNamesBytesKindsAndTimes)
{
    const std::vector<RarEntry> written = SampleEntries();
    // The archive is written in the chosen format and read back from memory, without a file.
    const ReadResult read = ReadWithLibarchive(WriteRarArchive(written, GetParam()));
    ASSERT_TRUE(read.ok) << FormatName(GetParam()) << ": " << read.error;
    ASSERT_EQ(read.entries.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(ReadPath(written[i].path));
        const ReadEntry& entry = read.entries[i];
        EXPECT_EQ(entry.path, ReadPath(written[i].path));
        // Folders must come back as AE_IFDIR and everything else as AE_IFREG.
        EXPECT_EQ(entry.type, written[i].isFolder ? AE_IFDIR : AE_IFREG);
        EXPECT_EQ(entry.bytes, written[i].bytes);
        EXPECT_EQ(entry.modifiedTime, written[i].modifiedTime);
    }
}

// Extraction tests need archives that try to leave the target folder, so nothing is cleaned up.
TEST_P(RarWriterTest, HostileEntriesAreWrittenAsGiven)
{
    // A parent step written with a backslash, an absolute name, and a link whose target climbs two
    // levels: none of them is cleaned up by the writer.
    const ReadResult read = ReadWithLibarchive(WriteRarArchive(
        {RarFile(u"..\\up.txt", "u"), RarFile(u"/abs.txt", "a"), RarLink(u"sub\\link", u"../../outside")}, GetParam()));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.entries.size(), 3u);
    // The backslash comes back as a slash, but the ".." and the leading "/" stay.
    EXPECT_EQ(read.entries[0].path, "../up.txt");
    EXPECT_EQ(read.entries[1].path, "/abs.txt");
    EXPECT_EQ(read.entries[2].path, "sub/link");
    EXPECT_EQ(read.entries[2].type, AE_IFLNK);
    EXPECT_EQ(read.entries[2].linkTarget, "../../outside");
}

// libarchive checks the header checksums but not the data checksum of stored entries, so that one
// is looked for in the header that precedes the data.
TEST_P(RarWriterTest, HeaderChecksumsHoldAndTheDataChecksumIsStored)
{
    const std::string content = "content whose checksum is stored";
    const ByteBuffer archive = WriteRarArchive({RarFile(u"f.txt", content)}, GetParam());
    ASSERT_TRUE(ReadWithLibarchive(archive).ok);

    // The first place "f.txt" appears is taken as the name inside the file header.
    const size_t nameAt = archive.View().find("f.txt");
    ASSERT_NE(nameAt, std::string_view::npos);
    ByteBuffer badHeader = archive;
    // Changing one byte of the name leaves the header checksum wrong, so libarchive refuses the
    // archive.
    badHeader[nameAt] = 'g';
    EXPECT_FALSE(ReadWithLibarchive(badHeader).ok);

    const uint32_t crc = RarCrc32(content.data(), content.size());
    // The CRC is looked for in little-endian byte order. If it is not found, find returns npos,
    // and that cannot be below nameAt.
    const char crcBytes[4] = {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)};
    const size_t crcAt = archive.View().find(std::string_view(crcBytes, 4));
    EXPECT_LT(crcAt, nameAt);
    // "f.txt" is 5 bytes long, so the content must begin right after the name: the name is the
    // header's last field.
    EXPECT_EQ(archive.View().substr(nameAt + 5, content.size()), content) << "the data follows the header directly";
}

TEST_P(RarWriterTest, NamesAreStoredInTheFormatsOwnEncoding)
{
    const ByteBuffer archive = WriteRarArchive({RarFile(u"中文\\x", "")}, GetParam());
    // RAR 4 expects a fixed byte sequence, then the backslash and x; RAR 5 expects the UTF-8 name
    // with a slash.
    const std::string expected = GetParam() == RarFormat::Rar4 ? std::string("\xD6\xD0\xCE\xC4\\x") : "中文/x";
    EXPECT_NE(archive.View().find(expected), std::string_view::npos);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RarWriterTest, testing::Values(RarFormat::Rar4, RarFormat::Rar5),
                         [](const testing::TestParamInfo<RarFormat>& info) {
                             // The parameter names become the test name suffixes Rar4 and Rar5.
                             return info.param == RarFormat::Rar4 ? std::string("Rar4") : std::string("Rar5");
                         });

namespace {

// Returns the first executable found in three fixed folders, or an empty string when there is
// none.
std::string FindProgram(const std::string& name)
{
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (::access((folder + name).c_str(), X_OK) == 0)
            return folder + name;
    return {};
}

// Runs a program with an argument vector and returns what it printed; false when it failed.
bool RunAndCapture(const std::vector<std::string>& arguments, std::string& output)
{
    int pipeEnds[2];
    // Both ends close on exec. The dup2 action gives the child a stdout copy without that flag, so
    // the child holds no other pipe end, and end of file arrives once it exits.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A UTF-8 locale, so that the listing prints the names as they are.
    char localeSetting[] = "LC_ALL=C.UTF-8";
    char* environment[] = {localeSetting, nullptr};
    pid_t child = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path, as FindProgram gives. The
    // environment holds only the locale.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    char block[4096];
    for (ssize_t count; spawned == 0 && (count = ::read(pipeEnds[0], block, sizeof block)) > 0;)
        output.append(block, static_cast<size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    // Success needs the spawn, the reap and an exit status of 0. Standard error is not captured.
    return spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_P(RarWriterTest, BsdtarListsTheEntries)
{
    const std::string bsdtar = FindProgram("bsdtar");
    if (bsdtar.empty())
        GTEST_SKIP() << "bsdtar is not installed";
    TempFolder folder;
    const std::vector<RarEntry> entries = SampleEntries();
    ASSERT_TRUE(WriteRarArchiveFile(folder.Join(u"sample.rar"), entries, GetParam()));

    std::string listing;
    // The same charset option as the in-memory reader, so RAR 4 names list as the same UTF-8.
    ASSERT_TRUE(RunAndCapture({bsdtar, "--options", "rar:hdrcharset=CP936", "-tf", folder.NativeJoin("sample.rar")},
                              listing))
        << listing;
    std::string expected;
    for (const RarEntry& entry : entries)
        expected += ReadPath(entry.path) + "\n";
    EXPECT_EQ(listing, expected);
}
