/*
 * Opens a connection to a local port and makes the asynchronous connect look like a blocking call,
 * by running a nested event loop until the socket reports success or failure.
 */
#include "impute/io/host/HostSocket.h"

#include <QEventLoop>
#include <QTcpSocket>

bool connectToHostPort(QTcpSocket& socket, int port, QIODevice::OpenMode mode, QString* error)
{
    // Checked before the cast to quint16 below, which would wrap 65616 to port 80.
    if (port <= 0 || port > 65535) {
        if (error)
            *error = QStringLiteral("cannot connect to the host: %1 is not a port number").arg(port);
        return false;
    }

    QEventLoop loop;
    bool connected = false;
    bool failed = false;
    // Both handlers are attached before connectToHost so that no early signal is missed. They
    // write to locals by reference, so they are disconnected before the function returns.
    const auto onConnected = QObject::connect(&socket, &QAbstractSocket::connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    const auto onError = QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });

    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port), mode,
                         QAbstractSocket::AnyIPProtocol);
    // Signals may already have fired inside connectToHost; a host that
    // accepts, sends and closes at once still counts as connected.
    while (!connected && !failed && socket.state() != QAbstractSocket::ConnectedState
           && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();

    QObject::disconnect(onConnected);
    QObject::disconnect(onError);

    if (connected || socket.state() == QAbstractSocket::ConnectedState)
        return true;
    if (error)
        *error = QStringLiteral("cannot connect to the host at 127.0.0.1:%1: %2")
                     .arg(port)
                     .arg(socket.errorString());
    return false;
}
