#pragma once
// Files and folders. Paths are texts in which "\" and "/" are both separators; files are opened
// with "/". Whole-file writes go to a temporary file in the same folder and are renamed over the
// target, so a failed write leaves the old file as it was.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The path as the operating system takes it: UTF-8 with "/" separators.
std::string NativePath(CWConstString path);
// A native (UTF-8) path back to a text.
CWString PathFromNative(std::string_view nativePath);

[[nodiscard]] bool FsReadFile(CWConstString path, ByteBuffer& out);

// A regular file opened for reads at offsets, for formats read piece by piece. A file that is
// missing, unreadable or not a regular file is not open and has size 0.
class RegularFileReader {
public:
    explicit RegularFileReader(const std::string& nativePath);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    bool IsOpen() const { return size >= 0; }
    uint64_t Size() const { return size >= 0 ? static_cast<uint64_t>(size) : 0; }
    // The `count` bytes at `offset`, all within the size and all read, or false.
    [[nodiscard]] bool ReadAt(uint64_t offset, size_t count, uint8_t* out) const;

private:
    int fd = -1;
    int64_t size = -1;
};
// Atomic whole-file write; missing folders are created.
[[nodiscard]] bool FsWriteFileAtomic(CWConstString path, const void* bytes, size_t count);
[[nodiscard]] inline bool FsWriteFileAtomic(CWConstString path, const ByteBuffer& bytes)
{
    return FsWriteFileAtomic(path, bytes.data(), bytes.size());
}

// Where a regular file lies and how long it is: device, inode and size (size -1 when there is no
// regular file of that name).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity FsFileIdentity(CWConstString path);

// A write into a file that stays within one aligned block of this many bytes is never cut short
// by the end of the process: the system copies a write into a file block by block and stops a
// killed writer only between blocks (4096 divides every page size).
inline constexpr int64_t kFsWriteBlock = 4096;

enum class AppendResult {
    Appended, // every byte written; `expected` holds the new size
    Refused,  // the file is another one, holds other bytes or is gone: nothing was written
    Failed,   // the write failed or fell short and was cut off again: the file is as it was
              // (had even the cut failed, `expected` now holds size -1, so no append trusts it)
    Overtaken, // every byte written, but someone else wrote meanwhile: the path names another
               // file now, or the file holds other bytes too; only a whole write sets it right
               // (`expected` holds size -1)
};
// Appends the bytes to the end of an existing regular file, provided it still is `expected`
// (same device, inode and size) and holds exactly `content`. Another program that rewrote the
// file in place keeps its inode and often its size, and its write may fall within the time
// stamps' tick of the last write it follows, so only the bytes tell: they are read and compared
// whenever device, inode and size agree. They are read again after the append, through the path,
// as a write or a rename by another program may fall between the comparison and the append.
[[nodiscard]] AppendResult FsAppendToFile(CWConstString path, FileIdentity& expected, std::string_view content,
                                          const void* bytes, size_t count);
// Test seam: runs between the comparison of the file's bytes and the append, so that a test can
// write the file at that moment as another program might. An empty function removes it.
void SetAppendSeamForTests(std::function<void(CWConstString path)> seam);

// Has a write past the process's file-size limit (`ulimit -f`) fail with EFBIG, as a write to a
// full disk fails with ENOSPC, instead of ending the process with SIGXFSZ in the middle of it (an
// unpacking would leave its half-written file behind). Called first thing at the start.
void LetWritesPastTheFileSizeLimitFail();

bool FsExists(CWConstString path);   // file, folder or link
bool FsIsFolder(CWConstString path); // a folder, not through a link
bool FsIsFile(CWConstString path);
int64_t FsFileSize(CWConstString path); // -1 when absent
// Modification time as seconds since 1970 (with fractions); -1 when absent.
double FsModifiedTime(CWConstString path);

[[nodiscard]] bool FsDeleteFile(CWConstString path);
// Copies a file, its mode and its holes (a sparse file's copy stays sparse); the copy is written
// beside the target and renamed over it when whole. With overwrite false an existing target is
// kept and the copy fails. A source that changed while it was copied (its size, modification
// time or change time not what they were when the copy began: another program cut it short,
// added to it or rewrote it meanwhile) fails the copy, and nothing is left at the target. Names of
// any length the file system takes can be written, as the temporary name is cut to fit.
[[nodiscard]] bool FsCopyFile(CWConstString source, CWConstString target, bool overwrite);
// Test seam: runs before the copy looks for the source's next stretch of data, with the offset up
// to which it has copied, so that a test can change the source at that moment as another
// program might. An empty function removes it.
void SetCopySeamForTests(std::function<void(CWConstString source, int64_t copiedUpTo)> seam);
// Renames a file or folder; never replaces an existing target.
[[nodiscard]] bool FsRenameNoReplace(CWConstString source, CWConstString target);
// Renames, replacing an existing file target (not a folder).
[[nodiscard]] bool FsRenameReplace(CWConstString source, CWConstString target);
// Creates the folder and every missing parent; true when the folder exists afterwards.
[[nodiscard]] bool FsCreateFolders(CWConstString path);
// Deletes a folder with everything in it; links are removed, never followed.
[[nodiscard]] bool FsDeleteTree(CWConstString path);

struct FolderEntry {
    CWString name;
    bool isFolder = false;
    bool isLink = false;
    int64_t size = 0;
    double modifiedTime = 0; // seconds since 1970
};
// The entries of a folder whose names match a Windows wildcard pattern ("*", "?"; "*.*" also
// matches names without a dot; letters compared without case). "." and ".." are never listed.
std::vector<FolderEntry> FsListFolder(CWConstString folder, CWConstString pattern = u"*");
bool MatchWildcard(CWConstString pattern, CWConstString name);

// A name for a new file in folder that does not exist yet: folder + prefix + random + suffix.
CWString FsTemporaryName(CWConstString folder, CWConstString prefix, CWConstString suffix = u".tmp");
// The user's folder for temporary files, without a final separator.
CWString FsTemporaryFolder();

// A folder only this user may enter (mode 0700): created when missing; an existing one must be a
// real folder (not a link) owned by this user, and loses any group or other bits. False when the
// folder cannot be made private.
[[nodiscard]] bool FsEnsurePrivateFolder(CWConstString path);
// Creates a new file with the bytes and mode; an existing file or link of that name is never
// opened (the creation fails). A failed write removes the file again.
[[nodiscard]] bool FsCreateNewFile(CWConstString path, const ByteBuffer& bytes, unsigned mode);
// Lets whoever may read the file also run it (an execute bit for every read bit); true when the
// file is a regular file that can be run by its owner afterwards.
[[nodiscard]] bool FsMakeRunnable(CWConstString path);
// The user's own folder for temporary files: the temporary folder + prefix + the user id, made
// private (FsEnsurePrivateFolder); empty when it cannot be.
CWString FsPrivateTemporaryFolder(CWConstString prefix);
// Its path alone, for a folder made (FsEnsurePrivateFolder) only when something is to be put there.
CWString FsPrivateTemporaryFolderPath(CWConstString prefix);
