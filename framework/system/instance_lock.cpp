#include "framework/system/instance_lock.h"

#include "framework/core/digest.h"
#include "framework/core/qt_text.h"
#include "framework/system/files.h"
#include "framework/system/process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The requests travel over a Unix stream socket beside the lock, in the same private folder; a
// request is the line "activate", and the holder answers it with one byte once it has come
// forward. (Plain sockets with Qt's notifier: the network module and the many libraries it loads
// would cost every start.)
namespace {
constexpr char kRequest[] = "activate\n";
constexpr char kAnswer = 'A';

struct HeldInstance {
    int lockFile = -1; // open, and locked, until the process ends or lets go
    int listening = -1;
    QPointer<QSocketNotifier> listener;
    std::string socketPath;
    pid_t holder = 0; // a child forked from the holder must not remove the holder's socket
};

// The locks this process holds. At the process's normal end each one's socket is removed while
// the lock is still held, so that it is this process's own socket and not a later holder's; the
// kernel lets go of the lock itself. (The notifiers belong to the application, gone or going.)
struct HeldInstances : std::map<CWString, HeldInstance> {
    ~HeldInstances()
    {
        for (const auto& entry : *this)
            if (entry.second.holder == ::getpid() && !entry.second.socketPath.empty())
                ::unlink(entry.second.socketPath.c_str());
    }
};
HeldInstances held;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }
    int Release() { return std::exchange(fd, -1); }

private:
    int fd;
};

// The folder opened, when it is one that only this user may enter: a real folder (not a link),
// owned by this user, with no group or other access. Opened without following a link, and the
// checks are made on what was opened, so nothing can be swapped in between.
int OpenPrivateFolder(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return -1;
    Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (folder.Get() < 0 || ::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return -1;
    return folder.Release();
}

struct LockFolder {
    LockFolder(int folder, std::string path) : folder(folder), path(std::move(path)) {}
    Descriptor folder;
    std::string path;
};

// The user's own cache folder (XDG_CACHE_HOME, else ~/.cache), which no other user can make
// first; empty when neither is set.
std::string UserCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return cache;
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) + "/.cache" : std::string();
}

// Whether no other user can rename or remove what lies in the folder (following a link): the
// folder is this user's or root's, and sticky (then only an entry's owner may move it) or
// writable by its owner alone.
bool OthersCannotRenameIn(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_uid == ::geteuid() || info.st_uid == 0) &&
           ((info.st_mode & S_ISVTX) != 0 || (info.st_mode & 022) == 0);
}

// Where the lock and the socket lie: the runtime folder when it is private; else the user's own
// folder "runtime-<user id>" in the temporary folder, created with mode 0700, unless another user
// could rename that folder away and put one of theirs in its place (the next start would not find
// the holder's lock); else, when that one cannot serve (another user made it first, or it is a
// link), a folder of the same kind in the user's cache folder. One that is not the user's own is
// never used: with none left there is none (null).
std::unique_ptr<LockFolder> OpenLockFolder()
{
    auto open = [](std::string path) -> std::unique_ptr<LockFolder> {
        // A final "/" would make the last step follow a link after all.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const int folder = OpenPrivateFolder(path);
        return folder < 0 ? nullptr : std::make_unique<LockFolder>(folder, std::move(path));
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        if (auto folder = open(runtime))
            return folder;
    if (OthersCannotRenameIn(NativePath(FsTemporaryFolder()))) {
        const CWString fallback = FsPrivateTemporaryFolder(u"runtime-");
        if (!fallback.empty())
            if (auto folder = open(NativePath(fallback)))
                return folder;
    }
    const std::string cache = UserCacheFolder();
    if (cache.empty())
        return nullptr;
    // The cache folder itself may not exist yet; it is the user's, made as private as the rest.
    (void)::mkdir(cache.c_str(), 0700);
    const std::string ownFolder = cache + "/runtime-" + std::to_string(::geteuid());
    return FsEnsurePrivateFolder(PathFromNative(ownFolder)) ? open(ownFolder) : nullptr;
}

// The lock file, opened without following a link: a regular file of this user's. Anything else
// at its name (a link, a socket, a fifo) is removed and the file made anew; only this user can
// have put it in a private folder.
int OpenLockFile(int folder, const std::string& name)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Descriptor file(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        // A failure other than a link (ELOOP) or a socket (ENXIO) says nothing of what is there,
        // which may be a holder's lock file.
        if (file.Get() < 0 && errno != ELOOP && errno != ENXIO)
            return -1;
        struct stat info {};
        if (file.Get() >= 0 && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            return file.Release();
        if (::unlinkat(folder, name.c_str(), 0) != 0)
            return -1;
    }
    return -1;
}

std::string SocketPath(const LockFolder& folder, const CWString& name)
{
    return folder.path + '/' + NativePath(name) + ".socket";
}

// The socket's address in the folder. A socket address holds at most 107 bytes of path, which a
// deep runtime, temporary or home folder leaves no room for: then the socket is reached through
// the folder already opened, by its descriptor's name under /proc, which always fits and names
// the same socket file. False when neither fits.
bool SocketAddress(const LockFolder& folder, const CWString& name, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::string path = SocketPath(folder, name);
    if (path.size() >= sizeof(address.sun_path))
        path = "/proc/self/fd/" + std::to_string(folder.folder.Get()) + '/' + NativePath(name) + ".socket";
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Whether the process at the other end of a connected socket runs as this user.
bool PeerIsThisUser(int connection)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

// One accepted connection: read until the peer's line is in (or it hangs up); a request is acted
// on, and only then answered, which the asking start waits for.
void ServeRequest(int connection, const std::function<void()>& onRequest)
{
    auto* reader = new QSocketNotifier(connection, QSocketNotifier::Read, QCoreApplication::instance());
    auto received = std::make_shared<QByteArray>();
    QObject::connect(reader, &QSocketNotifier::activated, reader, [reader, connection, received, onRequest] {
        char chunk[256];
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            received->append(chunk, static_cast<qsizetype>(got));
        if (got > 0 && !received->contains('\n') && received->size() < 4096)
            return;
        reader->setEnabled(false);
        reader->deleteLater();
        if (received->contains("activate")) {
            if (onRequest)
                onRequest();
            (void)::send(connection, &kAnswer, 1, MSG_NOSIGNAL); // the asker may have given up
        }
        ::close(connection);
    });
}

// Listens on the socket at address (user-only access); the listening socket, or -1 when it cannot.
int ListenForRequests(const sockaddr_un& address)
{
    Descriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listening.Get() < 0)
        return -1;
    // A socket file left by a holder that died, or anything else, is in the way; the lock says
    // the name is ours now, and the folder is this user's alone.
    ::unlink(address.sun_path);
    const mode_t previousMask = ::umask(077);
    const bool bound = ::bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(listening.Get(), 8) != 0)
        return -1;
    return listening.Release();
}

QSocketNotifier* NotifyRequests(int listening, const std::function<void()>& onRequest)
{
    auto* notifier = new QSocketNotifier(listening, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [listening, onRequest] {
        for (int connection; (connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
            if (PeerIsThisUser(connection))
                ServeRequest(connection, onRequest);
            else
                ::close(connection);
        }
    });
    return notifier;
}

enum class RequestResult { Answered, NoListener, Refused, NoAnswer };

// Connects to the holder's socket, sends the request and waits for the holder's answer, all by
// the deadline: the connect does not wait (a holder that is stopped, or busy, accepts no one and
// its queue fills), and the answer comes only from a holder whose event loop runs. A listener
// that runs as another user is told nothing: it is not this user's instance.
RequestResult SendRequest(const sockaddr_un& address, const QDeadlineTimer& deadline)
{
    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A Unix socket connects at once or not at all: a full queue says EAGAIN, tried again later.
    if (connection.Get() < 0 || ::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return RequestResult::NoListener;
    if (!PeerIsThisUser(connection.Get()))
        return RequestResult::Refused;
    if (::send(connection.Get(), kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kRequest - 1))
        return RequestResult::NoListener;
    for (;;) {
        pollfd answer{connection.Get(), POLLIN, 0};
        const int ready = ::poll(&answer, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno != EINTR)
            return RequestResult::NoAnswer;
        if (ready > 0) {
            char received = 0;
            const ssize_t got = ::recv(connection.Get(), &received, 1, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // A close without the answer: the holder ended, or did not take the request.
            return got == 1 && received == kAnswer ? RequestResult::Answered : RequestResult::NoAnswer;
        }
        if (deadline.hasExpired())
            return RequestResult::NoAnswer;
    }
}
} // namespace

CWString InstanceLockName(CWConstString key)
{
    const QString executable = QFileInfo(ToQString(GetExecutablePath())).canonicalFilePath();
    const QByteArray path = executable.toUtf8();
    const std::string digest = HexLower(Sha1Digest(path.constData(), static_cast<size_t>(path.size())));
    return CWString(key) + u"-" + TextFromAscii(digest.substr(0, 16));
}

bool AcquireInstanceLock(CWConstString key, std::function<void()> onRequest)
{
    const CWString name = InstanceLockName(key);
    if (held.count(name) != 0)
        return true;
    const std::unique_ptr<LockFolder> folder = OpenLockFolder();
    if (!folder)
        return true; // no folder of this user's own: the start goes on without a single instance
    // An flock on an open file: the kernel lets go of it when the holder ends, however it ends,
    // so no stale lock is ever left; and taking it writes nothing to the disk and waits for no
    // sync, which a start would feel.
    Descriptor lockFile(OpenLockFile(folder->folder.Get(), NativePath(name) + ".lock"));
    if (lockFile.Get() < 0)
        return true;
    if (::flock(lockFile.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    HeldInstance& instance = held[name];
    instance.lockFile = lockFile.Release();
    instance.holder = ::getpid();
    sockaddr_un address;
    instance.listening = SocketAddress(*folder, name, address) ? ListenForRequests(address) : -1;
    if (instance.listening >= 0) {
        // Removed by its whole path, which holds however long it is, once the folder is closed.
        instance.socketPath = SocketPath(*folder, name);
        instance.listener = NotifyRequests(instance.listening, onRequest);
    }
    return true;
}

void ReleaseInstanceLock(CWConstString key)
{
    const auto found = held.find(InstanceLockName(key));
    if (found == held.end())
        return;
    HeldInstance& instance = found->second;
    delete instance.listener.data();
    if (instance.listening >= 0) {
        ::close(instance.listening);
        ::unlink(instance.socketPath.c_str()); // still locked, so still ours
    }
    ::close(instance.lockFile);
    held.erase(found);
}

bool RequestInstanceActivation(CWConstString key, int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    const CWString name = InstanceLockName(key);
    const std::unique_ptr<LockFolder> folder = OpenLockFolder();
    sockaddr_un address;
    if (!folder || !SocketAddress(*folder, name, address))
        return false;
    for (;;) {
        switch (SendRequest(address, deadline)) {
        case RequestResult::Answered:
            return true;
        case RequestResult::Refused:
        case RequestResult::NoAnswer:
            return false;
        case RequestResult::NoListener:
            break;
        }
        // The holder may still be starting, or its queue is full.
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 50)));
    }
}
