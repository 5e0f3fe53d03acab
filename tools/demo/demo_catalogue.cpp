/*
 * Builds a demo software catalogue from settings and turns it into catalogue text, code-page bytes
 * and RAR5 archives, together with an archive for each program and an upgrade archive for the
 * launcher. MakeDemoCatalogue draws every program's kind, name, tags, version and addresses from
 * one DemoRandom seeded with settings.seed, in a fixed order. Changing the number or order of
 * draws therefore changes every program after it. Program archives add a generated PE executable
 * with icon and version data, optional filler files and random padding. The padding has its own
 * seed from ProgramSeed, so it does not depend on the catalogue's draws. DemoArchiveOf is the
 * single place where file lists become RAR5 bytes.
 */
#include "tools/demo/demo_catalogue.h"

#include "tests/support/pe_writer.h"
#include "tests/support/rar_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace {

// splitmix64: the same numbers on every compiler and library, unlike the standard distributions.
class DemoRandom {
public:
    // The same seed always gives the same sequence, which keeps a catalogue reproducible for a
    // given DemoSettings::seed.
    explicit DemoRandom(uint64_t seed) : state(seed) {}
    uint64_t Next()
    {
        // The state advances by a fixed step on every call, and only the returned copy is mixed;
        // the state itself is never scrambled.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. count-1.
    size_t Below(size_t count) { return static_cast<size_t>(Next() % count); }
    // Works for both std::array and std::vector through std::size, using one draw per pick.
    template <typename List>
    const auto& Pick(const List& list) { return list[Below(std::size(list))]; }

private:
    uint64_t state;
};

// A tag names the group, and the subjects are the words whose presence in a generated name places
// it in that group.
struct DemoGroup {
    const char16_t* tag;
    std::vector<const char16_t*> subjects;
};

// Built once on first use; its order also fixes the order of the group tags in the catalogue's tag
// list.
const std::vector<DemoGroup>& Groups()
{
    static const std::vector<DemoGroup> groups = {
        {u"图片工具", {u"图片", u"照片", u"截图", u"图标", u"水印", u"证件照", u"GIF"}},
        {u"影音工具", {u"视频", u"音频", u"字幕", u"音乐", u"MP3", u"MP4"}},
        {u"办公文档", {u"文档", u"表格", u"文本", u"电子书", u"发票", u"简历", u"PDF", u"Word", u"Excel"}},
        {u"网络工具", {u"网页", u"链接", u"二维码", u"邮件", u"网址"}},
        {u"站长工具", {u"文章", u"标题", u"关键词", u"站点文章", u"外链"}},
        {u"系统工具", {u"文件", u"文件夹", u"屏幕", u"剪贴板", u"快捷键", u"窗口", u"磁盘", u"进程"}},
    };
    return groups;
}

// Three of the nine entries are empty, so about one name in three has no adverb.
constexpr std::array kAdverbs = {u"", u"", u"", u"批量", u"智能", u"一键", u"快速", u"自动", u"极速"};
constexpr std::array kTools = {u"压缩器", u"转换器", u"重命名器", u"助手",   u"整理器", u"提取器", u"合并器",
                               u"下载器", u"编辑器", u"监控器",   u"分割器", u"去重器", u"生成器", u"同步器",
                               u"采集器", u"备份器", u"查找器",   u"清理器", u"管理器", u"替换器"};
constexpr std::array kGames = {u"连连看", u"俄罗斯方块", u"扫雷",     u"五子棋", u"贪吃蛇", u"数独",
                               u"消消乐", u"推箱子",     u"中国象棋", u"围棋",   u"斗地主", u"拼图"};
constexpr char16_t kGameTag[] = u"休闲游戏";
constexpr char16_t kFreeTag[] = u"免费软件";
constexpr char16_t kPopularTag[] = u"热门";
constexpr char16_t kNewTag[] = u"新品";
constexpr char16_t kX64Tag[] = u"64位";

// Columns the name takes on screen: Chinese characters are about twice as wide as ASCII.
size_t DisplayWidth(CWConstString name)
{
    size_t width = 0;
    // Counts UTF-16 units, not characters: "GIF压缩器" gives 3 + 3×2 = 9 columns.
    for (const char16_t unit : name)
        width += unit < 0x80 ? 1 : 2;
    return width;
}

CWString Digits3(int number)
{
    CWString text = TextFromInteger(number);
    // Pads to at least three digits: 7 becomes "007", while 1234 stays "1234".
    while (text.size() < 3)
        text.insert(text.begin(), u'0');
    return text;
}

// A name not taken yet; after a few tries a number makes it unique, so that any count works.
CWString UniqueName(std::set<CWString>& taken, DemoRandom& random, int index, bool game)
{
    CWString name;
    // Every attempt consumes draws, so collisions shift all later random values; with only twelve
    // game names, later games run out of tries.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (game) {
            name = random.Pick(kGames);
        } else {
            // The group is drawn first and then a subject within it, so each group is equally
            // likely whatever its number of subjects.
            const DemoGroup& group = Groups()[random.Below(Groups().size())];
            name = CWString(random.Pick(kAdverbs)) + random.Pick(group.subjects) + random.Pick(kTools);
        }
        if (taken.insert(name).second)
            return name;
    }
    // The last name drawn gets index + 1 appended: the 41st program drawing "数独" after 20
    // collisions becomes "数独41".
    name += TextFromInteger(index + 1);
    taken.insert(name);
    return name;
}

// The group of a generated name: the group whose subject it contains (games have their own).
CWString GroupOf(CWConstString name, bool game)
{
    if (game)
        return kGameTag;
    // The longest subject wins, so that "站点文章" is not taken for "文章".
    CWString best;
    CWString bestTag;
    // Ties keep the first subject found in Groups() order, and a name containing no subject gets
    // an empty tag.
    for (const DemoGroup& group : Groups())
        for (const char16_t* subject : group.subjects)
            if (name.find(subject) != CWConstString::npos && CWConstString(subject).size() > best.size()) {
                best = subject;
                bestTag = group.tag;
            }
    return bestTag;
}

CWString VersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision)
{
    return TextFromInteger(major) + u"." + TextFromInteger(minor) + u"." + TextFromInteger(build) + u"." +
           TextFromInteger(revision);
}

uint64_t ProgramSeed(const DemoCatalogue& catalogue, const DemoProgram& program)
{
    // Mixes the seed and the program index through one Next, so each program's padding differs and
    // stays the same when other programs change.
    return DemoRandom(catalogue.settings.seed * 1000003ull + static_cast<uint64_t>(program.index)).Next();
}

// A 32-bit DIB icon image (info header, bottom-up BGRA pixels, AND mask): a coloured square with a
// white bar, transparent corners.
ByteBuffer IconDib(int size, uint32_t colour)
{
    ByteBuffer dib;
    // Writes little-endian; byte positions past the eighth are zero, which lets le(0, 16) emit
    // sixteen zero bytes.
    const auto le = [&dib](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0); // wider fields are zero-extended
    };
    // BITMAPINFOHEADER: header size, width, doubled height, one plane, 32 bits, no compression and
    // image size, followed by zero resolution and palette fields.
    le(40, 4);
    le(size, 4);
    le(size * 2, 4); // the colour image and the mask
    le(1, 2);
    le(32, 2);
    le(0, 4);
    le(size * size * 4, 4);
    le(0, 16);
    // For size 32 the margin is 2 and the diagonal corner cut is 4.
    const int margin = size / 16, corner = size / 8;
    for (int row = size - 1; row >= 0; --row) {
        for (int column = 0; column < size; ++column) {
            // x and y are distances from the nearest edge, so the square is mirrored on both axes
            // (the bar's rows aside).
            const int x = std::min(column, size - 1 - column), y = std::min(row, size - 1 - row);
            // The corner test removes a triangle at each corner: at size 32, pixel x = 2, y = 2
            // gives 0 + 0 < 4 and stays transparent.
            const bool inside = x >= margin && y >= margin && (x - margin) + (y - margin) >= corner;
            const bool bar = inside && row >= size * 2 / 5 && row < size * 3 / 5 && x >= size / 4;
            // Outside pixels are zero, fully transparent; inside pixels are forced to opaque alpha
            // over the given RGB.
            const uint32_t pixel = !inside ? 0 : bar ? 0xFFFFFFFFu : (0xFF000000u | colour);
            le(pixel, 4);
        }
    }
    // Mask rows are padded to 32-bit words (4 bytes at size 32, 8 at size 64); they are left all
    // zero so the alpha channel decides transparency.
    const int maskRow = (size + 31) / 32 * 4;
    dib.resize(dib.size() + static_cast<size_t>(maskRow * size), 0);
    return dib;
}

ByteBuffer ProgramIcon(int index)
{
    constexpr std::array<uint32_t, 8> colours = {0x2B7BD8, 0xD8632B, 0x2BA84A, 0x8E44AD, 0xC0392B, 0x16A085, 0xD4A017, 0x34495E};
    // Colours repeat every eight programs.
    const uint32_t colour = colours[static_cast<size_t>(index) % colours.size()];
    // Two images, 32 and 64 pixels square, both 32-bit.
    return WriteIcoFile({{32, 32, 32, IconDib(32, colour)}, {64, 64, 32, IconDib(64, colour)}});
}

ByteBuffer ProgramExecutable(const DemoProgram& program, bool x64)
{
    PeImageSpec spec;
    spec.is64Bit = x64;
    spec.version = SimpleVersionSpec({{u"CompanyName", u"澄枫工作室"},
                                      {u"FileDescription", program.name},
                                      {u"FileVersion", program.version},
                                      {u"ProductName", program.name},
                                      {u"ProductVersion", program.version},
                                      {u"OriginalFilename", program.name + u".exe"}});
    spec.iconFile = ProgramIcon(program.index);
    spec.withEntryPoint = true;
    return WritePeImage(spec);
}

ByteBuffer PaddingBytes(uint64_t seed, uint64_t count)
{
    DemoRandom random(seed);
    ByteBuffer bytes(static_cast<size_t>(count));
    // Each Next value supplies eight bytes, lowest first; the final value is cut short when count
    // is not a multiple of 8, and a count of 0 gives an empty buffer.
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const uint64_t value = random.Next();
        for (size_t k = 0; k < 8 && i + k < bytes.size(); ++k)
            bytes[i + k] = static_cast<uint8_t>(value >> (8 * k));
    }
    return bytes;
}

void AppendLine(CWString& text, CWConstString line)
{
    text += line;
    text += u"\r\n";
}

void AppendEntry(CWString& text, CWConstString key, CWConstString value)
{
    text += key;
    text += u"=";
    AppendLine(text, value);
}

CWString JoinTags(const std::vector<CWString>& tags)
{
    CWString joined;
    // An empty list gives an empty string; there is no trailing comma.
    for (const CWString& tag : tags)
        joined += (joined.empty() ? u"" : u",") + tag;
    return joined;
}

} // namespace

std::string PercentEncoded(std::string_view utf8)
{
    // Keeps ASCII letters, digits and "-_.~" and encodes every other byte as an uppercase %XX, so
    // "a b" becomes "a%20b", and each byte of a multibyte UTF-8 character gets its own triple.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

DemoCatalogue MakeDemoCatalogue(const DemoSettings& settings)
{
    DemoCatalogue catalogue;
    catalogue.settings = settings;
    DemoRandom random(settings.seed);
    std::set<CWString> taken;
    std::set<CWString> usedTags;
    const CWString base = TextFromUtf8(settings.baseUrl);
    for (int index = 0; index < settings.programCount; ++index) {
        DemoProgram program;
        program.index = index;
        // Out of 100: 0–5 make a game (type 2, 6%), 6–15 a free program (type 1, 10%), and the
        // rest ordinary programs (type 0).
        const size_t kind = random.Below(100);
        program.type = kind < 6 ? 2 : kind < 16 ? 1 : 0;
        const CWString shortName = UniqueName(taken, random, index, program.type == 2);
        program.name = kDemoNamePrefix + shortName;
        // Measured without kDemoNamePrefix; on equal widths the earlier name stays.
        if (DisplayWidth(shortName) > DisplayWidth(catalogue.longestName))
            catalogue.longestName = shortName;
        program.group = GroupOf(shortName, program.type == 2);
        program.tags.push_back(program.group);
        if (program.type == 1)
            program.tags.push_back(kFreeTag);
        // About one program in five is tagged popular, and one in ten new.
        if (random.Below(5) == 0)
            program.tags.push_back(kPopularTag);
        if (random.Below(10) == 0)
            program.tags.push_back(kNewTag);

        const auto major = static_cast<uint32_t>(1 + random.Below(3)), minor = static_cast<uint32_t>(random.Below(40));
        const auto build = static_cast<uint32_t>(random.Below(10)), revision = static_cast<uint32_t>(random.Below(100));
        // The version numbers are drawn whether or not settings.newer is set, so toggling it
        // changes only the build of even-indexed programs and leaves every other draw alone.
        program.raisedWhenNewer = index % 2 == 0;
        program.version = VersionText(major, minor, build + (settings.newer && program.raisedWhenNewer ? 1 : 0), revision);

        // Homepage and tutorial pages are numbered from 001; about seven programs in ten get a
        // tutorial address.
        const CWString number = Digits3(index + 1);
        program.homepage = base + u"/home/" + number + u".html";
        if (random.Below(10) < 7)
            program.tutorial = base + u"/video/" + number + u".html";

        // The archive path keeps the raw UTF-8 name for the server side, while the download
        // address carries the percent-encoded form.
        const std::string encoded = PercentEncoded(Utf8FromText(program.name));
        program.archivePath = "/soft/" + Utf8FromText(program.name) + ".rar";
        program.downloadAddress = base + u"/soft/" + TextFromUtf8(encoded) + u".rar";
        // A quarter of the ordinary programs also come for 64-bit Windows, half of them with an
        // address relative to the 32-bit one.
        if (program.type == 0 && random.Below(4) == 0) {
            program.tags.push_back(kX64Tag);
            if (random.Below(2) == 0) {
                // The relative form is only the file name, which resolves against the 32-bit
                // address's /soft/ folder and matches x64ArchivePath.
                program.x64Address = TextFromUtf8(encoded) + u"64.rar";
                program.x64ArchivePath = "/soft/" + Utf8FromText(program.name) + "64.rar";
            } else {
                program.x64Address = base + u"/soft/x64/" + TextFromUtf8(encoded) + u"64.rar";
                program.x64ArchivePath = "/soft/x64/" + Utf8FromText(program.name) + "64.rar";
            }
        }
        usedTags.insert(program.tags.begin(), program.tags.end());
        catalogue.programs.push_back(std::move(program));
    }
    // Tags appear in a fixed order (the groups, then game, free, popular, new, 64-bit), and only
    // those that some program carries are kept.
    std::vector<CWString> tagOrder;
    for (const DemoGroup& group : Groups())
        tagOrder.push_back(group.tag);
    for (const char16_t* tag : {kGameTag, kFreeTag, kPopularTag, kNewTag, kX64Tag})
        tagOrder.push_back(tag);
    for (const CWString& tag : tagOrder)
        if (usedTags.count(tag))
            catalogue.tags.push_back(tag);
    return catalogue;
}

CWString DemoCatalogueText(const DemoCatalogue& catalogue)
{
    const DemoSettings& settings = catalogue.settings;
    const CWString base = TextFromUtf8(settings.baseUrl);
    CWString text;
    // Lines end in CRLF; the header section comes first, then each program's section after a blank
    // line, and empty values are still written as "key=".
    AppendLine(text, u"[匣舟]");
    AppendEntry(text, u"最新版本", settings.launcherVersion);
    AppendEntry(text, u"升级线程数", TextFromInteger(settings.threadLimit));
    AppendEntry(text, u"最长软件名称", catalogue.longestName);
    AppendEntry(text, u"标签", JoinTags(catalogue.tags));
    AppendEntry(text, u"允许代理升级", u"是");
    AppendEntry(text, u"允许选择", settings.askBeforeUpgrade ? u"是" : u"否");
    AppendEntry(text, u"失败打开地址", base + TextFromUtf8(kDemoUpgradeFailurePath));
    AppendEntry(text, u"下载地址", base + TextFromUtf8(kDemoUpgradePath));
    AppendEntry(text, u"强制升级", settings.forcedUpgrade);
    for (const DemoProgram& program : catalogue.programs) {
        AppendLine(text, u"");
        AppendLine(text, u"[" + program.name + u"]");
        AppendEntry(text, u"软件类型", TextFromInteger(program.type));
        AppendEntry(text, u"下载地址", program.downloadAddress);
        AppendEntry(text, u"X64下载地址", program.x64Address);
        AppendEntry(text, u"最新版本", program.version);
        AppendEntry(text, u"软件主页", program.homepage);
        AppendEntry(text, u"视频教程", program.tutorial);
        AppendEntry(text, u"标签", JoinTags(program.tags));
    }
    return text;
}

ByteBuffer DemoCatalogueFileBytes(const DemoCatalogue& catalogue)
{
    return SystemCodePageBytesFromText(DemoCatalogueText(catalogue));
}

ByteBuffer DemoCatalogueArchive(const DemoCatalogue& catalogue)
{
    // The catalogue archive holds one file, box.txt, in the system code page.
    return DemoArchiveOf({{u"box.txt", DemoCatalogueFileBytes(catalogue)}});
}

const DemoProgram* FindDemoProgram(const DemoCatalogue& catalogue, CWConstString name)
{
    for (const DemoProgram& program : catalogue.programs)
        if (program.name == name || CWConstString(program.name).substr(CWConstString(kDemoNamePrefix).size()) == name)
            return &program;
    return nullptr;
}

std::vector<DemoFile> DemoProgramFiles(const DemoCatalogue& catalogue, const DemoProgram& program, bool x64)
{
    const CWString folder = program.FolderName(x64);
    std::vector<DemoFile> files;
    // The folder entry comes first and is marked as a folder with no bytes.
    files.push_back({folder, {}, true});
    files.push_back({folder + u"/" + program.name + u".exe", ProgramExecutable(program, x64)});
    const CWString notes = program.name + u"\r\n版本：" + program.version + u"\r\n" +
                           (x64 ? u"适用于 64 位 Windows。" : u"适用于 32 位和 64 位 Windows。") + u"\r\n";
    files.push_back({folder + u"/使用说明.txt", SystemCodePageBytesFromText(notes)});
    if (catalogue.settings.manyFiles > 0) {
        files.push_back({folder + u"/数据", {}, true});
        const std::string version = Utf8FromText(program.version);
        // Each filler file contains only the version text.
        for (int i = 0; i < catalogue.settings.manyFiles; ++i)
            files.push_back({folder + u"/数据/" + TextFromInteger(i) + u".dat", ByteBuffer(std::string_view(version))});
    }
    const uint64_t wanted = catalogue.settings.archiveSize;
    if (wanted > 0) {
        // The padding's own header takes well under 128 bytes.
        const uint64_t without = DemoArchiveOf(files).size() + 128;
        if (wanted > without)
            files.push_back({folder + u"/data.bin", PaddingBytes(ProgramSeed(catalogue, program) ^ (x64 ? 64 : 0), wanted - without)});
    }
    return files;
}

ByteBuffer DemoProgramArchive(const DemoCatalogue& catalogue, const DemoProgram& program, bool x64, bool escaping)
{
    std::vector<DemoFile> files = DemoProgramFiles(catalogue, program, x64);
    if (escaping)
        files.push_back({u"../demo-escape.txt", ByteBuffer(std::string_view("outside the launcher's folder\n"))});
    return DemoArchiveOf(std::move(files));
}

std::string DemoUpgradeMarkerText(CWConstString version) { return "version=" + Utf8FromText(version) + "\n"; }

std::vector<DemoFile> DemoUpgradeFiles(const ByteBuffer& launcherExecutable, CWConstString version)
{
    // The launcher gets Unix mode 0755; the marker file keeps the default mode.
    return {{kDemoLauncherFileName, launcherExecutable, false, 0755},
            {kDemoUpgradeMarkerName, ByteBuffer(std::string_view(DemoUpgradeMarkerText(version)))}};
}

ByteBuffer DemoUpgradeArchive(const ByteBuffer& launcherExecutable, CWConstString version)
{
    return DemoArchiveOf(DemoUpgradeFiles(launcherExecutable, version));
}

std::string DemoNewsIconSvg()
{
    // A fixed 55×55 icon, the same on every call.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"55\" height=\"55\" viewBox=\"0 0 55 55\">"
           "<rect x=\"3\" y=\"3\" width=\"49\" height=\"49\" rx=\"10\" fill=\"#E8542E\"/>"
           "<path d=\"M14 38V17h5l12 14V17h5v21h-5L19 24v14z\" fill=\"#FFFFFF\"/>"
           "<circle cx=\"45\" cy=\"10\" r=\"6\" fill=\"#FFD23F\"/></svg>\n";
}

std::string DemoNewsTextDefault() { return "*\n本周新增 3 款软件，另有 12 款软件升级。"; }

ByteBuffer DemoArchiveOf(std::vector<DemoFile> files)
{
    // Takes the list by value and moves each file's bytes into its entry, so callers passing an
    // lvalue keep their own copy.
    std::vector<RarEntry> entries;
    for (DemoFile& file : files) {
        RarEntry entry;
        entry.path = file.path;
        entry.bytes = std::move(file.bytes);
        entry.isFolder = file.isFolder;
        entry.unixMode = file.unixMode;
        entries.push_back(std::move(entry));
    }
    return WriteRarArchive(entries, RarFormat::Rar5);
}
