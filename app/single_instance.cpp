/*
 * Keeps one instance per folder. The first process to hold the lock file listens on a local
 * socket. A later process fails the lock, sends a raise request to the first one and reports
 * false.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>

namespace korvex {

namespace {
constexpr int kConnectTimeoutMs = 2000;
const QByteArray kRaiseRequest = "raise\n";
} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : socketPath_(QDir(folder).filePath(QStringLiteral("instance.socket"))),
      lock_(QDir(folder).filePath(QStringLiteral("instance.lock")))
{
    // A lock left by a crashed instance is recognised by its dead process and taken over;
    // age alone never makes a lock stale.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (server_) {
        server_->close();
    }
}

bool SingleInstance::Claim()
{
    // A zero timeout never waits; a held lock fails at once.
    if (!lock_.tryLock(0)) {
        AskRunningInstanceToRaise();
        return false;
    }
    ServeRaiseRequests();
    return true;
}

void SingleInstance::AskRunningInstanceToRaise() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        socket.write(kRaiseRequest);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
    }
}

void SingleInstance::ServeRaiseRequests()
{
    // Removes a socket file that a crashed instance may have left, which would otherwise keep
    // listen from succeeding.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(socketPath_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Compares against "raise" without its newline, and calls raise_ only when it is
                // set.
                if (socket->readAll().startsWith(kRaiseRequest.trimmed()) && raise_) {
                    raise_();
                }
            });
            // Each client socket is deleted once its peer disconnects.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace korvex
