#include "impute/io/host/HeldConnections.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int openSockets()
{
    int n = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).contains("socket:");
    return n;
}

// What the host reads until the worker ends its sending side.
QByteArray readToEnd(int fd)
{
    QByteArray bytes;
    char buffer[256];
    pollfd watched{fd, POLLIN, 0};
    while (poll(&watched, 1, 5000) > 0) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    return bytes;
}

} // namespace

// The host tells the worker's connections from strays by the process that
// holds the client end: the worker's end stays open after the payload's end
// until the host closes the connection.
TEST(HeldConnections, KeepTheWorkersEndOpenAfterThePayloadUntilTheHostCloses)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    HeldConnections held;
    QList<QTcpSocket*> hostEnds;
    const int before = openSockets();
    for (int i = 0; i < 3; ++i) {
        QTcpSocket worker;
        worker.connectToHost("127.0.0.1", server.serverPort(), QIODevice::WriteOnly);
        ASSERT_TRUE(worker.waitForConnected(5000));
        ASSERT_TRUE(server.waitForNewConnection(5000));
        hostEnds.append(server.nextPendingConnection());
        const QByteArray payload = "window " + QByteArray::number(i);
        worker.write(payload);
        ASSERT_TRUE(worker.waitForBytesWritten(5000));
        held.hold(worker);
        EXPECT_EQ(worker.state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(readToEnd(int(hostEnds.last()->socketDescriptor())), payload);
    }
    // Both ends of every connection are open: the host's and the worker's.
    EXPECT_EQ(openSockets(), before + 6);
    held.releaseClosed();
    EXPECT_EQ(openSockets(), before + 6);

    hostEnds.takeAt(1)->abort();
    QThread::msleep(50);
    held.releaseClosed();
    EXPECT_EQ(openSockets(), before + 4);
    for (QTcpSocket* end : hostEnds)
        end->abort();
    held.waitForAll();
    EXPECT_EQ(openSockets(), before);
    qDeleteAll(hostEnds);
}
