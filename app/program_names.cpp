// Names and paths of the program records, the branded homepage and tutorial overrides, and the
// catalogue's forced upgrade.

#include "app/main_window.h"

#include "app/brand_file.h"
#include "app/program_directory.h"
#include "commandset/path_commands.h"

#include <algorithm>

namespace {
constexpr char16_t kForcedUpgradeSection[] = u"强制升级";
constexpr char16_t kForcedUpgradeNumberedKey[] = u"已执行";

// The key of the number-th forced-upgrade value carried out: 已执行1, 已执行2, ...
CWString ForcedUpgradeKey(int32_t number) { return kForcedUpgradeNumberedKey + TextFromInteger(number); }
} // namespace

CWString ProgramSettingsKey(const CWString& programName)
{
    CWString key = programName;
    std::replace(key.begin(), key.end(), u'=', u'\x1F');
    return key;
}

CWString ZhuChuangKouLei::GetProgramName(int32_t index, bool withVariant) const
{
    const RuanJianXinXi& record = programTable[index];
    return withVariant && record.isX64 == 1 ? record.name + u"64" : record.name;
}

CWString ZhuChuangKouLei::GetBrandedProgramName(int32_t index, bool withVariant) const
{
    const CWString name =
        UnbrandedName(programTable[index].name, [this](const CWString& section) { return Catalogue.sectionIndex.contains(section); });
    return withVariant && programTable[index].isX64 == 1 ? name + u"64" : name;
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
    // A value carried out is marked by a key of that name wherever it can be one.
    if (GetConfigBool(value, false))
        return;
    // A value that no key can hold (an "=" or a line break) is kept as the value of a numbered
    // entry, so that it reads back as it was.
    int32_t number = 1;
    for (CWString done; !(done = AppSettings.GetConfigText(ForcedUpgradeKey(number), u"")).empty(); ++number) {
        if (done == value)
            return;
    }
    // Marked before it runs: a run that ends the launcher halfway is not started again. A value
    // that can be a key is marked as earlier launchers mark it (value=真); the numbered entry
    // takes the rest, and any value that would read as a numbered entry itself.
    if (value.starts_with(kForcedUpgradeNumberedKey) || !SetConfigBool(value, true))
        SetConfigText(ForcedUpgradeKey(number), value);
    (void)AppSettings.SaveConfigFile(AppSettings.path);
    downloads.SetSilent(true);
    // Starts the updates without going through the button's click, which would stop the
    // downloads that already run.
    StartAllDownloads(1);
}
