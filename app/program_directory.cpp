#include "app/program_directory.h"

#include "commandset/path_commands.h"
#include "framework/files.h"
#include "framework/process.h"

#include <algorithm>

namespace {
constexpr char16_t kUnpackingPrefix[] = u".unpacking-";

CWString& DirectoryOverride()
{
    static CWString directory;
    return directory;
}
} // namespace

CWString ProgramDirectoryText()
{
    const CWString& overridden = DirectoryOverride();
    return overridden.empty() ? GetModuleDirectory() : overridden;
}

CWString ProgramFileName() { return GetFileNamePart(GetExecutablePath()); }

void SetProgramDirectoryForTests(CWConstString directory)
{
    DirectoryOverride() = directory.empty() ? CWString() : EnsureTrailingBackslash(directory);
}

CWString UnpackingFolder(CWConstString programFolderName)
{
    return ProgramDirectoryText() + kUnpackingPrefix + CWString(programFolderName);
}

void RemoveUnfinishedUnpacking()
{
    const CWString directory = ProgramDirectoryText();
    const std::vector<FolderEntry> entries = FsListFolder(directory);
    const CWConstString prefix(kUnpackingPrefix);
    for (const FolderEntry& entry : entries) {
        if (!entry.isFolder || entry.isLink || entry.name.size() <= prefix.size() || !entry.name.starts_with(prefix))
            continue;
        (void)FsDeleteTree(directory + entry.name);
        const CWString archiveName = entry.name.substr(prefix.size()) + u".rar";
        const bool archiveIsFile = std::any_of(entries.begin(), entries.end(), [&](const FolderEntry& other) {
            return other.name == archiveName && !other.isFolder && !other.isLink;
        });
        if (archiveIsFile)
            (void)FsDeleteFile(directory + archiveName);
    }
}
