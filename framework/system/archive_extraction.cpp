#include "framework/system/archive_extraction.h"

#include "framework/system/files.h"
#include "framework/system/shared_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>

namespace {
// libarchive is opened on the first archive (see shared_library.h).
#define CF_ARCHIVE_FUNCTIONS(X) \
    X(archive_entry_filetype) \
    X(archive_entry_hardlink) \
    X(archive_entry_is_data_encrypted) \
    X(archive_entry_mtime) \
    X(archive_entry_mtime_is_set) \
    X(archive_entry_mtime_nsec) \
    X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) \
    X(archive_entry_perm) \
    X(archive_entry_size) \
    X(archive_entry_size_is_set) \
    X(archive_error_string) \
    X(archive_format) \
    X(archive_read_add_passphrase) \
    X(archive_read_data_block) \
    X(archive_read_format_capabilities) \
    X(archive_read_free) \
    X(archive_read_new) \
    X(archive_read_next_header) \
    X(archive_read_open2) \
    X(archive_read_open_filename) \
    X(archive_read_set_format_option) \
    X(archive_read_set_passphrase_callback) \
    X(archive_read_set_seek_callback) \
    X(archive_read_support_filter_bzip2) \
    X(archive_read_support_filter_compress) \
    X(archive_read_support_filter_gzip) \
    X(archive_read_support_filter_lz4) \
    X(archive_read_support_filter_lzma) \
    X(archive_read_support_filter_xz) \
    X(archive_read_support_filter_zstd) \
    X(archive_read_support_format_7zip) \
    X(archive_read_support_format_rar) \
    X(archive_read_support_format_rar5) \
    X(archive_read_support_format_tar) \
    X(archive_read_support_format_zip) \
    X(archive_set_error)

struct ArchiveFunctions {
    CF_ARCHIVE_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER)
};

const ArchiveFunctions* LoadArchiveLibrary(std::string* error = nullptr)
{
    return LoadLibraryFunctions<ArchiveFunctions>(
        "libarchive.so.13",
        [](SharedLibrary& library, ArchiveFunctions& table) { return CF_ARCHIVE_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; }, error);
}

// The functions of a library already opened: only code that runs on an open reader calls them.
const ArchiveFunctions& Archive() { return *LoadArchiveLibrary(); }

// libarchive converts entry names into the charset of the calling thread's locale, and a
// process started under the "C" locale would turn every CJK name into "?". Reading runs with a
// UTF-8 character type on its own thread (uselocale), so names arrive as UTF-8 whatever the
// process locale is and other threads are not touched.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale() : utf8(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr)))
    {
        if (utf8)
            previous = ::uselocale(utf8);
    }
    ~ScopedUtf8Locale()
    {
        if (!utf8)
            return;
        ::uselocale(previous);
        ::freelocale(utf8);
    }
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t utf8 = nullptr;
    locale_t previous = nullptr;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }

private:
    int fd;
};

// Folders of the archive are created with these bits (less the umask).
constexpr mode_t kFolderMode = 0755;
constexpr size_t kReadBlockSize = 65536;

std::vector<std::string> SplitPath(const std::string& relative)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = std::min(relative.find('/', start), relative.size());
        parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Opens (creating when missing) one folder below parent. O_NOFOLLOW makes a link in its place
// fail instead of leading the extraction somewhere else.
FileDescriptor OpenChildFolder(int parent, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return FileDescriptor();
    return FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder reached by walking `count` parts down from root, each created when missing.
FileDescriptor OpenFolderChain(int root, const std::vector<std::string>& parts, size_t count)
{
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count && current.Valid(); ++i)
        current = OpenChildFolder(current.Get(), parts[i]);
    return current;
}

// A new file with a random name in the folder; O_EXCL and O_NOFOLLOW so that nothing already
// there (a planted link above all) is opened.
FileDescriptor CreateTemporaryFile(int folder, mode_t mode, std::string& name)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, ".cf-extract-%016llx", static_cast<unsigned long long>(generator()));
        name = buffer;
        const int fd = ::openat(folder, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return FileDescriptor(fd);
    }
    return FileDescriptor();
}

bool WriteAllAt(int fd, const char* bytes, size_t count, int64_t offset)
{
    while (count > 0) {
        const ssize_t written = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO; // no progress, and no reason given
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// Owner read/write always, executable bits as the archive has them; never set-id, sticky, or
// writable for group and others.
mode_t SaneFileMode(archive_entry* entry)
{
    return (Archive().archive_entry_perm(entry) & 0755) | 0600;
}

void SetModifiedTime(int fd, archive_entry* entry)
{
    if (!Archive().archive_entry_mtime_is_set(entry))
        return;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = Archive().archive_entry_mtime(entry);
    times[1].tv_nsec = Archive().archive_entry_mtime_nsec(entry);
    ::futimens(fd, times); // a file that keeps the extraction time is still a good file
}

// Zip names are read as stored (no header charset is set for zip): an entry with the UTF-8 flag
// arrives as UTF-8 under the reading thread's UTF-8 locale, and one without it is UTF-8 when its
// bytes are valid UTF-8 (Info-ZIP and other tools on Linux write them so), else CP936 (what
// Windows writes).
std::string EntryName(archive* reader, archive_entry* entry)
{
    if ((Archive().archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
        const char* stored = Archive().archive_entry_pathname(entry);
        const std::string_view bytes = stored ? stored : "";
        return IsValidUtf8(bytes) ? std::string(bytes) : Utf8FromText(TextFromSystemCodePage(bytes));
    }
    if (const char* utf8 = Archive().archive_entry_pathname_utf8(entry))
        return utf8;
    const char* raw = Archive().archive_entry_pathname(entry);
    return raw ? raw : "";
}

CWString Quoted(const std::string& utf8Name) { return u"\"" + TextFromUtf8(utf8Name) + u"\""; }

// Why creating or renaming an entry's file or folder failed: a name longer than the file system
// allows is said as such, anything else is the likely cause the caller gives.
CWString CreationFailure(int error, CWConstString likelyCause)
{
    return error == ENAMETOOLONG ? CWString(u"the name is too long for the file system") : CWString(likelyCause);
}

// ----- The end-of-archive block of RAR archives. -----
// libarchive reports a RAR archive (either format) that is cut off between two blocks or inside a
// block header as a normal end, so a truncated download would count as extracted. The block
// chain is walked here, headers only, and an archive counts as whole only when it reaches the
// format's end-of-archive block inside the file.

constexpr std::string_view kRar4Signature("Rar!\x1A\x07\x00", 7);
constexpr std::string_view kRar5Signature("Rar!\x1A\x07\x01\x00", 8);

enum class RarKind { None, Rar4, Rar5 };

// Self-extracting archives (a program with the archive after it) are not looked into.
RarKind RarKindOf(const RegularFileReader& bytes)
{
    uint8_t head[8] = {};
    if (!bytes.ReadAt(0, std::min<uint64_t>(bytes.Size(), sizeof head), head))
        return RarKind::None;
    const std::string_view view(reinterpret_cast<const char*>(head), sizeof head);
    if (view.substr(0, kRar5Signature.size()) == kRar5Signature)
        return RarKind::Rar5;
    if (view.substr(0, kRar4Signature.size()) == kRar4Signature)
        return RarKind::Rar4;
    return RarKind::None;
}

uint64_t LittleEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// RAR 4 blocks: CRC16, type, flags, header size; a long block (and every file block) carries the
// size of the data after the header, files with a 64-bit high part.
bool Rar4ReachesEnd(const RegularFileReader& bytes, uint64_t at)
{
    constexpr uint8_t kFileBlock = 0x74, kSubBlock = 0x7A, kEndBlock = 0x7B;
    constexpr uint16_t kLongBlock = 0x8000, kLargeFile = 0x0100;
    while (at < bytes.Size()) {
        uint8_t header[36] = {};
        if (!bytes.ReadAt(at, 7, header))
            return false;
        const uint8_t type = header[2];
        const uint64_t flags = LittleEndian(header + 3, 2), headerSize = LittleEndian(header + 5, 2);
        if (headerSize < 7 || headerSize > bytes.Size() - at ||
            !bytes.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(headerSize, sizeof header)), header))
            return false;
        if (type == kEndBlock)
            return true;
        const bool isFile = type == kFileBlock || type == kSubBlock;
        uint64_t dataSize = 0;
        if ((flags & kLongBlock) || isFile)
            dataSize = headerSize >= 11 ? LittleEndian(header + 7, 4) : UINT64_MAX;
        if (isFile && (flags & kLargeFile))
            dataSize = headerSize >= 36 ? dataSize | LittleEndian(header + 32, 4) << 32 : UINT64_MAX;
        if (dataSize > bytes.Size())
            return false;
        at += headerSize + dataSize;
    }
    return false;
}

// RAR 5 variable-length integer: seven bits a byte, lowest first.
bool ReadVint(const uint8_t* bytes, size_t size, size_t& at, uint64_t& value)
{
    value = 0;
    for (int shift = 0; at < size && shift < 64; shift += 7) {
        const uint8_t byte = bytes[at++];
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// RAR 5 blocks: CRC32, header size, then type and flags; flag 2 announces a data area whose size
// follows the extra area's.
bool Rar5ReachesEnd(const RegularFileReader& bytes, uint64_t at)
{
    constexpr uint64_t kEndBlock = 5, kHasExtra = 0x0001, kHasData = 0x0002;
    while (at < bytes.Size()) {
        uint8_t header[4 + 3 + 30] = {}; // CRC, a size of at most three bytes, the fields needed
        const size_t available = static_cast<size_t>(std::min<uint64_t>(bytes.Size() - at, sizeof header));
        if (!bytes.ReadAt(at, available, header))
            return false;
        size_t field = 4;
        uint64_t headerSize = 0, type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!ReadVint(header, std::min<size_t>(available, 7), field, headerSize))
            return false;
        const uint64_t fieldsAt = at + field; // the header size counts from here
        if (!ReadVint(header, available, field, type) || !ReadVint(header, available, field, flags))
            return false;
        if (headerSize == 0 || headerSize > bytes.Size() - fieldsAt)
            return false; // the block's header is not all there
        if (type == kEndBlock)
            return true;
        if (((flags & kHasExtra) && !ReadVint(header, available, field, extraSize)) ||
            ((flags & kHasData) && !ReadVint(header, available, field, dataSize)))
            return false;
        if (dataSize > bytes.Size())
            return false;
        at = fieldsAt + headerSize + dataSize;
    }
    return false;
}

// True unless the file is a RAR archive whose block chain stops before its end-of-archive block.
bool RarArchiveIsWhole(const std::string& nativePath)
{
    const RegularFileReader bytes(nativePath);
    switch (RarKindOf(bytes)) {
    case RarKind::Rar4: return Rar4ReachesEnd(bytes, kRar4Signature.size());
    case RarKind::Rar5: return Rar5ReachesEnd(bytes, kRar5Signature.size());
    case RarKind::None: return true;
    }
    return true;
}

// ----- Zip names flagged UTF-8 that are not UTF-8. -----
// libarchive converts a name that carries the zip UTF-8 flag from UTF-8, and when its bytes are
// not UTF-8 (Windows tools that set the flag on CP936 names) the entry arrives without any name.
// The flag of such an entry is cleared while libarchive reads the file, in the central
// directory and in the local header, so that the name is handed over as stored and read like a
// name without the flag.

constexpr uint32_t kZipEndSignature = 0x06054B50, kZip64EndSignature = 0x06064B50,
                   kZip64LocatorSignature = 0x07064B50, kZipDirectorySignature = 0x02014B50,
                   kZipLocalSignature = 0x04034B50;
constexpr uint16_t kZipUtf8Flag = 0x0800;
// The end record is 22 bytes and followed by a comment of at most 65535 bytes.
constexpr uint64_t kZipEndSize = 22, kZipEndSearch = kZipEndSize + 0xFFFF;

uint64_t ReadLittleEndian(const RegularFileReader& bytes, uint64_t offset, int count)
{
    uint8_t buffer[8] = {};
    return bytes.ReadAt(offset, static_cast<size_t>(count), buffer) ? LittleEndian(buffer, count) : UINT64_MAX;
}

struct ZipDirectory {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Where the central directory lies, from the (ZIP64) end record; nothing when there is none.
std::optional<ZipDirectory> FindZipDirectory(const RegularFileReader& bytes)
{
    if (bytes.Size() < kZipEndSize)
        return std::nullopt;
    const uint64_t searchFrom = bytes.Size() - std::min(bytes.Size(), kZipEndSearch);
    std::vector<uint8_t> tail(static_cast<size_t>(bytes.Size() - searchFrom));
    if (!bytes.ReadAt(searchFrom, tail.size(), tail.data()))
        return std::nullopt;
    for (size_t at = tail.size() - kZipEndSize + 1; at-- > 0;) {
        if (LittleEndian(tail.data() + at, 4) != kZipEndSignature)
            continue;
        ZipDirectory directory{LittleEndian(tail.data() + at + 16, 4), LittleEndian(tail.data() + at + 12, 4)};
        const uint64_t endAt = searchFrom + at;
        if ((directory.offset == 0xFFFFFFFF || directory.size == 0xFFFFFFFF) && endAt >= 20 &&
            ReadLittleEndian(bytes, endAt - 20, 4) == kZip64LocatorSignature) {
            const uint64_t recordAt = ReadLittleEndian(bytes, endAt - 20 + 8, 8);
            if (ReadLittleEndian(bytes, recordAt, 4) != kZip64EndSignature)
                return std::nullopt;
            directory = {ReadLittleEndian(bytes, recordAt + 48, 8), ReadLittleEndian(bytes, recordAt + 40, 8)};
        }
        if (directory.offset > bytes.Size() || directory.size > bytes.Size() - directory.offset)
            return std::nullopt;
        return directory;
    }
    return std::nullopt;
}

// The local header offset of a central directory entry; a ZIP64 extra field holds it when the
// 32-bit field is full, after the sizes that are full as well.
uint64_t LocalHeaderOffset(const std::vector<uint8_t>& header, size_t nameSize, size_t extraSize)
{
    const uint64_t offset = LittleEndian(header.data() + 42, 4);
    if (offset != 0xFFFFFFFF)
        return offset;
    size_t at = 46 + nameSize;
    const size_t extraEnd = at + extraSize;
    while (at + 4 <= extraEnd) {
        const uint64_t id = LittleEndian(header.data() + at, 2), size = LittleEndian(header.data() + at + 2, 2);
        if (id == 0x0001) {
            size_t field = at + 4;
            field += LittleEndian(header.data() + 24, 4) == 0xFFFFFFFF ? 8 : 0; // uncompressed size
            field += LittleEndian(header.data() + 20, 4) == 0xFFFFFFFF ? 8 : 0; // compressed size
            return field + 8 <= at + 4 + size && field + 8 <= extraEnd ? LittleEndian(header.data() + field, 8) : UINT64_MAX;
        }
        at += 4 + size;
    }
    return UINT64_MAX;
}

// The offsets of the flag bytes (the high byte of each flags field) to clear: entries whose name
// carries the UTF-8 flag but is not UTF-8. Empty for anything that is not a zip archive.
std::vector<uint64_t> MisflaggedZipNames(const RegularFileReader& bytes)
{
    std::vector<uint64_t> flagBytes;
    const std::optional<ZipDirectory> directory = FindZipDirectory(bytes);
    if (!directory)
        return flagBytes;
    constexpr size_t kFixedSize = 46;
    const uint64_t end = directory->offset + directory->size;
    for (uint64_t at = directory->offset; at + kFixedSize <= end;) {
        std::vector<uint8_t> header(kFixedSize);
        if (!bytes.ReadAt(at, kFixedSize, header.data()) || LittleEndian(header.data(), 4) != kZipDirectorySignature)
            break;
        const size_t nameSize = LittleEndian(header.data() + 28, 2), extraSize = LittleEndian(header.data() + 30, 2);
        const uint64_t entrySize = kFixedSize + nameSize + extraSize + LittleEndian(header.data() + 32, 2);
        header.resize(kFixedSize + nameSize + extraSize);
        if (at + entrySize > end || !bytes.ReadAt(at + kFixedSize, nameSize + extraSize, header.data() + kFixedSize))
            break;
        const std::string_view name(reinterpret_cast<const char*>(header.data() + kFixedSize), nameSize);
        const uint64_t local = LocalHeaderOffset(header, nameSize, extraSize);
        // Both headers found where the directory says: anything else is no zip to be changed.
        if ((LittleEndian(header.data() + 8, 2) & kZipUtf8Flag) && !IsValidUtf8(name) &&
            ReadLittleEndian(bytes, local, 4) == kZipLocalSignature) {
            flagBytes.push_back(at + 9);
            flagBytes.push_back(local + 7);
        }
        at += entrySize;
    }
    std::sort(flagBytes.begin(), flagBytes.end());
    return flagBytes;
}

// The archive file as libarchive reads it, with the UTF-8 bit cleared at the given flag bytes.
class ZipNameRepairSource {
public:
    ZipNameRepairSource(const std::string& nativePath, std::vector<uint64_t> flagBytes)
        : file(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC)), flagBytes(std::move(flagBytes)), block(kReadBlockSize)
    {
        struct stat info {};
        if (file.Valid() && ::fstat(file.Get(), &info) == 0)
            size = static_cast<uint64_t>(info.st_size);
    }

    // Hands the reader to libarchive; the source must outlive it.
    int Open(archive* reader)
    {
        Archive().archive_read_set_seek_callback(reader, Seek);
        return Archive().archive_read_open2(reader, this, nullptr, Read, Skip, nullptr);
    }

private:
    static la_ssize_t Read(archive* reader, void* data, const void** buffer)
    {
        auto& self = *static_cast<ZipNameRepairSource*>(data);
        ssize_t count = -1;
        do
            count = ::pread(self.file.Get(), self.block.data(), self.block.size(), static_cast<off_t>(self.position));
        while (count < 0 && errno == EINTR);
        if (count < 0) {
            Archive().archive_set_error(reader, errno, "cannot read the archive file");
            return ARCHIVE_FATAL;
        }
        const uint64_t end = self.position + static_cast<uint64_t>(count);
        for (auto at = std::lower_bound(self.flagBytes.begin(), self.flagBytes.end(), self.position);
             at != self.flagBytes.end() && *at < end; ++at)
            self.block[*at - self.position] &= static_cast<char>(~(kZipUtf8Flag >> 8));
        self.position = end;
        *buffer = self.block.data();
        return count;
    }
    static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence)
    {
        auto& self = *static_cast<ZipNameRepairSource*>(data);
        const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(self.position)
                                                                            : static_cast<la_int64_t>(self.size);
        if (base + offset < 0)
            return ARCHIVE_FATAL;
        self.position = static_cast<uint64_t>(base + offset);
        return base + offset;
    }
    static la_int64_t Skip(archive*, void* data, la_int64_t request)
    {
        auto& self = *static_cast<ZipNameRepairSource*>(data);
        const uint64_t skipped = std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)),
                                                    self.size - std::min(self.size, self.position));
        self.position += skipped;
        return static_cast<la_int64_t>(skipped);
    }

    FileDescriptor file;
    std::vector<uint64_t> flagBytes;
    std::vector<char> block;
    uint64_t size = 0;
    uint64_t position = 0;
};

// ----- Compression filters. -----
// Compressed tar archives (tar.gz, tar.xz, ...) need libarchive's decompression filters. A
// filter that libarchive would run as an outside program (when it was built without the
// library) is left out: it reports that with a warning, so each one is tried on a reader of its
// own first.
using FilterSupport = int (*)(archive*);

const std::vector<FilterSupport>& LibraryFilters()
{
    static const std::vector<FilterSupport> filters = [] {
        std::vector<FilterSupport> usable;
        for (FilterSupport filter : {Archive().archive_read_support_filter_gzip, Archive().archive_read_support_filter_bzip2,
                                     Archive().archive_read_support_filter_xz, Archive().archive_read_support_filter_lzma,
                                     Archive().archive_read_support_filter_zstd, Archive().archive_read_support_filter_lz4,
                                     Archive().archive_read_support_filter_compress}) {
            archive* probe = Archive().archive_read_new();
            if (filter(probe) == ARCHIVE_OK)
                usable.push_back(filter);
            Archive().archive_read_free(probe);
        }
        return usable;
    }();
    return filters;
}

// libarchive gives up on an entry after this many wrong passwords as well.
constexpr int kMaxPasswordRequests = 10000;

const char* PassphraseRequest(archive*, void* data)
{
    auto& self = *static_cast<RarJieYaLei*>(data);
    ArchiveReaderHandle& reader = self.reader;
    ++reader.requests;
    reader.requestGivenUp = false;
    // A password already found wrong is not handed over: the handler is asked again at once.
    for (int asked = 0; asked < kMaxPasswordRequests; ++asked) {
        CWString entered;
        if (self.PasswordNeeded.Raise(self, entered) == 0)
            break;
        std::string candidate = Utf8FromText(entered);
        if (reader.IsRejected(candidate))
            continue;
        reader.requestedPassword = std::move(candidate);
        reader.requestedPasswords.push_back(reader.requestedPassword);
        return reader.requestedPassword.c_str();
    }
    reader.requestGivenUp = true;
    return nullptr;
}

} // namespace

void ArchiveReaderHandle::Reset(archive* replacement)
{
    if (reader)
        Archive().archive_read_free(reader);
    source.reset();
    reader = replacement;
    consumed = false;
}

void ArchiveReaderHandle::Close()
{
    Reset();
    password.clear();
    requestedPassword.clear();
    requestedPasswords.clear();
    rejectedPasswords.clear();
    requests = 0;
    requestGivenUp = false;
}

bool ArchiveReaderHandle::IsRejected(const std::string& candidate) const
{
    return std::find(rejectedPasswords.begin(), rejectedPasswords.end(), candidate) != rejectedPasswords.end();
}

std::optional<std::string> SafeEntryPath(std::string_view entryName)
{
    std::string name(entryName);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (!name.empty() && name.front() == '/')
        return std::nullopt;
    std::string result;
    for (const std::string& part : SplitPath(name)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        const bool driveLetter = part.size() >= 2 && part[1] == ':' &&
                                 ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
        if (result.empty() && driveLetter)
            return std::nullopt;
        result += result.empty() ? part : "/" + part;
    }
    return result;
}

bool RarJieYaLei::OpenArchive(CWConstString path, CWConstString password, RarOpenMode mode)
{
    CloseArchive();
    archivePath = CWString(path);
    reader.password = Utf8FromText(password);
    openMode = mode;
    ScopedUtf8Locale locale;
    return OpenReader();
}

bool RarJieYaLei::OpenReader()
{
    std::string unavailable;
    if (LoadArchiveLibrary(&unavailable) == nullptr) {
        reader.Reset();
        return Fail(u"cannot read archives: " + TextFromUtf8(unavailable), false);
    }
    archive* a = Archive().archive_read_new();
    reader.Reset(a);
    // Formats named one by one: "all" would bring in mtree, whose entries read files named
    // inside it from this machine. Filters likewise, so that no outside program is run.
    for (FilterSupport filter : LibraryFilters())
        filter(a);
    Archive().archive_read_support_format_rar(a);
    Archive().archive_read_support_format_rar5(a);
    Archive().archive_read_support_format_zip(a);
    Archive().archive_read_support_format_7zip(a);
    Archive().archive_read_support_format_tar(a);
    Archive().archive_read_set_format_option(a, "rar", "hdrcharset", "CP936");
    if (!reader.password.empty() && !reader.IsRejected(reader.password))
        Archive().archive_read_add_passphrase(a, reader.password.c_str());
    for (const std::string& requested : reader.requestedPasswords)
        if (!reader.IsRejected(requested))
            Archive().archive_read_add_passphrase(a, requested.c_str());
    Archive().archive_read_set_passphrase_callback(a, this, PassphraseRequest);
    const std::string nativePath = NativePath(archivePath);
    std::vector<uint64_t> misflagged = MisflaggedZipNames(RegularFileReader(nativePath));
    int opened = ARCHIVE_FATAL;
    if (misflagged.empty()) {
        opened = Archive().archive_read_open_filename(a, nativePath.c_str(), kReadBlockSize);
    } else {
        auto source = std::make_shared<ZipNameRepairSource>(nativePath, std::move(misflagged));
        reader.source = source;
        opened = source->Open(a);
    }
    if (opened != ARCHIVE_OK) {
        FailWithLibraryError(u"cannot open " + Quoted(nativePath));
        reader.Reset();
        return false;
    }
    if (!RarArchiveIsWhole(nativePath)) {
        reader.Reset();
        return Fail(Quoted(nativePath) + u": the archive is incomplete (no end-of-archive block)", true);
    }
    Succeed();
    return true;
}

// libarchive reads an archive front to back once; a second pass starts from a new reader.
bool RarJieYaLei::EnsureFreshReader()
{
    if (!IsOpen()) // keeps the reason a failed opening gave
        return errorText.empty() ? Fail(u"no archive is open", true) : false;
    if (reader.consumed && !OpenReader())
        return false;
    reader.consumed = true;
    return true;
}

void RarJieYaLei::CloseArchive() { reader.Close(); }

bool RarJieYaLei::ListEntries(std::vector<CWString>& paths)
{
    paths.clear();
    ScopedUtf8Locale locale;
    if (!EnsureFreshReader())
        return false;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = Archive().archive_read_next_header(reader.Native(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        std::string name = EntryName(reader.Native(), entry);
        std::replace(name.begin(), name.end(), '\\', '/');
        paths.push_back(TextFromUtf8(name));
    }
    if (status != ARCHIVE_EOF)
        return FailWithLibraryError(u"cannot read the archive");
    Succeed();
    return true;
}

bool RarJieYaLei::ExtractAll(CWConstString targetFolder)
{
    ScopedUtf8Locale locale;
    if (IsOpen() && openMode != RarOpenMode::Extract)
        return Fail(u"the archive was opened for listing only");
    if (!EnsureFreshReader())
        return false;
    if (!FsCreateFolders(targetFolder))
        return Fail(u"cannot create the folder " + Quoted(NativePath(targetFolder)));
    const FileDescriptor root(::open(NativePath(targetFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid())
        return Fail(u"cannot open the folder " + Quoted(NativePath(targetFolder)));
    archive_entry* entry = nullptr;
    size_t entriesDone = 0;
    LandedPaths landed;
    for (;;) {
        if (StopRequested.Raise(*this) != 0)
            return Fail(u"stopped");
        const int requestsBefore = reader.requests;
        reader.requestGivenUp = false;
        const int status = Archive().archive_read_next_header(reader.Native(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return FailWithLibraryError(u"cannot read the archive");
        passwordSuspected = false;
        if (ExtractEntry(root.Get(), entry, landed))
            ++entriesDone;
        else if (!passwordSuspected || !RejectPasswordAndReturnTo(entriesDone, requestsBefore))
            return false;
    }
    Succeed();
    return true;
}

// The entry's data failed after a password had opened it: that password is taken as wrong, and
// the archive is read again up to the same entry (a stream cannot go back), where the remaining
// passwords are tried and the handler is asked again. False when there is no password to reject.
bool RarJieYaLei::RejectPasswordAndReturnTo(size_t entriesDone, int requestsBefore)
{
    std::vector<std::string> used;
    if (reader.requests > requestsBefore) {
        used.push_back(reader.requestedPassword); // the request's answer is tried at once
    } else {
        // Which of the passwords at hand libarchive used is not told: every one is suspect.
        used = reader.requestedPasswords;
        used.push_back(reader.password);
    }
    bool rejected = false;
    for (const std::string& candidate : used) {
        if (!candidate.empty() && !reader.IsRejected(candidate)) {
            reader.rejectedPasswords.push_back(candidate);
            rejected = true;
        }
    }
    if (!rejected || !OpenReader())
        return false;
    reader.consumed = true;
    archive_entry* entry = nullptr;
    for (size_t skipped = 0; skipped < entriesDone; ++skipped) {
        const int status = Archive().archive_read_next_header(reader.Native(), &entry);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return FailWithLibraryError(u"cannot read the archive");
    }
    return true;
}

bool RarJieYaLei::ExtractEntry(int rootFolder, archive_entry* entry, LandedPaths& landed)
{
    const std::string name = EntryName(reader.Native(), entry);
    const mode_t type = Archive().archive_entry_filetype(entry);
    if (type == AE_IFLNK || Archive().archive_entry_hardlink(entry))
        return Fail(Quoted(name) + u": refused, links are not extracted", true);
    if (type != AE_IFREG && type != AE_IFDIR)
        return Fail(Quoted(name) + u": refused, not a file or folder", true);
    const std::optional<std::string> relative = SafeEntryPath(name);
    if (!relative)
        return Fail(Quoted(name) + u": refused, the path leaves the target folder", true);
    if (relative->empty()) {
        if (type == AE_IFDIR)
            return true; // the target folder itself
        return Fail(Quoted(name) + u": refused, the entry names no file", true);
    }
    // Names that differ in the archive may land on one path (names decoded with a replacement
    // character, "a" and "./a", or one name given twice); the later entry would silently replace
    // the earlier. A folder named again is harmless.
    const auto earlier = landed.find(*relative);
    if (earlier != landed.end() && !(earlier->second == AE_IFDIR && type == AE_IFDIR))
        return Fail(Quoted(name) + u": refused, an earlier entry of the archive already landed on " + Quoted(*relative),
                    true);
    if (!CreateEntry(rootFolder, *relative, entry, name))
        return false;
    landed.emplace(*relative, type);
    return true;
}

bool RarJieYaLei::CreateEntry(int rootFolder, const std::string& relative, archive_entry* entry, const std::string& name)
{
    const std::vector<std::string> parts = SplitPath(relative);
    if (Archive().archive_entry_filetype(entry) == AE_IFDIR) {
        // Folders have no data, and libarchive's RAR 5 reader fails when asked for it anyway.
        if (!OpenFolderChain(rootFolder, parts, parts.size()).Valid()) {
            const int error = errno;
            return Fail(Quoted(name) + u": " +
                        CreationFailure(error, u"cannot create the folder (a file or link is in the way)"));
        }
        return true;
    }
    const FileDescriptor folder = OpenFolderChain(rootFolder, parts, parts.size() - 1);
    if (!folder.Valid()) {
        const int error = errno;
        return Fail(Quoted(name) + u": " + CreationFailure(error, u"cannot create its folder (a file or link is in the way)"));
    }
    return WriteEntryFile(folder.Get(), parts.back(), entry, name);
}

// The data goes to a temporary file beside the target, which is renamed over the target only
// when complete: a failed extraction never leaves a half-written file under the real name, and
// a link at the target's name is replaced rather than followed.
bool RarJieYaLei::WriteEntryFile(int folder, const std::string& fileName, archive_entry* entry, const std::string& name)
{
    std::string temporaryName;
    const FileDescriptor file = CreateTemporaryFile(folder, SaneFileMode(entry), temporaryName);
    if (!file.Valid())
        return Fail(Quoted(name) + u": cannot create the file");
    bool ok = CopyEntryData(file.Get(), entry, name);
    if (ok) {
        SetModifiedTime(file.Get(), entry);
        ok = ::renameat(folder, temporaryName.c_str(), folder, fileName.c_str()) == 0;
        if (!ok) {
            const int error = errno;
            Fail(Quoted(name) + u": " + CreationFailure(error, u"cannot replace what is there (a folder?)"));
        }
    }
    if (!ok)
        ::unlinkat(folder, temporaryName.c_str(), 0);
    return ok;
}

// Each block of data is written at its offset in the file. What lies between the blocks is a
// hole of a sparse file (tar): it is left a hole instead of being written as zeros, and the file
// gets its full size at the end, a hole at its end included.
bool RarJieYaLei::CopyEntryData(int fd, archive_entry* entry, const std::string& name)
{
    // An encrypted entry of a format that libarchive decrypts: unless the password request was
    // given up, a password opened it, and failing data points to a wrong one (the caller rejects
    // it and comes back). Data deciphered with a wrong password that passed the check byte fails
    // its checks, or inflates to more than the entry's size or to blocks out of order. Given up
    // after a rejected password, the failure is said as libarchive says a wrong password.
    const bool deciphered = (Archive().archive_read_format_capabilities(reader.Native()) & ARCHIVE_READ_FORMAT_CAPS_ENCRYPT_DATA) != 0
                            && Archive().archive_entry_is_data_encrypted(entry);
    const auto dataFailed = [&](auto&& sayFailure) {
        if (deciphered) {
            if (reader.requestGivenUp && !reader.rejectedPasswords.empty())
                return Fail(Quoted(name) + u": Incorrect passphrase", true);
            passwordSuspected = !reader.requestGivenUp;
        }
        return sayFailure();
    };
    int64_t dataEnd = 0;
    for (;;) {
        if (StopRequested.Raise(*this) != 0)
            return Fail(u"stopped");
        const void* data = nullptr;
        size_t count = 0;
        la_int64_t offset = 0;
        const int status = Archive().archive_read_data_block(reader.Native(), &data, &count, &offset);
        if (status == ARCHIVE_EOF) {
            // At the end, the offset is the entry's size.
            if (offset > dataEnd && ::ftruncate(fd, static_cast<off_t>(offset)) != 0)
                return FailToWrite(name, offset);
            return true;
        }
        if (status != ARCHIVE_OK)
            return dataFailed([&] { return FailWithLibraryError(Quoted(name)); });
        // A tar's sparse map is the archive's own word: a block that starts before the end of the
        // data already written would overwrite it, and one that ends past the entry's size would
        // make the file larger than the archive lists it.
        if (offset < dataEnd || static_cast<uint64_t>(offset) > static_cast<uint64_t>(INT64_MAX) - count)
            return dataFailed([&] { return Fail(Quoted(name) + u": refused, its blocks of data go back or overlap", true); });
        const int64_t blockEnd = offset + static_cast<int64_t>(count);
        const bool sizeStated = Archive().archive_entry_size_is_set(entry) != 0;
        if (sizeStated && blockEnd > Archive().archive_entry_size(entry))
            return dataFailed(
                [&] { return Fail(Quoted(name) + u": refused, its data reaches past the size the archive gives it", true); });
        const int64_t statedSize = sizeStated ? Archive().archive_entry_size(entry) : blockEnd;
        if (!WriteAllAt(fd, static_cast<const char*>(data), count, offset))
            return FailToWrite(name, statedSize);
        dataEnd = blockEnd;
    }
}

// A write the disk refused is the disk's failure, not the archive's: a full disk or quota
// (ENOSPC, EDQUOT), and a file larger than the file system or a file-size limit of the process
// takes (EFBIG: FAT32's 4 GiB, ext4's 16 TiB, `ulimit -f`). The archive is sound then, and is kept
// for another try once there is room. Only a size no file can have is the archive's own doing:
// libarchive gives the largest file offset for any size a header states past it (the 8 EiB of a
// sparse tar of a few bytes), and a hole or block reaching that far is refused as the archive's.
bool RarJieYaLei::FailToWrite(const std::string& name, int64_t statedSize)
{
    if (errno == EFBIG && statedSize >= std::numeric_limits<off_t>::max())
        return Fail(Quoted(name) + u": refused, larger than any file can be", true);
    if (errno == EFBIG)
        return Fail(Quoted(name) + u": cannot write the file, larger than a file on this disk can be");
    return Fail(Quoted(name) + u": cannot write the file");
}

bool RarJieYaLei::Fail(CWString reason, bool inArchive)
{
    errorText = std::move(reason);
    archiveAtFault = inArchive;
    return false;
}

void RarJieYaLei::Succeed()
{
    errorText.clear();
    archiveAtFault = false;
}

bool RarJieYaLei::FailWithLibraryError(CWConstString action)
{
    const char* reason = reader.Native() ? Archive().archive_error_string(reader.Native()) : nullptr;
    return Fail(CWString(action) + u": " + (reason ? TextFromUtf8(reason) : CWString(u"unknown error")), true);
}

template class Object<RarJieYaLei>;
