/*
 * Reports facts about the running program (its executable path and folder from /proc, its
 * arguments), records which thread is the main one, ends the process at once, and starts other
 * programs detached through a double fork. GetExecutableFolder consults a process-wide override,
 * set by SetExecutableFolderForTests, before asking /proc. StartProcess talks to its intermediate
 * child over a close-on-exec pipe: the child writes the grandchild's pid, and the grandchild
 * writes its errno only when chdir or exec fails, so end of file right after the pid means the
 * program started.
 */
#include "framework/system/process.h"

#include "framework/system/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

// Default-constructed until RecordMainThreadId runs; a default id equals no running thread's id,
// so before then IsMainThread answers false on every thread.
std::thread::id MainThreadId;

void RecordMainThreadId() { MainThreadId = std::this_thread::get_id(); }
bool IsMainThread() { return std::this_thread::get_id() == MainThreadId; }

CWString GetExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the returned length is the only bound of the text; 0
    // or -1 gives an empty path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    return PathFromNative({buffer, static_cast<size_t>(length)});
}

namespace {
CWString& ExecutableFolderOverride()
{
    static CWString folder;
    return folder;
}
} // namespace

CWString GetExecutableFolder()
{
    if (const CWString& overridden = ExecutableFolderOverride(); !overridden.empty())
        return overridden;
    const CWString path = GetExecutablePath();
    const size_t slash = path.find_last_of(u'/');
    // The root keeps its slash: "/prog" gives "/" (slash at 0 takes one character),
    // "/usr/bin/prog" gives "/usr/bin"; a path without a slash, including the empty one from a
    // failed readlink, gives empty.
    return slash == CWString::npos ? CWString() : path.substr(0, slash == 0 ? 1 : slash);
}

CWString SetExecutableFolderForTests(CWConstString folder)
{
    // The moved-from static is overwritten on the next line, so it never stays in its unspecified
    // state.
    CWString previous = std::move(ExecutableFolderOverride());
    ExecutableFolderOverride() = CWString(folder);
    return previous;
}

std::vector<CWString> GetProgramArguments()
{
    ByteBuffer commandLine;
    std::vector<CWString> arguments;
    if (!FsReadFile(u"/proc/self/cmdline", commandLine))
        return arguments;
    // NUL-terminated arguments, the program's own path first.
    const std::string_view all(reinterpret_cast<const char*>(commandLine.data()), commandLine.size());
    size_t start = 0;
    bool first = true;
    // "prog\0-a\0\0b\0" gives "-a", "", "b": the first entry is skipped, an empty entry between
    // two NULs is kept, and the final NUL moves start to the end so no empty argument is added
    // after it.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string_view::npos)
            end = all.size();
        if (!first)
            arguments.push_back(TextFromUtf8(all.substr(start, end - start)));
        first = false;
        start = end + 1;
    }
    return arguments;
}

void EndProcessNow(int exitCode)
{
    // std::_Exit runs no atexit handlers and flushes nothing itself, so every C output stream is
    // flushed first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

namespace {
// Reads exactly count bytes, retrying reads a signal interrupted; false on end of file or error
// before that, which StartProcess uses to tell "no errno followed" from "exec failed".
bool ReadAll(int fd, void* target, size_t count)
{
    auto* p = static_cast<char*>(target);
    while (count > 0) {
        const ssize_t got = ::read(fd, p, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}
} // namespace

int64_t StartProcess(CWConstString program, const std::vector<CWString>& arguments, CWConstString workingFolder)
{
    // Everything the children need is prepared before fork: after it only async-signal-safe calls run.
    const std::string path = NativePath(program);
    const std::string folder = NativePath(workingFolder);
    std::vector<std::string> argumentStorage{path};
    for (const CWString& argument : arguments)
        argumentStorage.push_back(Utf8FromText(argument));
    std::vector<char*> argv;
    for (std::string& argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The pipe carries the grandchild's pid, then (only when exec failed) its errno.
    int report[2];
    // With O_CLOEXEC a successful exec closes the grandchild's write end, so the launcher sees end
    // of file after the pid; a failed exec leaves it open for the errno.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // The intermediate child reports the grandchild's pid (-1 when the second fork failed) and
        // exits at once; the orphaned grandchild is reparented, so the launcher never has to reap
        // it.
        if (grandchild != 0) {
            const pid_t reported = grandchild < 0 ? -1 : grandchild;
            (void)!::write(report[1], &reported, sizeof(reported));
            ::_exit(0);
        }
        // The signal mask survives fork and exec, so it is emptied lest the program start with the
        // launcher thread's blocked signals.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof(error));
            ::_exit(127);
        }
        // A bare name is searched on PATH; anything with a slash is taken as a path, relative to
        // the working folder.
        if (path.find('/') == std::string::npos)
            ::execvp(path.c_str(), argv.data());
        else
            ::execv(path.c_str(), argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof(error));
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the intermediate child, which exits right after its write; the write end was closed
    // just before, so the reads below end instead of waiting forever.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t grandchild = -1;
    int execError = 0;
    // Success: the pid arrives and the errno read hits end of file. Exec or chdir failure: both
    // arrive, giving -1. A failed second fork reports pid -1; a child that died before writing
    // gives no pid.
    const bool gotPid = ReadAll(report[0], &grandchild, sizeof(grandchild));
    const bool execFailed = gotPid && ReadAll(report[0], &execError, sizeof(execError));
    ::close(report[0]);
    if (!gotPid || grandchild < 0 || execFailed)
        return -1;
    return grandchild;
}

bool IsNative64BitSystem()
{
    utsname name{};
    // When uname fails, the pointer size of this build decides.
    if (::uname(&name) != 0)
        return sizeof(void*) == 8;
    const std::string machine = name.machine;
    return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x"
        || machine == "riscv64" || machine == "ia64";
}
