#pragma once
// The demo catalogue server: an HTTP server on 127.0.0.1 that answers everything the launcher
// fetches from the maker (catalogue, program archives, upgrade, news) from a DemoCatalogue, and
// misbehaves on request (stalls, failures, cut bodies, no size, a rate limit) for tests.
//
// Threads: Bind, Start and Stop are called by one thread; the server runs on threads of its own
// between Start and Stop, where the replies are sent. Stop (or destruction) ends stalled and
// throttled replies, so it never waits for a client.

#include "tools/demo/demo_catalogue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct DemoServerOptions {
    // settings.baseUrl empty: "http://127.0.0.1:" + the port.
    DemoSettings settings;
    int port = 0; // 0: any free port
    uint64_t bytesPerSecond = 0; // 0: no limit
    // Decoded URL paths.
    std::set<std::string> stallPaths; // headers, then nothing until the server stops
    std::set<std::string> failPaths;  // 404 with an HTML page
    std::set<std::string> cutPaths;   // the whole size announced, half the body sent, then closed
    bool noSize = false;              // every body chunked, without Content-Length
    bool htmlCatalogue = false;       // the catalogue paths answer 200 with an HTML error page
    CWString escapingArchiveProgram;  // this program's archives get an entry that leaves the folder
    std::string upgradeExecutablePath; // empty: the upgrade archive is not served (404)
    std::optional<std::string> newsText; // icon.txt; default DemoNewsTextDefault()
    // Not empty: every request is appended to this file as "METHOD PATH" (decoded) and a line
    // end when it arrives, before its reply, so that a test can tell what is being answered.
    std::string requestLogPath;
    // Not empty: this file holds the highest number of program archives sent at the same time
    // so far, in decimal with a line end; "0" from the start, rewritten whole (through a rename)
    // each time the number rises. An archive counts from its GET request until its last block
    // is handed over (or its reply ends otherwise), so that a client that starts the next
    // transfer once one is complete never sees the two counted together.
    std::string peakLogPath;
};

class DemoServer {
public:
    explicit DemoServer(DemoServerOptions options);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Binds the port and makes the catalogue and every reply (archives included, when they come
    // to no more than about a gigabyte; else each archive on its first request); false (with the reason in ErrorText) when the port
    // cannot be bound, the upgrade executable cannot be read or a log cannot be written.
    [[nodiscard]] bool Bind();
    int Port() const;
    const DemoCatalogue& Catalogue() const;
    const std::string& ErrorText() const;
    // Serves on a thread of its own; returns once the server accepts connections (false when it
    // did not start).
    [[nodiscard]] bool Start();
    // Ends stalls and throttled bodies, stops the server and joins its threads. Also done by the
    // destructor.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state;
};

// "%XX" sequences decoded; anything else as it stands.
std::string PercentDecoded(std::string_view text);
