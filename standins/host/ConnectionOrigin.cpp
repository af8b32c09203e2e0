#include "standins/host/ConnectionOrigin.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// One exact lookup in the kernel's socket table (sock_diag): its cost does
// not grow with the sockets the machine holds, as a read of /proc/net/tcp
// does. -1 when the kernel cannot be asked.
qint64 inodeFromKernel(quint16 clientPort, quint16 serverPort)
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    memset(&message, 0, sizeof message);
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    inet_diag_sockid& id = message.request.id;
    id.idiag_sport = htons(clientPort);
    id.idiag_dport = htons(serverPort);
    id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel;
    memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    qint64 inode = -1;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(sizeof message)) {
        // The kernel answers within the send.
        alignas(nlmsghdr) char reply[1024];
        const ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
        const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
        if (n > 0 && NLMSG_OK(header, size_t(n))) {
            if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY
                && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                // A listener on the client's port is no client end.
                const bool same = found->id.idiag_sport == id.idiag_sport && found->id.idiag_dport == id.idiag_dport;
                inode = same ? qint64(found->idiag_inode) : 0;
            } else if (header->nlmsg_type == NLMSG_ERROR
                       && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                if (failure->error == -ENOENT)
                    inode = 0;
            }
        }
    }
    close(fd);
    return inode;
}

// The same from /proc/net/tcp, for kernels that refuse the lookup.
qint64 inodeFromTable(quint16 clientPort, quint16 serverPort)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = "0100007F:" + QByteArray::number(clientPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = "0100007F:" + QByteArray::number(serverPort, 16).toUpper().rightJustified(4, '0');
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9 && fields.at(1) == local && fields.at(2) == remote)
            return fields.at(9).toLongLong();
    }
    return 0;
}

enum Holding { Holds, HoldsNot, Unreadable, Ended };

// Whether one of the process's descriptors is the socket.
Holding holds(qint64 pid, const QByteArray& socketLink)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* fds = opendir(folder.constData());
    if (!fds)
        return errno == ENOENT ? Ended : Unreadable;
    Holding answer = Ended; // a live process has at least its standard streams
    char target[64];
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        if (answer == Ended)
            answer = HoldsNot;
        const ssize_t n = readlinkat(dirfd(fds), entry->d_name, target, sizeof target);
        if (n > 0 && QByteArray::fromRawData(target, int(n)) == socketLink) {
            answer = Holds;
            break;
        }
    }
    closedir(fds);
    return answer;
}

} // namespace

qint64 ConnectionOrigin::clientInode(quint16 clientPort, quint16 serverPort)
{
    const qint64 inode = inodeFromKernel(clientPort, serverPort);
    return inode >= 0 ? inode : inodeFromTable(clientPort, serverPort);
}

void ConnectionOrigin::setProcess(qint64 pid)
{
    m_pid = pid;
    m_descendants.clear();
}

// A wrapper (/usr/bin/time, a script without exec) runs the worker as its
// child. Each process's parent is in /proc/<pid>/stat.
void ConnectionOrigin::rescan()
{
    m_descendants.clear();
    DIR* processes = opendir("/proc");
    if (!processes)
        return;
    QHash<qint64, QList<qint64>> children;
    char line[512];
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const qint64 child = strtoll(entry->d_name, &end, 10);
        if (child <= 0 || *end != '\0')
            continue;
        const QByteArray path = "/proc/" + QByteArray(entry->d_name) + "/stat";
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = read(fd, line, sizeof line - 1);
        close(fd);
        if (n <= 0)
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QByteArray stat(line, int(n));
        const int close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1)
            children[fields.at(1).toLongLong()].append(child);
    }
    closedir(processes);
    QList<qint64> family = {m_pid};
    for (int i = 0; i < family.size(); ++i)
        family += children.value(family.at(i));
    m_descendants = family.mid(1);
}

ConnectionOrigin::Answer ConnectionOrigin::check(quint16 clientPort, quint16 serverPort, bool familyComplete) const
{
    const qint64 inode = clientInode(clientPort, serverPort);
    if (inode <= 0)
        return inode == 0 ? Closed : Unknown;
    const QByteArray socketLink = "socket:[" + QByteArray::number(inode) + "]";
    // The worker moves a socket to another descriptor once, when it ends a
    // send; a look that ran across the move misses it, and a second look,
    // all of it after the move, finds it.
    for (int look = 0; look < 2; ++look) {
        switch (holds(m_pid, socketLink)) {
        case Holds: return Owned;
        case Unreadable: return Unknown;
        case Ended: return ProcessEnded;
        case HoldsNot: break;
        }
        for (qint64 descendant : m_descendants)
            if (holds(descendant, socketLink) == Holds)
                return Owned;
    }
    return familyComplete ? NotOwned : NotYetSeen;
}
