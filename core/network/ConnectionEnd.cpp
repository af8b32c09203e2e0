#include "core/network/ConnectionEnd.h"

#include <QAbstractSocket>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

ConnectionEndWatch::ConnectionEndWatch(QAbstractSocket* socket) : QObject(socket)
{
    setObjectName(QStringLiteral("ConnectionEndWatch"));
    connect(socket, &QAbstractSocket::connected, this, &ConnectionEndWatch::hold);
    // Whichever comes first: the peer's close or reset is read before any of these, and the
    // socket's own close or abort must not be held up by the extra descriptor.
    connect(socket, &QAbstractSocket::errorOccurred, this, &ConnectionEndWatch::settle);
    connect(socket, &QAbstractSocket::disconnected, this, &ConnectionEndWatch::settle);
    connect(socket, &QIODevice::aboutToClose, this, &ConnectionEndWatch::settle);
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState)
            settle();
    });
    if (socket->state() == QAbstractSocket::ConnectedState)
        hold();
}

ConnectionEndWatch::~ConnectionEndWatch()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

void ConnectionEndWatch::attach(QAbstractSocket* socket)
{
    if (socket && !socket->findChild<ConnectionEndWatch*>(QString(), Qt::FindDirectChildrenOnly))
        new ConnectionEndWatch(socket);
}

ConnectionEnd ConnectionEndWatch::of(const QAbstractSocket* socket)
{
    auto* watch = socket ? socket->findChild<ConnectionEndWatch*>(QString(), Qt::FindDirectChildrenOnly)
                         : nullptr;
    if (!watch)
        return ConnectionEnd::Open;
    watch->settle();
    return watch->end;
}

void ConnectionEndWatch::hold()
{
    auto* socket = static_cast<QAbstractSocket*>(parent());
    const qintptr own = socket->socketDescriptor();
    if (descriptor >= 0 || own < 0 || end != ConnectionEnd::Open)
        return;
    descriptor = ::fcntl(int(own), F_DUPFD_CLOEXEC, 0);
}

void ConnectionEndWatch::settle()
{
    if (descriptor < 0)
        return;
    auto* socket = static_cast<QAbstractSocket*>(parent());
    const bool over = socket->state() != QAbstractSocket::ConnectedState || socket->socketDescriptor() < 0;
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0) {
        // A reset (or the kernel giving up on the peer) leaves the connection closed at once;
        // the peer's orderly close leaves it waiting for ours.
        if (info.tcpi_state == TCP_CLOSE)
            end = ConnectionEnd::Reset;
        else if (over)
            end = ConnectionEnd::Closed;
    }
    if (end == ConnectionEnd::Open && !over)
        return; // an error that did not end the connection
    ::close(descriptor);
    descriptor = -1;
}

QString closeDelimitedBodyFault(ConnectionEnd end, qint64 bytes)
{
    if (end != ConnectionEnd::Reset)
        return QString();
    return QStringLiteral("was cut by a reset of the connection after %1 bytes").arg(bytes);
}
