#include "impute/io/host/HeldConnections.h"

#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

HeldConnections::~HeldConnections()
{
    for (int fd : m_fds)
        ::close(fd);
}

// Reads what the host sent (it sends nothing) until the end: true once the
// host has closed or the connection has failed.
static bool closedByHost(int fd)
{
    char bytes[256];
    for (;;) {
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

void HeldConnections::hold(QTcpSocket& socket)
{
    releaseClosed();
    const int fd = int(socket.socketDescriptor());
    if (fd < 0) {
        socket.close();
        return;
    }
    ::shutdown(fd, SHUT_WR);
    // The copy holds the connection once the socket closes its descriptor.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        // No descriptor to spare: wait here for the host instead.
        pollfd watched{fd, POLLIN, 0};
        while ((::poll(&watched, 1, -1) > 0 || errno == EINTR) && !closedByHost(fd)) {
        }
    } else {
        m_fds.push_back(copy);
    }
    socket.close();
}

void HeldConnections::releaseClosed()
{
    release(0);
}

void HeldConnections::waitForAll()
{
    while (!m_fds.empty())
        release(-1);
}

void HeldConnections::release(int timeoutMs)
{
    if (m_fds.empty())
        return;
    std::vector<pollfd> watched;
    for (int fd : m_fds)
        watched.push_back({fd, POLLIN, 0});
    if (::poll(watched.data(), nfds_t(watched.size()), timeoutMs) <= 0)
        return;
    std::vector<int> open;
    for (const pollfd& entry : watched) {
        if (entry.revents != 0 && closedByHost(entry.fd))
            ::close(entry.fd);
        else
            open.push_back(entry.fd);
    }
    m_fds.swap(open);
}
