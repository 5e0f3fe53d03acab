#include "tests/support/rar_writer.h"

#include "framework/system/files.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <zlib.h>

namespace {

// Signatures ("Rar!" 1A 07 ...): RAR 4 is the marker block, RAR 5 adds a version byte.
constexpr std::string_view kRar4Signature("Rar!\x1A\x07\x00", 7);
constexpr std::string_view kRar5Signature("Rar!\x1A\x07\x01\x00", 8);

// Host systems as the formats number them; files and folders come from Windows, as the archives
// this program reads are made there, while links carry Unix modes.
constexpr uint8_t kRar4HostWindows = 2;
constexpr uint8_t kRar4HostUnix = 3;
constexpr uint64_t kRar5HostWindows = 0;
constexpr uint64_t kRar5HostUnix = 1;

constexpr uint32_t kWindowsDirectoryAttribute = 0x10;
constexpr uint32_t kWindowsArchiveAttribute = 0x20;
constexpr uint32_t kUnixLinkMode = 0120777;
constexpr uint32_t kUnixFileType = 0100000;

uint32_t Crc32(const ByteBuffer& bytes) { return RarCrc32(bytes.data(), bytes.size()); }

void AppendLe16(ByteBuffer& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendLe32(ByteBuffer& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// RAR 5 variable-length integer: seven bits a byte, lowest first, high bit = more follows.
void AppendVint(ByteBuffer& out, uint64_t value)
{
    do {
        uint8_t low = value & 0x7F;
        value >>= 7;
        out.push_back(value ? (low | 0x80) : low);
    } while (value);
}

CWString WithSeparator(CWConstString path, char16_t separator)
{
    CWString result(path);
    for (char16_t& unit : result)
        if (unit == u'/' || unit == u'\\')
            unit = separator;
    return result;
}

bool IsLink(const RarEntry& entry) { return !entry.linkTarget.empty(); }

bool IsUnixFile(const RarEntry& entry) { return entry.unixMode != 0 && !entry.isFolder && !IsLink(entry); }

// The attributes field: a Unix mode for links and Unix files, Windows attributes otherwise.
uint32_t EntryAttributes(const RarEntry& entry)
{
    if (IsLink(entry))
        return kUnixLinkMode;
    if (IsUnixFile(entry))
        return kUnixFileType | (entry.unixMode & 07777);
    return entry.isFolder ? kWindowsDirectoryAttribute : kWindowsArchiveAttribute;
}

// What is stored after the header: a file's bytes, or a RAR 4 link's target.
ByteBuffer Rar4Payload(const RarEntry& entry)
{
    if (IsLink(entry))
        return SystemCodePageBytesFromText(entry.linkTarget);
    return entry.isFolder ? ByteBuffer() : entry.bytes;
}

// MS-DOS date and time in local time, as RAR 4 keeps it.
uint32_t DosTime(int64_t unixTime)
{
    const time_t when = static_cast<time_t>(unixTime);
    tm local{};
    if (!localtime_r(&when, &local) || local.tm_year < 80)
        return (1 << 21) | (1 << 16); // 1980-01-01, the earliest the field holds
    return static_cast<uint32_t>((local.tm_year - 80) << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16 |
                                 local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// ----- RAR 4: blocks of CRC16 (low half of a CRC-32), type, flags, size. -----

constexpr uint8_t kRar4ArchiveHeader = 0x73;
constexpr uint8_t kRar4FileHeader = 0x74;
constexpr uint8_t kRar4EndOfArchive = 0x7B;
constexpr uint16_t kRar4LongBlock = 0x8000;     // an ADD_SIZE field (packed size) follows the size
constexpr uint16_t kRar4SkipIfUnknown = 0x4000;
constexpr uint16_t kRar4DirectoryFlags = 0x00E0; // the "dictionary" bits all set mark a folder
constexpr uint8_t kRar4UnpackVersion = 20;
constexpr uint8_t kRar4MethodStore = 0x30;

// `fields` are the header bytes after HEAD_SIZE; the block's checksum covers type to end.
void AppendRar4Block(ByteBuffer& out, uint8_t type, uint16_t flags, const ByteBuffer& fields)
{
    ByteBuffer header;
    header.push_back(type);
    AppendLe16(header, flags);
    AppendLe16(header, static_cast<uint16_t>(2 + 1 + 2 + 2 + fields.size()));
    header.Append(fields);
    AppendLe16(out, static_cast<uint16_t>(Crc32(header)));
    out.Append(header);
}

bool AppendRar4Entry(ByteBuffer& out, const RarEntry& entry)
{
    const ByteBuffer name = SystemCodePageBytesFromText(WithSeparator(entry.path, u'\\'));
    const ByteBuffer payload = Rar4Payload(entry);
    if (payload.size() > std::numeric_limits<uint32_t>::max() || name.size() > 0xFFFF - 32)
        return false;
    const auto size = static_cast<uint32_t>(payload.size());
    ByteBuffer fields;
    AppendLe32(fields, size); // packed size: stored, so the same as unpacked
    AppendLe32(fields, size);
    fields.push_back(IsLink(entry) || IsUnixFile(entry) ? kRar4HostUnix : kRar4HostWindows);
    AppendLe32(fields, Crc32(payload));
    AppendLe32(fields, DosTime(entry.modifiedTime));
    fields.push_back(kRar4UnpackVersion);
    fields.push_back(kRar4MethodStore);
    AppendLe16(fields, static_cast<uint16_t>(name.size()));
    AppendLe32(fields, EntryAttributes(entry));
    fields.Append(name);
    const uint16_t flags = kRar4LongBlock | (entry.isFolder && !IsLink(entry) ? kRar4DirectoryFlags : 0);
    AppendRar4Block(out, kRar4FileHeader, flags, fields);
    out.Append(payload);
    return true;
}

size_t ReservedSize(const std::vector<RarEntry>& entries);

ByteBuffer WriteRar4(const std::vector<RarEntry>& entries)
{
    ByteBuffer out(kRar4Signature);
    out.reserve(ReservedSize(entries));
    AppendRar4Block(out, kRar4ArchiveHeader, 0, ByteBuffer(std::string_view("\0\0\0\0\0\0", 6)));
    for (const RarEntry& entry : entries)
        if (!AppendRar4Entry(out, entry))
            return {};
    AppendRar4Block(out, kRar4EndOfArchive, kRar4SkipIfUnknown, {});
    return out;
}

// ----- RAR 5: blocks of CRC-32, vint size, vint type, vint flags, fields, extra area. -----

constexpr uint64_t kRar5MainHeader = 1;
constexpr uint64_t kRar5FileHeader = 2;
constexpr uint64_t kRar5EndOfArchive = 5;
constexpr uint64_t kRar5HasExtraArea = 0x0001;
constexpr uint64_t kRar5HasDataArea = 0x0002;
constexpr uint64_t kRar5FileIsDirectory = 0x0001;
constexpr uint64_t kRar5FileHasTime = 0x0002;
constexpr uint64_t kRar5FileHasCrc = 0x0004;
constexpr uint64_t kRar5ExtraRedirection = 5;
constexpr uint64_t kRar5RedirectUnixSymlink = 1;
constexpr uint64_t kRar5CompressionStore = 0; // version 0, not solid, method 0, smallest dictionary

// `body` starts with the block type; the checksum covers the size field and the body.
void AppendRar5Block(ByteBuffer& out, const ByteBuffer& body)
{
    ByteBuffer sized;
    AppendVint(sized, body.size());
    sized.Append(body);
    AppendLe32(out, Crc32(sized));
    out.Append(sized);
}

// A link is told by a redirection record in the file header's extra area.
ByteBuffer Rar5LinkExtra(const RarEntry& entry)
{
    const CU8String target = Utf8FromText(entry.linkTarget);
    ByteBuffer record;
    AppendVint(record, kRar5ExtraRedirection);
    AppendVint(record, kRar5RedirectUnixSymlink);
    AppendVint(record, 0); // flags: the target is not a folder
    AppendVint(record, target.size());
    record.Append(target);
    ByteBuffer extra;
    AppendVint(extra, record.size());
    extra.Append(record);
    return extra;
}

void AppendRar5Entry(ByteBuffer& out, const RarEntry& entry)
{
    const bool isFile = !entry.isFolder && !IsLink(entry);
    const ByteBuffer extra = IsLink(entry) ? Rar5LinkExtra(entry) : ByteBuffer();
    const CU8String name = Utf8FromText(WithSeparator(entry.path, u'/'));
    ByteBuffer body;
    AppendVint(body, kRar5FileHeader);
    // libarchive refuses a file header without a data area, so folders and links carry an empty one.
    AppendVint(body, (extra.empty() ? 0 : kRar5HasExtraArea) | kRar5HasDataArea);
    if (!extra.empty())
        AppendVint(body, extra.size());
    AppendVint(body, isFile ? entry.bytes.size() : 0);
    AppendVint(body, (entry.isFolder ? kRar5FileIsDirectory : 0) | kRar5FileHasTime | (isFile ? kRar5FileHasCrc : 0));
    AppendVint(body, isFile ? entry.bytes.size() : 0);
    AppendVint(body, EntryAttributes(entry));
    AppendLe32(body, static_cast<uint32_t>(entry.modifiedTime));
    if (isFile)
        AppendLe32(body, Crc32(entry.bytes));
    AppendVint(body, kRar5CompressionStore);
    AppendVint(body, IsLink(entry) || IsUnixFile(entry) ? kRar5HostUnix : kRar5HostWindows);
    AppendVint(body, name.size());
    body.Append(name);
    body.Append(extra);
    AppendRar5Block(out, body);
    if (isFile)
        out.Append(entry.bytes);
}

ByteBuffer Rar5SimpleBlock(uint64_t type)
{
    ByteBuffer body;
    AppendVint(body, type);
    AppendVint(body, 0); // block flags
    AppendVint(body, 0); // archive flags / end-of-archive flags
    return body;
}

// The stored bytes and room for the headers, so that large archives are not copied while growing.
size_t ReservedSize(const std::vector<RarEntry>& entries)
{
    size_t size = 64;
    for (const RarEntry& entry : entries)
        size += entry.bytes.size() + entry.path.size() * 3 + entry.linkTarget.size() * 3 + 64;
    return size;
}

ByteBuffer WriteRar5(const std::vector<RarEntry>& entries)
{
    ByteBuffer out(kRar5Signature);
    out.reserve(ReservedSize(entries));
    AppendRar5Block(out, Rar5SimpleBlock(kRar5MainHeader));
    for (const RarEntry& entry : entries)
        AppendRar5Entry(out, entry);
    AppendRar5Block(out, Rar5SimpleBlock(kRar5EndOfArchive));
    return out;
}

} // namespace

uint32_t RarCrc32(const void* bytes, size_t count)
{
    // zlib's CRC-32 is the same checksum, computed several bytes at a time (archives of megabytes).
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* at = static_cast<const Bytef*>(bytes);
    while (count > 0) {
        const auto step = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = crc32(crc, at, step);
        at += step;
        count -= step;
    }
    return static_cast<uint32_t>(crc);
}

RarEntry RarFile(CWConstString path, std::string_view bytes)
{
    RarEntry entry;
    entry.path = path;
    entry.bytes = ByteBuffer(bytes);
    return entry;
}

RarEntry RarFolder(CWConstString path)
{
    RarEntry entry;
    entry.path = path;
    entry.isFolder = true;
    return entry;
}

RarEntry RarLink(CWConstString path, CWConstString target)
{
    RarEntry entry;
    entry.path = path;
    entry.linkTarget = target;
    return entry;
}

ByteBuffer WriteRarArchive(const std::vector<RarEntry>& entries, RarFormat format)
{
    return format == RarFormat::Rar4 ? WriteRar4(entries) : WriteRar5(entries);
}

bool WriteRarArchiveFile(CWConstString path, const std::vector<RarEntry>& entries, RarFormat format)
{
    const ByteBuffer archive = WriteRarArchive(entries, format);
    return !archive.empty() && FsWriteFileAtomic(path, archive);
}
