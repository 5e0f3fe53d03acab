/*
 * Implements the path commands on top of the framework's Fs* file services and std::filesystem.
 * The path cutters only scan the text, and the file wrappers treat an empty path as failure before
 * calling a service. ListFilesByPatterns splits the pattern text, lists the folder once per
 * pattern, then filters and de-duplicates the entries. MoveFileOrFolder looks at the target and
 * hands the work to one of three helpers; the folder merge recurses through CopyFolderContent and
 * then deletes the source tree.
 */
#include "commandset/path_commands.h"

#include "framework/system/files.h"
#include "framework/system/process.h"
#include "framework/core/text_pieces.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

// Position of the last separator, or npos.
size_t LastSeparator(CWConstString path, bool useSlash)
{
    // For "a/b\c" backslash mode gives 3 (the "\"), while slash mode gives 1.
    return useSlash ? path.rfind(u'/') : path.find_last_of(u"\\/");
}

bool EndsWith(CWConstString text, char16_t unit) { return !text.empty() && text.back() == unit; }

std::vector<CWString> SplitPatterns(CWConstString patterns)
{
    std::vector<CWString> parts;
    size_t from = 0;
    for (;;) {
        const size_t bar = patterns.find(u'|', from);
        // When no bar is left, the part runs to the end; " *.txt | |*.ini|" yields "*.txt" and
        // "*.ini", because the blank part and the trailing part are dropped.
        CWString part = TrimSpaces(patterns.substr(from, bar == CWConstString::npos ? CWConstString::npos : bar - from));
        if (!part.empty())
            parts.push_back(std::move(part));
        if (bar == CWConstString::npos)
            return parts;
        from = bar + 1;
    }
}

// Follows links, as the system's own folder listing reports a link by what it leads to.
bool IsFolderFollowingLinks(CWConstString path)
{
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as false instead of
    // throwing.
    return std::filesystem::is_directory(NativePath(path), error);
}

bool IsRegularFileFollowingLinks(CWConstString path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(NativePath(path), error);
}

// True when inner is outer itself or lies somewhere below it.
bool IsSameOrInside(CWConstString inner, CWConstString outer)
{
    std::error_code error;
    // weakly_canonical resolves links, "." and ".." even when the tail of the path does not exist
    // yet; any failure answers false.
    const auto innerPath = std::filesystem::weakly_canonical(NativePath(inner), error);
    if (error)
        return false;
    const auto outerPath = std::filesystem::weakly_canonical(NativePath(outer), error);
    if (error)
        return false;
    // A component-wise prefix test: outer "/a/b" contains "/a/b/c" but not "/a/bc", because "b"
    // and "bc" are different components.
    const auto mismatch = std::mismatch(outerPath.begin(), outerPath.end(), innerPath.begin(), innerPath.end());
    return mismatch.first == outerPath.end();
}

// Copies every entry of source into target: subfolders are created and copied the same way, files
// replace files of the same name. Goes on after a failed entry; true when every entry was copied.
bool CopyFolderContent(CWConstString source, CWConstString target)
{
    if (!IsFolderFollowingLinks(source) || !IsFolderFollowingLinks(target))
        return false;
    bool allCopied = true;
    for (const FolderEntry& entry : FsListFolder(source, u"*.*")) {
        const CWString from = CWString(source) + u"/" + entry.name;
        const CWString to = CWString(target) + u"/" + entry.name;
        // allCopied stands last in each chain, so an earlier failure does not stop later entries
        // from being copied; a subfolder that cannot be created is not descended into.
        if (entry.isFolder)
            allCopied = FsCreateFolders(to) && CopyFolderContent(from, to) && allCopied;
        else
            allCopied = FsCopyFile(from, to, true) && allCopied;
    }
    return allCopied;
}

bool MoveOntoMissingTarget(CWConstString source, CWConstString target)
{
    if (FsRenameNoReplace(source, target))
        return true;
    // A rename cannot cross file systems; a file then moves as a copy followed by a deletion.
    if (!IsRegularFileFollowingLinks(source) || FsExists(target))
        return false;
    // Only a regular file reaches this copy, and only while the target is still absent, so a
    // folder whose rename failed is reported as failed. The copy never replaces, and the source is
    // deleted only after the copy succeeded.
    return FsCopyFile(source, target, false) && FsDeleteFile(source);
}

bool MoveIntoExistingFolder(CWConstString source, CWConstString target, bool deleteAnyway)
{
    // Merging a folder into itself or into one of its own subfolders would never end and the
    // deletion afterwards would destroy the target too.
    if (IsSameOrInside(target, source))
        return false;
    const bool copied = CopyFolderContent(source, target);
    if (!copied && !deleteAnyway)
        return false;
    // For a source that is a file rather than a folder, nothing is copied and nothing is deleted,
    // so the result is false even with deleteAnyway.
    const bool deleted = FsIsFolder(source) && FsDeleteTree(source);
    return copied && deleted;
}

bool MoveOntoExistingFile(CWConstString source, CWConstString target)
{
    if (FsRenameReplace(source, target))
        return true;
    return FsCopyFile(source, target, true) && FsDeleteFile(source);
}

} // namespace

CWString GetParentPath(CWConstString path, bool useSlash)
{
    const size_t separator = LastSeparator(path, useSlash);
    // A separator at index 0 gives the empty text: "\x" yields "", while "C:\a\b" yields "C:\a".
    return separator == CWConstString::npos ? CWString() : CWString(path.substr(0, separator));
}

CWString GetFileNamePart(CWConstString path, bool useSlash)
{
    const size_t separator = LastSeparator(path, useSlash);
    return separator == CWConstString::npos ? CWString(path) : CWString(path.substr(separator + 1));
}

CWString GetBaseName(CWConstString path)
{
    CWString name = GetFileNamePart(path, false);
    const size_t dot = name.rfind(u'.');
    if (dot != CWString::npos)
        name.resize(dot);
    return name;
}

CWString RemoveTrailingBackslash(CWConstString path)
{
    return EndsWith(path, u'\\') ? CWString(path.substr(0, path.size() - 1)) : CWString(path);
}

CWString EnsureTrailingBackslash(CWConstString path)
{
    return EndsWith(path, u'\\') ? CWString(path) : CWString(path) + u'\\';
}

CWString EnsureTrailingSlash(CWConstString address)
{
    return EndsWith(address, u'/') ? CWString(address) : CWString(address) + u'/';
}

CWString GetModuleDirectory() { return EnsureTrailingBackslash(GetExecutableFolder()); }

CWString GetProgramDirectory() { return RemoveTrailingBackslash(GetModuleDirectory()); }

bool PathExists(CWConstString path) { return !path.empty() && FsExists(path); }

ByteBuffer ReadFileToBuffer(CWConstString path)
{
    ByteBuffer content;
    if (path.empty() || !FsReadFile(path, content))
        content.clear();
    return content;
}

bool CreateDirectoryTree(CWConstString path) { return FsCreateFolders(path); }

bool DeleteDirectoryTree(CWConstString path) { return FsIsFolder(path) && FsDeleteTree(path); }

bool WriteWholeFile(CWConstString path, const ByteBuffer& data)
{
    return !path.empty() && FsWriteFileAtomic(path, data);
}

int32_t ListFilesByPatterns(CWConstString directory, CWConstString patterns, WenBenShuZuLei& out, bool foldersOnly)
{
    // A directory ending in either separator is used as it is, otherwise "\" is appended; each
    // listed path is this folder followed by the entry name.
    const CWString folder = (EndsWith(directory, u'\\') || EndsWith(directory, u'/')) ? CWString(directory)
                                                                                       : CWString(directory) + u'\\';
    const std::vector<CWString> wanted = SplitPatterns(patterns);
    out.clear();
    if (directory.empty())
        return 0;
    std::set<CWString> listed;
    for (const CWString& pattern : wanted) {
        std::vector<FolderEntry> entries = FsListFolder(folder, pattern);
        // Each pattern's entries are sorted by name, so the output is grouped by pattern in the
        // given order and sorted within each group.
        std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        for (const FolderEntry& entry : entries) {
            if (entry.name.front() == u'.')
                continue; // hidden
            const CWString path = folder + entry.name;
            const bool wantedKind = foldersOnly ? entry.isFolder : IsRegularFileFollowingLinks(path);
            // With a single pattern the entries are taken as they come, so the set is filled only
            // when two or more patterns could list the same name.
            if (!wantedKind || (wanted.size() > 1 && !listed.insert(entry.name).second))
                continue;
            out.push_back(path);
        }
    }
    return static_cast<int32_t>(out.size());
}

bool MoveFileOrFolder(CWConstString source, CWConstString target, bool deleteAnyway)
{
    // A missing target is renamed onto; an existing folder target (links followed) gets a merge;
    // any other existing target is replaced as a file.
    if (!FsExists(target))
        return MoveOntoMissingTarget(source, target);
    if (IsFolderFollowingLinks(target))
        return MoveIntoExistingFolder(source, target, deleteAnyway);
    return MoveOntoExistingFile(source, target);
}
