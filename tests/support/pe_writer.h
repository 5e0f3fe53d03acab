#pragma once
// Writes minimal Windows program files (PE32 and PE32+) for fixtures: headers, one ".rsrc"
// section and, when asked, a ".text" section whose entry point returns at once; the resources are a version resource and one icon group, laid out as
// resource compilers do. Also writes .ico files from image bytes (PNG or DIB).

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct PeStringTableSpec {
    CWString key = u"080404b0"; // language then code page, as eight hex digits
    std::vector<std::pair<CWString, CWString>> strings;
};

struct PeVersionSpec {
    uint32_t fileVersionHigh = 0, fileVersionLow = 0;
    uint32_t productVersionHigh = 0, productVersionLow = 0;
    std::vector<PeStringTableSpec> stringTables;
    // \VarFileInfo\Translation values (language | code page << 16); none leaves VarFileInfo out.
    std::vector<uint32_t> translations;
};

// One version with one Chinese (PRC, Unicode) string table and its translation, the way
// programs of the catalogue carry it; the fixed part holds the version too when it is "a.b.c.d".
PeVersionSpec SimpleVersionSpec(std::vector<std::pair<CWString, CWString>> strings);

struct IcoImageSpec {
    uint8_t width = 0; // 0 stands for 256
    uint8_t height = 0;
    uint16_t bitCount = 32;
    ByteBuffer bytes;  // a PNG file or a DIB (BITMAPINFOHEADER, pixels, mask)
};
ByteBuffer WriteIcoFile(const std::vector<IcoImageSpec>& images);

struct PeImageSpec {
    bool is64Bit = false;
    std::optional<PeVersionSpec> version;
    // An .ico file whose images become one icon group (RT_GROUP_ICON 1, RT_ICON 1..n); empty: none.
    ByteBuffer iconFile;
    uint16_t language = 0x0804; // of every resource
    // A ".text" section before the resources with an entry point that returns 0 ("xor eax, eax;
    // ret"), so that the file could be started; without it the file has no code and no entry point.
    bool withEntryPoint = false;
};

// The whole file; empty when the .ico bytes cannot be read.
ByteBuffer WritePeImage(const PeImageSpec& spec);
[[nodiscard]] bool WritePeImageFile(CWConstString path, const PeImageSpec& spec);
// The VS_VERSIONINFO block alone, as the version resource holds it.
ByteBuffer EncodeVersionResource(const PeVersionSpec& spec);
