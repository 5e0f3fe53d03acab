#pragma once
// What the benchmarks of the built launcher share: an Xvfb of their own, child processes, the
// top-level window of a class, screen changes (XDamage on the root window) and pixels, XTest input,
// figures from /proc, and the launcher's program folder prepared from the demo catalogue.
#include "bench/interleaved_runs.h"
#include "tools/demo/demo_catalogue.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/types.h>

using BenchClock = std::chrono::steady_clock;

// An X window id; the X headers stay out of this header (their macros break Qt's).
using XWindowId = unsigned long;
struct _XDisplay;

// A rectangle in screen pixels.
struct ScreenArea {
    int x, y, width, height;
};

inline constexpr char kLauncherClass[] = "cfKestrel";
inline constexpr char kBareWindowClass[] = "cfBareWindow";

// A rectangle in window pixels; x1 and y1 are outside it.
struct WindowArea {
    int x0, y0, x1, y1;
};

class XScreen {
public:
    // The benchmark's own Xvfb and the connection to it, started on first use (aborts on failure).
    static XScreen& Get();
    const std::string& DisplayName() const { return displayName; }

    // The viewable window whose WM_CLASS names `klass` (the topmost first), wherever it lies in the
    // tree (a window manager's frame holds it); 0 while there is none.
    XWindowId FindWindow(const std::string& klass);
    // Reads screen changes until `changed` returns true for one (true) or the timeout passes
    // (false). `changed` gets, per batch of changes read together, the screen rectangle holding
    // them and the time they were read.
    bool WatchChanges(std::chrono::milliseconds timeout,
                      const std::function<bool(const ScreenArea&, BenchClock::time_point)>& changed);
    // Reads screen changes until none came for `still` (false when that takes longer than timeout);
    // with a window, only changes of its `area` count (a blinking text cursor elsewhere does not).
    bool WaitStill(std::chrono::milliseconds still, std::chrono::milliseconds timeout, XWindowId window = 0,
                   WindowArea area = {});
    // Pixel rows of the area with a pixel darker than `limit` in each channel (text, icons).
    int DarkRows(XWindowId window, WindowArea area, int limit = 160);
    // Whether a screen rectangle overlaps the window's area.
    bool Overlaps(XWindowId window, WindowArea area, const ScreenArea& changed);
    bool SavePng(XWindowId window, const std::string& path);
    // Waits for the window of `klass` to show at least `rows` dark pixel rows in `area`: the
    // window (0 at the timeout) and, in `when`, the time the change that completed them was read.
    XWindowId WaitForRows(const std::string& klass, WindowArea area, int rows, std::chrono::milliseconds timeout,
                       BenchClock::time_point* when = nullptr);

    // Real input through XTest: a click at window pixels, a key press and release.
    void Click(XWindowId window, int x, int y, int button = 1);
    void Key(unsigned long keysym);
    void Focus(XWindowId window);

private:
    XScreen();
    void StartWindowManager();
    bool Origin(XWindowId window, int& x, int& y, int& width, int& height);
    // The screen rectangle of a window area, clipped to the screen; false when nothing is left.
    bool ScreenRect(XWindowId window, WindowArea area, ScreenArea& rect);

    _XDisplay* display = nullptr;
    std::string displayName;
    int damageEvent = 0;
};

// ---- Child processes (they get SIGKILL when the benchmark dies)

// Starts argv[0] with the environment plus `environment` ("NAME=value"), output to logPath.
// `started` is the time just before the fork.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& logPath, BenchClock::time_point* started = nullptr);
bool ProcessRunning(pid_t pid);
// Waits for the end; its resource use (its waited-for children included) goes to `usage`.
int WaitProcess(pid_t pid, rusage* usage = nullptr);
// SIGTERM, SIGKILL after five seconds, then reaped.
void EndProcess(pid_t pid);

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long ProcessStatusKb(pid_t pid, const char* field);
// utime + stime of one thread of a process in seconds.
double ThreadCpuSeconds(pid_t pid, pid_t thread);

// A process's resident memory once it stops changing: a program that has painted its window may
// still be making what it shows later, so a reading at a fixed time after the paint says how far
// it had got, not what it holds.
struct SettledResidentMemory {
    long kb = 0;          // the last reading (VmRSS)
    bool settled = false; // false: still changing at the timeout, or the process is gone
    double seconds = 0;   // from the first reading to the first of those found still
};
// Reads VmRSS every 100 ms (waiting through `wait`, a sleep when empty) until the readings over
// `still` lie within 256 kB of one another, or `timeout` passes.
SettledResidentMemory SettledResidentKb(pid_t pid, std::chrono::milliseconds still, std::chrono::milliseconds timeout,
                                        const std::function<void(std::chrono::milliseconds)>& wait = {});

// ---- The launcher in a program folder of its own

// The built launcher, the bare Qt window program and the demo server (environment overrides:
// CF_LAUNCHER, CF_BARE_WINDOW, CF_DEMO_SERVER).
std::string LauncherExecutable();
std::string BareWindowExecutable();
// Where a screenshot goes: $CF_BENCH_SHOTS/name, else name in the current folder.
std::string ShotPath(const char* name);

// A folder below a temporary root per run: program/ (with a copy of the launcher, or of the
// executable `launcher` names, and, when given, of a prepared folder's content), desktop/,
// config/, runtime/ and HOME; deleted with the object.
class LauncherRun {
public:
    explicit LauncherRun(const std::string& prepared = {}, const std::string& launcher = {});
    ~LauncherRun();
    LauncherRun(const LauncherRun&) = delete;
    LauncherRun& operator=(const LauncherRun&) = delete;

    const std::string& Program() const { return program; }
    // Starts the launcher pointed at the demo server ("127.0.0.1:PORT").
    pid_t StartLauncher(const std::string& serverHost, BenchClock::time_point* started);
    // Starts another executable with the same environment.
    pid_t Start(const std::string& executable, const std::string& serverHost, BenchClock::time_point* started);

private:
    std::string root, program;
};

// Fills a program folder as a launcher's earlier start would have left it: box.txt of the
// catalogue, the settings (first start done, catalogue fetched now from serverUrl) and, with
// `installAll`, every program and 64-bit variant unpacked.
void PrepareProgramFolder(const std::string& folder, const DemoCatalogue& catalogue, const std::string& serverUrl,
                          bool installAll);
// Program folders (variants counted apart) that hold their executable, and how many there can be.
int InstalledPrograms(const std::string& folder, const DemoCatalogue& catalogue);
int ProgramVariants(const DemoCatalogue& catalogue);

// Where the launcher's window shows what (window pixels at scale 1).
inline constexpr WindowArea kLauncherListArea = {10, 110, 1200, 690}; // the program list's rows
inline constexpr int kLauncherListRows = 100;                         // dark pixel rows of a painted list
inline constexpr WindowArea kLauncherResultArea = {850, 96, 1273, 720}; // the search result list
inline constexpr int kSearchBoxX = 1030, kSearchBoxY = 65;
inline constexpr int kDownloadAllX = 947, kDownloadAllY = 23;

