#include "app/program_directory.h"

#include "commandset/path_commands.h"
#include "framework/system/files.h"
#include "framework/system/process.h"

#include <algorithm>

namespace {
constexpr char16_t kUnpackingPrefix[] = u".unpacking-";
// The security product the unpack-failure message recommends: the virus scanner of this system's
// own package archive, which scans when asked and never takes unpacked files away by itself.
constexpr char16_t kRecommendedSecurityProduct[] = u"ClamAV（https://www.clamav.net/）";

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

CWString ShownPath(CWConstString path) { return PathFromNative(NativePath(path)); }

CWString SaveFailureText(CWConstString path)
{
    return u"已经下载成功，但是无法保存下载文件，请检查该位置是否可用：" + ShownPath(path);
}

CWString UnpackFailureText(bool archiveDeleted)
{
    CWString text = CWString(u"解压失败，请卸载第三方杀毒软件，再安装") + kRecommendedSecurityProduct
                    + u"来取代win10自带杀毒就可以正常使用了。\r\n\r\n如果该软件还在运行，请退出软件或重启电脑后再试！";
    if (!archiveDeleted)
        text += u"\r\n\r\n你也可以手动去匣舟目录下找到本软件压缩包，解压到匣舟目录下。";
    return text;
}
