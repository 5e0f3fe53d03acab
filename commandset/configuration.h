#pragma once
// ChengFengPeiZhiLei: an ini set with a current section and typed accessors, and
// ChengFengMFCZuJianPeiZhiLei, the application's configuration class, whose one instance is
// the global AppSettings (loaded from "软件配置.ini" beside the executable at start).
//
// GetConfigText and GetConfigInt read the object they are called on. SetConfigText,
// GetConfigBool, SetConfigBool and the blob store always act on AppSettings and its current
// section, whatever configuration the caller otherwise works with. Stored conventions: every
// line break in a text ("\r\n", a lone "\r" or "\n") is kept as U+001E and reads back as "\r\n";
// truth is "真" or "假" (only exactly "真" reads true); integers are decimal text.
//
// Blobs are files named [prefix]"[" section "]" key in the folder "ini" beside the settings
// file, the prefix being the settings file's base name unless that is "软件配置". The hash of
// what was last read or written per blob is kept in memory, so an unchanged blob is not rewritten.
//
// Main thread only; the setters change memory only, the caller saves with SaveConfigFile.

#include "commandset/ini_set.h"
#include "commandset/integer_tables.h"

#include <optional>

class ChengFengPeiZhiLei : public Object<ChengFengPeiZhiLei, ChengFengNeiCunPeiZhiJiLei> {
public:
    static constexpr char kClassName[] = "ChengFengPeiZhiLei";

    // The value in the current section with every U+001E turned back into "\r\n" (the default's too).
    CWString GetConfigText(const CWString& key, const CWString& defaultValue) const;
    // The value read as a decimal integer (leading blanks, a sign, digits up to the first other
    // character; none gives 0), clamped to 32 bits; the default when missing.
    int32_t GetConfigInt(const CWString& key, int32_t defaultValue) const;

    CWString currentSection; // set by the caller before a series of accessor calls
    int32_t spareConfigNumber = 0;
    WenBenDaoZhengShuHaXiBiao blobHashes; // blob name to HashBuffer of its last read or written content

    static constexpr auto Fields()
    {
        using C = ChengFengPeiZhiLei;
        return std::tuple{CF_FIELD(C, currentSection), CF_FIELD(C, spareConfigNumber), CF_FIELD(C, blobHashes)};
    }
};
extern template class Object<ChengFengPeiZhiLei, ChengFengNeiCunPeiZhiJiLei>;

class ChengFengMFCZuJianPeiZhiLei : public Object<ChengFengMFCZuJianPeiZhiLei, ChengFengPeiZhiLei> {
public:
    static constexpr char kClassName[] = "ChengFengMFCZuJianPeiZhiLei";

    BianZhengShuDaoWenBenXingHaXiBiao spareComponentTable;
    int32_t spareComponentNumber = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengMFCZuJianPeiZhiLei;
        return std::tuple{CF_FIELD(C, spareComponentTable), CF_FIELD(C, spareComponentNumber)};
    }
};
extern template class Object<ChengFengMFCZuJianPeiZhiLei, ChengFengPeiZhiLei>;

// The application's settings; empty until the start-up loads the settings file into it.
extern ChengFengMFCZuJianPeiZhiLei AppSettings;

// On AppSettings' current section. The setters do not save; they fail, storing nothing, only for
// a section or key the settings file could not give back (see SetConfigValue).
bool SetConfigText(const CWString& key, const CWString& value);
bool GetConfigBool(const CWString& key, bool defaultValue);
bool SetConfigBool(const CWString& key, bool value);

// The blob's content; the default (or nothing) when its file is missing. An existing empty file
// gives an empty result. Without a settings folder, or for a section or key holding a path
// separator, nothing is read and the default is given.
ByteBuffer ReadConfigBlob(const CWString& key, const std::optional<ByteBuffer>& defaultData = std::nullopt);
// Writes the blob's file (creating the "ini" folder) unless the data's hash equals the one
// remembered for it. False when the file could not be written, when there is no settings
// folder, or when the section or key holds a path separator.
[[nodiscard]] bool WriteConfigBlob(const CWString& key, const ByteBuffer& data);
