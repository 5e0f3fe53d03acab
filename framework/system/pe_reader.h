#pragma once
// A reader of the resources of Windows program files (PE, 32- and 64-bit): the version
// resource (VS_VERSIONINFO) and the icon groups. The files are outside input: every offset and
// size is checked against the file, a malformed file gives empty results, and nothing is
// loaded or run. Files are read in place (only the headers and the resources asked for).

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <array>
#include <cstdint>
#include <vector>

// VS_FIXEDFILEINFO. The versions are as Windows keeps them: major << 16 | minor in the high
// half, build << 16 | revision in the low half.
struct PeFixedFileInfo {
    uint32_t structVersion = 0;
    uint32_t fileVersionHigh = 0;
    uint32_t fileVersionLow = 0;
    uint32_t productVersionHigh = 0;
    uint32_t productVersionLow = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOs = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateHigh = 0;
    uint32_t fileDateLow = 0;
};

struct PeVersionString {
    CWString name;
    CWString value; // up to its first zero unit
};

// One table of \StringFileInfo, named by eight hex digits: language then code page ("080404b0").
struct PeStringTable {
    CWString key;
    std::vector<PeVersionString> strings;
};

struct PeVersionInfo {
    bool found = false;        // the file has a readable version resource
    bool hasFixedInfo = false; // with a fixed part carrying the right signature
    PeFixedFileInfo fixedInfo;
    // \VarFileInfo\Translation: language in the low half, code page in the high half.
    std::vector<uint32_t> translations;
    std::vector<PeStringTable> stringTables;
};

// The twelve standard names of a string table, in the order version dialogs list them.
inline constexpr std::array<CWConstString, 12> kStandardVersionStringNames = {
    u"Comments",     u"CompanyName",    u"FileDescription", u"FileVersion",
    u"InternalName", u"LegalCopyright", u"LegalTrademarks", u"OriginalFilename",
    u"ProductName",  u"ProductVersion", u"PrivateBuild",    u"SpecialBuild"};

// Resource types by number.
inline constexpr uint32_t kPeResourceIcon = 3;
inline constexpr uint32_t kPeResourceGroupIcon = 14;
inline constexpr uint32_t kPeResourceVersion = 16;

// The version resource of a program (empty, found false, when it has none or it is unreadable).
PeVersionInfo ReadPeVersionInfo(const ByteBuffer& fileBytes);
PeVersionInfo ReadPeVersionInfoFromFile(CWConstString path);
// A VS_VERSIONINFO block on its own, as a version resource holds it.
PeVersionInfo ParseVersionResource(const ByteBuffer& resource);

// The first translation as the eight upper-case hex digits of its string table's name: language
// then code page ("080404B0"); empty when the resource has no translation.
CWString FirstTranslationKey(const PeVersionInfo& info);
// The value of `name` in the string table named `tableKey`, both compared without ASCII case,
// as Windows looks them up; empty when absent. The standard lookup takes the table of the first
// translation: FindVersionString(info, FirstTranslationKey(info), u"FileVersion").
CWString FindVersionString(const PeVersionInfo& info, CWConstString tableKey, CWConstString name);

// The program's icon as the bytes of a complete .ico file: the first icon group (the one Windows
// shows for the file), with all its images when wantedSize is 0, else the one image that suits
// a square of wantedSize pixels best (the same size, else the nearest larger, else the largest;
// more colours first). Empty when the file has no usable icon.
ByteBuffer ReadPeIconFile(const ByteBuffer& fileBytes, int wantedSize = 0);
ByteBuffer ReadPeIconFileFromFile(CWConstString path, int wantedSize = 0);
// The same, telling whether the file could be read at all (fileReadable false: not a regular
// file, not opened, or a read failed). An empty result from a readable file means the file has
// no usable icon, and says so until the file is written again; an unreadable file may read
// fine later.
ByteBuffer ReadPeIconFileFromFile(CWConstString path, int wantedSize, bool& fileReadable);

// The data of one resource: type and name by number (name -1: the first of the type, as the
// directory orders them); the neutral language when there, else the first. Empty when absent.
ByteBuffer ReadPeResource(const ByteBuffer& fileBytes, uint32_t type, int64_t name = -1);
