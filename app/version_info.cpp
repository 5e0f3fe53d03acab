/*
 * Ties each of the twelve version-resource texts to its member through one shared table, which
 * both the resource reader and the text dump walk in the same order.
 */
#include "app/version_info.h"

#include "framework/system/pe_reader.h"

#include <array>

namespace {

// Each member with its key in the version resource and its label in the dump, in member order.
struct VersionMember {
    // Pointer to member, so one loop can read or write any of the twelve strings through this->*
    // or .*.
    CWString ChengFengBanBenXinXiLei::*member;
    CWConstString key;
    CWConstString label;
};

// The table's order sets the dump's order and matches the numbers in the labels; its count of 12
// has to agree with the dump's fixed header line.
const std::array<VersionMember, 12> kVersionMembers = {{
    {&ChengFengBanBenXinXiLei::comments, u"Comments", u"1. 注释: "},
    {&ChengFengBanBenXinXiLei::companyName, u"CompanyName", u"2. 公司名称: "},
    {&ChengFengBanBenXinXiLei::fileDescription, u"FileDescription", u"3. 文件说明: "},
    {&ChengFengBanBenXinXiLei::fileVersion, u"FileVersion", u"4. 文件版本: "},
    {&ChengFengBanBenXinXiLei::internalName, u"InternalName", u"5. 内部名称: "},
    {&ChengFengBanBenXinXiLei::legalCopyright, u"LegalCopyright", u"6. 版权: "},
    {&ChengFengBanBenXinXiLei::legalTrademarks, u"LegalTrademarks", u"7. 法律商标: "},
    {&ChengFengBanBenXinXiLei::originalFilename, u"OriginalFilename", u"8. 原始文件名: "},
    {&ChengFengBanBenXinXiLei::productName, u"ProductName", u"9. 产品名称: "},
    {&ChengFengBanBenXinXiLei::productVersion, u"ProductVersion", u"10. 产品版本: "},
    {&ChengFengBanBenXinXiLei::privateBuild, u"PrivateBuild", u"11. 私有版本: "},
    {&ChengFengBanBenXinXiLei::specialBuild, u"SpecialBuild", u"12. 特殊版本: "},
}};

} // namespace

void ChengFengBanBenXinXiLei::DumpToText(CWString& out) const
{
    // Assigns rather than appends, so whatever out held before is replaced.
    out = u"<版本信息类_> 总共 12 个成员:\r\n";
    for (const VersionMember& entry : kVersionMembers) {
        out += entry.label;
        out += this->*entry.member;
        out += u"\r\n";
    }
}

ChengFengBanBenXinXiLei ReadVersionInfo(const CWString& path)
{
    ChengFengBanBenXinXiLei info;
    const PeVersionInfo resource = ReadPeVersionInfoFromFile(path);
    // Only the string table of the first translation counts, as the system's own lookup does.
    const CWString table = FirstTranslationKey(resource);
    if (!resource.found || table.empty())
        return info;
    // Every lookup uses the same table key, so all twelve texts come from one translation.
    for (const VersionMember& entry : kVersionMembers)
        info.*entry.member = FindVersionString(resource, table, entry.key);
    return info;
}

template class Object<ChengFengBanBenXinXiLei>;
