/*
 * Drives a private Xvfb display and the processes started on it for the start benchmarks.
 * XScreen::Get starts Xvfb on first use, opens one connection, asks for DAMAGE events on the root
 * window and may start a window manager. WatchChanges reads those events and merges each batch
 * into one rectangle; WaitForRows and WaitStill build on it, while DarkRows and SavePng read
 * pixels back from the root. StartProcess forks children with a merged environment and a log file,
 * and EndProcess, SettledResidentKb and ThreadCpuSeconds end or observe them through waitpid and
 * /proc. LauncherRun gives each start a temporary home, removed on destruction, whose program
 * folder PrepareProgramFolder fills.
 */
#include "bench/launcher_x/launcher_x.h"

#include <QImage>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// StartProcess reads the benchmark's own environment from here, so children inherit it unless they
// are given a variable of the same name.
extern char** environ;

namespace fs = std::filesystem;

namespace {
// Returning 0 lets Xlib carry on after a protocol error instead of running its default handler,
// which ends the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; } // a window gone between lookup and use

// An empty value counts as unset, so a variable set to "" still gives the fallback.
std::string EnvironmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Setup failures end the whole benchmark run rather than skipping one benchmark.
void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The Xvfb and its display number (written by Xvfb to a pipe once it accepts connections).
std::string StartXvfb()
{
    // The write end goes to Xvfb by number through -displayfd; pipe() sets no close-on-exec, so
    // the forked Xvfb inherits it.
    int ends[2];
    if (::pipe(ends) != 0)
        Fail("no pipe for Xvfb");
    // The screen is larger than the 1280x720 windows measured, and -wr gives a white root, so the
    // dark pixels that DarkRows counts come from windows, not from the background.
    const std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1400x900x24",
                                           "-nolisten", "tcp", "-wr"};
    // The pid is not kept; the child gets PR_SET_PDEATHSIG from StartProcess, so it is killed when
    // the benchmark process dies.
    const pid_t pid = StartProcess(argv, {}, "/dev/null");
    ::close(ends[1]);
    (void)pid;
    std::string number;
    char c = 0;
    // The parent's copy of the write end is closed first, so if Xvfb exits without reporting, read
    // returns 0 instead of blocking forever.
    while (::read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ends[0]);
    if (number.empty())
        Fail("Xvfb did not report its display");
    // A reported "1" gives the display name ":1".
    return ":" + number;
}
} // namespace

// ---- XScreen

XScreen& XScreen::Get()
{
    // The first call starts Xvfb; all later calls share this one connection for the life of the
    // process.
    static XScreen screen;
    return screen;
}

XScreen::XScreen()
{
    displayName = StartXvfb();
    display = XOpenDisplay(displayName.c_str());
    if (!display)
        Fail("cannot open the Xvfb display");
    XSetErrorHandler(IgnoreXError);
    int damageError = 0, major = 0, minor = 0;
    // damageError also serves as scratch for XTest's outputs; damageEvent keeps the DAMAGE event
    // base that WatchChanges adds XDamageNotify to.
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) || !XTestQueryExtension(display, &damageError, &damageError, &major, &minor))
        Fail("Xvfb has no DAMAGE or XTEST extension");
    // Raw rectangles arrive as one event per drawn area and need no DamageSubtract to keep coming,
    // so every paint on the screen can be seen.
    XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
    // XSync waits until the damage object exists, so nothing drawn by a program started afterwards
    // goes unreported.
    XSync(display, False);
    StartWindowManager();
}

void XScreen::StartWindowManager()
{
    // CF_BENCH_WINDOW_MANAGER names a window manager (openbox, say) to run on the display, so
    // that the launcher is measured inside a frame, as on a desktop.
    const char* manager = std::getenv("CF_BENCH_WINDOW_MANAGER");
    if (manager == nullptr || *manager == '\0')
        return;
    // The manager's pid is not kept; its output goes to /dev/null.
    StartProcess({manager}, {"DISPLAY=" + displayName}, "/dev/null");
    // Running once it names its check window on the root (a bounded wait).
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // 200 tries of 50 ms give the manager about ten seconds.
    for (int tries = 0; tries < 200; ++tries) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        // One WINDOW item is asked for; a count of 1 means the manager has set the property.
        const bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &count, &after, &value) == Success && count == 1;
        XFree(value);
        if (named)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Fail("the window manager did not start");
}

// A depth-first search matching either the class or the instance name, returning the first
// viewable match, or 0 when there is none.
XWindowId XScreen::FindWindow(const std::string& klass)
{
    // The whole tree, not only the root's children: a reparenting window manager puts each
    // top-level window inside a frame of its own.
    std::vector<Window> pending{DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint)) {
            const bool named = klass == (hint.res_class ? hint.res_class : "") || klass == (hint.res_name ? hint.res_name : "");
            XFree(hint.res_class);
            XFree(hint.res_name);
            XWindowAttributes attributes{};
            // A matching window that is not yet viewable is passed over, but its children are
            // still searched.
            if (named && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
                return window;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // A window that vanished during the walk fails here; the error handler ignores the error
        // and its subtree is skipped.
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            continue;
        // Topmost first, as the children come bottom to top.
        pending.insert(pending.end(), children, children + count);
        XFree(children);
    }
    return 0;
}

// Drains the queued events, hands their merged rectangle and the time it was read to `changed`,
// and returns true as soon as `changed` does; otherwise it waits for more data up to the deadline
// and returns false. The time is when the batch was read, not when it was drawn.
bool XScreen::WatchChanges(std::chrono::milliseconds timeout,
                           const std::function<bool(const ScreenArea&, BenchClock::time_point)>& changed)
{
    const auto deadline = BenchClock::now() + timeout;
    while (true) {
        // The changes read together are handed over as one rectangle that holds them all: a
        // repaint arrives as many small rectangles.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Other events are read and dropped so the queue does not grow.
            if (event.type != damageEvent + XDamageNotify)
                continue;
            const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            x0 = std::min<int>(x0, area.x);
            y0 = std::min<int>(y0, area.y);
            // Rectangles (10,10,5,5) and (100,40,20,2) give x0=10, y0=10, x1=120, y1=42, handed
            // over as (10,10,110,32).
            x1 = std::max<int>(x1, area.x + area.width);
            y1 = std::max<int>(y1, area.y + area.height);
        }
        if (x1 >= 0) {
            const ScreenArea all{x0, y0, x1 - x0, y1 - y0};
            if (changed(all, BenchClock::now()))
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
        if (left <= 0)
            return false;
        // poll wakes as soon as the server sends data; the 50 ms cap keeps the deadline checked
        // even when nothing arrives.
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(std::min<long>(left, 50)));
    }
}

// True once a whole `still` period passes with no change, or with no change over `area` of
// `window` when a window is given; with window 0 any change counts. Each relevant change starts a
// new period, and false comes back once `timeout` runs out.
bool XScreen::WaitStill(std::chrono::milliseconds still, std::chrono::milliseconds timeout, XWindowId window, WindowArea area)
{
    const auto deadline = BenchClock::now() + timeout;
    while (BenchClock::now() < deadline)
        if (!WatchChanges(still, [&](const ScreenArea& changed, BenchClock::time_point) { return !window || Overlaps(window, area, changed); }))
            return true;
    return false;
}

// The window's top-left in root coordinates, with its size from its attributes; false when the
// window is gone.
bool XScreen::Origin(XWindowId window, int& x, int& y, int& width, int& height)
{
    XWindowAttributes attributes{};
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes)
        || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool XScreen::ScreenRect(XWindowId window, WindowArea area, ScreenArea& rect)
{
    int x = 0, y = 0, width = 0, height = 0;
    if (!Origin(window, x, y, width, height))
        return false;
    // `area` is relative to the window and clipped to both the window and the screen. A window at
    // (60,40), size 1280x720, with area {0,0,1280,720} gives x1=min(1400,1340,1340)=1340,
    // y1=min(900,760,760)=760, so the rect is (60,40,1280,720).
    const int x0 = std::max({0, x + area.x0, x}), y0 = std::max({0, y + area.y0, y});
    const int x1 = std::min({DisplayWidth(display, 0), x + area.x1, x + width});
    const int y1 = std::min({DisplayHeight(display, 0), y + area.y1, y + height});
    // Nothing of the area is on the screen; callers then see no overlap, no dark rows or no
    // picture.
    if (x1 <= x0 || y1 <= y0)
        return false;
    rect = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// Half-open rectangles: areas that only touch at an edge do not overlap.
bool XScreen::Overlaps(XWindowId window, WindowArea area, const ScreenArea& changed)
{
    ScreenArea rect{};
    return ScreenRect(window, area, rect) && changed.x < rect.x + rect.width && rect.x < changed.x + changed.width
        && changed.y < rect.y + rect.height && rect.y < changed.y + changed.height;
}

// Counts the pixel rows of the area, as shown on the screen, that hold at least one pixel whose
// red, green and blue are all below `limit`; one dark pixel is enough for a row, and a row counts
// once however many it holds.
int XScreen::DarkRows(XWindowId window, WindowArea area, int limit)
{
    ScreenArea rect{};
    if (!ScreenRect(window, area, rect))
        return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, unsigned(rect.width), unsigned(rect.height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int rows = 0;
    for (int y = 0; y < image->height; ++y) {
        // Each pixel is read as a 32-bit word with red in bits 16–23, green in 8–15 and blue in
        // 0–7.
        const auto* line = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < image->width; ++x) {
            const uint32_t p = line[x];
            if (int(p >> 16 & 255) < limit && int(p >> 8 & 255) < limit && int(p & 255) < limit) {
                ++rows;
                break;
            }
        }
    }
    XDestroyImage(image);
    return rows;
}

// On each batch of changes it looks for the window until it has one, then accepts the batch only
// if it touches `area` and the area shows at least `rows` dark rows; `when` gets that batch's read
// time. A timeout gives 0, even when the window was found.
XWindowId XScreen::WaitForRows(const std::string& klass, WindowArea area, int rows, std::chrono::milliseconds timeout,
                            BenchClock::time_point* when)
{
    XWindowId window = 0;
    const bool shown = WatchChanges(timeout, [&](const ScreenArea& changed, BenchClock::time_point at) {
        // Once found, the window is kept, so the tree is searched only while it is still missing.
        if (!window)
            window = FindWindow(klass);
        if (!window || !Overlaps(window, area, changed) || DarkRows(window, area) < rows)
            return false;
        if (when)
            *when = at;
        return true;
    });
    return shown ? window : 0;
}

bool XScreen::SavePng(XWindowId window, const std::string& path)
{
    ScreenArea rect{};
    // An area of 32768 on each side covers the whole window, so only the screen's edges clip it.
    if (!ScreenRect(window, {0, 0, 1 << 15, 1 << 15}, rect))
        return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, unsigned(rect.width), unsigned(rect.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    QImage picture(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y)
        std::memcpy(picture.scanLine(y), image->data + y * image->bytes_per_line, size_t(image->width) * 4);
    XDestroyImage(image);
    return picture.save(QString::fromStdString(path), "PNG");
}

// The coordinates are relative to the window; the pointer is moved there, then the button pressed
// and released, and XFlush sends this without waiting for a reply.
void XScreen::Click(XWindowId window, int x, int y, int button)
{
    int left = 0, top = 0, width = 0, height = 0;
    if (!Origin(window, left, top, width, height))
        return;
    XTestFakeMotionEvent(display, 0, left + x, top + y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

void XScreen::Key(unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

// XSync waits until the focus change has reached the server, so later key events go to this
// window.
void XScreen::Focus(XWindowId window)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

// ---- Processes

pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& logPath, BenchClock::time_point* started)
{
    // Inherited variables are dropped when `environment` gives the same name: DISPLAY=:0 inherited
    // and DISPLAY=:1 given leaves only :1.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // The name is matched with its "=", so DISPLAY does not match a given DISPLAY_X=….
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& own) { return own.compare(0, name.size() + 1, name + "=") == 0; }))
            variables.push_back(entry);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> args, env;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : variables)
        env.push_back(const_cast<char*>(v.c_str()));
    env.push_back(nullptr);
    // Appending lets several starts share one log; if the open fails, the child keeps the
    // benchmark's own stdout and stderr.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t parent = ::getpid();
    // The start time is taken before the fork, so the measured time includes fork and exec.
    if (started)
        *started = BenchClock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the signal would never come, so the child
        // quits here.
        if (::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execvpe(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // The parent's copy is closed; the child holds its own through dup2, which clears
    // close-on-exec.
    if (log >= 0)
        ::close(log);
    if (pid < 0)
        Fail("fork failed");
    return pid;
}

// A running child gives 0; an exited child is reaped by this very call.
bool ProcessRunning(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Retries when a signal interrupts the wait; gives the exit code, or -1 when the child did not
// exit normally.
int WaitProcess(pid_t pid, rusage* usage)
{
    int status = 0;
    rusage own{};
    while (::wait4(pid, &status, 0, usage ? usage : &own) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGTERM first, then after five seconds of 5 ms polls SIGKILL and a blocking wait; the child is
// reaped either way. A pid of 0 or below is ignored.
void EndProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = BenchClock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (BenchClock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A line such as "VmRSS:   12345 kB" gives 12345: strtol skips the blanks and stops at " kB".
// Gives 0 when the file or the field is missing.
long ProcessStatusKb(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return 0;
}

// Samples VmRSS every 100 ms and counts it settled once the last `readings` samples differ by at
// most 256 KB. With `still` of 3 s that is 31 samples; if memory stops changing 1.2 s in, it
// settles about 4.2 s in with seconds = 1.2.
SettledResidentMemory SettledResidentKb(pid_t pid, std::chrono::milliseconds still, std::chrono::milliseconds timeout,
                                        const std::function<void(std::chrono::milliseconds)>& wait)
{
    constexpr auto kInterval = std::chrono::milliseconds(100);
    constexpr long kToleranceKb = 256;
    const size_t readings = size_t(still / kInterval) + 1; // spanning `still`
    SettledResidentMemory memory;
    std::vector<std::pair<double, long>> recent; // the last `readings` readings and their times
    const auto first = BenchClock::now(), deadline = first + timeout;
    while (true) {
        const long kb = ProcessStatusKb(pid, "VmRSS");
        // A process that has ended returns with settled left false.
        if (kb == 0) // the process has ended
            return memory;
        memory.kb = kb;
        recent.emplace_back(std::chrono::duration<double>(BenchClock::now() - first).count(), kb);
        if (recent.size() > readings)
            recent.erase(recent.begin());
        const auto [low, high] = std::minmax_element(recent.begin(), recent.end(),
                                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        // The time of the oldest sample kept, which is when the steady stretch began once it
        // settles.
        memory.seconds = recent.front().first;
        if (recent.size() == readings && high->second - low->second <= kToleranceKb) {
            memory.settled = true;
            return memory;
        }
        // Gives up when the next sample would pass the deadline, keeping the last reading and
        // settled false.
        if (BenchClock::now() + kInterval > deadline)
            return memory;
        // The callback fills the interval with the caller's own work, such as reading screen
        // events.
        if (wait)
            wait(kInterval);
        else
            std::this_thread::sleep_for(kInterval);
    }
}

double ThreadCpuSeconds(pid_t pid, pid_t thread)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')'); // the command name may hold blanks
    if (close == std::string::npos)
        return 0;
    // Skipping ") " makes the first token the state, field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int number = 3; fields >> field; ++number) { // field 3 is the state
        if (number == 14)
            utime = std::stoull(field);
        if (number == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// ---- The launcher's folders

std::string LauncherExecutable() { return EnvironmentOr("CF_LAUNCHER", CF_LAUNCHER_PATH); }
std::string BareWindowExecutable() { return EnvironmentOr("CF_BARE_WINDOW", CF_BARE_WINDOW_PATH); }
// Without CF_BENCH_SHOTS the shots go to the working directory.
std::string ShotPath(const char* name) { return EnvironmentOr("CF_BENCH_SHOTS", ".") + "/" + name; }

LauncherRun::LauncherRun(const std::string& prepared, const std::string& launcher)
{
    // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
    std::string pattern = (fs::temp_directory_path() / "cf-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        Fail("cannot create a temporary folder");
    root = pattern;
    program = root + "/program";
    for (const char* folder : {"program", "desktop", "config", "runtime"})
        fs::create_directories(root + "/" + folder);
    // owner_all gives mode 0700, the only access the XDG rules allow on a runtime directory.
    fs::permissions(root + "/runtime", fs::perms::owner_all);
    // The desktop directory points inside the temporary home, so nothing the program puts on the
    // desktop lands outside it.
    std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << root << "/desktop\"\n";
    if (!prepared.empty())
        fs::copy(prepared, program, fs::copy_options::recursive);
    // The launcher is copied in last, overwriting any copy in the prepared folder.
    fs::copy_file(launcher.empty() ? LauncherExecutable() : launcher, program + "/" + Utf8FromText(kDemoLauncherFileName), fs::copy_options::overwrite_existing);
}

LauncherRun::~LauncherRun()
{
    std::error_code ignored;
    // Errors are ignored so a destructor never throws.
    fs::remove_all(root, ignored);
}

pid_t LauncherRun::StartLauncher(const std::string& serverHost, BenchClock::time_point* started)
{
    return Start(program + "/" + Utf8FromText(kDemoLauncherFileName), serverHost, started);
}

// HOME, the XDG folders and the log all lie in the temporary home, and both hosts point at the
// demo server.
pid_t LauncherRun::Start(const std::string& executable, const std::string& serverHost, BenchClock::time_point* started)
{
    // For profiling: $CF_BENCH_PERF names a file prefix; each start then runs under `perf record`
    // (the figures of such a run measure perf too).
    std::vector<std::string> argv = {executable};
    if (const char* perf = std::getenv("CF_BENCH_PERF"); perf && *perf) {
        // The counter is shared by every LauncherRun in the process, so each start gets its own
        // data file.
        static int runs = 0;
        argv.insert(argv.begin(), {"perf", "record", "--call-graph", "dwarf", "-q", "-o",
                                   std::string(perf) + "-" + std::to_string(++runs) + ".data", "--"});
    }
    return StartProcess(argv,
                        {"DISPLAY=" + XScreen::Get().DisplayName(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + root + "/config",
                         "XDG_RUNTIME_DIR=" + root + "/runtime", "HOME=" + root, "CF_UPDATE_HOST=" + serverHost,
                         "CF_FILES_HOST=" + serverHost},
                        root + "/output.log", started);
}

namespace {
void WriteFile(const fs::path& path, const ByteBuffer& bytes)
{
    // Missing parent folders are created first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Today as the launcher keeps dates: days since 1899-12-30, local time.
double OleDateNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // With now=0 and tm_gmtoff=3600 this gives 25569 + 3600/86400 = 25569.041667.
    return 25569.0 + double(now + local.tm_gmtoff) / 86400.0;
}
} // namespace

void PrepareProgramFolder(const std::string& folder, const DemoCatalogue& catalogue, const std::string& serverUrl,
                          bool installAll)
{
    // A zero byte is added after the catalogue's bytes.
    ByteBuffer box = DemoCatalogueFileBytes(catalogue);
    box.push_back(0);
    WriteFile(fs::path(folder) / "box.txt", box);
    char date[32];
    std::snprintf(date, sizeof date, "%.6f", OleDateNow());
    const CWString settings = u"[主界面]\r\n配置网址=" + TextFromUtf8(serverUrl + kDemoCataloguePath) + u"\r\n首次打开匣舟=假\r\n上次读取配置时间="
                            + TextFromUtf8(date) + u"\r\n";
    // UTF-16LE with a byte-order mark and CRLF line ends.
    ByteBuffer bytes = {0xFF, 0xFE};
    for (const char16_t c : settings) {
        // Low byte first: '[' (0x005B) becomes 5B 00.
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    WriteFile(fs::path(folder) / Utf8FromText(u"软件配置.ini"), bytes);
    if (!installAll)
        return;
    // installAll writes each program's files once for its 32-bit variant and again for its x64
    // variant when it has one.
    for (const DemoProgram& program : catalogue.programs)
        for (const bool x64 : {false, true}) {
            if (x64 && !program.HasX64())
                continue;
            for (const DemoFile& file : DemoProgramFiles(catalogue, program, x64)) {
                const fs::path path = fs::path(folder) / Utf8FromText(file.path);
                if (file.isFolder)
                    fs::create_directories(path);
                else
                    WriteFile(path, file.bytes);
            }
        }
}

// Counts the variants whose executable is present in its folder; at most
// ProgramVariants(catalogue).
int InstalledPrograms(const std::string& folder, const DemoCatalogue& catalogue)
{
    int count = 0;
    for (const DemoProgram& program : catalogue.programs)
        for (const bool x64 : {false, true})
            if ((!x64 || program.HasX64())
                && fs::is_regular_file(fs::path(folder) / Utf8FromText(program.FolderName(x64)) / Utf8FromText(program.name + u".exe")))
                ++count;
    return count;
}

int ProgramVariants(const DemoCatalogue& catalogue)
{
    int count = 0;
    for (const DemoProgram& program : catalogue.programs)
        count += program.HasX64() ? 2 : 1;
    return count;
}

