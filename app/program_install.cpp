#include "app/program_install.h"

#include "framework/system/files.h"

namespace {
std::function<void()>& StepObserver()
{
    static std::function<void()> observer;
    return observer;
}

void StepDone()
{
    if (StepObserver())
        StepObserver()();
}

// Moves every file of source into target (folders created, files replaced), leaving out the
// entry named skipped directly in source.
bool MergeFolderInto(const CWString& source, const CWString& target, CWConstString skipped)
{
    if (!FsCreateFolders(target))
        return false;
    for (const FolderEntry& entry : FsListFolder(source)) {
        if (entry.isLink || entry.name == skipped)
            continue; // the extraction never makes links
        const CWString from = source + u"/" + entry.name;
        const CWString to = target + u"/" + entry.name;
        if (entry.isFolder ? !MergeFolderInto(from, to, {}) : !FsRenameReplace(from, to))
            return false;
        StepDone();
    }
    return true;
}
} // namespace

bool PlaceUnpackedProgram(const CWString& unpacked, const CWString& target, CWConstString executableName)
{
    if (!FsExists(target)) {
        if (FsRenameNoReplace(unpacked, target)) {
            StepDone();
            return true;
        }
        if (!FsExists(target))
            return false;
    }
    const CWString installedExecutable = target + u"/" + CWString(executableName);
    const CWString newExecutable = unpacked + u"/" + CWString(executableName);
    if (FsExists(installedExecutable)) {
        if (!FsDeleteFile(installedExecutable))
            return false;
        StepDone();
    }
    if (!MergeFolderInto(unpacked, target, executableName))
        return false;
    if (!FsExists(newExecutable))
        return true; // an archive without the executable installs nothing that runs
    if (!FsRenameReplace(newExecutable, installedExecutable))
        return false;
    StepDone();
    return true;
}

void SetInstallStepObserverForTests(std::function<void()> observer) { StepObserver() = std::move(observer); }
