#include "framework/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>

namespace {

std::string ParentOf(const std::string& native)
{
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return native.substr(0, slash);
}

std::string BaseOf(const std::string& native)
{
    const size_t slash = native.find_last_of('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

// The process's file-creation mask, read without changing it (umask() would race other threads).
mode_t CurrentUmask()
{
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

bool WriteAll(int fd, const void* bytes, size_t count)
{
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd, p, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// The target's name as the start of its temporary sibling's: "." before it and ".XXXXXX" after it
// must still fit in a name the folder's file system takes, so a long name is cut, at the start of
// a character, to leave them room.
std::string TemporaryStem(const std::string& folder, std::string name)
{
    constexpr size_t kAdded = sizeof(".") - 1 + sizeof(".XXXXXX") - 1;
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t room = (longest > 0 ? static_cast<size_t>(longest) : size_t(NAME_MAX)) - kAdded;
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // a UTF-8 continuation byte: the character starts before it
        name.resize(cut);
    }
    return name;
}

// Creates a temporary file beside target and returns its descriptor and name, or -1.
int CreateSiblingTemporary(const std::string& target, std::string& temporaryName)
{
    const std::string folder = ParentOf(target);
    temporaryName = folder + "/." + TemporaryStem(folder, BaseOf(target)) + ".XXXXXX";
    std::vector<char> pattern(temporaryName.begin(), temporaryName.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    temporaryName.assign(pattern.data());
    return fd;
}

// Writes into a sibling temporary file with the given mode and moves it over the target.
bool ReplaceAtomically(const std::string& target, mode_t mode, bool replace, const auto& writeContent)
{
    std::string temporaryName;
    const int fd = CreateSiblingTemporary(target, temporaryName);
    if (fd < 0)
        return false;
    bool ok = writeContent(fd) && ::fchmod(fd, mode) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        if (replace)
            ok = ::rename(temporaryName.c_str(), target.c_str()) == 0;
        else
            ok = ::renameat2(AT_FDCWD, temporaryName.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0
                || (errno == EINVAL && ::link(temporaryName.c_str(), target.c_str()) == 0);
    }
    ::unlink(temporaryName.c_str()); // after a rename the name is gone already
    return ok;
}

// The open file's bytes from its start are the parts one after another, and nothing follows them.
bool HoldsExactly(int fd, std::initializer_list<std::string_view> parts)
{
    char chunk[65536];
    size_t offset = 0;
    for (const std::string_view part : parts) {
        for (size_t done = 0; done < part.size();) {
            const ssize_t got = ::pread(fd, chunk, std::min(sizeof(chunk), part.size() - done), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || std::memcmp(chunk, part.data() + done, static_cast<size_t>(got)) != 0)
                return false;
            done += static_cast<size_t>(got);
            offset += static_cast<size_t>(got);
        }
    }
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, 1, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return got == 0;
    }
}

// The path names the open file: another program has not renamed or deleted it.
bool PathNames(const std::string& native, int fd)
{
    struct stat atPath {}, opened {};
    return ::stat(native.c_str(), &atPath) == 0 && ::fstat(fd, &opened) == 0 && atPath.st_dev == opened.st_dev
        && atPath.st_ino == opened.st_ino;
}

std::function<void(CWConstString)>& AppendSeam()
{
    static std::function<void(CWConstString)> seam;
    return seam;
}

int RemoveEntry(const char* path, const struct stat*, int typeFlag, struct FTW*)
{
    return typeFlag == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

} // namespace

std::string NativePath(CWConstString path)
{
    std::string native = Utf8FromText(path);
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

CWString PathFromNative(std::string_view nativePath) { return TextFromUtf8(nativePath); }

RegularFileReader::RegularFileReader(const std::string& nativePath) : fd(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC))
{
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        size = static_cast<int64_t>(info.st_size);
}

RegularFileReader::~RegularFileReader()
{
    if (fd >= 0)
        ::close(fd);
}

bool RegularFileReader::ReadAt(uint64_t offset, size_t count, uint8_t* out) const
{
    if (offset > Size() || count > Size() - offset)
        return false;
    return ::pread(fd, out, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

bool FsReadFile(CWConstString path, ByteBuffer& out)
{
    out.clear();
    const std::string native = NativePath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (info.st_size > 0)
        out.reserve(static_cast<size_t>(info.st_size));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        out.Append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

bool FsWriteFileAtomic(CWConstString path, const void* bytes, size_t count)
{
    const std::string native = NativePath(path);
    if (native.empty() || native.back() == '/')
        return false;
    if (!FsCreateFolders(PathFromNative(ParentOf(native))))
        return false;
    struct stat existing {};
    const mode_t mode = ::stat(native.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());
    return ReplaceAtomically(native, mode, true, [&](int fd) { return WriteAll(fd, bytes, count); });
}

FileIdentity FsFileIdentity(CWConstString path)
{
    struct stat info {};
    if (::stat(NativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size)};
}

AppendResult FsAppendToFile(CWConstString path, FileIdentity& expected, std::string_view content, const void* bytes,
                            size_t count)
{
    const std::string native = NativePath(path);
    const int fd = ::open(native.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return AppendResult::Refused;
    struct stat info {};
    const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_dev) == expected.device
                   && static_cast<uint64_t>(info.st_ino) == expected.inode && static_cast<int64_t>(info.st_size) == expected.size
                   && static_cast<int64_t>(content.size()) == expected.size && HoldsExactly(fd, {content});
    AppendResult result = AppendResult::Refused;
    if (same && AppendSeam())
        AppendSeam()(path);
    if (same) {
        if (WriteAll(fd, bytes, count)) {
            // Another program may have written between the comparison and the write: its change
            // would now stand beside the appended bytes, or a rename would have sent them to a
            // file the path no longer names. Only the file as a whole can tell.
            const std::string_view appended(static_cast<const char*>(bytes), count);
            const bool kept = PathNames(native, fd) && HoldsExactly(fd, {content, appended});
            expected.size = kept ? expected.size + static_cast<int64_t>(count) : -1;
            result = kept ? AppendResult::Appended : AppendResult::Overtaken;
        } else {
            // What a failed write left at the end would read as part of the file's content.
            int cut = -1;
            do
                cut = ::ftruncate(fd, static_cast<off_t>(expected.size));
            while (cut != 0 && errno == EINTR);
            if (cut != 0)
                expected.size = -1;
            result = AppendResult::Failed;
        }
    }
    ::close(fd);
    return result;
}

void SetAppendSeamForTests(std::function<void(CWConstString path)> seam) { AppendSeam() = std::move(seam); }

void LetWritesPastTheFileSizeLimitFail()
{
    // Caught by a handler that does nothing rather than ignored: an ignored signal stays ignored
    // across exec, in every program the launcher starts, while a caught one is reset to the default.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

bool FsExists(CWConstString path)
{
    struct stat info {};
    return ::lstat(NativePath(path).c_str(), &info) == 0;
}

bool FsIsFolder(CWConstString path)
{
    struct stat info {};
    return ::lstat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FsIsFile(CWConstString path)
{
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t FsFileSize(CWConstString path)
{
    struct stat info {};
    if (::stat(NativePath(path).c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

double FsModifiedTime(CWConstString path)
{
    struct stat info {};
    if (::stat(NativePath(path).c_str(), &info) != 0)
        return -1;
    return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

bool FsDeleteFile(CWConstString path)
{
    const std::string native = NativePath(path);
    struct stat info {};
    if (::lstat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::unlink(native.c_str()) == 0;
}

namespace {
std::function<void(CWConstString, int64_t)>& CopySeam()
{
    static std::function<void(CWConstString, int64_t)> seam;
    return seam;
}

// Copies up to count bytes at offset from in to out, at the same offset, and returns how many it
// copied (fewer when the source ends first), or -1. inKernel copies with copy_file_range (no copy
// through this process, and a shared extent where the file system offers it), falling back to a
// buffer between file systems that cannot.
off_t CopyRange(int in, int out, off_t offset, off_t count, bool inKernel)
{
    off_t inAt = offset;
    off_t outAt = offset;
    char chunk[65536];
    while (inAt - offset < count) {
        const off_t left = count - (inAt - offset);
        if (inKernel) {
            const size_t step = static_cast<size_t>(std::min<off_t>(left, off_t(1) << 30));
            const ssize_t copied = ::copy_file_range(in, &inAt, out, &outAt, step, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return -1;
            inKernel = false;
            continue;
        }
        const ssize_t got = ::pread(in, chunk, static_cast<size_t>(std::min<off_t>(left, sizeof chunk)), inAt);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (::lseek(out, outAt, SEEK_SET) != outAt || !WriteAll(out, chunk, static_cast<size_t>(got)))
            return -1;
        inAt += got;
        outAt += got;
    }
    return inAt - offset;
}

// Whether the source is as it was when the copy began: the same size, modification time and
// change time. A source that another program rewrote while it was read (cut short, grown, or cut
// short and written back up to its size) would leave a copy of parts of two files.
bool Unchanged(int in, const struct stat& before)
{
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    struct stat now {};
    return ::fstat(in, &now) == 0 && now.st_size == before.st_size && same(now.st_mtim, before.st_mtim)
        && same(now.st_ctim, before.st_ctim);
}

// Copies the source's stretches of data and leaves its holes holes (a sparse file written out
// would take its whole size on the disk); a file system that cannot tell holes from data gives
// the rest of the file as data. Bytes past the size, of a file whose size reads 0 (/proc), follow
// as a plain read finds them. A source that changed while it was copied fails the copy.
bool CopyKeepingHoles(int in, int out, const struct stat& before, CWConstString source)
{
    const off_t size = before.st_size;
    for (off_t at = 0; at < size;) {
        if (CopySeam())
            CopySeam()(source, static_cast<int64_t>(at));
        off_t data = ::lseek(in, at, SEEK_DATA);
        off_t hole = size;
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end, or the end of a source that was cut short
        if (data < 0 && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        if (data < 0)
            data = at;
        else if ((hole = ::lseek(in, data, SEEK_HOLE)) < 0)
            return false;
        if (data >= size)
            break;
        hole = std::min(hole, size);
        if (CopyRange(in, out, data, hole - data, true) != hole - data)
            return false;
        at = hole;
    }
    return ::ftruncate(out, size) == 0 && CopyRange(in, out, size, std::numeric_limits<off_t>::max() - size, false) >= 0
        && Unchanged(in, before);
}
} // namespace

bool FsCopyFile(CWConstString source, CWConstString target, bool overwrite)
{
    const std::string from = NativePath(source);
    const std::string to = NativePath(target);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || (!overwrite && FsExists(target))) {
        ::close(in);
        return false;
    }
    const bool ok = ReplaceAtomically(to, info.st_mode & 07777, overwrite,
                                      [&](int out) { return CopyKeepingHoles(in, out, info, source); });
    ::close(in);
    return ok;
}

void SetCopySeamForTests(std::function<void(CWConstString source, int64_t copiedUpTo)> seam)
{
    CopySeam() = std::move(seam);
}

bool FsRenameNoReplace(CWConstString source, CWConstString target)
{
    const std::string from = NativePath(source);
    const std::string to = NativePath(target);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: check first (a small window remains).
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FsRenameReplace(CWConstString source, CWConstString target)
{
    if (FsIsFolder(target))
        return false;
    return ::rename(NativePath(source).c_str(), NativePath(target).c_str()) == 0;
}

bool FsCreateFolders(CWConstString path)
{
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return false;
    struct stat info {};
    if (::stat(native.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    for (size_t slash = native.find('/', 1); ; slash = native.find('/', slash + 1)) {
        const std::string prefix = native.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FsDeleteTree(CWConstString path)
{
    const std::string native = NativePath(path);
    struct stat info {};
    if (::lstat(native.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native.c_str()) == 0;
    return ::nftw(native.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

namespace {
bool MatchFrom(CWConstString pattern, size_t p, CWConstString name, size_t n)
{
    // Iterative glob with one back-track point for the last "*".
    size_t starPattern = CWConstString::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != CWConstString::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
} // namespace

bool MatchWildcard(CWConstString pattern, CWConstString name)
{
    if (MatchFrom(pattern, 0, name, 0))
        return true;
    // As on Windows, a pattern ending in ".*" also matches a name that has no dot at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" && name.find(u'.') == CWConstString::npos)
        return MatchFrom(pattern.substr(0, pattern.size() - 2), 0, name, 0);
    return false;
}

std::vector<FolderEntry> FsListFolder(CWConstString folder, CWConstString pattern)
{
    std::vector<FolderEntry> entries;
    std::string native = NativePath(folder);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry item;
        item.name = PathFromNative(name);
        if (!MatchWildcard(pattern, item.name))
            continue;
        struct stat info {};
        if (::lstat((native + "/" + name).c_str(), &info) != 0)
            continue;
        item.isLink = S_ISLNK(info.st_mode);
        item.isFolder = S_ISDIR(info.st_mode);
        item.size = static_cast<int64_t>(info.st_size);
        item.modifiedTime = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return entries;
}

CWString FsTemporaryName(CWConstString folder, CWConstString prefix, CWConstString suffix)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    CWString base(folder);
    if (!base.empty() && base.back() != u'/' && base.back() != u'\\')
        base += u'/';
    for (;;) {
        char digits[17];
        std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(generator()));
        CWString candidate = base + CWString(prefix) + TextFromAscii(digits) + CWString(suffix);
        if (!FsExists(candidate))
            return candidate;
    }
}

CWString FsTemporaryFolder()
{
    const char* configured = std::getenv("TMPDIR");
    std::string folder = configured && *configured ? configured : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return PathFromNative(folder);
}

bool FsEnsurePrivateFolder(CWConstString path)
{
    const std::string native = NativePath(path);
    if (native.empty())
        return false;
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Opened without following a link, so the checks and the mode change act on the folder itself.
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 0777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

bool FsCreateNewFile(CWConstString path, const ByteBuffer& bytes, unsigned mode)
{
    const std::string native = NativePath(path);
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        ::unlink(native.c_str());
    return ok;
}

bool FsMakeRunnable(CWConstString path)
{
    const std::string native = NativePath(path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const mode_t wanted = info.st_mode | ((info.st_mode & 0444) >> 2) | S_IXUSR;
    if ((wanted & 07777) != (info.st_mode & 07777) && ::chmod(native.c_str(), wanted & 07777) != 0)
        return false;
    return true;
}

CWString FsPrivateTemporaryFolderPath(CWConstString prefix)
{
    return FsTemporaryFolder() + u"/" + CWString(prefix) + TextFromAscii(std::to_string(::geteuid()));
}

CWString FsPrivateTemporaryFolder(CWConstString prefix)
{
    const CWString folder = FsPrivateTemporaryFolderPath(prefix);
    return FsEnsurePrivateFolder(folder) ? folder : CWString();
}
