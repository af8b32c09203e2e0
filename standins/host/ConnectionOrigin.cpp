#include "standins/host/ConnectionOrigin.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <unistd.h>

// The inode of the IPv4 socket 127.0.0.1:clientPort -> 127.0.0.1:serverPort;
// 0 when closed or not listed, -1 when the table cannot be read.
static qint64 clientInode(quint16 clientPort, quint16 serverPort)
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

// The process and all its descendants: a wrapper (/usr/bin/time, a script
// without exec) runs the worker as its child.
static QList<qint64> family(qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList processes = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : processes) {
        bool numeric = false;
        const qint64 child = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat("/proc/" + name + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QByteArray line = stat.readLine();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1)
            children[fields.at(1).toLongLong()].append(child);
    }
    QList<qint64> all = {pid};
    for (int i = 0; i < all.size(); ++i)
        all += children.value(all.at(i));
    return all;
}

// Whether one of the process's descriptors is the socket; -1 when the
// process's table cannot be read.
static int holds(qint64 pid, const QByteArray& socketLink)
{
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    if (!fds.exists())
        return -1;
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // A live process has at least its standard streams; none means it is ending.
    if (entries.isEmpty())
        return -1;
    for (const QString& fd : entries) {
        char target[64];
        const ssize_t n = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, int(n)) == socketLink)
            return 1;
    }
    return 0;
}

ConnectionOrigin::Answer ConnectionOrigin::check(qint64 pid, quint16 clientPort, quint16 serverPort)
{
    const qint64 inode = clientInode(clientPort, serverPort);
    if (inode <= 0)
        return inode == 0 ? Closed : Unknown;
    const QByteArray socketLink = "socket:[" + QByteArray::number(inode) + "]";
    // The worker moves a socket to another descriptor once, when it ends a
    // send; a scan that ran across the move misses it, and a second scan,
    // all of it after the move, finds it.
    for (int scan = 0; scan < 2; ++scan) {
        const int found = holds(pid, socketLink);
        if (found != 0)
            return found > 0 ? Owned : Unknown;
        // The process table is read only when the worker itself lacks it.
        const QList<qint64> processes = family(pid);
        for (int i = 1; i < processes.size(); ++i)
            if (holds(processes.at(i), socketLink) > 0)
                return Owned;
    }
    // The client may have closed its end meanwhile.
    return clientInode(clientPort, serverPort) == 0 ? Closed : NotOwned;
}
