// One instance per executable, with two real processes: the second start ends and the first is
// asked to come forward, and answers once it has; a holder that is stopped is reported, and no
// second start waits on it past its bound; a copy of the program in another folder is an instance
// of its own; a holder killed outright leaves nothing that keeps the next start out; and what this
// user or another can leave in the way (a stale socket, a link, a folder open to others, a folder
// others may rename in) never keeps one instance from working nor makes it write through a link.
#include "commandset/single_instance.h"
#include "framework/system/instance_lock.h"
#include "framework/system/files.h"
#include "framework/system/process.h"
#include "commandset/path_commands.h"
#include "tests/framework/ui/ui_wait.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr char16_t kClass[] = u"cfKestrelTest";
constexpr char16_t kKilledHolderKey[] = u"cfKestrelKilledHolder";
constexpr char16_t kEndingHolderKey[] = u"cfKestrelEndingHolder";
constexpr char16_t kStoppedHolderKey[] = u"cfKestrelStoppedHolder";
constexpr uid_t kOtherUser = 65534;
// The key a child uses, when the test names one.
constexpr char kKeyVariable[] = "CF_INSTANCE_KEY";

CWString ChildKey()
{
    const char* key = std::getenv(kKeyVariable);
    return key ? TextFromUtf8(key) : CWString(kClass);
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The socket a holder of key listens on in the runtime folder.
std::string SocketIn(const std::string& folder, CWConstString key) { return folder + "/" + NativePath(InstanceLockName(key)) + ".socket"; }

// Run by the second process only: it reports what ActivateRunningInstance said by its exit code:
// 10 the running instance answered, 11 this one holds the instance, 12 no answer came.
TEST(SingleInstanceChild, DISABLED_ReportsTheActivationResult)
{
    const int32_t result = ActivateRunningInstance(ChildKey());
    std::exit(result == 0 ? 10 : result == 1 ? 11 : 12);
}

// Run by a child only: it takes the lock, says so by a file named in the environment, and waits
// to be killed.
TEST(SingleInstanceChild, DISABLED_HoldsTheLockUntilKilled)
{
    if (!AcquireInstanceLock(ChildKey(), nullptr))
        std::exit(12);
    QFile marker(qEnvironmentVariable("CF_LOCK_HELD_MARKER"));
    if (!marker.open(QIODevice::WriteOnly))
        std::exit(13);
    marker.close();
    for (;;)
        ::pause();
}

// Run by a child only: 16 when another process holds the lock; else it takes it, checks that it
// listens in the runtime folder (14 when not) and ends normally (17).
TEST(SingleInstanceChild, DISABLED_TakesTheLockAndEnds)
{
    if (!AcquireInstanceLock(ChildKey(), nullptr))
        std::exit(16);
    std::exit(Exists(SocketIn(std::getenv("XDG_RUNTIME_DIR"), ChildKey())) ? 17 : 14);
}

// Points address at the socket file at path. An address holds at most 107 bytes of path, which a
// deep temporary folder leaves no room for: then the path goes through the parent folder's
// descriptor under /proc, which folder keeps open until the socket is bound or connected.
bool AddressOf(const std::string& path, sockaddr_un& address, int& folder)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::string usable = path;
    if (usable.size() >= sizeof address.sun_path) {
        const std::string::size_type slash = path.rfind('/');
        folder = ::open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        usable = "/proc/self/fd/" + std::to_string(folder) + path.substr(slash);
    }
    if (usable.size() >= sizeof address.sun_path)
        return false;
    usable.copy(address.sun_path, usable.size());
    return true;
}

// Binds (or, with connect, connects) the socket to the socket file at path; false when it cannot.
bool BindOrConnect(int socket, const std::string& path, bool connect = false)
{
    sockaddr_un address;
    int folder = -1;
    const bool done = AddressOf(path, address, folder) &&
                      (connect ? ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address)
                               : ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address)) == 0;
    if (folder >= 0)
        ::close(folder);
    return done;
}

// Run by a child only: a request from another user. It takes another user's id (its files are
// still reached as root's, so that it gets into the private folder), connects to the socket the
// holder of its key listens on, and asks as a second start would: 20 when the holder answered, 21
// when it closed without answering, 22 when no one was there, 23 when the child could not become
// the other user.
TEST(SingleInstanceChild, DISABLED_AsksAsAnotherUser)
{
    const std::string path = SocketIn(std::getenv("XDG_RUNTIME_DIR"), ChildKey());
    // The real and saved ids stay root's, which lets the file-system id go back to root.
    if (::seteuid(kOtherUser) != 0 || ::geteuid() != kOtherUser)
        std::exit(23);
    (void)::setfsuid(0);
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    static const char kRequest[] = "activate\n";
    if (!BindOrConnect(connection, path, true) || ::send(connection, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) < 0)
        std::exit(22);
    pollfd readable{connection, POLLIN, 0};
    char answer = 0;
    if (::poll(&readable, 1, 60000) == 1 && ::recv(connection, &answer, 1, 0) == 1)
        std::exit(20);
    std::exit(21);
}

// Started with fork and exec rather than QProcess: QProcess lets the child share this process's
// memory until the exec (vfork), and the child's steps through ThreadSanitizer's hooks then change
// this thread's own record, so that ThreadSanitizer no longer sees the locks this thread takes
// afterwards and reports races on data those locks guard.
pid_t StartChild(const QString& program, const char* test)
{
    const QByteArray path = program.toLocal8Bit();
    std::vector<std::string> arguments = {path.toStdString(), "--gtest_also_run_disabled_tests",
                                          std::string("--gtest_filter=SingleInstanceChild.") + test};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// The child's exit code once it ends by itself; -2 when it did not end by the deadline (a child
// that hangs, in a lock or a wait, is killed and fails the test) or ended by a signal.
int AwaitChild(pid_t child, const QDeadlineTimer& deadline = QDeadlineTimer(120000))
{
    // The first instance answers through its event loop, so the loop keeps running meanwhile.
    int status = 0;
    pid_t ended = 0;
    WaitUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; },
              static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -2;
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The exit code of the child run of test; -1 when it could not start, else as AwaitChild.
int RunChild(const QString& program, const char* test = "DISABLED_ReportsTheActivationResult")
{
    const pid_t child = StartChild(program, test);
    return child < 0 ? -1 : AwaitChild(child);
}

// Environment variables set or removed for one test (the children it starts see them), and put
// back as they were when it ends.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const char* name, const std::string& value)
    {
        Save(name);
        ::setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Save(name);
        ::unsetenv(name);
    }

private:
    void Save(const char* name)
    {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(SingleInstanceTest, SecondStartEndsAndTheFirstComesForward)
{
    int activations = 0;
    SetInstanceActivationHandler([&] { ++activations; });
    ASSERT_EQ(ActivateRunningInstance(kClass), 1);
    EXPECT_EQ(ActivateRunningInstance(kClass), 1); // this process holds it already
    EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath()), 10);
    EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));
    SetInstanceActivationHandler(nullptr);
}

// Whether the child has ended, without reaping it.
bool ChildEnded(pid_t child)
{
    siginfo_t ended {};
    return ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child;
}

// The holder answers only once it has come forward: while it comes forward, the second start is
// still waiting; it ends answered once the holder is done.
TEST(SingleInstanceTest, TheAnswerComesOnceTheHolderCameForward)
{
    pid_t asker = -1;
    int activations = 0;
    bool askerEndedBeforeTheHolderCameForward = false;
    SetInstanceActivationHandler([&] {
        ++activations;
        // An answer given before this ran would have ended the asker within moments: it is
        // given the time to end, and must be waiting still.
        for (int step = 0; step < 200 && !askerEndedBeforeTheHolderCameForward; ++step) {
            QThread::msleep(10);
            askerEndedBeforeTheHolderCameForward = ChildEnded(asker);
        }
    });
    ASSERT_EQ(ActivateRunningInstance(kClass), 1);
    asker = StartChild(QCoreApplication::applicationFilePath(), "DISABLED_ReportsTheActivationResult");
    ASSERT_GT(asker, 0);
    EXPECT_EQ(AwaitChild(asker), 10) << "11: took the instance; 12: no answer came";
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(askerEndedBeforeTheHolderCameForward) << "the second start had its answer before the holder came forward";
    SetInstanceActivationHandler(nullptr);
}

// A child that holds the lock of the key in the environment and is then stopped, as a debugger or
// a frozen desktop stops it; killed and reaped when the test ends, however it ends.
class StoppedHolder {
public:
    StoppedHolder() = default;
    ~StoppedHolder()
    {
        if (holder <= 0)
            return;
        ::kill(holder, SIGKILL);
        ::kill(holder, SIGCONT);
        int status = 0;
        ::waitpid(holder, &status, 0);
    }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;

    // True once the holder holds the lock and is stopped.
    bool Start(const std::string& marker)
    {
        holder = StartChild(QCoreApplication::applicationFilePath(), "DISABLED_HoldsTheLockUntilKilled");
        if (holder <= 0 || !WaitUntil([&] { return Exists(marker); }, 120000) || ::kill(holder, SIGSTOP) != 0)
            return false;
        int status = 0;
        return WaitUntil([&] { return ::waitpid(holder, &status, WNOHANG | WUNTRACED) == holder; }, 120000) && WIFSTOPPED(status);
    }

private:
    pid_t holder = -1;
};

// Against a stopped holder every second start ends within its wait, says that no answer came and
// does not take the instance: more of them at once than the holder's socket queues, too.
TEST(SingleInstanceTest, SecondStartsAgainstAStoppedHolderEndUnanswered)
{
    TempFolder folder;
    const std::string marker = folder.NativeJoin("held");
    ScopedEnvironment environment;
    environment.Set(kKeyVariable, NativePath(kStoppedHolderKey));
    environment.Set("CF_LOCK_HELD_MARKER", marker);
    StoppedHolder holder;
    ASSERT_TRUE(holder.Start(marker));
    std::vector<pid_t> starts;
    for (int i = 0; i < 12; ++i)
        starts.push_back(StartChild(QCoreApplication::applicationFilePath(), "DISABLED_ReportsTheActivationResult"));
    // One deadline for them all: they wait side by side, and one that hangs must not hold the
    // test for a bound of its own after the others'.
    const QDeadlineTimer deadline(120000);
    for (const pid_t start : starts) {
        ASSERT_GT(start, 0);
        EXPECT_EQ(AwaitChild(start, deadline), 12) << "10: reported answered; 11: took the instance; -2: hung or was killed";
    }
}

TEST(SingleInstanceTest, ACopyInAnotherFolderIsItsOwnInstance)
{
    ASSERT_EQ(ActivateRunningInstance(kClass), 1);
    TempFolder folder;
    const QString copy = QString::fromStdString(folder.NativeJoin("copied_tests"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(RunChild(copy), 11);
}

TEST(SingleInstanceTest, AHolderKilledOutrightLeavesTheLockFree)
{
    TempFolder folder;
    const std::string marker = folder.NativeJoin("held");
    ScopedEnvironment environment;
    environment.Set(kKeyVariable, NativePath(kKilledHolderKey));
    environment.Set("CF_LOCK_HELD_MARKER", marker);
    const pid_t holder = StartChild(QCoreApplication::applicationFilePath(), "DISABLED_HoldsTheLockUntilKilled");
    ASSERT_GT(holder, 0);
    const bool held = WaitUntil([&] { return QFile::exists(QString::fromStdString(marker)); }, 120000);
    EXPECT_TRUE(held);
    // Tried by another child, whose wait is bounded: a lock that waits for its holder would
    // hang this test rather than fail it.
    if (held) {
        EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath(), "DISABLED_TakesTheLockAndEnds"), 16);
    }
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(held);
    EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath(), "DISABLED_TakesTheLockAndEnds"), 17);
}

TEST(SingleInstanceTest, TheHoldersEndRemovesItsSocket)
{
    const std::string socket = SocketIn(std::getenv("XDG_RUNTIME_DIR"), kEndingHolderKey);
    ScopedEnvironment environment;
    environment.Set(kKeyVariable, NativePath(kEndingHolderKey));
    // At a normal end of the process.
    EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath(), "DISABLED_TakesTheLockAndEnds"), 17);
    EXPECT_FALSE(Exists(socket));
    // And when this process lets go of it.
    ASSERT_TRUE(AcquireInstanceLock(kEndingHolderKey, nullptr));
    EXPECT_TRUE(Exists(socket));
    ReleaseInstanceLock(kEndingHolderKey);
    EXPECT_FALSE(Exists(socket));
    EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath(), "DISABLED_TakesTheLockAndEnds"), 17);
}

// A listener at the socket that runs as another user is not this user's instance: a second
// start tells it nothing. Only root can make a process of another user, so the test needs it.
TEST(SingleInstanceTest, AListenerOfAnotherUserIsToldNothing)
{
    constexpr char16_t kKey[] = u"cfKestrelOtherUser";
    const std::string path = SocketIn(std::getenv("XDG_RUNTIME_DIR"), kKey);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    ASSERT_TRUE(BindOrConnect(listening, path));
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // The child becomes the other user and then listens, which gives the socket its credentials;
    // it says what it heard by its exit code: 0 nothing, 1 "activate", 2 no one came.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char became = ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                            ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0 && ::listen(listening, 1) == 0;
        (void)!::write(ready[1], &became, 1);
        pollfd incoming{listening, POLLIN, 0};
        if (!became || ::poll(&incoming, 1, 60000) != 1)
            ::_exit(2);
        const int connection = ::accept(listening, nullptr, nullptr);
        char received[64] = {};
        pollfd readable{connection, POLLIN, 0};
        ssize_t got = 0;
        if (::poll(&readable, 1, 10000) == 1)
            got = ::read(connection, received, sizeof received - 1);
        ::_exit(got > 0 && std::strstr(received, "activate") ? 1 : 0);
    }
    ::close(ready[1]);
    ::close(listening);
    char became = 0;
    pollfd answered{ready[0], POLLIN, 0};
    const bool heard = ::poll(&answered, 1, 60000) == 1 && ::read(ready[0], &became, 1) == 1;
    ::close(ready[0]);
    if (heard && became)
        EXPECT_FALSE(RequestInstanceActivation(kKey, 2000));
    else
        ::kill(child, SIGKILL);
    const int heardFromUs = AwaitChild(child);
    ::unlink(path.c_str());
    if (!heard || !became)
        GTEST_SKIP() << "only root can run a listener as another user";
    EXPECT_EQ(heardFromUs, 0) << "1: the other user's listener was told to come forward";
}

// What one user can leave where the lock and the socket go. Each case runs with a runtime folder
// and a temporary folder of its own, and a key of its own.
struct PlantFolders {
    std::string runtime;   // XDG_RUNTIME_DIR, mode 0700
    std::string temporary; // TMPDIR, mode 0700
    std::string elsewhere; // where a planted link points, mode 0700
    std::string cache;     // XDG_CACHE_HOME, not made beforehand
    std::string name;      // the lock's name, without ".lock" or ".socket"
    // The private folder used when the runtime folder is refused or unset.
    std::string Fallback() const { return temporary + "/runtime-" + std::to_string(::geteuid()); }
    // The one used when that is someone else's.
    std::string CacheFallback() const { return cache + "/runtime-" + std::to_string(::geteuid()); }
    std::string Lock() const { return runtime + "/" + name + ".lock"; }
    std::string Socket() const { return runtime + "/" + name + ".socket"; }
};

// What the second start comes to.
enum class Second {
    FindsTheFirst, // it asks the first, which comes forward and answers
    RunsBeside,    // both start cleanly, each without the other
    AnotherUserAsks, // the second start is another user's request, which brings nothing forward
};

struct PlantCase {
    const char* name;
    // Leaves something in the way, before the first start.
    std::function<void(const PlantFolders&, ScopedEnvironment&)> plant;
    Second second;
    // What must hold once both have started.
    std::function<void(const PlantFolders&)> check;
    // What another user does between the two starts.
    std::function<void(const PlantFolders&)> meanwhile = nullptr;
};

bool FolderIsEmpty(const std::string& path)
{
    return QDir(QString::fromStdString(path)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void LeaveStaleSocket(const std::string& path)
{
    const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_TRUE(BindOrConnect(stale, path));
    ::close(stale); // the file stays, with no one listening
}

// Whether the file at path is a regular file of this user's.
bool IsOwnRegularFile(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}


const PlantCase kPlantCases[] = {
    {"StaleSocket", [](const PlantFolders& f, ScopedEnvironment&) { LeaveStaleSocket(f.Socket()); }, Second::FindsTheFirst, nullptr},
    {"PlainFileAtTheSocket",
     [](const PlantFolders& f, ScopedEnvironment&) { ASSERT_TRUE(WriteWholeFile(PathFromNative(f.Socket()), ByteBuffer("x"))); },
     Second::FindsTheFirst, nullptr},
    {"LinkAtTheLock",
     [](const PlantFolders& f, ScopedEnvironment&) { ASSERT_EQ(::symlink((f.elsewhere + "/made").c_str(), f.Lock().c_str()), 0); },
     Second::FindsTheFirst, [](const PlantFolders& f) { EXPECT_TRUE(FolderIsEmpty(f.elsewhere)) << "a file was made through the link"; }},
    {"RuntimeFolderOpenToOthers", [](const PlantFolders& f, ScopedEnvironment&) { ::chmod(f.runtime.c_str(), 0755); }, Second::FindsTheFirst,
     [](const PlantFolders& f) {
         EXPECT_TRUE(FolderIsEmpty(f.runtime)) << "the lock went where others may enter";
         EXPECT_EQ(ModeOf(f.Fallback()), 0700u);
     }},
    {"RuntimeFolderIsALink",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         const std::string link = f.temporary + "/linked-runtime";
         ASSERT_EQ(::symlink(f.elsewhere.c_str(), link.c_str()), 0);
         environment.Set("XDG_RUNTIME_DIR", link + "/");
     },
     Second::FindsTheFirst, [](const PlantFolders& f) { EXPECT_TRUE(FolderIsEmpty(f.elsewhere)) << "the lock went through the link"; }},
    {"NoRuntimeFolder", [](const PlantFolders&, ScopedEnvironment& environment) { environment.Unset("XDG_RUNTIME_DIR"); },
     Second::FindsTheFirst, [](const PlantFolders& f) { EXPECT_EQ(ModeOf(f.Fallback()), 0700u); }},
    {"OwnFallbackFolderOpenToOthers",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         environment.Unset("XDG_RUNTIME_DIR");
         ASSERT_EQ(::mkdir(f.Fallback().c_str(), 0700), 0);
         ::chmod(f.Fallback().c_str(), 0755);
     },
     Second::FindsTheFirst, [](const PlantFolders& f) { EXPECT_EQ(ModeOf(f.Fallback()), 0700u); }},
    // A path that someone else made first is never used: the private folder in the user's cache
    // folder serves instead.
    {"FallbackFolderIsALink",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         environment.Unset("XDG_RUNTIME_DIR");
         ASSERT_EQ(::symlink(f.elsewhere.c_str(), f.Fallback().c_str()), 0);
     },
     Second::FindsTheFirst,
     [](const PlantFolders& f) {
         EXPECT_TRUE(FolderIsEmpty(f.elsewhere)) << "the lock went through the link";
         EXPECT_EQ(ModeOf(f.CacheFallback()), 0700u);
     }},
    // With no folder of the user's left, the start goes on without one instance.
    {"NoFolderOfTheUsersLeft",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         environment.Unset("XDG_RUNTIME_DIR");
         ASSERT_EQ(::symlink(f.elsewhere.c_str(), f.Fallback().c_str()), 0);
         environment.Unset("XDG_CACHE_HOME");
         environment.Unset("HOME");
     },
     Second::RunsBeside, [](const PlantFolders& f) { EXPECT_TRUE(FolderIsEmpty(f.elsewhere)) << "the lock went through a link"; }},
    // A runtime folder whose path leaves too little room for the socket's name in a socket
    // address (108 bytes): a deep build folder or home is enough.
    {"RuntimeFolderTooDeepForASocketAddress",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         std::string deep = f.runtime;
         while (deep.size() < 120) {
             deep += "/deeper-runtime-folder";
             ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
         }
         environment.Set("XDG_RUNTIME_DIR", deep);
     },
     Second::FindsTheFirst, nullptr},
    // Folders at the lock's names in the shared temporary folder, which cannot be removed to make
    // room for a socket: as another user's socket there could not be. Without a runtime folder,
    // where the temporary folder serves.
    {"SomethingAtTheNameInTheTemporaryFolder",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         environment.Unset("XDG_RUNTIME_DIR");
         for (const char* suffix : {"", ".lock", ".socket"})
             ASSERT_EQ(::mkdir((f.temporary + "/" + f.name + suffix).c_str(), 0700), 0);
     },
     Second::FindsTheFirst, nullptr},
    // Another user made the private folder's path in the temporary folder first, a private folder
    // of theirs: it is not entered, the cache folder serves.
    {"FallbackFolderOfAnotherUser",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         if (::geteuid() != 0)
             GTEST_SKIP() << "only root can make a folder of another user's";
         environment.Unset("XDG_RUNTIME_DIR");
         ASSERT_EQ(::mkdir(f.Fallback().c_str(), 0700), 0);
         ASSERT_EQ(::chown(f.Fallback().c_str(), kOtherUser, kOtherUser), 0);
     },
     Second::FindsTheFirst,
     [](const PlantFolders& f) {
         EXPECT_TRUE(FolderIsEmpty(f.Fallback())) << "the lock went into another user's folder";
         EXPECT_EQ(ModeOf(f.CacheFallback()), 0700u);
     }},
    // In a temporary folder that others may write in and that is not sticky, another user can
    // rename the private folder away and put one in its place: it is not used.
    {"TemporaryFolderOthersMayRenameIn",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         environment.Unset("XDG_RUNTIME_DIR");
         ASSERT_EQ(::chmod(f.temporary.c_str(), 0777), 0);
     },
     Second::FindsTheFirst, [](const PlantFolders& f) { EXPECT_EQ(ModeOf(f.CacheFallback()), 0700u); },
     [](const PlantFolders& f) {
         (void)::rename(f.Fallback().c_str(), (f.temporary + "/moved-away").c_str());
         ::mkdir(f.Fallback().c_str(), 0700);
     }},
    // A sticky one lets no one rename what is not theirs: the private folder there serves.
    {"StickyTemporaryFolder",
     [](const PlantFolders& f, ScopedEnvironment& environment) {
         environment.Unset("XDG_RUNTIME_DIR");
         ASSERT_EQ(::chmod(f.temporary.c_str(), 01777), 0);
     },
     Second::FindsTheFirst,
     [](const PlantFolders& f) {
         EXPECT_EQ(ModeOf(f.Fallback()), 0700u);
         EXPECT_FALSE(Exists(f.cache)) << "the cache folder served where the temporary folder could";
     }},
    // The lock file's name taken by what is not a regular file of this user's: never locked, the
    // lock is made anew.
    {"FifoAtTheLock", [](const PlantFolders& f, ScopedEnvironment&) { ASSERT_EQ(::mkfifo(f.Lock().c_str(), 0600), 0); },
     Second::FindsTheFirst, [](const PlantFolders& f) { EXPECT_TRUE(IsOwnRegularFile(f.Lock())) << "a fifo served as the lock"; }},
    {"AnotherUsersFileAtTheLock",
     [](const PlantFolders& f, ScopedEnvironment&) {
         if (::geteuid() != 0)
             GTEST_SKIP() << "only root can give a file to another user";
         ASSERT_TRUE(WriteWholeFile(PathFromNative(f.Lock()), ByteBuffer("x")));
         ASSERT_EQ(::chown(f.Lock().c_str(), kOtherUser, kOtherUser), 0);
     },
     Second::FindsTheFirst,
     [](const PlantFolders& f) { EXPECT_TRUE(IsOwnRegularFile(f.Lock())) << "another user's file served as the lock"; }},
    // A request from another user that reaches the socket is not served.
    {"RequestFromAnotherUser",
     [](const PlantFolders&, ScopedEnvironment&) {
         if (::geteuid() != 0)
             GTEST_SKIP() << "only root can act as another user";
     },
     Second::AnotherUserAsks, nullptr},
};

void PrintTo(const PlantCase& plantCase, std::ostream* out) { *out << plantCase.name; }

class SingleInstancePlants : public ::testing::TestWithParam<PlantCase> {};

TEST_P(SingleInstancePlants, StillOneInstanceOrACleanStart)
{
    const PlantCase& plantCase = GetParam();
    const auto index = std::find_if(std::begin(kPlantCases), std::end(kPlantCases),
                                    [&](const PlantCase& known) { return known.name == plantCase.name; }) - std::begin(kPlantCases);
    const CWString key = u"cfPlant" + TextFromAscii(std::to_string(index));
    TempFolder root;
    PlantFolders folders{root.NativeJoin("r"), root.NativeJoin("t"), root.NativeJoin("e"), root.NativeJoin("c"),
                         NativePath(InstanceLockName(key))};
    for (const std::string& folder : {folders.runtime, folders.temporary, folders.elsewhere})
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", folders.runtime);
    environment.Set("TMPDIR", folders.temporary);
    environment.Set("XDG_CACHE_HOME", folders.cache);
    environment.Set(kKeyVariable, NativePath(key));
    plantCase.plant(folders, environment);
    ASSERT_FALSE(HasFatalFailure());
    if (IsSkipped())
        return;

    int activations = 0;
    SetInstanceActivationHandler([&] { ++activations; });
    EXPECT_EQ(ActivateRunningInstance(key), 1);
    if (plantCase.meanwhile)
        plantCase.meanwhile(folders);
    switch (plantCase.second) {
    case Second::FindsTheFirst:
        EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath()), 10);
        EXPECT_EQ(activations, 1);
        break;
    case Second::RunsBeside:
        EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath()), 11);
        EXPECT_EQ(activations, 0);
        break;
    case Second::AnotherUserAsks:
        EXPECT_EQ(RunChild(QCoreApplication::applicationFilePath(), "DISABLED_AsksAsAnotherUser"), 21)
            << "20: the holder came forward for another user";
        EXPECT_EQ(activations, 0);
        break;
    }
    SetInstanceActivationHandler(nullptr);
    if (plantCase.check)
        plantCase.check(folders);
    ReleaseInstanceLock(key);
}

INSTANTIATE_TEST_SUITE_P(Planted, SingleInstancePlants, ::testing::ValuesIn(kPlantCases),
                         [](const ::testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });
} // namespace
