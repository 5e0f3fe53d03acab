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

PlaceEnd PlaceUnpackedProgram(const CWString& unpacked, const CWString& target, CWConstString executableName)
{
    const CWString installedExecutable = target + u"/" + CWString(executableName);
    const CWString newExecutable = unpacked + u"/" + CWString(executableName);
    // Checked before anything moves: an archive without the executable (or with it under another
    // letter case) would otherwise take the installed one away and put nothing that runs there.
    if (!FsIsFile(newExecutable))
        return PlaceEnd::ExecutableMissing;
    if (!FsExists(target)) {
        if (FsRenameNoReplace(unpacked, target)) {
            StepDone();
            return PlaceEnd::Placed;
        }
        if (!FsExists(target))
            return PlaceEnd::NotMoved;
    }
    if (FsExists(installedExecutable)) {
        if (!FsDeleteFile(installedExecutable))
            return PlaceEnd::NotMoved;
        StepDone();
    }
    if (!MergeFolderInto(unpacked, target, executableName))
        return PlaceEnd::NotMoved;
    if (!FsRenameReplace(newExecutable, installedExecutable))
        return PlaceEnd::NotMoved;
    StepDone();
    return PlaceEnd::Placed;
}

CWString MissingExecutableText(const CWString& installedExecutable, CWConstString executableName)
{
    const CWString missing = u"解压失败：下载到的压缩包里没有本软件的程序文件“" + CWString(executableName) + u"”，所以什么也没有安装";
    // Nothing was moved: the executable in the program's folder is the installed version's.
    if (FsIsFile(installedExecutable))
        return missing + u"，已经装好的版本保持不变。请稍后再重试下载！";
    return missing + u"。请稍后再重试下载！";
}

void SetInstallStepObserverForTests(std::function<void()> observer) { StepObserver() = std::move(observer); }
