#pragma once
// The demo catalogue: about a hundred made-up programs of the maker, with Chinese names, groups,
// tags and versions, and everything the launcher fetches for them (the catalogue text and its
// archive, one archive per program and variant, the launcher's upgrade archive, the news files).
// Everything is derived from the settings alone, so two runs with the same settings give the same
// bytes; tests build the same catalogue in-process to check what the launcher unpacked.
//
// Names: a program's catalogue section is "澄枫·" + a name; the section name is also the folder
// the program lives in ("64" appended for the 64-bit variant) and, with ".exe", the executable
// inside that folder. The archive of a variant holds that folder with the executable.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char16_t kDemoNamePrefix[] = u"澄枫·";
// The launcher's own file in the upgrade archive, and the marker file beside it.
inline constexpr char16_t kDemoLauncherFileName[] = u"澄枫·软件匣舟";
inline constexpr char16_t kDemoUpgradeMarkerName[] = u"upgrade-marker.txt";

// URL paths the server answers (UTF-8, as decoded from the request line).
inline constexpr char kDemoCataloguePath[] = "/box/box.rar";
inline constexpr char kDemoTextCataloguePath[] = "/box/box.txt";     // GBK text, charset=GBK
inline constexpr char kDemoUtf8CataloguePath[] = "/box/box-utf8.txt"; // UTF-8 text, charset=utf-8
inline constexpr char kDemoUpgradePath[] = "/box/upgrade.rar";
inline constexpr char kDemoUpgradeFailurePath[] = "/box/fail.html";
inline constexpr char kDemoNewsIconPath[] = "/NewsInfo/icon.svg";
inline constexpr char kDemoNewsTextPath[] = "/NewsInfo/icon.txt";

struct DemoSettings {
    uint64_t seed = 1;
    int programCount = 100;
    // Each program archive is padded with a file of made-up bytes to about this size; 0: no padding.
    uint64_t archiveSize = 0;
    // Each program archive also holds this many small files in a folder "数据" of the program's
    // folder (a program of many files takes a while to move into place).
    int manyFiles = 0;
    // Some programs (about half, see DemoProgram::raisedWhenNewer) get a higher latest version,
    // and their archives carry that version.
    bool newer = false;
    // Addresses in the catalogue start with this ("http://127.0.0.1:8080"), without a final "/".
    std::string baseUrl = "http://127.0.0.1";
    // The launcher section.
    CWString launcherVersion = u"1.0.0.0";
    int threadLimit = 3;       // 升级线程数
    bool askBeforeUpgrade = false; // 允许选择 "是" instead of "否"
    CWString forcedUpgrade;    // 强制升级
};

struct DemoProgram {
    int index = 0;             // position in the catalogue, from 0
    CWString name;             // "澄枫·" + name: section, folder and executable name
    int type = 0;              // 软件类型: 0 ordinary, 1 free program, 2 mini game
    CWString group;            // the first of the tags
    std::vector<CWString> tags;
    CWString version;          // 最新版本, raised already when the settings ask for newer
    bool raisedWhenNewer = false;
    CWString homepage;         // 软件主页
    CWString tutorial;         // 视频教程, empty for some programs
    CWString downloadAddress;  // 下载地址 as written in the catalogue
    CWString x64Address;       // X64下载地址 as written: empty, relative (a file name) or absolute
    // The URL paths of the archives, decoded; x64ArchivePath is empty without a 64-bit variant.
    std::string archivePath;
    std::string x64ArchivePath;

    bool HasX64() const { return !x64ArchivePath.empty(); }
    // The folder the variant's archive unpacks to: the name, with "64" for the 64-bit variant.
    CWString FolderName(bool x64) const { return x64 ? name + u"64" : name; }
};

struct DemoCatalogue {
    DemoSettings settings;
    std::vector<DemoProgram> programs;
    std::vector<CWString> tags; // the launcher section's 标签, in order
    CWString longestName;       // 最长软件名称: the longest name without "澄枫·"
};

// One file or folder of an archive, relative to the launcher's folder, "/" between the parts.
struct DemoFile {
    CWString path;
    ByteBuffer bytes;
    bool isFolder = false;
    uint32_t unixMode = 0; // non-zero: kept as a Unix file with these permission bits
};

DemoCatalogue MakeDemoCatalogue(const DemoSettings& settings);

// The catalogue text ("\r\n" line ends): the launcher section "匣舟", then one section per program.
CWString DemoCatalogueText(const DemoCatalogue& catalogue);
// The text in the system code page (GBK), as box.txt holds it.
ByteBuffer DemoCatalogueFileBytes(const DemoCatalogue& catalogue);
// A stored RAR archive holding box.txt.
ByteBuffer DemoCatalogueArchive(const DemoCatalogue& catalogue);

// A program by section name, or by the name without "澄枫·"; nullptr when there is none.
const DemoProgram* FindDemoProgram(const DemoCatalogue& catalogue, CWConstString name);

// What the variant's archive unpacks to: its folder, the executable (a Windows program with the
// version, a Chinese version string table, an icon group and an entry point), a short text file
// and, when the settings ask for a size, a padding file "data.bin".
std::vector<DemoFile> DemoProgramFiles(const DemoCatalogue& catalogue, const DemoProgram& program, bool x64);
// The stored RAR archive (RAR 5, UTF-8 names) of those files. With `escaping`, one more entry
// is appended last whose path leaves the launcher's folder ("../demo-escape.txt").
ByteBuffer DemoProgramArchive(const DemoCatalogue& catalogue, const DemoProgram& program, bool x64, bool escaping = false);

// The launcher's upgrade: the launcher's executable under kDemoLauncherFileName (mode 0755) and
// the marker file, whose text is DemoUpgradeMarkerText(version).
std::vector<DemoFile> DemoUpgradeFiles(const ByteBuffer& launcherExecutable, CWConstString version);
ByteBuffer DemoUpgradeArchive(const ByteBuffer& launcherExecutable, CWConstString version);
std::string DemoUpgradeMarkerText(CWConstString version);

// The news files: an SVG picture and the default tip (a "*" tip appended to the built-in one).
std::string DemoNewsIconSvg();
std::string DemoNewsTextDefault();

// Stored RAR (RAR 5) of files made by the functions above.
ByteBuffer DemoArchiveOf(std::vector<DemoFile> files);

// "%E6%BE%84..." for the bytes of a UTF-8 path part; unreserved ASCII stays.
std::string PercentEncoded(std::string_view utf8);
