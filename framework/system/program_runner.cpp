/*
 * Decides how a program file would be run here and starts it, and finds or kills the running
 * processes of a program through /proc. CommandForProgram sniffs the file's first 4096 bytes: ELF
 * and "#!" files run directly, a file starting with "MZ" runs directly only when an enabled
 * binfmt_misc entry takes it, otherwise through a wine found on PATH; the resulting ProgramCommand
 * is what StartProgramCommand and CreateCommandShortcut consume. FindProgramProcesses compares
 * each process's exe link with the program's real path and, for wine loaders, the real paths of
 * its absolute or Z: drive arguments. Tests can redirect the binfmt_misc folder read.
 */
#include "framework/system/program_runner.h"

#include "framework/system/files.h"
#include "framework/system/process.h"
#include "framework/system/shell.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
const char kDefaultBinfmtFolder[] = "/proc/sys/fs/binfmt_misc";
// The folder BinfmtRuns reads; shared by all threads without a lock, and replaced only by
// SetBinfmtFolderForTests.
std::string binfmtFolder = kDefaultBinfmtFolder;

// gcount trims the string to what was read, so a short file gives a shorter head and an unopenable
// one an empty head, never trailing zeros.
std::string ReadHead(const std::string& path, size_t count)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(count, '\0');
    file.read(head.data(), static_cast<std::streamsize>(count));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

// An unopenable file streams no characters and gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Pairs of hex digits become bytes: "4d5a" gives "MZ"; an odd last digit is dropped.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// One binfmt_misc entry: "enabled", "interpreter …", "offset n", "magic hex", "mask hex" or
// "extension ext". True when it is enabled and takes the file.
bool EntryTakes(const std::string& entry, const std::string& fileName, const std::string& head)
{
    std::istringstream lines(entry);
    std::string line, magic, mask, extension;
    bool enabled = false;
    size_t offset = 0;
    // Lines are matched by prefix; an extension line counts only with its dot, which is stripped:
    // "extension .exe" gives "exe".
    while (std::getline(lines, line)) {
        if (line == "enabled")
            enabled = true;
        else if (line.rfind("offset ", 0) == 0)
            offset = static_cast<size_t>(std::strtoul(line.c_str() + 7, nullptr, 10));
        else if (line.rfind("magic ", 0) == 0)
            magic = FromHex(line.substr(6));
        else if (line.rfind("mask ", 0) == 0)
            mask = FromHex(line.substr(5));
        else if (line.rfind("extension .", 0) == 0)
            extension = line.substr(11);
    }
    if (!enabled)
        return false;
    // An extension entry is decided by the name alone, magic ignored: "setup.exe" matches "exe",
    // but "SETUP.EXE" does not (case counts), and a name without a dot never matches.
    if (!extension.empty()) {
        const size_t dot = fileName.rfind('.');
        return dot != std::string::npos && fileName.substr(dot + 1) == extension;
    }
    // The head must cover offset to offset plus magic length; a shorter file, or an entry with no
    // magic, does not match.
    if (magic.empty() || head.size() < offset + magic.size())
        return false;
    for (size_t i = 0; i < magic.size(); ++i) {
        // Each byte is masked where the mask reaches and compared whole beyond it: mask "ff00"
        // with magic "4d00" accepts any second byte after "M".
        const char byte = i < mask.size() ? static_cast<char>(head[offset + i] & mask[i]) : head[offset + i];
        if (byte != magic[i])
            return false;
    }
    return true;
}

bool BinfmtRuns(const std::string& nativePath, const std::string& head)
{
    // The status file begins with "enabled" when handlers are active; anything else, or an
    // unreadable file, means no handler runs the file.
    if (ReadText(binfmtFolder + "/status").rfind("enabled", 0) != 0)
        return false;
    DIR* folder = ::opendir(binfmtFolder.c_str());
    if (folder == nullptr)
        return false;
    // No slash gives npos + 1, which is 0, so the whole path is the name.
    const std::string fileName = nativePath.substr(nativePath.find_last_of('/') + 1);
    bool runs = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // status and register are control files, not handlers; the first handler that takes the
        // file decides.
        if (name == "." || name == ".." || name == "status" || name == "register")
            continue;
        if (EntryTakes(ReadText(binfmtFolder + "/" + name), fileName, head)) {
            runs = true;
            break;
        }
    }
    ::closedir(folder);
    return runs;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// PATH folders are tried in order and the first regular, executable file wins; empty entries are
// skipped rather than taken as the current folder, and an unset PATH finds nothing.
std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// realpath resolves links and relative parts; for a file already deleted only its folder is
// resolved: with /opt/link a link to /srv/app, "/opt/link/app.exe" gives "/srv/app/app.exe". When
// the folder fails too the path comes back unchanged.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    // A file already gone: its folder resolved, its name kept.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || ::realpath(path.substr(0, slash == 0 ? 1 : slash).c_str(), resolved) == nullptr)
        return path;
    const std::string folder = resolved;
    // A file in the root keeps a single slash: folder "/" plus "/a.exe" would give "//a.exe".
    return (folder == "/" ? "" : folder) + path.substr(slash);
}

std::string ReadLink(const std::string& path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// Unlike GetProgramArguments, argv[0] is kept; an unreadable cmdline gives no arguments.
std::vector<std::string> CommandLineOf(const std::string& processFolder)
{
    const std::string bytes = ReadText(processFolder + "/cmdline");
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// A wine loader ("wine", "wine64", "wine-preloader", "wine64-preloader"), not its server.
bool IsWineLoader(const std::string& executable)
{
    // The " (deleted)" suffix the kernel appends is removed; any name starting with "wine" counts
    // except those starting with "wineserver", so "wine64-preloader" is a loader.
    std::string name = executable.substr(executable.find_last_of('/') + 1);
    const size_t deleted = name.find(" (deleted)");
    if (deleted != std::string::npos)
        name.erase(deleted);
    return name.rfind("wine", 0) == 0 && name.rfind("wineserver", 0) != 0;
}

// A command-line argument as a native path: as it is when absolute, or the Windows form of a
// path on wine's drive Z: (the root of this file system).
std::string ArgumentPath(const std::string& argument)
{
    if (!argument.empty() && argument[0] == '/')
        return argument;
    if (argument.size() > 3 && (argument[0] == 'Z' || argument[0] == 'z') && argument[1] == ':' && argument[2] == '\\') {
        std::string path = argument.substr(2);
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return path;
    }
    return {};
}

bool RunsProgram(const std::string& processFolder, const std::string& realProgram)
{
    const std::string executable = ReadLink(processFolder + "/exe");
    if (executable.empty())
        return false;
    // A program deleted or replaced while running shows " (deleted)" after its path and still
    // matches.
    if (executable == realProgram || executable == realProgram + " (deleted)")
        return true;
    if (!IsWineLoader(executable))
        return false;
    // Every argument, argv[0] included, is examined; the first that resolves to the program
    // decides.
    for (const std::string& argument : CommandLineOf(processFolder)) {
        const std::string path = ArgumentPath(argument);
        if (!path.empty() && RealPath(path) == realProgram)
            return true;
    }
    return false;
}
} // namespace

ProgramCommand CommandForProgram(CWConstString path)
{
    ProgramCommand command;
    const std::string native = NativePath(path);
    const size_t slash = native.find_last_of('/');
    // The working folder is the file's folder: "/app" gives "/", and a bare name gives ".".
    command.workingFolder = PathFromNative(slash == std::string::npos ? "." : native.substr(0, slash == 0 ? 1 : slash));
    struct stat info{};
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        command.missing = u"找不到程序文件：" + PathFromNative(native);
        return command;
    }
    const std::string head = ReadHead(native, 4096);
    // The literal is split because "\x7fELF" would read the hex digit E into the escape.
    const bool elf = head.rfind("\x7f" "ELF", 0) == 0;
    const bool script = head.rfind("#!", 0) == 0;
    const bool windows = head.rfind("MZ", 0) == 0;
    // binfmt_misc is consulted only for "MZ" files; ELF files and scripts the kernel runs itself.
    // A missing execute bit is added later, at start.
    if (elf || script || (windows && BinfmtRuns(native, head))) {
        command.way = ProgramCommand::Way::Direct;
        command.program = PathFromNative(native);
        return command;
    }
    if (!windows) {
        command.missing = u"这个文件不是本系统能运行的程序：" + PathFromNative(native);
        return command;
    }
    // Wine becomes the program, recorded by its full PATH location, and the file its only
    // argument.
    const std::string wine = FindOnPath("wine");
    if (wine.empty()) {
        command.missing = u"这是 Windows 程序，本系统运行它需要 wine：内核没有能直接运行 Windows 程序的 binfmt_misc "
                          u"处理程序，PATH 里也找不到 wine。请先安装 wine（例如 apt-get install wine），再打开软件。";
        return command;
    }
    command.way = ProgramCommand::Way::Wine;
    command.program = PathFromNative(wine);
    command.arguments = {PathFromNative(native)};
    return command;
}

int64_t StartProgramCommand(const ProgramCommand& command)
{
    if (command.way == ProgramCommand::Way::None)
        return -1;
    if (command.way == ProgramCommand::Way::Direct) {
        // A program unpacked from an archive may lack the execute permission the kernel asks for.
        const std::string native = NativePath(command.program);
        struct stat info{};
        // Only the owner's execute bit is added, other bits kept; a failed chmod is ignored and
        // the exec that follows fails instead, giving -1.
        if (::stat(native.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) == 0)
            (void)::chmod(native.c_str(), info.st_mode | S_IXUSR);
    }
    return StartProcess(command.program, command.arguments, command.workingFolder);
}

bool CreateCommandShortcut(CWConstString linkPath, const ProgramCommand& command)
{
    if (command.way == ProgramCommand::Way::None)
        return false;
    return CreateShortcutWithArguments(linkPath, command.program, command.arguments, command.workingFolder);
}

std::vector<int64_t> FindProgramProcesses(CWConstString path)
{
    std::vector<int64_t> found;
    // The kernel reports exe links fully resolved, so the target is resolved too; a symlink or
    // relative path then still matches.
    const std::string realProgram = RealPath(NativePath(path));
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return found;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit entries are processes, so "self" and the like are skipped; this process
        // is excluded so a launcher never finds or kills itself.
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        if (RunsProgram(std::string("/proc/") + entry->d_name, realProgram))
            found.push_back(pid);
    }
    ::closedir(processes);
    return found;
}

int32_t TerminateProgramProcesses(CWConstString path)
{
    int32_t ended = 0;
    // A process that exited meanwhile or belongs to someone else makes kill fail and is not
    // counted.
    for (const int64_t pid : FindProgramProcesses(path))
        if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
            ++ended;
    return ended;
}

void SetBinfmtFolderForTests(CWConstString folder)
{
    binfmtFolder = folder.empty() ? std::string(kDefaultBinfmtFolder) : NativePath(folder);
}
