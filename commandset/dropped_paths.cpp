/*
 * Turns a list of dropped paths into one text of file entries, following folders as the shared
 * choice allows. ExpandDroppedPaths builds a single Walk that holds references to the caller's
 * choice and output and sends each path through ExpandPath. ExpandPath appends files and hands
 * folders to ExpandFolder. ExpandFolder asks once while the choice is 0, lists the folder's
 * matching files, and with choice 2 goes on into each subfolder. The walk's set of resolved real
 * paths keeps a folder from being listed twice.
 */
#include "commandset/dropped_paths.h"

#include "commandset/path_commands.h"
#include "commandset/window_commands.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "framework/ui/messages.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

namespace {
constexpr char16_t kFolderQuestion[] = u"你的拖放中存在目录，请选择操作：\r\n\r\n"
                                       u"选【是】读取目录下的文件\r\n选【否】读取目录及子目录下文件\r\n选【取消】忽略目录";

struct Walk {
    int32_t& choice;
    CWString& out;
    CWString patterns;
    const WindowControl* owner;
    bool namesOnly;
    std::set<std::string> foldersEntered; // real paths
};

void AppendFile(Walk& walk, const CWString& path)
{
    if (!walk.out.empty())
        walk.out += u"\r\n";
    // The break is added only when out already holds text, so out gets no leading or trailing line
    // break.
    walk.out += walk.namesOnly ? GetBaseName(path) : path;
}

void AskAboutFolders(Walk& walk)
{
    const WindowControl* owner = walk.owner ? walk.owner : MainWindowPointer.get();
    const int answer = ShowMessageBox(owner, kFolderQuestion, u"信息:", kMbYesNoCancel | kMbIconQuestion);
    // Any answer other than Yes or No, closing the box included, becomes 3. The value is written
    // through the reference, so every later folder and the caller see it.
    walk.choice = answer == kIdYes ? 1 : answer == kIdNo ? 2 : 3;
}

// True the first time a folder (by its real path) is entered in this walk.
bool EnterOnce(Walk& walk, const CWString& folder)
{
    char resolved[PATH_MAX];
    if (::realpath(NativePath(folder).c_str(), resolved) == nullptr)
        return false; // unreadable: nothing to list
    // insert reports true only when this real path was not yet in the set.
    return walk.foldersEntered.insert(resolved).second;
}

void ExpandPath(Walk& walk, const CWString& path);

void ExpandFolder(Walk& walk, const CWString& folder)
{
    if (walk.choice == 0)
        AskAboutFolders(walk);
    if (walk.choice != 1 && walk.choice != 2)
        return;
    if (!EnterOnce(walk, folder))
        return;
    WenBenShuZuLei files;
    ListFilesByPatterns(folder, walk.patterns, files, false);
    for (const CWString& file : files)
        AppendFile(walk, file);
    if (walk.choice != 2)
        return;
    if (MainWindowPointer)
        SetTitleHint(u"正在读取子目录：" + folder, u"");
    WenBenShuZuLei subfolders;
    // These entries go straight to ExpandFolder, skipping ExpandPath's stat check, so each is
    // handled as a folder.
    ListFilesByPatterns(folder, u"*.*", subfolders, true);
    for (const CWString& subfolder : subfolders)
        ExpandFolder(walk, subfolder);
}

void ExpandPath(Walk& walk, const CWString& path)
{
    // A path whose kind cannot be read counts as a folder (and then lists nothing); a link counts
    // as what it leads to.
    struct stat info{};
    if (::stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        AppendFile(walk, path);
    else
        ExpandFolder(walk, path);
}
} // namespace

void ExpandDroppedPaths(int32_t& choice, const WenBenShuZuLei& paths, CWString& out, CWConstString patterns,
                        const WindowControl* owner, bool namesOnly)
{
    ProcessPendingMessages();
    Walk walk{choice, out, CWString(patterns), owner, namesOnly, {}};
    for (const CWString& path : paths)
        ExpandPath(walk, path);
}
