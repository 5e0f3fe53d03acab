// The demo catalogue server executable, started as a child process and fetched from with libcurl:
// what it serves unpacks to what the in-process catalogue says, two runs serve the same bytes,
// and the switches that tests of the launcher rely on do what they promise. How the server's
// connections send is checked on the server run in-process.

#include "commandset/configuration.h"
#include "framework/system/archive_extraction.h"
#include "framework/system/files.h"
#include "framework/system/pe_reader.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo_catalogue.h"
#include "tools/demo/demo_server.h"
#include "tools/demo/demo_server_process.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The result of one fetch. `code` stays CURLE_FAILED_INIT until a transfer runs, `status` stays 0
// when no response line arrives, and `headers` keeps every raw header line with its CRLF.
struct Fetched {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string headers;
    std::string body;
};

// Serves as both the body and the header callback. It appends all size × count bytes and returns
// that number, because libcurl stops the transfer when a callback reports fewer bytes than it was
// given.
size_t AppendTo(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Aborts the transfer once the headers are complete, for a body that never comes.
int AbortAfterHeaders(void* fetched, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // The header callback receives each header line, the last one being a lone CRLF, so the
    // collected headers end with an empty line once they are complete; a nonzero return makes
    // libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<Fetched*>(fetched)->headers.ends_with("\r\n\r\n") ? 1 : 0;
}

enum class StopAt { End, Headers };

Fetched Fetch(const std::string& url, StopAt stopAt = StopAt::End)
{
    Fetched result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // No signals are used for timeouts and no proxy is taken from the environment, so the request
    // goes straight to the local server; each transfer is bounded at 60 seconds.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendTo);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    if (stopAt == StopAt::Headers) {
        // libcurl calls the progress callback only while NOPROGRESS is off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortAfterHeaders);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &result);
    }
    result.code = curl_easy_perform(curl);
    // Read even after an error, so a transfer aborted after the headers still reports their
    // status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    return result;
}

bool HasHeader(const Fetched& fetched, std::string_view name)
{
    // Requiring the CRLF before the name matches only the start of a header line, never text
    // inside a value; the status line supplies the CRLF for the first header. The match is
    // case-sensitive.
    return fetched.headers.find("\r\n" + std::string(name) + ":") != std::string::npos;
}

// The address a catalogue entry names, as the launcher resolves a relative 64-bit address.
std::string ArchiveUrl(const DemoProgram& program, bool x64)
{
    if (!x64)
        return Utf8FromText(program.downloadAddress);
    const CWString& x = program.x64Address;
    // An x64Address starting with http, in any letter case, is used whole. Any other value
    // replaces the last path part of downloadAddress, so an address ending in /soft/a.rar with an
    // x64 value of b.rar gives one ending in /soft/b.rar.
    if (EqualsIgnoreAsciiCase(CWConstString(x).substr(0, 4), u"http"))
        return Utf8FromText(x);
    const CWString& address = program.downloadAddress;
    return Utf8FromText(address.substr(0, address.rfind(u'/')) + u"/" + x);
}

enum class Raise { No, Newer };

DemoSettings Programs(int count, Raise raise = Raise::No)
{
    DemoSettings settings;
    settings.programCount = count;
    // Every other setting keeps its default.
    settings.newer = raise == Raise::Newer;
    return settings;
}

// The catalogue the server makes for these switches (port or base address filled in).
DemoCatalogue CatalogueOf(const DemoServerProcess& server, DemoSettings settings = {})
{
    // The settings must repeat the switches the server got, as Programs(5) does for --programs 5;
    // only the base URL is taken from the running server, so the catalogue's addresses point at
    // its port.
    settings.baseUrl = server.Url("");
    return MakeDemoCatalogue(settings);
}

// Extracts with the launcher's extraction class; false with the reason in `error`.
bool Extract(const std::string& archiveBytes, const TempFolder& folder, CWConstString target, CWString& error)
{
    // Each call overwrites the same fetched.rar in `folder`, since the extraction class opens the
    // archive by path.
    const CWString archivePath = folder.Join(u"fetched.rar");
    if (!FsWriteFileAtomic(archivePath, archiveBytes.data(), archiveBytes.size()))
        return false;
    RarJieYaLei extraction;
    const bool extracted = extraction.OpenArchive(archivePath) && extraction.ExtractAll(target);
    // The error text is copied whether or not the extraction succeeded, and the archive is closed
    // in both cases.
    error = extraction.errorText;
    extraction.CloseArchive();
    return extracted;
}

std::string BsdtarListing(const std::string& archiveBytes, const TempFolder& folder)
{
    const CWString path = folder.Join(u"listed.rar");
    if (!FsWriteFileAtomic(path, archiveBytes.data(), archiveBytes.size()))
        return "(not written)";
    // Standard error joins the output, so a failing bsdtar's message ends up in the returned text
    // after the failure marker.
    std::FILE* pipe = ::popen(("bsdtar -tf '" + NativePath(path) + "' 2>&1").c_str(), "r");
    if (!pipe)
        return "(bsdtar not run)";
    std::string listing;
    char block[4096];
    while (const size_t count = std::fread(block, 1, sizeof block, pipe))
        listing.append(block, count);
    // pclose gives bsdtar's exit status; a nonzero status keeps the listing but adds a prefix to
    // it.
    return ::pclose(pipe) == 0 ? listing : "(bsdtar failed) " + listing;
}

void ExpectFilesUnpacked(const std::vector<DemoFile>& files, CWConstString target)
{
    for (const DemoFile& file : files) {
        const CWString path = CWString(target) + u"/" + file.path;
        // Folders are only checked to exist; files must match the expected bytes exactly.
        if (file.isFolder) {
            EXPECT_TRUE(FsIsFolder(path)) << Utf8FromText(file.path);
            continue;
        }
        ByteBuffer unpacked;
        ASSERT_TRUE(FsReadFile(path, unpacked)) << Utf8FromText(file.path);
        EXPECT_TRUE(unpacked == file.bytes) << Utf8FromText(file.path) << " differs";
    }
}

CWString FileVersionOf(const ByteBuffer& executable)
{
    // The first FileVersion string in any string table wins; an executable without one gives empty
    // text.
    for (const PeStringTable& table : ReadPeVersionInfo(executable).stringTables)
        for (const PeVersionString& string : table.strings)
            if (string.name == u"FileVersion")
                return string.value;
    return {};
}

uint64_t LittleEndian(const ByteBuffer& bytes, size_t at, int count)
{
    uint64_t value = 0;
    // Reads `count` bytes starting at `at`, most significant first, so bytes 0x34 0x12 with count
    // 2 give 0x1234. Bytes past the end count as zero, so offsets read from a short file never
    // index outside the buffer.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0);
    return value;
}

// The bytes at the program's entry point, found through the section table; empty without one.
std::string EntryCode(const ByteBuffer& executable, size_t count)
{
    // Walks the PE layout. The 4-byte value at 0x3C locates the PE signature, the COFF header
    // follows its 4 bytes, and the optional header starts 24 bytes after the signature; the entry
    // point's relative address is 16 bytes into the optional header.
    const size_t pe = LittleEndian(executable, 0x3C, 4);
    const size_t optional = pe + 24;
    const uint64_t entry = LittleEndian(executable, optional + 16, 4);
    // The section table follows the optional header, whose size is the 2-byte value 20 bytes after
    // the signature; the section count sits at offset 6.
    const size_t sections = optional + LittleEndian(executable, pe + 20, 2);
    // An entry address of 0 skips the search and gives empty text.
    for (uint64_t i = 0; entry != 0 && i < LittleEndian(executable, pe + 6, 2); ++i) {
        // Each section header is 40 bytes long, with the virtual size at 8, the virtual address at
        // 12 and the raw data offset at 20; the entry's file offset is the raw offset plus the
        // entry's distance into the section.
        const size_t header = sections + 40 * i;
        const uint64_t address = LittleEndian(executable, header + 12, 4), raw = LittleEndian(executable, header + 20, 4);
        if (entry >= address && entry - address < LittleEndian(executable, header + 8, 4) && raw + (entry - address) + count <= executable.size())
            return std::string(executable.View().substr(raw + (entry - address), count));
    }
    return {};
}

class DemoServerTest : public ::testing::Test {
protected:
    void StartServer(std::vector<std::string> arguments)
    {
        ASSERT_TRUE(server.Start(arguments)) << "cannot start " << DemoServerExecutablePath();
    }
    // Stops only a server that is still running and expects exit code 0; servers held in local
    // variables are stopped by their own tests.
    void TearDown() override
    {
        if (server.IsRunning()) {
            EXPECT_EQ(server.Stop(), 0) << "the server ends cleanly on SIGTERM";
        }
    }

    DemoServerProcess server;
    TempFolder folder;
};

} // namespace

TEST_F(DemoServerTest, CatalogueArchiveHoldsTheCatalogueInTheSystemCodePage)
{
    StartServer({});
    // Built with default settings to match a server started with no switches, so it holds 100
    // programs.
    const DemoCatalogue catalogue = CatalogueOf(server);
    const Fetched fetched = Fetch(server.Url(kDemoCataloguePath));
    ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(BsdtarListing(fetched.body, folder), "box.txt\n");

    CWString error;
    ASSERT_TRUE(Extract(fetched.body, folder, folder.Join(u"box"), error)) << Utf8FromText(error);
    ByteBuffer boxText;
    ASSERT_TRUE(FsReadFile(folder.Join(u"box/box.txt"), boxText));
    // The unpacked text must equal DemoCatalogueFileBytes byte for byte, so its encoding is
    // checked too.
    EXPECT_TRUE(boxText == DemoCatalogueFileBytes(catalogue));

    // Read back the way the launcher reads it: GBK text through the ini parser.
    ChengFengPeiZhiLei parsed;
    parsed.ParseConfigText(TextFromSystemCodePage(boxText));
    WenBenShuZuLei sections;
    // Lists the sections whose names start with 澄枫·; their order must follow the order of the
    // catalogue's programs.
    parsed.ListConfigSections(sections, u"澄枫·", {}, true);
    ASSERT_EQ(sections.size(), 100u);
    ASSERT_EQ(catalogue.programs.size(), 100u);
    for (size_t i = 0; i < sections.size(); ++i)
        EXPECT_EQ(sections[i], catalogue.programs[i].name);
    // 匣舟 holds the launcher's entry: its version, its thread count and the upgrade address on this
    // server.
    parsed.currentSection = u"匣舟";
    EXPECT_EQ(parsed.GetConfigText(u"最新版本", {}), u"1.0.0.0");
    EXPECT_EQ(parsed.GetConfigInt(u"升级线程数", 0), 3);
    EXPECT_EQ(parsed.GetConfigText(u"下载地址", {}), TextFromUtf8(server.Url(kDemoUpgradePath)));
    const DemoProgram& first = catalogue.programs.front();
    parsed.currentSection = first.name;
    EXPECT_EQ(parsed.GetConfigText(u"最新版本", {}), first.version);
    EXPECT_EQ(parsed.GetConfigText(u"下载地址", {}), first.downloadAddress);

    // The text roads serve the same catalogue.
    const Fetched text = Fetch(server.Url(kDemoTextCataloguePath));
    // The GBK text path serves the same bytes that are inside the archive, and the UTF-8 path
    // decodes to the same text.
    EXPECT_EQ(ByteBuffer(std::string_view(text.body)), boxText);
    EXPECT_NE(text.headers.find("charset=GBK"), std::string::npos);
    EXPECT_EQ(TextFromUtf8(Fetch(server.Url(kDemoUtf8CataloguePath)).body), TextFromSystemCodePage(boxText));
}

TEST_F(DemoServerTest, ProgramArchivesUnpackToTheProgramsFolders)
{
    // The server and the local settings both get 300000, so the sizes and the files agree.
    StartServer({"--archive-size", "300000"});
    DemoSettings settings;
    settings.archiveSize = 300000;
    const DemoCatalogue catalogue = CatalogueOf(server, settings);
    // One program of each kind: ordinary, free, game, with a relative and an absolute 64-bit address.
    std::vector<std::pair<const DemoProgram*, bool>> picked;
    // Takes the first program that meets `condition`; the stored pointers stay valid because
    // `catalogue` is const and outlives the loop.
    const auto pick = [&](auto condition, bool x64) {
        for (const DemoProgram& program : catalogue.programs)
            if (condition(program)) {
                picked.push_back({&program, x64});
                return;
            }
        ADD_FAILURE() << "no such program in the demo catalogue";
    };
    pick([](const DemoProgram& p) { return p.type == 0; }, false);
    pick([](const DemoProgram& p) { return p.type == 1; }, false);
    pick([](const DemoProgram& p) { return p.type == 2; }, false);
    pick([](const DemoProgram& p) { return p.HasX64() && !p.x64Address.starts_with(u"http"); }, true);
    pick([](const DemoProgram& p) { return p.HasX64() && p.x64Address.starts_with(u"http"); }, true);

    for (const auto& [program, x64] : picked) {
        SCOPED_TRACE(Utf8FromText(program->FolderName(x64)));
        const Fetched fetched = Fetch(ArchiveUrl(*program, x64));
        ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
        ASSERT_EQ(fetched.status, 200);
        // Archive sizes are checked to within 300 bytes of the requested size.
        EXPECT_NEAR(static_cast<double>(fetched.body.size()), 300000.0, 300.0);
        const std::vector<DemoFile> files = DemoProgramFiles(catalogue, *program, x64);
        std::string expectedListing;
        // bsdtar lists entries in archive order, so the files must be stored in the order
        // DemoProgramFiles gives.
        for (const DemoFile& file : files)
            expectedListing += Utf8FromText(file.path) + "\n";
        EXPECT_EQ(BsdtarListing(fetched.body, folder), expectedListing);

        const CWString target = folder.Join(u"programs");
        CWString error;
        ASSERT_TRUE(Extract(fetched.body, folder, target, error)) << Utf8FromText(error);
        ExpectFilesUnpacked(files, target);
        // The executable sits where the launcher looks for it and carries the catalogue's version.
        ByteBuffer executable;
        ASSERT_TRUE(FsReadFile(target + u"/" + program->FolderName(x64) + u"/" + program->name + u".exe", executable));
        EXPECT_EQ(FileVersionOf(executable), program->version);
        EXPECT_FALSE(ReadPeIconFile(executable).empty());
        EXPECT_EQ(EntryCode(executable, 3), std::string("\x31\xC0\xC3", 3)) << "xor eax, eax; ret";
    }
}

TEST_F(DemoServerTest, TwoRunsWithTheSameSwitchesServeTheSameBytes)
{
    // The base URL only goes into the catalogue text, so fetches go through each server's own Url;
    // the servers run side by side on their own ports.
    const std::vector<std::string> switches = {"--base-url", "http://demo.invalid:81", "--seed", "7", "--programs", "30"};
    StartServer(switches);
    DemoServerProcess second;
    ASSERT_TRUE(second.Start(switches));
    DemoServerProcess otherSeed;
    ASSERT_TRUE(otherSeed.Start({"--base-url", "http://demo.invalid:81", "--seed", "8", "--programs", "30"}));

    const Fetched one = Fetch(server.Url(kDemoCataloguePath));
    const Fetched two = Fetch(second.Url(kDemoCataloguePath));
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(one.body, two.body);
    // With otherwise equal switches, seed 8 must change the bytes, which shows that the seed
    // reaches the catalogue.
    EXPECT_NE(Fetch(otherSeed.Url(kDemoCataloguePath)).body, one.body) << "the seed changes the catalogue";

    DemoSettings settings;
    settings.seed = 7;
    settings.programCount = 30;
    settings.baseUrl = "http://demo.invalid:81";
    // These settings equal the switches, so the local catalogue names the same archives as the
    // servers.
    const DemoCatalogue catalogue = MakeDemoCatalogue(settings);
    for (const DemoProgram& program : catalogue.programs) {
        // The request path is /soft/ followed by archivePath after its first six characters,
        // percent-encoded for the request line.
        const std::string path = "/soft/" + PercentEncoded(program.archivePath.substr(6));
        const Fetched a = Fetch(server.Url(path));
        ASSERT_EQ(a.status, 200) << path;
        EXPECT_EQ(a.body, Fetch(second.Url(path)).body) << path;
        EXPECT_EQ(a.body, DemoProgramArchive(catalogue, program, false).ToStdString()) << path;
    }
    EXPECT_EQ(second.Stop(), 0);
    EXPECT_EQ(otherSeed.Stop(), 0);
}

TEST_F(DemoServerTest, FailingCutAndSizelessPaths)
{
    // Three switches on one server: the catalogue archive fails, the news icon is cut, and every
    // body is sent without a size.
    StartServer({"--programs", "5", "--fail", "/box/box.rar", "--cut", "/NewsInfo/icon.svg", "--no-size"});
    const Fetched failed = Fetch(server.Url(kDemoCataloguePath));
    EXPECT_EQ(failed.status, 404);
    EXPECT_NE(failed.body.find("<html>"), std::string::npos);

    const std::string svg = DemoNewsIconSvg();
    const Fetched cut = Fetch(server.Url(kDemoNewsIconPath));
    EXPECT_NE(cut.code, CURLE_OK) << "a chunked body that stops short is an error";
    // The cut body is the first half, rounded down, so a 1001-byte body would give 500 bytes.
    EXPECT_EQ(cut.body, svg.substr(0, svg.size() / 2));

    // Without sizes every body is chunked and still whole.
    const Fetched text = Fetch(server.Url(kDemoTextCataloguePath));
    ASSERT_EQ(text.code, CURLE_OK);
    EXPECT_FALSE(HasHeader(text, "Content-Length")) << text.headers;
    EXPECT_NE(text.headers.find("Transfer-Encoding: chunked"), std::string::npos);
    // Programs(5) repeats --programs 5, so the expected bytes match.
    EXPECT_EQ(ByteBuffer(std::string_view(text.body)), DemoCatalogueFileBytes(CatalogueOf(server, Programs(5))));
}

TEST_F(DemoServerTest, CutBodyAnnouncesTheWholeSize)
{
    StartServer({"--programs", "5", "--cut", kDemoCataloguePath});
    const std::string whole = DemoCatalogueArchive(CatalogueOf(server, Programs(5))).ToStdString();
    const Fetched cut = Fetch(server.Url(kDemoCataloguePath));
    // A body shorter than the announced Content-Length ends in CURLE_PARTIAL_FILE.
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
    EXPECT_NE(cut.headers.find("Content-Length: " + std::to_string(whole.size())), std::string::npos);
    EXPECT_EQ(cut.body, whole.substr(0, whole.size() / 2));
}

TEST_F(DemoServerTest, StalledPathSendsHeadersAndNoBodyAndStopsCleanly)
{
    StartServer({"--programs", "5", "--stall", kDemoCataloguePath, "--rate", "4000000"});
    // Only StopAt::Headers ends this fetch, since the body never comes; the status is still read
    // from the headers.
    const Fetched stalled = Fetch(server.Url(kDemoCataloguePath), StopAt::Headers);
    EXPECT_EQ(stalled.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(stalled.status, 200);
    EXPECT_TRUE(stalled.body.empty());

    // Other paths go on, at the limited rate but whole.
    const Fetched text = Fetch(server.Url(kDemoTextCataloguePath));
    EXPECT_EQ(text.code, CURLE_OK);
    EXPECT_EQ(ByteBuffer(std::string_view(text.body)), DemoCatalogueFileBytes(CatalogueOf(server, Programs(5))));
    // TearDown: the server ends with exit code 0 although a stalled reply may still be held.
}

TEST_F(DemoServerTest, RequestLogNamesEachRequestBeforeItsReply)
{
    const CWString log = folder.Join(u"requests.log");
    // --stall on the news icon keeps that reply open after its headers.
    StartServer({"--programs", "3", "--stall", kDemoNewsIconPath, "--request-log", NativePath(log)});
    const DemoCatalogue catalogue = CatalogueOf(server, Programs(3));
    const DemoProgram& program = catalogue.programs[0];
    EXPECT_EQ(Fetch(ArchiveUrl(program, false)).status, 200);
    // Held: its line is there although no byte of its body came.
    EXPECT_TRUE(Fetch(server.Url(kDemoNewsIconPath), StopAt::Headers).body.empty());
    ByteBuffer logged;
    ASSERT_TRUE(FsReadFile(log, logged));
    EXPECT_EQ(logged.ToStdString(), "GET " + program.archivePath + "\nGET " + kDemoNewsIconPath + "\n")
        << "decoded paths, one line each";

    DemoServerProcess unwritable;
    // The folder named missing does not exist, so the log cannot be opened and Start returns
    // false.
    EXPECT_FALSE(unwritable.Start({"--programs", "3", "--request-log", NativePath(folder.Join(u"missing/requests.log"))}))
        << "a log that cannot be opened ends the server before it listens";
}

TEST_F(DemoServerTest, PeakLogHoldsTheMostArchivesSentAtOnce)
{
    const CWString log = folder.Join(u"peak.log");
    // The stalled paths are needed before the server starts, so they come from a catalogue made
    // without its base URL; the test relies on archive paths not depending on that URL.
    const std::vector<DemoProgram> programs = MakeDemoCatalogue(Programs(3)).programs;
    StartServer({"--programs", "3", "--stall", programs[0].archivePath, "--stall", programs[1].archivePath, "--peak-log",
                 NativePath(log)});
    const DemoCatalogue served = CatalogueOf(server, Programs(3));
    const auto urlOf = [&](int i) { return ArchiveUrl(served.programs[i], false); };
    const auto peak = [&] {
        ByteBuffer bytes;
        return FsReadFile(log, bytes) ? bytes.ToStdString() : "(unreadable)";
    };
    EXPECT_EQ(peak(), "0\n") << "written before the server listens";
    // Each step, then the peak once its reply (or, for a held one, its headers) came.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::string peak;
    };
    // Held archives stay counted after the client gives up. Steps 2 and 3 each end before the next
    // one starts, step 4's held archive is the only one at its time, step 5 holds two at once, and
    // step 6 adds a third.
    const std::vector<Step> steps = {
        {"the catalogue is no archive", [&] { Fetch(server.Url(kDemoTextCataloguePath)); }, "0\n"},
        {"one archive", [&] { EXPECT_EQ(Fetch(urlOf(2)).status, 200); }, "1\n"},
        {"the same again, after the first ended", [&] { EXPECT_EQ(Fetch(urlOf(2)).status, 200); }, "1\n"},
        {"a held archive and the one before ended", [&] { Fetch(urlOf(0), StopAt::Headers); }, "1\n"},
        {"a second held archive", [&] { Fetch(urlOf(1), StopAt::Headers); }, "2\n"},
        {"an archive beside the two held ones", [&] { EXPECT_EQ(Fetch(urlOf(2)).status, 200); }, "3\n"},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(peak(), step.peak) << step.what;
    }

    DemoServerProcess unwritable;
    // `log` is a file, so no file can be made under it.
    EXPECT_FALSE(unwritable.Start({"--programs", "3", "--peak-log", NativePath(log + u"/under-a-file.log")}))
        << "a peak log that cannot be written ends the server before it listens";
}

TEST_F(DemoServerTest, NewerRaisesAboutHalfTheVersionsAndTheirExecutables)
{
    StartServer({"--programs", "12", "--newer"});
    // Both catalogues take the server's base URL and differ only in the newer flag, so their names
    // match item by item.
    const DemoCatalogue newer = CatalogueOf(server, Programs(12, Raise::Newer));
    const DemoCatalogue older = CatalogueOf(server, Programs(12));
    EXPECT_EQ(Fetch(server.Url(kDemoCataloguePath)).body, DemoCatalogueArchive(newer).ToStdString());
    int raised = 0;
    for (size_t i = 0; i < newer.programs.size(); ++i) {
        const DemoProgram& program = newer.programs[i];
        EXPECT_EQ(program.name, older.programs[i].name);
        EXPECT_EQ(program.version != older.programs[i].version, program.raisedWhenNewer) << Utf8FromText(program.name);
        raised += program.raisedWhenNewer ? 1 : 0;
        if (!program.raisedWhenNewer)
            continue;
        // Only the third part grows, so the installed older version compares as older.
        EXPECT_EQ(program.version.substr(0, program.version.find(u'.', program.version.find(u'.') + 1)),
                  older.programs[i].version.substr(0, older.programs[i].version.find(u'.', older.programs[i].version.find(u'.') + 1)));
        const Fetched archive = Fetch(ArchiveUrl(program, false));
        const CWString target = folder.Join(u"newer");
        CWString error;
        ASSERT_TRUE(Extract(archive.body, folder, target, error)) << Utf8FromText(error);
        ByteBuffer executable;
        ASSERT_TRUE(FsReadFile(target + u"/" + program.name + u"/" + program.name + u".exe", executable));
        EXPECT_EQ(FileVersionOf(executable), program.version);
    }
    // Exactly 6 of the 12 programs are raised in this catalogue.
    EXPECT_EQ(raised, 6);
}

TEST_F(DemoServerTest, HtmlCatalogueAndEscapingArchive)
{
    const DemoCatalogue plain = MakeDemoCatalogue(Programs(5));
    // This catalogue is made without the server's base URL, only to find the name to pass to
    // --evil-archive.
    const DemoProgram& victim = plain.programs[1];
    StartServer({"--programs", "5", "--html-catalogue", "--evil-archive", Utf8FromText(victim.name)});
    // With this switch, both catalogue paths serve an HTML page.
    for (const char* path : {kDemoCataloguePath, kDemoTextCataloguePath}) {
        const Fetched page = Fetch(server.Url(path));
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.starts_with("<!DOCTYPE html>")) << path;
    }
    const DemoCatalogue catalogue = CatalogueOf(server, Programs(5));
    const Fetched evil = Fetch(ArchiveUrl(catalogue.programs[1], false));
    EXPECT_EQ(evil.body, DemoProgramArchive(catalogue, catalogue.programs[1], false, true).ToStdString());
    // The archive holds an entry whose path starts with ../ and so names a place outside the
    // target.
    EXPECT_NE(BsdtarListing(evil.body, folder).find("../demo-escape.txt"), std::string::npos);
    const CWString target = folder.Join(u"launcher");
    CWString error;
    // Extraction reports failure and writes nothing to the target's parent, yet it still unpacks
    // the program's own files.
    EXPECT_FALSE(Extract(evil.body, folder, target, error)) << "the extraction refuses the escaping entry";
    EXPECT_FALSE(FsExists(folder.Join(u"demo-escape.txt")));
    ExpectFilesUnpacked(DemoProgramFiles(catalogue, catalogue.programs[1], false), target);
    // The other programs' archives are clean.
    EXPECT_TRUE(Extract(Fetch(ArchiveUrl(catalogue.programs[0], false)).body, folder, target, error)) << Utf8FromText(error);
}

TEST_F(DemoServerTest, UpgradeArchiveHoldsTheLauncherAndTheMarker)
{
    // Any executable stands in for the launcher's build; the server's own is at hand.
    const std::string launcher = DemoServerExecutablePath();
    // The server's own executable is given as the upgrade file, so the unpacked copy can be
    // compared with a file at hand.
    StartServer({"--programs", "3", "--upgrade-exe", launcher, "--launcher-version", "9.2.0.1", "--forced-upgrade", "第二轮"});
    ChengFengPeiZhiLei parsed;
    parsed.ParseConfigText(TextFromUtf8(Fetch(server.Url(kDemoUtf8CataloguePath)).body));
    parsed.currentSection = u"匣舟";
    EXPECT_EQ(parsed.GetConfigText(u"最新版本", {}), u"9.2.0.1");
    EXPECT_EQ(parsed.GetConfigText(u"强制升级", {}), u"第二轮");

    // The upgrade address comes from the catalogue, the way the launcher would take it.
    const Fetched upgrade = Fetch(Utf8FromText(parsed.GetConfigText(u"下载地址", {})));
    ASSERT_EQ(upgrade.status, 200);
    const CWString target = folder.Join(u"升级目录");
    CWString error;
    ASSERT_TRUE(Extract(upgrade.body, folder, target, error)) << Utf8FromText(error);
    ByteBuffer original, unpacked, marker;
    ASSERT_TRUE(FsReadFile(PathFromNative(launcher), original));
    ASSERT_TRUE(FsReadFile(target + u"/" + kDemoLauncherFileName, unpacked));
    EXPECT_TRUE(unpacked == original);
    struct stat status {};
    ASSERT_EQ(::stat(NativePath(target + u"/" + kDemoLauncherFileName).c_str(), &status), 0);
    // The owner's execute bit survives packing and extraction.
    EXPECT_TRUE(status.st_mode & S_IXUSR) << "the new launcher stays executable";
    ASSERT_TRUE(FsReadFile(target + u"/" + kDemoUpgradeMarkerName, marker));
    EXPECT_EQ(marker.ToStdString(), DemoUpgradeMarkerText(u"9.2.0.1"));
}

TEST_F(DemoServerTest, NewsFilesAndMissingUpgrade)
{
    // A news text starting with ** is served byte for byte.
    StartServer({"--programs", "3", "--news-text", "**今日推荐"});
    const Fetched icon = Fetch(server.Url(kDemoNewsIconPath));
    EXPECT_EQ(icon.status, 200);
    EXPECT_NE(icon.body.find("</svg>"), std::string::npos);
    EXPECT_EQ(Fetch(server.Url(kDemoNewsTextPath)).body, "**今日推荐");
    EXPECT_EQ(Fetch(server.Url(kDemoUpgradePath)).status, 404) << "no upgrade without --upgrade-exe";

    DemoServerProcess emptyNews;
    // An empty switch value is accepted and gives an empty body with an explicit Content-Length:
    // 0, not a chunked one.
    ASSERT_TRUE(emptyNews.Start({"--programs", "3", "--news-text", ""}));
    const Fetched empty = Fetch(emptyNews.Url(kDemoNewsTextPath));
    EXPECT_EQ(empty.code, CURLE_OK);
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.empty());
    EXPECT_NE(empty.headers.find("Content-Length: 0"), std::string::npos) << empty.headers;
    EXPECT_EQ(emptyNews.Stop(), 0);
}

// A test that dies (killed, or halted by a sanitizer) must not leave its server running: the
// server would keep the test run's output open and the run would wait for it.
TEST_F(DemoServerTest, TheServerEndsWithTheProcessThatStartedIt)
{
    int portPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    // The child starts the server and leaves; the parent then checks that the server goes away
    // without being stopped.
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    // In the child, which keeps only the pipe's write end and sends -1 when the server did not
    // start.
    if (starter == 0) {
        ::close(portPipe[0]);
        DemoServerProcess orphan;
        const int port = orphan.Start({}) ? orphan.Port() : -1;
        // Once the port is sent, _exit ends the child without running destructors, so `orphan`
        // never stops its server.
        [[maybe_unused]] const ssize_t written = ::write(portPipe[1], &port, sizeof port);
        ::_exit(0); // ends without stopping its server
    }
    ::close(portPipe[1]);
    int port = -1;
    // The parent closed its write end first, so a child that dies before writing makes read return
    // 0 instead of blocking.
    ASSERT_EQ(::read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(portPipe[0]);
    ASSERT_GT(port, 0) << "the starter could not start a server";
    int status = 0;
    // Reaping the child makes sure it has ended before the polling starts.
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + kDemoCataloguePath;
    // Fetches are retried every 20 ms for up to 60 seconds; only a refused connection counts as
    // the server being gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    CURLcode code = CURLE_OK;
    // A fetch under way when the server is killed ends in a receive error; the next is refused.
    while ((code = Fetch(url).code) != CURLE_COULDNT_CONNECT && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(code, CURLE_COULDNT_CONNECT) << "the server outlived the process that started it";
}

namespace {

int PortOf(int socket, int (*name)(int, sockaddr*, socklen_t*))
{
    // Fills an IPv4 address using getsockname or getpeername, whichever is passed in. A failed
    // call, such as on a descriptor that is not a socket, or any other address family gives -1.
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (name(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET)
        return -1;
    return ntohs(address.sin_port);
}

// This process's socket connected from `localPort` to `peerPort`; -1 when there is none.
int SocketBetween(int localPort, int peerPort)
{
    // Lists /proc/self/fd, which finds the server's accepted socket only because the server runs
    // inside this process; if the listing fails, the loop sees no entries and the result is -1.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (PortOf(fd, ::getsockname) == localPort && PortOf(fd, ::getpeername) == peerPort)
            return fd;
    }
    return -1;
}

} // namespace

// A reply goes out in two writes, its headers and then its body. Were the server's connections
// to hold back a small write until the one before is acknowledged (Nagle), each request on a
// kept-alive connection would wait for the client's delayed acknowledgement, tens of
// milliseconds, which a client that sends "Connection: close" never pays.
TEST(DemoServerConnectionTest, AcceptedConnectionsSendEachWriteAtOnce)
{
    DemoServerOptions options;
    options.settings.programCount = 1;
    // So the server's socket still exists when it is looked up below.
    options.stallPaths = {kDemoNewsTextPath}; // the server holds the connection open
    DemoServer demo(options);
    // The server runs in this process, which SocketBetween needs in order to see the server's
    // socket.
    ASSERT_TRUE(demo.Bind()) << demo.ErrorText();
    ASSERT_TRUE(demo.Start());

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(demo.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = std::string("GET ") + kDemoNewsTextPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE.
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The headers show that the server accepted the connection and is answering on it.
    std::string headers;
    char block[512];
    // Reads until the empty line that ends the headers, waiting up to 60 seconds for each block.
    while (headers.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{client, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 60000), 1) << "no headers came";
        const ssize_t count = ::recv(client, block, sizeof block, 0);
        ASSERT_GT(count, 0) << "the server closed the connection";
        headers.append(block, static_cast<size_t>(count));
    }
    EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u) << headers;

    // The server's end has the server's port as its own and the client's local port as its peer.
    const int accepted = SocketBetween(demo.Port(), PortOf(client, ::getsockname));
    ASSERT_GE(accepted, 0) << "the server's end of the connection was not found";
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0) << "the server's connections delay small writes";
    ::close(client);
    demo.Stop();
}
