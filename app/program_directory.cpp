#include "app/program_directory.h"

#include "commandset/path_commands.h"
#include "framework/process.h"

namespace {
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
