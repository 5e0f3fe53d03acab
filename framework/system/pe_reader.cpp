// Sections: byte sources; the PE headers and the resource directory; the version block; the
// icon group turned into an .ico file.

#include "framework/system/pe_reader.h"

#include "framework/system/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <tuple>

namespace {

// No real resource comes near these; they bound what forged sizes can make us allocate.
constexpr uint32_t kMaxResourceBytes = 32u << 20;
constexpr uint32_t kMaxVersionBytes = 1u << 20;
constexpr size_t kMaxIconFileBytes = 64u << 20;
constexpr size_t kMaxGroupImages = 256;

// ----- Byte sources: a buffer in memory or an open file, read at checked offsets. -----

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Fills out with count bytes at offset; false (and nothing allocated) when they are not all there.
    bool Read(uint64_t offset, size_t count, ByteBuffer& out) const
    {
        if (offset > Size() || count > Size() - offset)
            return false;
        out.resize(count);
        return count == 0 || ReadChecked(offset, count, out.data());
    }

private:
    virtual bool ReadChecked(uint64_t offset, size_t count, uint8_t* out) const = 0;
};

class BufferSource : public ByteSource {
public:
    explicit BufferSource(const ByteBuffer& bytes) : bytes(bytes) {}
    uint64_t Size() const override { return bytes.size(); }

private:
    bool ReadChecked(uint64_t offset, size_t count, uint8_t* out) const override
    {
        std::copy_n(bytes.data() + offset, count, out);
        return true;
    }
    const ByteBuffer& bytes;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(CWConstString path) : file(NativePath(path)) {}
    uint64_t Size() const override { return file.Size(); }
    // Opened as a regular file, and no read within its size came back short.
    bool WasReadable() const { return file.IsOpen() && !readFailed; }

private:
    // A parse makes dozens of small reads (headers, directory entries, group entries), mostly
    // near each other: they are served from a window of the file read in one piece, not each by
    // a system call of its own.
    static constexpr uint64_t kWindowBytes = 64 * 1024;
    static constexpr uint64_t kWindowAlignment = 4096;

    bool ReadChecked(uint64_t offset, size_t count, uint8_t* out) const override
    {
        if (count <= kWindowBytes / 2 && (InWindow(offset, count) || FillWindow(offset))) {
            std::copy_n(window.data() + (offset - windowStart), count, out);
            return true;
        }
        const bool whole = file.ReadAt(offset, count, out);
        readFailed = readFailed || !whole;
        return whole;
    }
    bool InWindow(uint64_t offset, size_t count) const
    {
        return offset >= windowStart && offset - windowStart + count <= window.size();
    }
    // The window from the page holding `offset`; false (window empty) when it cannot be read.
    bool FillWindow(uint64_t offset) const
    {
        windowStart = offset / kWindowAlignment * kWindowAlignment;
        window.resize(static_cast<size_t>(std::min(kWindowBytes, file.Size() - windowStart)));
        if (!file.ReadAt(windowStart, window.size(), window.data())) {
            window.clear();
            return false;
        }
        return true;
    }
    RegularFileReader file;
    mutable bool readFailed = false;
    mutable ByteBuffer window;
    mutable uint64_t windowStart = 0;
};

uint16_t Le16(const ByteBuffer& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Le32(const ByteBuffer& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// ----- PE headers and the resource directory. -----

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
};

struct DirectoryEntry {
    bool named = false;
    uint32_t id = 0;          // the number of an unnamed entry
    bool isDirectory = false;
    uint32_t offset = 0;      // from the start of the resource directory
};

struct DataEntry {
    uint32_t rva = 0;
    uint32_t size = 0;
};

class PeImage {
public:
    explicit PeImage(const ByteSource& source) : source(source) { valid = ReadHeaders(); }

    // The data of a resource; name -1 takes the first of the type. Empty beyond maxBytes.
    ByteBuffer ResourceData(uint32_t type, int64_t name, size_t maxBytes = kMaxResourceBytes) const
    {
        const std::optional<DataEntry> entry = FindResource(type, name);
        ByteBuffer data;
        if (!entry || entry->size > maxBytes || !ReadRva(entry->rva, entry->size, data))
            return {};
        return data;
    }

private:
    static constexpr uint16_t kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
    static constexpr uint32_t kResourceDirectoryIndex = 2;

    bool ReadHeaders()
    {
        ByteBuffer dos, fileHeader;
        if (!source.Read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        const uint64_t peAt = Le32(dos, 0x3C);
        if (!source.Read(peAt, 24, fileHeader) || Le32(fileHeader, 0) != 0x00004550) // "PE\0\0"
            return false;
        const uint16_t sectionCount = Le16(fileHeader, 6);
        const uint16_t optionalSize = Le16(fileHeader, 20);
        return ReadResourceDirectoryLocation(peAt + 24, optionalSize) &&
               ReadSections(peAt + 24 + optionalSize, sectionCount);
    }

    bool ReadResourceDirectoryLocation(uint64_t optionalAt, uint16_t optionalSize)
    {
        ByteBuffer optional;
        if (!source.Read(optionalAt, optionalSize, optional) || optionalSize < 2)
            return false;
        const uint16_t magic = Le16(optional, 0);
        if (magic != kPe32Magic && magic != kPe32PlusMagic)
            return false;
        const size_t countAt = magic == kPe32Magic ? 92 : 108;
        const size_t entryAt = countAt + 4 + 8 * kResourceDirectoryIndex;
        if (optional.size() < countAt + 4 || Le32(optional, countAt) <= kResourceDirectoryIndex ||
            optional.size() < entryAt + 8)
            return false;
        resourceRva = Le32(optional, entryAt);
        return resourceRva != 0 && Le32(optional, entryAt + 4) != 0;
    }

    bool ReadSections(uint64_t tableAt, uint16_t count)
    {
        ByteBuffer table;
        if (!source.Read(tableAt, size_t(count) * 40, table))
            return false;
        for (size_t at = 0; at < table.size(); at += 40)
            sections.push_back({Le32(table, at + 12), Le32(table, at + 8), Le32(table, at + 20), Le32(table, at + 16)});
        return true;
    }

    // The file offset of count bytes at an address of the loaded image: inside one section's
    // raw data (the zero-filled tail of a section is not in the file and is not read).
    std::optional<uint64_t> RvaToOffset(uint64_t rva, uint64_t count) const
    {
        for (const Section& section : sections) {
            const uint64_t mappedSize = std::max(section.virtualSize, section.rawSize);
            if (rva < section.virtualAddress || rva - section.virtualAddress >= mappedSize)
                continue;
            const uint64_t within = rva - section.virtualAddress;
            if (within > section.rawSize || count > section.rawSize - within)
                return std::nullopt;
            return uint64_t(section.rawOffset) + within;
        }
        return std::nullopt;
    }

    bool ReadRva(uint64_t rva, size_t count, ByteBuffer& out) const
    {
        const std::optional<uint64_t> offset = RvaToOffset(rva, count);
        return offset && source.Read(*offset, count, out);
    }

    // One level of the directory tree; offset is from the directory's start.
    bool ReadDirectory(uint32_t offset, std::vector<DirectoryEntry>& entries) const
    {
        ByteBuffer header, table;
        if (!ReadRva(uint64_t(resourceRva) + offset, 16, header))
            return false;
        const size_t count = size_t(Le16(header, 12)) + Le16(header, 14);
        if (!ReadRva(uint64_t(resourceRva) + offset + 16, count * 8, table))
            return false;
        entries.clear();
        for (size_t at = 0; at < table.size(); at += 8) {
            const uint32_t name = Le32(table, at), target = Le32(table, at + 4);
            entries.push_back({(name & 0x80000000u) != 0, name & 0x7FFFFFFFu, (target & 0x80000000u) != 0,
                               target & 0x7FFFFFFFu});
        }
        return true;
    }

    // A subdirectory entry with the number, or the first subdirectory when id is -1.
    std::optional<DirectoryEntry> FindChild(uint32_t directoryOffset, int64_t id) const
    {
        std::vector<DirectoryEntry> entries;
        if (!ReadDirectory(directoryOffset, entries))
            return std::nullopt;
        for (const DirectoryEntry& entry : entries)
            if (entry.isDirectory && (id < 0 || (!entry.named && entry.id == id)))
                return entry;
        return std::nullopt;
    }

    std::optional<DataEntry> FindResource(uint32_t type, int64_t name) const
    {
        if (!valid)
            return std::nullopt;
        const std::optional<DirectoryEntry> typeEntry = FindChild(0, type);
        const std::optional<DirectoryEntry> nameEntry = typeEntry ? FindChild(typeEntry->offset, name) : std::nullopt;
        std::vector<DirectoryEntry> languages;
        if (!nameEntry || !ReadDirectory(nameEntry->offset, languages))
            return std::nullopt;
        std::optional<DirectoryEntry> chosen;
        for (const DirectoryEntry& language : languages) {
            if (language.isDirectory)
                continue;
            if (!chosen || (!language.named && language.id == 0))
                chosen = language;
        }
        ByteBuffer data;
        if (!chosen || !ReadRva(uint64_t(resourceRva) + chosen->offset, 16, data))
            return std::nullopt;
        return DataEntry{Le32(data, 0), Le32(data, 4)};
    }

    const ByteSource& source;
    bool valid = false;
    uint32_t resourceRva = 0;
    std::vector<Section> sections;
};

// ----- The version block: nodes of length, value length, type, key, value, children. -----

struct VersionNode {
    size_t end = 0;
    uint16_t valueLength = 0;
    CWString key;
    size_t valueAt = 0;
    size_t childrenAt = 0;
};

constexpr size_t Align4(size_t at) { return (at + 3) & ~size_t(3); }

// The node at `at`, ending no later than limit; false when its header or key does not fit.
bool ReadVersionNode(const ByteBuffer& block, size_t at, size_t limit, VersionNode& node)
{
    if (at > limit || limit - at < 6)
        return false;
    const uint16_t length = Le16(block, at);
    if (length < 6)
        return false;
    node.end = std::min(limit, at + length);
    node.valueLength = Le16(block, at + 2);
    const bool isText = Le16(block, at + 4) == 1;
    node.key.clear();
    size_t unit = at + 6;
    for (; unit + 2 <= node.end && Le16(block, unit) != 0; unit += 2)
        node.key += static_cast<char16_t>(Le16(block, unit));
    if (unit + 2 > node.end)
        return false; // the key has no end inside the node
    node.valueAt = std::min(node.end, Align4(unit + 2));
    const size_t valueBytes = isText ? size_t(node.valueLength) * 2 : node.valueLength;
    node.childrenAt = std::min(node.end, Align4(node.valueAt + valueBytes));
    return true;
}

template <class Visit>
void ForEachChild(const ByteBuffer& block, const VersionNode& parent, Visit visit)
{
    VersionNode child;
    for (size_t at = parent.childrenAt; ReadVersionNode(block, at, parent.end, child); at = Align4(child.end))
        visit(child);
}

// A string's value: its value length in units, no further than the node, up to the first zero
// (some tools count the zero, others write the length in bytes).
CWString StringValue(const ByteBuffer& block, const VersionNode& node)
{
    const size_t units = std::min<size_t>(node.valueLength, (node.end - node.valueAt) / 2);
    CWString value;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = static_cast<char16_t>(Le16(block, node.valueAt + 2 * i));
        if (unit == 0)
            break;
        value += unit;
    }
    return value;
}

PeStringTable ReadStringTable(const ByteBuffer& block, const VersionNode& table)
{
    PeStringTable result{table.key, {}};
    ForEachChild(block, table, [&](const VersionNode& string) { result.strings.push_back({string.key, StringValue(block, string)}); });
    return result;
}

// The translation values; a value cut short is padded with zero bytes.
std::vector<uint32_t> ReadTranslations(const ByteBuffer& block, const VersionNode& var)
{
    const size_t bytes = std::min<size_t>(var.valueLength, var.end - var.valueAt);
    std::vector<uint32_t> values;
    for (size_t at = 0; at < bytes; at += 4) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4 && at + i < bytes; ++i)
            value |= uint32_t(block[var.valueAt + at + i]) << (8 * i);
        values.push_back(value);
    }
    return values;
}

PeFixedFileInfo ReadFixedInfo(const ByteBuffer& block, size_t at)
{
    PeFixedFileInfo info;
    uint32_t* const fields[] = {&info.structVersion,   &info.fileVersionHigh, &info.fileVersionLow, &info.productVersionHigh,
                                &info.productVersionLow, &info.fileFlagsMask, &info.fileFlags,      &info.fileOs,
                                &info.fileType,        &info.fileSubtype,     &info.fileDateHigh,   &info.fileDateLow};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = Le32(block, at + 4 + 4 * i);
    return info;
}

// ----- Icons: the group directory (GRPICONDIR) and its images become an .ico file. -----

struct GroupEntry {
    uint8_t width = 0, height = 0, colourCount = 0;
    uint16_t planes = 0, bitCount = 0;
    uint16_t id = 0; // of the RT_ICON resource holding the image
    int Size() const { return width == 0 ? 256 : width; }
};

struct IconImage {
    GroupEntry entry;
    ByteBuffer bytes;
};

std::vector<GroupEntry> ReadGroupEntries(const PeImage& image)
{
    const ByteBuffer group = image.ResourceData(kPeResourceGroupIcon, -1);
    if (group.size() < 6 || Le16(group, 0) != 0 || Le16(group, 2) != 1)
        return {};
    const size_t count = std::min<size_t>({Le16(group, 4), (group.size() - 6) / 14, kMaxGroupImages});
    std::vector<GroupEntry> entries;
    for (size_t at = 6; entries.size() < count; at += 14)
        entries.push_back({group[at], group[at + 1], group[at + 2], Le16(group, at + 4), Le16(group, at + 6), Le16(group, at + 12)});
    return entries;
}

// Orders the images for a wanted size: the same size first, else the nearest larger (scaled
// down well), else the nearest smaller; then the most colours.
void SortForSize(std::vector<GroupEntry>& entries, int wanted)
{
    auto key = [wanted](const GroupEntry& entry) {
        const int distance = entry.Size() - wanted;
        return std::tuple(distance < 0, std::abs(distance), -int(entry.bitCount));
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const GroupEntry& a, const GroupEntry& b) { return key(a) < key(b); });
}

// The images whose data is there, in the entries' order, as many as wanted and as fit in the
// size limit of one .ico file.
std::vector<IconImage> ReadImages(const PeImage& image, const std::vector<GroupEntry>& entries, size_t wantedCount)
{
    std::vector<IconImage> images;
    size_t budget = kMaxIconFileBytes;
    for (const GroupEntry& entry : entries) {
        if (images.size() == wantedCount)
            break;
        ByteBuffer bytes = image.ResourceData(kPeResourceIcon, entry.id, budget);
        if (bytes.empty())
            continue;
        budget -= bytes.size();
        images.push_back({entry, std::move(bytes)});
    }
    return images;
}

void AppendLe(ByteBuffer& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

ByteBuffer IcoFile(const std::vector<IconImage>& images)
{
    ByteBuffer out;
    AppendLe(out, 0, 2);
    AppendLe(out, 1, 2);
    AppendLe(out, static_cast<uint32_t>(images.size()), 2);
    size_t offset = 6 + 16 * images.size();
    for (const IconImage& icon : images) {
        out.push_back(icon.entry.width);
        out.push_back(icon.entry.height);
        out.push_back(icon.entry.colourCount);
        out.push_back(0);
        AppendLe(out, icon.entry.planes, 2);
        AppendLe(out, icon.entry.bitCount, 2);
        AppendLe(out, static_cast<uint32_t>(icon.bytes.size()), 4);
        AppendLe(out, static_cast<uint32_t>(offset), 4);
        offset += icon.bytes.size();
    }
    for (const IconImage& icon : images)
        out.Append(icon.bytes);
    return out;
}

ByteBuffer IconFileFrom(const ByteSource& source, int wantedSize)
{
    const PeImage image(source);
    std::vector<GroupEntry> entries = ReadGroupEntries(image);
    if (wantedSize > 0)
        SortForSize(entries, wantedSize);
    const std::vector<IconImage> images = ReadImages(image, entries, wantedSize > 0 ? 1 : entries.size());
    return images.empty() ? ByteBuffer() : IcoFile(images);
}

PeVersionInfo VersionInfoFrom(const ByteSource& source)
{
    // Resource compilers number the version resource 1; any other number is taken when 1 is missing.
    const PeImage image(source);
    ByteBuffer resource = image.ResourceData(kPeResourceVersion, 1, kMaxVersionBytes);
    if (resource.empty())
        resource = image.ResourceData(kPeResourceVersion, -1, kMaxVersionBytes);
    return ParseVersionResource(resource);
}

} // namespace

PeVersionInfo ParseVersionResource(const ByteBuffer& resource)
{
    PeVersionInfo info;
    VersionNode root;
    if (!ReadVersionNode(resource, 0, resource.size(), root) || root.key != u"VS_VERSION_INFO")
        return info;
    info.found = true;
    constexpr uint32_t kFixedSignature = 0xFEEF04BD;
    if (root.valueLength >= 52 && root.end - root.valueAt >= 52 && Le32(resource, root.valueAt) == kFixedSignature) {
        info.hasFixedInfo = true;
        info.fixedInfo = ReadFixedInfo(resource, root.valueAt);
    }
    ForEachChild(resource, root, [&](const VersionNode& child) {
        if (child.key == u"StringFileInfo")
            ForEachChild(resource, child, [&](const VersionNode& table) { info.stringTables.push_back(ReadStringTable(resource, table)); });
        else if (child.key == u"VarFileInfo")
            ForEachChild(resource, child, [&](const VersionNode& var) {
                if (var.key == u"Translation") {
                    const std::vector<uint32_t> values = ReadTranslations(resource, var);
                    info.translations.insert(info.translations.end(), values.begin(), values.end());
                }
            });
    });
    return info;
}

PeVersionInfo ReadPeVersionInfo(const ByteBuffer& fileBytes) { return VersionInfoFrom(BufferSource(fileBytes)); }

PeVersionInfo ReadPeVersionInfoFromFile(CWConstString path) { return VersionInfoFrom(FileSource(path)); }

CWString FirstTranslationKey(const PeVersionInfo& info)
{
    if (info.translations.empty())
        return {};
    const uint32_t value = info.translations.front();
    char digits[9];
    std::snprintf(digits, sizeof digits, "%04X%04X", value & 0xFFFFu, value >> 16);
    return TextFromAscii(digits);
}

CWString FindVersionString(const PeVersionInfo& info, CWConstString tableKey, CWConstString name)
{
    for (const PeStringTable& table : info.stringTables) {
        if (!EqualsIgnoreAsciiCase(table.key, tableKey))
            continue;
        for (const PeVersionString& string : table.strings)
            if (EqualsIgnoreAsciiCase(string.name, name))
                return string.value;
    }
    return {};
}

ByteBuffer ReadPeIconFile(const ByteBuffer& fileBytes, int wantedSize) { return IconFileFrom(BufferSource(fileBytes), wantedSize); }

ByteBuffer ReadPeIconFileFromFile(CWConstString path, int wantedSize) { return IconFileFrom(FileSource(path), wantedSize); }

ByteBuffer ReadPeIconFileFromFile(CWConstString path, int wantedSize, bool& fileReadable)
{
    const FileSource source(path);
    ByteBuffer icon = IconFileFrom(source, wantedSize);
    fileReadable = source.WasReadable();
    return icon;
}

ByteBuffer ReadPeResource(const ByteBuffer& fileBytes, uint32_t type, int64_t name)
{
    return PeImage(BufferSource(fileBytes)).ResourceData(type, name);
}
