// Names and paths of the program records, the branded homepage and tutorial overrides, and the
// catalogue's forced upgrade.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "commandset/path_commands.h"

namespace {
constexpr char16_t kMakerName[] = u"澄枫";

// text with the first occurrence of search replaced (unchanged when absent or search is empty).
CWString ReplaceFirst(const CWString& text, const CWString& search, CWConstString replacement)
{
    const size_t at = search.empty() ? CWString::npos : text.find(search);
    if (at == CWString::npos)
        return text;
    CWString result = text;
    result.replace(at, search.size(), replacement);
    return result;
}
} // namespace

CWString ZhuChuangKouLei::GetProgramName(int32_t index, bool withVariant) const
{
    const RuanJianXinXi& record = programTable[index];
    return withVariant && record.isX64 == 1 ? record.name + u"64" : record.name;
}

CWString ZhuChuangKouLei::GetBrandedProgramName(int32_t index, bool withVariant) const
{
    const CWString name = GetProgramName(index, withVariant);
    return IsBrandedBuild() ? ReplaceFirst(name, BrandName, kMakerName) : name;
}

CWString ZhuChuangKouLei::GetProgramExePath(int32_t index) const
{
    return ProgramDirectoryText() + GetProgramName(index, true) + u"\\" + GetProgramName(index, false) + u".exe";
}

CWString BrandedRecordName(const CWString& sectionName)
{
    return IsBrandedBuild() ? ReplaceFirst(sectionName, kMakerName, BrandName) : sectionName;
}

void ZhuChuangKouLei::LoadOemOverrides()
{
    if (!IsBrandedBuild())
        return;
    oemOverrides.clear();
    ChengFengPeiZhiLei overrides;
    overrides.LoadConfigFile(u"");
    overrides.ParseConfigText(TextFromSystemCodePage(ReadFileToBuffer(ProgramDirectoryText() + u"chengfeng.rcx")));
    WenBenShuZuLei sections;
    overrides.ListConfigSections(sections, u"", u"", false);
    for (const CWString& section : sections) {
        oemOverrides[section + u"软件主页"] = overrides.GetConfigValue(section, u"软件主页", u"");
        oemOverrides[section + u"视频教程"] = overrides.GetConfigValue(section, u"视频教程", u"");
    }
}

void ZhuChuangKouLei::CheckForcedUpgrade()
{
    Catalogue.currentSection = u"匣舟";
    const CWString value = Catalogue.GetConfigText(u"强制升级", u"");
    if (value.empty())
        return;
    AppSettings.currentSection = u"强制升级";
    if (GetConfigBool(value, false))
        return;
    // Marked before it runs: a run that ends the launcher halfway is not started again.
    SetConfigBool(value, true);
    (void)AppSettings.SaveConfigFile(AppSettings.path);
    silentDownloads = 1;
    // Starts the updates without going through the button's click, which would stop the
    // downloads that already run.
    StartAllDownloads(1);
}
