#pragma once
// The framework's RAR extraction class over libarchive: RAR 4 and RAR 5 (zip, 7z and tar, also
// compressed with gzip, bzip2, xz, lzma, zstd, lz4 or compress, come along because libarchive
// reads them with the same calls). One archive is opened with a password and a mode, every entry
// is extracted into a folder, and the archive is closed.
//
// Extraction treats the archive as outside input:
// - an entry whose path would leave the target folder (absolute, "..", a drive letter such as
//   "C:") is refused; "\" in names is a separator, as the archives come from Windows;
// - links (symbolic and hard) and special files are refused: no link is ever created;
// - nothing is written through a link that already exists in the target tree: a folder on the
//   way that is a link stops the extraction, and a file is written to a temporary name in its
//   folder and renamed over the old name (which replaces a link instead of following it);
// - files get rw for the owner, keep their executable bits, and lose set-id, sticky and
//   group/other write bits;
// - two entries never land on one path (the later one is refused), whatever their names were
//   before decoding; only a folder may be named again;
// - a sparse file (tar) lands sparse: its holes are not written as zeros; an entry whose blocks
//   of data go back, overlap or reach past the entry's size is refused, and so is one larger
//   than the file system takes a file (its size is the archive's word, not the disk's fault).
// A refused entry stops the extraction and makes it fail; entries extracted before it stay.
// Success is the archive's normal end only: a RAR archive without its end-of-archive block (cut
// off, between blocks too) already fails to open.
//
// Names of RAR 4 are read in the system code page (CP936); names of zip entries are UTF-8 when
// they are valid UTF-8, else CP936, with or without the UTF-8 flag (Windows tools set it on
// CP936 names too). Volumes of a split archive are not joined. One object is used by one thread
// at a time.

#include "framework/core/event_binding.h"
#include "framework/core/object_base.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct archive;
struct archive_entry;

// As the extraction library numbers its open modes.
enum class RarOpenMode : int32_t { List = 0, Extract = 1 };

// The libarchive reader of one extraction object. A copy starts closed: an open archive is a
// position in a file and cannot be shared.
class ArchiveReaderHandle {
public:
    ArchiveReaderHandle() = default;
    ArchiveReaderHandle(const ArchiveReaderHandle&) {}
    ArchiveReaderHandle& operator=(const ArchiveReaderHandle&) { return *this; }
    ~ArchiveReaderHandle() { Close(); }

    archive* Native() const { return reader; }
    // Frees the reader and what it reads from; a replacement that reads through callbacks gets
    // its source set after this.
    void Reset(archive* replacement = nullptr);
    // Frees the reader and forgets the passwords.
    void Close();
    // Whether a password is one found wrong in this opening.
    bool IsRejected(const std::string& candidate) const;
    // The entries have been read once; another pass needs the archive opened again.
    bool consumed = false;
    // The opening's password (UTF-8), for a second pass; kept here so that it is never dumped,
    // streamed or copied.
    std::string password;
    // The password last handed to libarchive by a request, kept alive for it.
    std::string requestedPassword;
    // Every password the requests handed over in this opening; a reader opened again gets them
    // too, as libarchive keeps them for the entries that follow.
    std::vector<std::string> requestedPasswords;
    // Passwords that opened an entry whose data then failed: traditional zip encryption checks a
    // password by one byte only, and 7z not at all, so a wrong one may pass. Never handed over again.
    std::vector<std::string> rejectedPasswords;
    // Requests made, and whether the last one was given up (the handler returned 0).
    int requests = 0;
    bool requestGivenUp = false;

    // What the reader reads through callbacks, when not straight from the file; freed after it.
    std::shared_ptr<void> source;

private:
    archive* reader = nullptr;
};

template <>
struct CustomFieldTraits<ArchiveReaderHandle> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const ArchiveReaderHandle&) {}
    static bool Read(ByteStreamReader&, ArchiveReaderHandle&) { return true; }
    static CWString Dump(const ArchiveReaderHandle& handle) { return handle.Native() ? u"(open)" : u"(closed)"; }
    static bool Equal(const ArchiveReaderHandle&, const ArchiveReaderHandle&) { return true; }
};

class RarJieYaLei : public Object<RarJieYaLei> {
public:
    static constexpr char kClassName[] = "RarJieYaLei";

    // Asked when an entry is encrypted and the given password did not open it (zip: libarchive
    // cannot decrypt RAR). The handler puts a password into the text and returns nonzero, or
    // returns 0 to give up; it is asked again after a wrong one, also after one that passed the
    // format's password check but whose data then failed to decrypt (that password is not used
    // again in this opening). Runs on the extracting thread.
    EventBinding<RarJieYaLei&, CWString&> PasswordNeeded;
    // Asked before each entry and between blocks of an entry's data: nonzero ends the extraction
    // there, as failed ("stopped", not the archive's fault). What was written so far stays. Runs
    // on the extracting thread.
    EventBinding<RarJieYaLei&> StopRequested;

    // Opens the archive and checks that it is one (and, for RAR, that it is whole). Closes a
    // previously opened archive first.
    [[nodiscard]] bool OpenArchive(CWConstString path, CWConstString password = {}, RarOpenMode mode = RarOpenMode::Extract);
    // Extracts every entry into the folder (created when missing; "\" and "/" alike). Refused
    // unless the archive was opened for extraction. True only at the archive's normal end.
    [[nodiscard]] bool ExtractAll(CWConstString targetFolder);
    // The entries' paths as the archive names them ("\" turned into "/"), in archive order.
    [[nodiscard]] bool ListEntries(std::vector<CWString>& paths);
    void CloseArchive();
    bool IsOpen() const { return reader.Native() != nullptr; }

    CWString archivePath;
    RarOpenMode openMode = RarOpenMode::Extract;
    // Why the last operation failed: libarchive's own reason or the refused entry; empty after success.
    CWString errorText;
    // Whether the last failure lies in the archive itself (not readable as an archive, damaged,
    // cut short, an entry refused, a size no file can have included, no or a wrong password)
    // rather than in writing the files out (a full disk, a file too large for the disk or for a
    // file-size limit); false after success.
    bool archiveAtFault = false;
    ArchiveReaderHandle reader;

    static constexpr auto Fields()
    {
        using R = RarJieYaLei;
        return std::tuple{CF_FIELD(R, PasswordNeeded), CF_FIELD(R, StopRequested), CF_FIELD(R, archivePath),
                          CF_FIELD(R, openMode), CF_FIELD(R, errorText), CF_FIELD(R, archiveAtFault), CF_FIELD(R, reader)};
    }

private:
    bool OpenReader();
    bool EnsureFreshReader();
    // The paths extracted so far (relative to the target), with their file type.
    using LandedPaths = std::map<std::string, unsigned>;
    bool ExtractEntry(int rootFolder, archive_entry* entry, LandedPaths& landed);
    bool CreateEntry(int rootFolder, const std::string& relative, archive_entry* entry, const std::string& name);
    bool WriteEntryFile(int folder, const std::string& fileName, archive_entry* entry, const std::string& name);
    bool CopyEntryData(int fd, archive_entry* entry, const std::string& name);
    // A write of the entry's file failed (errno tells why); statedSize is the size the archive
    // gives the file, or the end of the block that failed when that lies further.
    bool FailToWrite(const std::string& name, int64_t statedSize);
    bool RejectPasswordAndReturnTo(size_t entriesDone, int requestsBefore);

    // Set when the data of an encrypted entry failed after a password had opened it.
    bool passwordSuspected = false;
    bool Fail(CWString reason, bool inArchive = false);
    void Succeed();
    bool FailWithLibraryError(CWConstString action);
};
extern template class Object<RarJieYaLei>;

// The path an archive entry names, relative to the target folder, with "/" between the parts
// ("\" counts as "/"; "." and empty parts dropped; empty when it names the folder itself);
// nothing when the path would leave the folder (absolute, "..", a drive letter).
std::optional<std::string> SafeEntryPath(std::string_view entryName);
