/*
 * Builds minimal Windows program files in memory for test fixtures, plus .ico files. WritePeImage
 * collects resource items (a version block from EncodeVersionResource, the images and group
 * directory from IconResources) and asks LayOut for the resource section's address. It then builds
 * the section with ResourceSection and lays out again with the real size. Headers writes
 * everything up to 0x200, and the optional code and the resource section follow, each padded to
 * the file alignment. The address must be fixed before ResourceSection runs, because its data
 * entries hold absolute RVAs, not offsets within the section.
 */
#include "tests/support/pe_writer.h"

#include "framework/system/files.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

namespace {

// Writes the lowest byte first; for example, 0x10B over two bytes gives 0B 01.
void AppendLe(ByteBuffer& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendZeros(ByteBuffer& out, size_t count) { out.resize(out.size() + count, 0); }

void PutLe(ByteBuffer& out, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads from the highest byte down, so the bytes 0B 01 give 0x010B; there is no bounds check, so
// callers make sure that at + count lies inside the buffer.
uint64_t GetLe(const ByteBuffer& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Adds nothing when the size is already a multiple of the alignment.
void PadTo(ByteBuffer& out, size_t alignment)
{
    while (out.size() % alignment)
        out.push_back(0);
}

// Rounds up to the next multiple: AlignUp(13, 8) is 16, AlignUp(16, 8) stays 16 and 0 stays 0.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// ----- Version block: every node is length, value length, type, key, padding, value, children. -----

ByteBuffer VersionNode(CWConstString key, const ByteBuffer& value, uint16_t valueLength, bool isText,
                       const std::vector<ByteBuffer>& children)
{
    ByteBuffer node;
    AppendLe(node, 0, 2); // the length, set below
    AppendLe(node, valueLength, 2);
    AppendLe(node, isText ? 1 : 0, 2);
    node.Append(Utf16BytesFromText(key));
    // The key's terminating zero, after which the value starts on a four-byte boundary.
    AppendLe(node, 0, 2);
    PadTo(node, 4);
    node.Append(value);
    for (const ByteBuffer& child : children) {
        PadTo(node, 4);
        node.Append(child);
    }
    // The length covers the header, key, padding, value and every child, but no padding after the
    // last child; the parent adds padding before each child it holds.
    PutLe(node, 0, node.size(), 2);
    return node;
}

ByteBuffer StringNode(CWConstString name, CWConstString text)
{
    // For "1.0" the value is eight bytes, but its value length is 4, because text nodes count
    // characters, not bytes.
    ByteBuffer value = Utf16BytesFromText(text);
    AppendLe(value, 0, 2);
    // As resource compilers write it: the length counts the terminating zero.
    return VersionNode(name, value, static_cast<uint16_t>(text.size() + 1), true, {});
}

ByteBuffer FixedFileInfo(const PeVersionSpec& spec)
{
    // Thirteen four-byte fields, 52 bytes in all, which EncodeVersionResource passes on as the
    // root's value length.
    ByteBuffer fixed;
    for (const uint64_t field : {uint64_t(0xFEEF04BD), uint64_t(0x00010000), uint64_t(spec.fileVersionHigh),
                                 uint64_t(spec.fileVersionLow), uint64_t(spec.productVersionHigh),
                                 uint64_t(spec.productVersionLow), uint64_t(0x3F), uint64_t(0),
                                 uint64_t(0x00040004), // VOS_NT_WINDOWS32
                                 uint64_t(1),          // VFT_APP
                                 uint64_t(0), uint64_t(0), uint64_t(0)})
        AppendLe(fixed, field, 4);
    return fixed;
}

// "2.53.0.1" -> high 2 << 16 | 53, low 0 << 16 | 1; false unless four numbers.
bool ParseDottedVersion(CWConstString text, uint32_t& high, uint32_t& low)
{
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(Utf8FromText(text).c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    // Each part keeps only its low 16 bits, so a part of 70000 becomes 4464.
    high = (parts[0] & 0xFFFF) << 16 | (parts[1] & 0xFFFF);
    low = (parts[2] & 0xFFFF) << 16 | (parts[3] & 0xFFFF);
    return true;
}

// ----- Resource section: directories of types, names and languages, data entries, data. -----

struct ResourceItem {
    uint32_t type = 0;
    uint32_t id = 0;
    ByteBuffer data;
};

// Writes a 16-byte directory header and then eight bytes per entry, all of them numeric-ID
// entries; the entries must already be in ascending ID order.
void AppendDirectory(ByteBuffer& out, const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    AppendZeros(out, 12); // characteristics, time stamp, version
    AppendLe(out, 0, 2);  // named entries
    AppendLe(out, entries.size(), 2);
    for (const auto& [id, target] : entries) {
        AppendLe(out, id, 4);
        AppendLe(out, target, 4);
    }
}

ByteBuffer ResourceSection(std::vector<ResourceItem> items, uint16_t language, uint32_t sectionRva)
{
    // Sorting by type, then id, gives each directory level the ascending order it needs; byType is
    // a std::map, so the types ascend too, and its pointers into items stay valid because items is
    // not changed afterwards.
    std::sort(items.begin(), items.end(), [](const ResourceItem& a, const ResourceItem& b) {
        return std::pair(a.type, a.id) < std::pair(b.type, b.id);
    });
    std::map<uint32_t, std::vector<const ResourceItem*>> byType;
    for (const ResourceItem& item : items)
        byType[item.type].push_back(&item);
    constexpr uint32_t kSubdirectory = 0x80000000u;
    // Offsets of every part, in the order the parts are written.
    const size_t typeDirectoriesAt = 16 + 8 * byType.size();
    size_t languageDirectoriesAt = typeDirectoriesAt;
    for (const auto& [type, typeItems] : byType)
        languageDirectoriesAt += 16 + 8 * typeItems.size();
    const size_t dataEntriesAt = languageDirectoriesAt + 24 * items.size();
    const size_t dataAt = AlignUp(dataEntriesAt + 16 * items.size(), 8);

    ByteBuffer out;
    std::vector<std::pair<uint32_t, uint32_t>> rootEntries;
    size_t nextTypeDirectory = typeDirectoriesAt;
    for (const auto& [type, typeItems] : byType) {
        rootEntries.push_back({type, kSubdirectory | static_cast<uint32_t>(nextTypeDirectory)});
        nextTypeDirectory += 16 + 8 * typeItems.size();
    }
    AppendDirectory(out, rootEntries);
    size_t index = 0;
    for (const auto& [type, typeItems] : byType) {
        std::vector<std::pair<uint32_t, uint32_t>> nameEntries;
        for (const ResourceItem* item : typeItems)
            nameEntries.push_back({item->id, kSubdirectory | static_cast<uint32_t>(languageDirectoriesAt + 24 * index++)});
        AppendDirectory(out, nameEntries);
    }
    for (size_t i = 0; i < items.size(); ++i)
        AppendDirectory(out, {{language, static_cast<uint32_t>(dataEntriesAt + 16 * i)}});
    size_t nextData = dataAt;
    for (const ResourceItem& item : items) {
        AppendLe(out, sectionRva + nextData, 4);
        AppendLe(out, item.data.size(), 4);
        AppendZeros(out, 8); // code page, reserved
        // This advance follows the same eight-byte padding as the PadTo in the data loop below, so
        // each recorded RVA matches where the bytes really land.
        nextData = AlignUp(nextData + item.data.size(), 8);
    }
    for (const ResourceItem& item : items) {
        PadTo(out, 8);
        out.Append(item.data);
    }
    return out;
}

// The images of an .ico file as RT_ICON resources 1..n and the RT_GROUP_ICON directory naming them.
bool IconResources(const ByteBuffer& ico, std::vector<ResourceItem>& items)
{
    // The header must have a reserved word of 0 and a type of 1, and the directory of 16-byte
    // entries must fit in the file.
    if (ico.size() < 6 || GetLe(ico, 0, 2) != 0 || GetLe(ico, 2, 2) != 1)
        return false;
    const size_t count = GetLe(ico, 4, 2);
    if (ico.size() < 6 + 16 * count)
        return false;
    ByteBuffer group;
    AppendLe(group, 0, 2);
    AppendLe(group, 1, 2);
    AppendLe(group, count, 2);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + 16 * i;
        const uint64_t size = GetLe(ico, at + 8, 4), offset = GetLe(ico, at + 12, 4);
        // Written as a subtraction so that a large offset plus size cannot overflow the check.
        if (offset > ico.size() || size > ico.size() - offset)
            return false;
        // The group entry keeps the first 12 of the 16 directory bytes and replaces the four-byte
        // file offset with the two-byte id of the image's own resource.
        group.insert(group.end(), ico.begin() + at, ico.begin() + at + 12); // sizes, colours, planes, bits, bytes
        AppendLe(group, i + 1, 2);
        // Images become type 3 resources numbered 1..n in file order, and the group below is type
        // 14, id 1; all are appended after any items already present.
        items.push_back({3, static_cast<uint32_t>(i + 1), ByteBuffer(ico.data() + offset, size)});
    }
    items.push_back({14, 1, group});
    return true;
}

// ----- Headers: DOS stub header, PE signature, file header, optional header, section table. -----

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kHeadersSize = 0x200;
constexpr size_t kPeHeaderAt = 0x40;
// xor eax, eax; ret: the same bytes in 32-bit and 64-bit code.
constexpr std::string_view kReturningCode("\x31\xC0\xC3", 3);

struct SectionSpec {
    std::string_view name; // at most eight characters
    uint32_t rva = 0;
    uint32_t rawOffset = 0;
    uint32_t size = 0;
    uint32_t characteristics = 0;
};

// Where the sections go: the code first (when there is any), then the resources.
struct ImageLayout {
    std::optional<SectionSpec> code;
    SectionSpec resources;
    uint32_t imageSize = 0;
};

ImageLayout LayOut(bool withCode, uint32_t resourceSize)
{
    ImageLayout layout;
    // With code, .text sits at RVA 0x1000 and file offset 0x200, and .rsrc at 0x2000 and 0x400;
    // without code, .rsrc takes 0x1000 and 0x200.
    uint32_t rva = kSectionAlignment, raw = kHeadersSize;
    if (withCode) {
        layout.code = SectionSpec{".text", rva, raw, static_cast<uint32_t>(kReturningCode.size()), 0x60000020}; // code, executable, readable
        rva += kSectionAlignment;
        raw += kFileAlignment;
    }
    layout.resources = SectionSpec{".rsrc", rva, raw, resourceSize, 0x40000040}; // initialised data, readable
    // Even an empty resource section reserves one page: with code and 0x300 bytes of resources,
    // the image size is 0x2000 + 0x1000 = 0x3000.
    layout.imageSize = rva + static_cast<uint32_t>(AlignUp(std::max<uint32_t>(resourceSize, 1), kSectionAlignment));
    return layout;
}

ByteBuffer OptionalHeader(bool is64Bit, const ImageLayout& layout)
{
    // The three code bytes fill one padded 0x200 unit.
    const uint32_t codeSize = layout.code ? kFileAlignment : 0;
    ByteBuffer header;
    AppendLe(header, is64Bit ? 0x20B : 0x10B, 2);
    AppendLe(header, 14, 1); // linker version
    AppendLe(header, 0, 1);
    AppendLe(header, codeSize, 4);
    AppendLe(header, AlignUp(layout.resources.size, kFileAlignment), 4); // initialised data
    AppendLe(header, 0, 4);  // uninitialised data
    AppendLe(header, layout.code ? layout.code->rva : 0, 4); // entry point; none when the file is never run
    AppendLe(header, layout.code ? layout.code->rva : layout.resources.rva, 4); // base of code
    // Only the 32-bit header has this field; the 64-bit one instead takes eight bytes for the
    // image base, giving 224 against 240 bytes in all.
    if (!is64Bit)
        AppendLe(header, layout.resources.rva, 4); // base of data
    AppendLe(header, is64Bit ? 0x140000000ull : 0x400000ull, is64Bit ? 8 : 4);
    AppendLe(header, kSectionAlignment, 4);
    AppendLe(header, kFileAlignment, 4);
    for (const int version : {6, 0, 0, 0, 6, 0}) // operating system, image, subsystem
        AppendLe(header, version, 2);
    AppendLe(header, 0, 4); // Win32 version value
    AppendLe(header, layout.imageSize, 4);
    AppendLe(header, kHeadersSize, 4);
    AppendLe(header, 0, 4); // checksum
    AppendLe(header, 2, 2); // Windows GUI
    AppendLe(header, 0x8140, 2); // terminal-server aware, NX, dynamic base
    for (const uint64_t size : {0x100000ull, 0x1000ull, 0x100000ull, 0x1000ull}) // stack and heap
        AppendLe(header, size, is64Bit ? 8 : 4);
    AppendLe(header, 0, 4);  // loader flags
    AppendLe(header, 16, 4); // data directories
    // Of the 16 data directories, only index 2, the resource table, is filled.
    for (int i = 0; i < 16; ++i) {
        const bool resources = i == 2;
        AppendLe(header, resources ? layout.resources.rva : 0, 4);
        AppendLe(header, resources ? layout.resources.size : 0, 4);
    }
    return header;
}

void AppendSectionHeader(ByteBuffer& out, const SectionSpec& section)
{
    // The name is zero-padded, or cut, to exactly eight bytes; each section header takes 40 bytes.
    ByteBuffer name(section.name);
    name.resize(8, 0);
    out.Append(name);
    AppendLe(out, section.size, 4); // virtual size
    AppendLe(out, section.rva, 4);
    AppendLe(out, AlignUp(section.size, kFileAlignment), 4); // raw size
    AppendLe(out, section.rawOffset, 4);
    AppendZeros(out, 12); // relocations, line numbers, their counts
    AppendLe(out, section.characteristics, 4);
}

ByteBuffer Headers(bool is64Bit, const ImageLayout& layout)
{
    ByteBuffer out;
    out.Append(std::string_view("MZ"));
    AppendZeros(out, kPeHeaderAt - 2);
    // Offset 0x3C holds where the PE signature starts, right after the 0x40-byte stub header.
    PutLe(out, 0x3C, kPeHeaderAt, 4);
    const ByteBuffer optional = OptionalHeader(is64Bit, layout);
    out.Append(std::string_view("PE\0\0", 4));
    AppendLe(out, is64Bit ? 0x8664 : 0x14C, 2); // machine
    AppendLe(out, layout.code ? 2 : 1, 2);       // sections
    AppendZeros(out, 12);                        // time stamp, symbol table, symbol count
    AppendLe(out, optional.size(), 2);
    AppendLe(out, is64Bit ? 0x0022 : 0x0102, 2); // executable; large-address aware or 32-bit machine
    out.Append(optional);
    if (layout.code)
        AppendSectionHeader(out, *layout.code);
    AppendSectionHeader(out, layout.resources);
    // The content is 392 bytes for 32-bit and 408 for 64-bit, padded to 0x200, the raw offset
    // LayOut gives the first section.
    out.resize(kHeadersSize, 0);
    return out;
}

} // namespace

ByteBuffer EncodeVersionResource(const PeVersionSpec& spec)
{
    std::vector<ByteBuffer> tables;
    for (const PeStringTableSpec& table : spec.stringTables) {
        std::vector<ByteBuffer> strings;
        for (const auto& [name, value] : table.strings)
            strings.push_back(StringNode(name, value));
        // Each string table becomes a text node with no value, holding its string nodes as
        // children.
        tables.push_back(VersionNode(table.key, {}, 0, true, strings));
    }
    std::vector<ByteBuffer> children;
    // With no string tables, StringFileInfo is left out, just as VarFileInfo is left out with no
    // translations.
    if (!tables.empty())
        children.push_back(VersionNode(u"StringFileInfo", {}, 0, true, tables));
    if (!spec.translations.empty()) {
        ByteBuffer values;
        for (const uint32_t translation : spec.translations)
            AppendLe(values, translation, 4);
        const ByteBuffer var = VersionNode(u"Translation", values, static_cast<uint16_t>(values.size()), false, {});
        children.push_back(VersionNode(u"VarFileInfo", {}, 0, true, {var}));
    }
    const ByteBuffer fixed = FixedFileInfo(spec);
    return VersionNode(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, children);
}

PeVersionSpec SimpleVersionSpec(std::vector<std::pair<CWString, CWString>> strings)
{
    PeVersionSpec spec;
    for (const auto& [name, value] : strings) {
        // A version that does not parse leaves the fixed fields at zero, but the string itself
        // stays in the table unchanged.
        if (name == u"FileVersion")
            ParseDottedVersion(value, spec.fileVersionHigh, spec.fileVersionLow);
        if (name == u"ProductVersion")
            ParseDottedVersion(value, spec.productVersionHigh, spec.productVersionLow);
    }
    spec.stringTables.push_back({u"080404b0", std::move(strings)});
    // Language 0x0804 in the low half and code page 0x04B0 in the high half, matching the table
    // key "080404b0".
    spec.translations.push_back(0x04B00804);
    return spec;
}

ByteBuffer WriteIcoFile(const std::vector<IcoImageSpec>& images)
{
    ByteBuffer out;
    AppendLe(out, 0, 2);
    AppendLe(out, 1, 2);
    AppendLe(out, images.size(), 2);
    // The image data starts after the six-byte header and the 16-byte entries: with two images it
    // starts at 38, and the second image sits at 38 plus the first one's size.
    size_t offset = 6 + 16 * images.size();
    for (const IcoImageSpec& image : images) {
        out.push_back(image.width);
        out.push_back(image.height);
        out.push_back(0); // colour count: none below 8 bits
        out.push_back(0);
        AppendLe(out, 1, 2); // planes
        AppendLe(out, image.bitCount, 2);
        AppendLe(out, image.bytes.size(), 4);
        AppendLe(out, offset, 4);
        offset += image.bytes.size();
    }
    for (const IcoImageSpec& image : images)
        out.Append(image.bytes);
    return out;
}

ByteBuffer WritePeImage(const PeImageSpec& spec)
{
    std::vector<ResourceItem> items;
    if (spec.version)
        items.push_back({16, 1, EncodeVersionResource(*spec.version)});
    if (!spec.iconFile.empty() && !IconResources(spec.iconFile, items))
        return {};
    // The resource section's address is known before its size: it only depends on the code section.
    const uint32_t resourceRva = LayOut(spec.withEntryPoint, 0).resources.rva;
    const ByteBuffer section = ResourceSection(items, spec.language, resourceRva);
    const ImageLayout layout = LayOut(spec.withEntryPoint, static_cast<uint32_t>(section.size()));
    ByteBuffer out = Headers(spec.is64Bit, layout);
    if (layout.code) {
        out.Append(kReturningCode);
        // Pads the code to 0x200 so that the resources begin at 0x400, where the section table
        // says they are.
        PadTo(out, kFileAlignment);
    }
    out.Append(section);
    // Pads the section to the raw size AppendSectionHeader declared, so the file ends on a 0x200
    // boundary.
    PadTo(out, kFileAlignment);
    return out;
}

bool WritePeImageFile(CWConstString path, const PeImageSpec& spec)
{
    const ByteBuffer bytes = WritePeImage(spec);
    // An image that could not be built leaves no file; false also comes back when the write fails.
    return !bytes.empty() && FsWriteFileAtomic(path, bytes);
}
