#include "framework/system/instance_lock.h"

#include "framework/core/digest.h"
#include "framework/system/process.h"
#include "framework/core/qt_text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <map>
#include <memory>

namespace {
struct HeldInstance {
    std::unique_ptr<QLockFile> lock;
    QLocalServer* server = nullptr;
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

void ListenForRequests(QLocalServer* server, const std::function<void()>& onRequest)
{
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onRequest] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRequest] {
                if (socket->readAll().contains("activate") && onRequest)
                    onRequest();
                socket->disconnectFromServer();
            });
        }
    });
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
    auto lock = std::make_unique<QLockFile>(LockFolder() + u'/' + ToQString(name) + QStringLiteral(".lock"));
    // Only a dead holder makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a holder that died is in the way; the lock says it is ours now.
    QLocalServer::removeServer(ToQString(name));
    server->listen(ToQString(name));
    ListenForRequests(server, onRequest);
    held[name] = HeldInstance{std::move(lock), server};
    return true;
}

bool RequestInstanceActivation(CWConstString key, int timeoutMs)
{
    const QString name = ToQString(InstanceLockName(key));
    QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(200)) {
            socket.write("activate\n");
            const bool written = socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            return written;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}
