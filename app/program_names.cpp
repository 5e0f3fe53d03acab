// Names and paths of the program records, the branded homepage and tutorial overrides, and the
// catalogue's forced upgrade.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "commandset/path_commands.h"

namespace {
constexpr char16_t kForcedUpgradeSection[] = u"强制升级";

// The key of the number-th forced-upgrade value carried out: 已执行1, 已执行2, ...
CWString ForcedUpgradeKey(int32_t number) { return u"已执行" + TextFromInteger(number); }
} // namespace

CWString ZhuChuangKouLei::GetProgramName(int32_t index, bool withVariant) const
{
    const RuanJianXinXi& record = programTable[index];
    return withVariant && record.isX64 == 1 ? record.name + u"64" : record.name;
}

CWString ZhuChuangKouLei::GetBrandedProgramName(int32_t index, bool withVariant) const
{
    return UnbrandedName(GetProgramName(index, withVariant));
}

CWString ZhuChuangKouLei::GetProgramExePath(int32_t index) const
{
    return ProgramDirectoryText() + GetProgramName(index, true) + u"\\" + GetProgramName(index, false) + u".exe";
}

CWString BrandedRecordName(const CWString& sectionName)
{
    return BrandedName(sectionName);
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
    AppSettings.currentSection = kForcedUpgradeSection;
    // Earlier launchers marked a value carried out by a key of that name; such a mark still counts.
    if (GetConfigBool(value, false))
        return;
    // Each value carried out is kept as the value of a numbered entry, since a value may hold
    // what no key can (an "=" or a line break) and must read back as it was.
    int32_t number = 1;
    for (CWString done; !(done = AppSettings.GetConfigText(ForcedUpgradeKey(number), u"")).empty(); ++number) {
        if (done == value)
            return;
    }
    // Marked before it runs: a run that ends the launcher halfway is not started again.
    SetConfigText(ForcedUpgradeKey(number), value);
    (void)AppSettings.SaveConfigFile(AppSettings.path);
    downloads.SetSilent(true);
    // Starts the updates without going through the button's click, which would stop the
    // downloads that already run.
    StartAllDownloads(1);
}
