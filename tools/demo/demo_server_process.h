#pragma once
// Runs the demo catalogue server executable (cf_demo_server) as a child process for a test: starts
// it with switches, reads the port from its first line, and ends it with SIGTERM.
//
// Threads: one object is used by one thread. The destructor stops a running server.

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The server executable: $CF_DEMO_SERVER when set, else the one built with the project.
std::string DemoServerExecutablePath();

class DemoServerProcess {
public:
    DemoServerProcess() = default;
    ~DemoServerProcess();
    DemoServerProcess(const DemoServerProcess&) = delete;
    DemoServerProcess& operator=(const DemoServerProcess&) = delete;

    // Starts the server with these switches and waits for its "listening" line; false when it
    // could not be started, ended early or did not answer in time (the process is then ended).
    [[nodiscard]] bool Start(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool IsRunning() const { return pid > 0; }
    int Port() const { return port; }
    // "http://127.0.0.1:<port>" + path; the path goes as given (percent-encode what needs it).
    std::string Url(std::string_view path) const;
    // Sends SIGTERM and waits for the end (SIGKILL after the timeout). The exit code, or -1 when
    // the process was not running or ended by a signal.
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    pid_t pid = -1;
    int port = -1;
};
