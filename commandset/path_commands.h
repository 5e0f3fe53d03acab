#pragma once
// Path and file commands: cutting and completing paths and addresses, the program's directory,
// whole-file reads and writes, listing a folder by several wildcard patterns, moving a file or
// folder. All stateless; they run on the calling thread.
//
// Paths are built in Windows form ("\" separators). On this platform the paths that come from the
// system use "/", so the path cutters in backslash mode take "\" and "/" alike as separators; in
// slash mode (web addresses) only "/" counts.

#include "framework/core/byte_buffer.h"
#include "framework/core/containers.h"
#include "framework/core/text.h"

// The text before the last separator; empty when there is none (or when it is the first character).
CWString GetParentPath(CWConstString path, bool useSlash = false);
// The text after the last separator; the whole text when there is none.
CWString GetFileNamePart(CWConstString path, bool useSlash = false);
// The file-name part cut before its last "." (".ini" gives an empty text).
CWString GetBaseName(CWConstString path);
CWString RemoveTrailingBackslash(CWConstString path);
CWString EnsureTrailingBackslash(CWConstString path);
CWString EnsureTrailingSlash(CWConstString address);

// The executable's directory with a final "\".
CWString GetModuleDirectory();
// The executable's directory without a final separator.
CWString GetProgramDirectory();

// File services under the names the rest of the command set uses.
bool PathExists(CWConstString path);
// The whole file; empty when it is missing, unreadable or the path is empty.
ByteBuffer ReadFileToBuffer(CWConstString path);
inline ByteBuffer LoadFileIntoBuffer(CWConstString path) { return ReadFileToBuffer(path); }
// True when the folder exists afterwards.
bool CreateDirectoryTree(CWConstString path);
// Deletes a folder and everything in it; links are removed, never followed.
bool DeleteDirectoryTree(CWConstString path);

// Replaces the file with the bytes (missing folders are created). The new content goes to a
// temporary file that is renamed over the old one, so a failed write leaves the old file intact.
[[nodiscard]] bool WriteWholeFile(CWConstString path, const ByteBuffer& data);

// Fills out with directory + name of each entry matching one of the "|"-separated patterns (parts
// trimmed, empty parts dropped): regular files, or with foldersOnly real folders. Hidden (dot)
// entries are skipped; with two or more patterns a name is listed once. Returns the count.
int32_t ListFilesByPatterns(CWConstString directory, CWConstString patterns, WenBenShuZuLei& out, bool foldersOnly);

// Moves source to target. Onto a missing target: a rename (a file is copied and deleted when the
// rename cannot cross file systems). Onto an existing folder: the source folder's content is
// merged into it, then the source folder is deleted (also after a failed copy when deleteAnyway);
// true only when the copy and the deletion both succeeded. Onto an existing file: the source
// replaces it. A target inside the source folder is refused.
[[nodiscard]] bool MoveFileOrFolder(CWConstString source, CWConstString target, bool deleteAnyway);
