#pragma once
// ChengFengBanBenXinXiLei: the twelve standard texts of a program file's version resource. The
// launcher reads one from an executable to learn the installed version of a program and of
// itself (its fileVersion).

#include "framework/core/object_base.h"

class ChengFengBanBenXinXiLei : public Object<ChengFengBanBenXinXiLei> {
public:
    static constexpr char kClassName[] = "ChengFengBanBenXinXiLei";

    CWString comments;
    CWString companyName;
    CWString fileDescription;
    CWString fileVersion;
    CWString internalName;
    CWString legalCopyright;
    CWString legalTrademarks;
    CWString originalFilename;
    CWString productName;
    CWString productVersion;
    CWString privateBuild;
    CWString specialBuild;

    // "<版本信息类_> 总共 12 个成员:" and one labelled line per member.
    void DumpToText(CWString& out) const override;

    static constexpr auto Fields()
    {
        using V = ChengFengBanBenXinXiLei;
        return std::tuple{CF_FIELD(V, comments),        CF_FIELD(V, companyName),      CF_FIELD(V, fileDescription),
                          CF_FIELD(V, fileVersion),     CF_FIELD(V, internalName),     CF_FIELD(V, legalCopyright),
                          CF_FIELD(V, legalTrademarks), CF_FIELD(V, originalFilename), CF_FIELD(V, productName),
                          CF_FIELD(V, productVersion),  CF_FIELD(V, privateBuild),     CF_FIELD(V, specialBuild)};
    }
};
extern template class Object<ChengFengBanBenXinXiLei>;

// The version texts of the file at path, from the string table of its first translation. Never
// fails: a missing file, a file without version resource or without translation gives an object
// whose members are all empty; an absent or empty value leaves its member empty.
ChengFengBanBenXinXiLei ReadVersionInfo(const CWString& path);
