// cf_demo_server: serves the demo catalogue on 127.0.0.1 until SIGTERM or SIGINT. The first line
// on standard output is "listening 127.0.0.1:PORT". The switches are described in README.md.
#include "tools/demo/demo_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Printed to standard output by --help and after every argument error to standard error, so each
// switch that ParseArguments accepts is listed here as well.
constexpr char kUsage[] =
    "usage: cf_demo_server [switches]\n"
    "  --port N                 listen on this port (default: any free port)\n"
    "  --base-url URL           addresses in the catalogue start with URL (default http://127.0.0.1:PORT)\n"
    "  --seed N                 catalogue seed (default 1)\n"
    "  --programs N             number of programs (default 100)\n"
    "  --archive-size BYTES     pad every program archive to about this size (default: no padding)\n"
    "  --many-files N           every program archive also holds N small files in its folder's 数据\n"
    "  --threads N              the catalogue's download limit, 升级线程数 (default 3)\n"
    "  --newer                  about half of the programs get a higher latest version\n"
    "  --launcher-version V     the launcher section's 最新版本 (default 1.0.0.0)\n"
    "  --ask-upgrade            允许选择=是: the launcher asks before upgrading itself\n"
    "  --forced-upgrade TEXT    the launcher section's 强制升级 (default empty)\n"
    "  --upgrade-exe PATH       serve /box/upgrade.rar holding this file as the new launcher\n"
    "  --news-text TEXT         the body of /NewsInfo/icon.txt\n"
    "  --rate BYTES_PER_SEC     limit every transfer to this rate\n"
    "  --stall PATH             PATH sends its headers and then nothing (repeatable)\n"
    "  --fail PATH              PATH answers 404 with an HTML page (repeatable)\n"
    "  --cut PATH               PATH announces its size and closes after half the body (repeatable)\n"
    "  --no-size                bodies are chunked, without Content-Length\n"
    "  --html-catalogue         the catalogue paths answer an HTML error page\n"
    "  --evil-archive NAME      the archives of program NAME get an entry that leaves the folder\n"
    "  --request-log FILE       append \"METHOD PATH\" of every request to FILE as it arrives\n"
    "  --peak-log FILE          keep in FILE the most program archives sent at the same time so far\n";

// Never returns: it prints the message and then the whole usage text, and exits with code 2, the
// same code main returns for an --evil-archive name that is not in the catalogue. Because it never
// returns, callers such as the value lambda need no return after calling it.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "cf_demo_server: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// Accepts only a whole unsigned decimal. strtoull leaves end at the first unread character, so
// "12x" fails on *end, an empty text fails because end stays at text, and an overflow sets errno.
// The leading '-' test is needed because strtoull takes "-1" and wraps it to the largest value.
uint64_t NumberOf(std::string_view flag, const char* text)
{
    char* end = nullptr;
    // strtoull sets errno only on failure, so an earlier leftover value must be cleared first or a
    // good number would be refused.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-')
        Fail(std::string(flag) + " wants a number, not \"" + text + "\"");
    return value;
}

DemoServerOptions ParseArguments(int argc, char** argv)
{
    DemoServerOptions options;
    // Whatever DemoSettings holds by default is dropped, so that without --base-url the server
    // builds the address from the bound port, as DemoServerOptions describes.
    options.settings.baseUrl.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Each call moves i past the value it returns, so the loop does not read that value as a
        // switch; a switch given as the last argument with no value after it fails.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(std::string(flag) + " wants a value");
            return argv[++i];
        };
        // Exits with 0 at once, even if earlier switches were bad in content, and ignores any
        // switches after it.
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (flag == "--port") {
            options.port = static_cast<int>(NumberOf(flag, value()));
        } else if (flag == "--base-url") {
            options.settings.baseUrl = value();
            while (!options.settings.baseUrl.empty() && options.settings.baseUrl.back() == '/')
                options.settings.baseUrl.pop_back();
        } else if (flag == "--seed") {
            options.settings.seed = NumberOf(flag, value());
        } else if (flag == "--programs") {
            options.settings.programCount = static_cast<int>(NumberOf(flag, value()));
        } else if (flag == "--archive-size") {
            options.settings.archiveSize = NumberOf(flag, value());
        } else if (flag == "--many-files") {
            options.settings.manyFiles = static_cast<int>(NumberOf(flag, value()));
        } else if (flag == "--threads") {
            options.settings.threadLimit = static_cast<int>(NumberOf(flag, value()));
        } else if (flag == "--newer") {
            options.settings.newer = true;
        } else if (flag == "--launcher-version") {
            options.settings.launcherVersion = TextFromUtf8(value());
        } else if (flag == "--ask-upgrade") {
            options.settings.askBeforeUpgrade = true;
        } else if (flag == "--forced-upgrade") {
            options.settings.forcedUpgrade = TextFromUtf8(value());
        } else if (flag == "--upgrade-exe") {
            options.upgradeExecutablePath = value();
        } else if (flag == "--news-text") {
            options.newsText = value();
        } else if (flag == "--rate") {
            options.bytesPerSecond = NumberOf(flag, value());
        } else if (flag == "--stall") {
            // Stored decoded because the option sets hold decoded URL paths, so "--stall /a%20b"
            // and "--stall '/a b'" name the same path.
            options.stallPaths.insert(PercentDecoded(value()));
        } else if (flag == "--fail") {
            options.failPaths.insert(PercentDecoded(value()));
        } else if (flag == "--cut") {
            options.cutPaths.insert(PercentDecoded(value()));
        } else if (flag == "--no-size") {
            options.noSize = true;
        } else if (flag == "--html-catalogue") {
            options.htmlCatalogue = true;
        } else if (flag == "--evil-archive") {
            options.escapingArchiveProgram = TextFromUtf8(value());
        } else if (flag == "--request-log") {
            options.requestLogPath = value();
        } else if (flag == "--peak-log") {
            options.peakLogPath = value();
        } else {
            // Any argument not matched above fails here, including a bare word that is not a
            // switch.
            Fail("unknown switch " + std::string(flag));
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    // Parsed before the signal mask is set; Fail and --help leave through exit, before any server
    // thread exists.
    DemoServerOptions options = ParseArguments(argc, argv);
    // The signals are taken by sigwait below; blocked before any thread starts, so no server
    // thread receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a client that has already closed its connection, for example a stalled or cut
    // transfer the client gave up on, then returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Copied before the move, because options is moved into the server and its members cannot be
    // read afterwards.
    const CWString escaping = options.escapingArchiveProgram;
    DemoServer server(std::move(options));
    if (!server.Bind()) {
        std::fprintf(stderr, "cf_demo_server: %s\n", server.ErrorText().c_str());
        return 1;
    }
    // Checked after Bind because Bind builds the catalogue; an unknown name exits with 2, like a
    // bad switch.
    if (!escaping.empty() && !FindDemoProgram(server.Catalogue(), escaping)) {
        std::fprintf(stderr, "cf_demo_server: no program named %s\n", Utf8FromText(escaping).c_str());
        return 2;
    }
    if (!server.Start()) {
        std::fprintf(stderr, "cf_demo_server: the server did not start\n");
        return 1;
    }
    // DemoServerProcess reads this line to learn the port. Standard output on a pipe is fully
    // buffered, so without the flush the reader would wait until its time-out.
    std::printf("listening 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    int received = 0;
    // Blocks until SIGTERM or SIGINT is pending; which one arrived is not used. Stop then ends
    // stalled and throttled replies, so the process exits without waiting for clients.
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
