/*
 * Starts cf_demo_server as a child process with its standard output on a pipe, reads its first
 * line within a time limit to learn the port, and later ends it with SIGTERM, then SIGKILL if it
 * outlasts a second limit. Start fills pid and port, Url and Port read them, and Stop sets both
 * back to -1, so one object can start a new server after Stop. The destructor calls Stop.
 */
#include "tools/demo/demo_server_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to execve so that the server gets this process's environment.
extern char** environ;

namespace {

constexpr std::string_view kListeningPrefix = "listening 127.0.0.1:";

// Reads up to the first line end; false on end of file, error or time-out.
bool ReadFirstLine(int fd, std::chrono::milliseconds timeout, std::string& line)
{
    // The deadline covers the whole line, not each byte; poll is given only the time left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
        // After an interrupted poll the loop recomputes the time left, so retries never extend the
        // deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        // A result of 0 from poll is the time-out.
        if (ready <= 0)
            return false;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 from read means every write end is closed, for example because the server
        // exited before printing, as it does when Bind fails.
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

} // namespace

std::string DemoServerExecutablePath()
{
    // Used only when set and not empty; otherwise the path compiled in as CF_DEMO_SERVER_PATH is
    // used.
    if (const char* path = std::getenv("CF_DEMO_SERVER"); path && *path)
        return path;
    return CF_DEMO_SERVER_PATH;
}

DemoServerProcess::~DemoServerProcess() { Stop(); }

bool DemoServerProcess::Start(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    // A running server is never replaced; it keeps running and Start reports false.
    if (pid > 0)
        return false;
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of any program this process runs later. In the child, dup2
    // gives standard output a copy without that flag, so only that copy survives execve.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const std::string program = DemoServerExecutablePath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The server ends with the test that started it, also when that test is killed or halted
    // by a sanitizer: a server left behind would keep the test run's output pipe open.
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never come, so the
        // child gives up.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // Fork failed; the write end was already closed just above, so only the read end is left to
    // close.
    if (pid < 0) {
        pid = -1;
        ::close(pipeEnds[0]);
        return false;
    }
    std::string line;
    const bool answered = ReadFirstLine(pipeEnds[0], timeout, line);
    ::close(pipeEnds[0]);
    if (answered && line.starts_with(kListeningPrefix))
        port = std::atoi(line.c_str() + kListeningPrefix.size());
    if (port <= 0) {
        // Ends and reaps the child, whether it is still running but silent or has already exited.
        Stop();
        return false;
    }
    return true;
}

std::string DemoServerProcess::Url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

int DemoServerProcess::Stop(std::chrono::milliseconds timeout)
{
    if (pid <= 0)
        return -1;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    pid_t ended = 0;
    // Polls every 5 ms, so Stop returns within about 5 ms of the exit.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // The process had to be killed, so Stop reports -1 instead of the signal status.
        status = -1;
    }
    pid = -1;
    port = -1;
    // A normal exit gives its exit code; an end by a signal gives -1.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
