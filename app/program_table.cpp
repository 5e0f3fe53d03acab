// BuildSoftwareTable: the catalogue turned into the program table (a full build), or one record
// rebuilt after a download or a deletion (a refresh).

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/maker_hosts.h"
#include "app/program_directory.h"
#include "app/version_compare.h"
#include "commandset/path_commands.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "framework/ui/dpi.h"
#include "framework/ui/message_box.h"
#include "framework/core/clock.h"
#include "framework/ui/messages.h"

#include <algorithm>

namespace {
constexpr char16_t kLauncherSection[] = u"匣舟";
constexpr char16_t kProgramSectionMark[] = u"澄枫·";
constexpr char16_t kYes[] = u"是";
constexpr uint64_t kDispatchIntervalMs = 15;

// Resolves X64下载地址: an address not starting with "http" is relative to the folder of 下载地址.
CWString ResolveX64Address(const CWString& x64Address, const CWString& downloadAddress)
{
    if (x64Address.empty() || EqualsIgnoreAsciiCase(CWConstString(x64Address).substr(0, 4), u"http"))
        return x64Address;
    return GetParentPath(downloadAddress, true) + u"/" + x64Address;
}
} // namespace

bool IsUsableProgramName(CWConstString name)
{
    if (!IsSingleName(name))
        return false;
    return std::none_of(name.begin(), name.end(), [](char16_t unit) { return unit < 0x20 || unit == 0x7F; });
}

WenBenShuZuLei ZhuChuangKouLei::SplitTags(const CWString& text)
{
    WenBenShuZuLei tags;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u',', start);
        if (end == CWString::npos)
            end = text.size();
        CWString part = text.substr(start, end - start);
        TrimText(part);
        if (!part.empty())
            tags.push_back(part);
        start = end + 1;
    }
    return tags;
}

void ZhuChuangKouLei::BuildSoftwareTable(int32_t index, bool refresh)
{
    TakeListPictures(); // the placeholder stands for missing programs
    if (index < 0)
        BuildWholeTable(refresh);
    else if (index < static_cast<int32_t>(programTable.size()))
        RefreshRecord(index, refresh);
}

void ZhuChuangKouLei::OfferLauncherUpgrade()
{
    const CWString question = u"软件匣舟已经有新版本了，是否开始升级？\r\n\r\n当前版本：" + launcherRecord.localVersion
                            + u"\r\n最新版本：" + launcherRecord.latestVersion;
    if (Catalogue.GetConfigText(u"允许选择", u"") == kYes
        && ShowMessageBox(nullptr, question, u"信息:", kMbIconQuestion | kMbYesNo) != kIdYes)
        return;
    StartSelfUpgrade(Catalogue.GetConfigText(u"下载地址", u""), Catalogue.GetConfigText(u"失败打开地址", u""), banner.homepageAddress);
}

void ZhuChuangKouLei::BuildWholeTable(bool refresh)
{
    // The build dispatches messages (through the upgrade question, and between records): the
    // busy mark refuses what would change the table meanwhile (download starts, update checks,
    // sorts, record rebuilds, a second build).
    if (tableBuilding != 0)
        return;
    tableBuilding = 1;
    // The launcher's own section.
    Catalogue.currentSection = kLauncherSection;
    launcherRecord.latestVersion = Catalogue.GetConfigText(u"最新版本", u"");
    const CWString launcherPath = ProgramDirectoryText() + ProgramFileName();
    launcherRecord.localVersion = GetCachedVersion(launcherPath, CheckFileTime(launcherPath));
    // This system's executable carries no version resource: its version is the built-in one.
    if (launcherRecord.localVersion.empty() || launcherRecord.localVersion == kNotDownloadedVersion
        || launcherRecord.localVersion == kUnknownVersion)
        launcherRecord.localVersion = kLauncherVersionText;
    checkedPath.clear();
    downloadThreadLimit = Catalogue.GetConfigInt(u"升级线程数", 1);
    const CWString sampleName = Catalogue.GetConfigText(u"最长软件名称", u"站点文章批量同步器");
    const CWString prefix = IsBrandedBuild() ? BrandName + u"·" : CWString(kProgramSectionMark);
    const CWString& font = ListBufferSurface.GetControlFont();
    nameColumnWidth = MeasureTextWidth(ListBufferSurface, prefix + sampleName, font);
    // A sample name wider than the screen gives no wider column: a row never needs more width
    // than the window can have.
    if (const int screenWidth = GetPrimaryScreenSize().width; screenWidth > 0)
        nameColumnWidth = std::min(nameColumnWidth, screenWidth);
    versionColumnWidth = MeasureTextWidth(ListBufferSurface, u"1.51.0.0", font);
    statusColumnWidth = versionColumnWidth + MeasureTextWidth(ListBufferSurface, u"升级 ", font);
    launcherRecord.tags = SplitTags(Catalogue.GetConfigText(u"标签", u""));
    tagButton.SetControlVisible(!launcherRecord.tags.empty());
    downloadThreadLimit = std::clamp(downloadThreadLimit, 1, 5);
    downloads.SetLimit(downloadThreadLimit);
    if (catalogueFetchTried == 1 && CompareDottedVersions(launcherRecord.localVersion, launcherRecord.latestVersion) == kUpdateAvailable
        && (!IsBrandedBuild() || Catalogue.GetConfigText(u"允许代理升级", u"") == kYes))
        OfferLauncherUpgrade();

    // One record per program section, in catalogue order.
    Catalogue.ListConfigSections(catalogueSections, kProgramSectionMark, u"", true);
    const WenBenShuZuLei sections = catalogueSections; // walked while handlers run
    // No worker runs during a build (starts are refused meanwhile, and an update check waits
    // for every worker to end); the table still changes only through the download scheduler.
    downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) { table.assign(sections.size(), RuanJianXinXi()); });
    linkColumnWidth = MeasureTextWidth(ListBufferSurface, u"教程", font);
    size_t fill = 0;
    uint64_t lastDispatch = 0;
    for (const CWString& section : sections) {
        // Painting and input go on during a long build; a dispatch every frame's time is enough
        // for that, and one per section would cost a system call each.
        const uint64_t now = GetTickCount64Ms();
        if (now - lastDispatch >= kDispatchIntervalMs) {
            ProcessPendingMessages();
            lastDispatch = GetTickCount64Ms();
        }
        if (fill >= programTable.size())
            break; // a handler run meanwhile changed the table
        // The catalogue's fields are gathered first and the record is stored whole.
        RuanJianXinXi record;
        Catalogue.currentSection = section;
        record.programType = Catalogue.GetConfigInt(u"软件类型", 0);
        if (IsBrandedBuild() && record.programType != kOrdinaryProgram)
            continue;
        record.name = BrandedRecordName(section);
        // The name becomes a folder that is written and deleted: one that could reach outside the
        // program directory skips its section.
        if (!IsUsableProgramName(record.name))
            continue;
        record.downloadAddress = Catalogue.GetConfigText(u"下载地址", u"");
        const CWString x64Address =
            ResolveX64Address(is64BitWindows != 0 ? Catalogue.GetConfigText(u"X64下载地址", u"") : CWString(), record.downloadAddress);
        record.latestVersion = Catalogue.GetConfigText(u"最新版本", u"");
        if (IsBrandedBuild()) {
            record.homepage = oemOverrides[record.name + u"软件主页"];
            record.tutorial = oemOverrides[record.name + u"视频教程"];
        } else {
            record.homepage = Catalogue.GetConfigText(u"软件主页", u"");
            record.tutorial = Catalogue.GetConfigText(u"视频教程", u"");
        }
        const CWString tags = Catalogue.GetConfigText(u"标签", u"");
        if (!tags.empty())
            record.tags = SplitTags(tags);
        const int32_t position = static_cast<int32_t>(fill);
        downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) { table[position] = std::move(record); });
        InstallRecord(position, refresh);
        ++fill;
        if (!x64Address.empty()) {
            RuanJianXinXi variant = programTable[position];
            variant.downloadAddress = x64Address;
            variant.isX64 = 1;
            downloads.WithTable(
                [&](ObjectArray<RuanJianXinXi>& table) { table.insert(table.begin() + position + 1, std::move(variant)); });
            InstallRecord(position + 1, refresh);
            ++fill;
        }
    }
    downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) { table.resize(std::min(fill, table.size())); });
    tableBuilding = 0;

    // Resizing a surface redraws its whole buffer, so an unchanged height is left alone; the band
    // comes first, so that the surfaces never hold the whole list.
    UpdateListBand();
    const int listHeight = static_cast<int>(programTable.size()) * RowPitch();
    if (ListSurface.GetControlHeight() != listHeight)
        ListSurface.SetControlHeight(listHeight);
    const int bufferHeight = ListSurface.HasWindow() ? ListSurface.GetControlHeight() : 0;
    if (ListBufferSurface.GetControlHeight() != bufferHeight)
        ListBufferSurface.SetControlHeight(bufferHeight);
    SortSoftwareTable(true, -1);
    (void)AppSettings.SaveConfigFile(AppSettings.path);
}

void ZhuChuangKouLei::InstallRecord(int32_t position, bool refresh)
{
    RuanJianXinXi& record = programTable[position];
    const CWString exePath = GetProgramExePath(position);
    const bool refreshCaches = CheckFileTime(exePath) || refresh;
    record.localVersion = GetCachedVersion(exePath, refreshCaches);
    record.icon = GetCachedIcon(exePath, refreshCaches);
    checkedPath.clear();
    record.compareResult = CompareDottedVersions(record.localVersion, record.latestVersion);
    record.rowLabel = record.compareResult == kUpToDate        ? CWString(u"已是最新版！")
                    : record.compareResult == kUpdateAvailable || record.compareResult == kVersionUnknown ? u"升级 " + record.latestVersion
                                                               : u"下载 " + record.latestVersion;
    record.orderIndex = position + 1;
    const CWString key = ProgramSettingsKey(GetProgramName(position, true));
    AppSettings.currentSection = u"使用次数";
    record.useCount = AppSettings.GetConfigInt(key, 0);
    AppSettings.currentSection = u"是否置顶";
    record.pinned = GetConfigBool(key, false) ? 1 : 0;
}

void ZhuChuangKouLei::RefreshRecord(int32_t index, bool refresh)
{
    // Any handler may run in this dispatch and sort the table: the record is found again by
    // identity afterwards. A full build under way installs every record anyway.
    const RecordIdentity identity = IdentityOf(index);
    ProcessPendingMessages();
    index = IndexOfRecord(identity, index);
    if (index < 0 || tableBuilding != 0)
        return;
    Catalogue.currentSection = GetBrandedProgramName(index, false);
    RuanJianXinXi read;
    read.programType = Catalogue.GetConfigInt(u"软件类型", 0);
    read.downloadAddress = Catalogue.GetConfigText(u"下载地址", u"");
    if (programTable[index].isX64 == 1) {
        const CWString x64Address = ResolveX64Address(Catalogue.GetConfigText(u"X64下载地址", u""), read.downloadAddress);
        if (!x64Address.empty())
            read.downloadAddress = x64Address;
    }
    read.latestVersion = Catalogue.GetConfigText(u"最新版本", u"");
    if (IsBrandedBuild()) {
        const CWString name = GetProgramName(index, false);
        read.homepage = oemOverrides[name + u"软件主页"];
        read.tutorial = oemOverrides[name + u"视频教程"];
    } else {
        read.homepage = Catalogue.GetConfigText(u"软件主页", u"");
        read.tutorial = Catalogue.GetConfigText(u"视频教程", u"");
    }
    const CWString tags = Catalogue.GetConfigText(u"标签", u"");
    // A worker that starts on this record reads its address, homepage and tutorial under the
    // download scheduler's lock.
    downloads.WithTable([&](ObjectArray<RuanJianXinXi>& table) {
        RuanJianXinXi& record = table[index];
        record.programType = read.programType;
        record.downloadAddress = std::move(read.downloadAddress);
        record.latestVersion = std::move(read.latestVersion);
        record.homepage = std::move(read.homepage);
        record.tutorial = std::move(read.tutorial);
        if (!tags.empty())
            record.tags = SplitTags(tags);
    });
    const bool changed = CheckFileTime(GetProgramExePath(index));
    // InstallRecord checks the time again; the stored time now matches, so pass the change on.
    InstallRecord(index, refresh || changed);
    DrawSoftwareList({index}, false);
    if (refresh || changed)
        (void)AppSettings.SaveConfigFile(AppSettings.path);
}
