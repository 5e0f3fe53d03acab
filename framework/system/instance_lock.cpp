#include "framework/system/instance_lock.h"

#include "framework/core/digest.h"
#include "framework/system/process.h"
#include "framework/core/qt_text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The requests travel over a Unix stream socket of the user's temporary folder, named like the
// lock; a request is the line "activate". (Plain sockets with Qt's notifier: the network module
// and the many libraries it loads would cost every start.)
namespace {
struct HeldInstance {
    int lockFile = -1; // open, and locked, until the process ends
    QSocketNotifier* listener = nullptr;
};
std::map<CWString, HeldInstance> held;

QString LockFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

// The socket's address; false when the path does not fit one.
bool SocketAddress(const CWString& name, sockaddr_un& address)
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + u'/' + ToQString(name));
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// One accepted connection: read until the peer's line is in (or it hangs up), then answer by
// closing, which the asking start waits for.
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
        ::close(connection);
        if (received->contains("activate") && onRequest)
            onRequest();
    });
}

// Listens on the socket of `name` (user-only access); null when it cannot.
QSocketNotifier* ListenForRequests(const CWString& name, const std::function<void()>& onRequest)
{
    sockaddr_un address;
    if (!SocketAddress(name, address))
        return nullptr;
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0)
        return nullptr;
    // A socket file left by a holder that died is in the way; the lock says it is ours now.
    ::unlink(address.sun_path);
    const mode_t previousMask = ::umask(077);
    const bool bound = ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(listening, 8) != 0) {
        ::close(listening);
        return nullptr;
    }
    auto* notifier = new QSocketNotifier(listening, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [listening, onRequest] {
        for (int connection; (connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            ServeRequest(connection, onRequest);
    });
    return notifier;
}

// Connects to the holder's socket, sends the request and waits for the holder to close; false
// when no holder listens there or it does not answer.
bool SendRequest(const sockaddr_un& address)
{
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return false;
    bool delivered = ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (delivered) {
        static const char kRequest[] = "activate\n";
        delivered = ::send(connection, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1);
        // The holder closes once it has read the line; a bounded wait, as a holder may hang.
        pollfd closed{connection, POLLIN, 0};
        if (delivered)
            (void)::poll(&closed, 1, 1000);
    }
    ::close(connection);
    return delivered;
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
    // An flock on an open file: the kernel lets go of it when the holder ends, however it ends,
    // so no stale lock is ever left; and taking it writes nothing to the disk and waits for no
    // sync, which a start would feel.
    const QByteArray path = QFile::encodeName(LockFolder() + u'/' + ToQString(name) + QStringLiteral(".lock"));
    const int lockFile = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile < 0)
        return false;
    if (::flock(lockFile, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFile);
        return false;
    }
    held[name] = HeldInstance{lockFile, ListenForRequests(name, onRequest)};
    return true;
}

bool RequestInstanceActivation(CWConstString key, int timeoutMs)
{
    sockaddr_un address;
    if (!SocketAddress(InstanceLockName(key), address))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (SendRequest(address))
            return true;
        QThread::msleep(50); // the holder may still be starting
    } while (!deadline.hasExpired());
    return false;
}
