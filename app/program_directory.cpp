/*
 * Derives the launcher's directory, which a test can replace, and builds the unpacking paths and
 * user messages from it. RemoveUnfinishedUnpacking lists the directory once, then deletes each
 * leftover unpacking folder and any archive file with the matching name from that listing.
 */
#include "app/program_directory.h"

#include "commandset/path_commands.h"
#include "framework/system/files.h"
#include "framework/system/process.h"

#include <algorithm>

namespace {
constexpr char16_t kUnpackingPrefix[] = u".unpacking-";

// A function-local static, built on first use; empty means no override is set.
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
    // The override is stored with its trailing backslash, so every path joined to
    // ProgramDirectoryText is built the same way with or without a test directory.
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
        // The length test skips a name that is only the prefix, which would otherwise give an
        // archive named just ".rar".
        if (!entry.isFolder || entry.isLink || entry.name.size() <= prefix.size() || !entry.name.starts_with(prefix))
            continue;
        (void)FsDeleteTree(directory + entry.name);
        // For example ".unpacking-Foo" gives "Foo.rar"; a folder or link of that name is left in
        // place.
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

CWString UnpackFailureText(bool archiveAtFault, bool archiveDeleted)
{
    CWString text = archiveAtFault
                        ? CWString(u"解压失败：下载到的压缩包已损坏或不安全（不是完整的压缩包，或者其中有文件要放到软件文件夹以外），请稍后再重试下载！")
                        : CWString(u"解压失败：无法把解压出来的文件写入匣舟目录，磁盘可能已满，或者该位置不可写（没有写入权限或者是只读的），请检查后再重试下载！");
    if (!archiveDeleted)
        text += u"\r\n\r\n你也可以手动去匣舟目录下找到本软件压缩包，解压到匣舟目录下。";
    return text;
}

CWString TransferFailureText(int32_t statusCode)
{
    // Any status below 400, including zero for no answer, counts as a network failure; 404 gives
    // the missing-file text and 503 the server-error text.
    if (statusCode < 400)
        return u"下载失败，请检查网络是否畅通，再重试下载！";
    if (statusCode >= 500)
        return u"下载失败，服务器出错了（HTTP 状态 " + TextFromInteger(statusCode) + u"），请稍后再重试下载！";
    return u"下载失败，服务器上没有这个文件（HTTP 状态 " + TextFromInteger(statusCode) + u"），请稍后再重试下载！";
}
