#pragma once

#include <QList>
#include <QtGlobal>

// Tells from the kernel's tables whether a process or one of its descendants
// holds the client end of a loopback TCP connection to the host's port.
//
// A judgement costs one exact lookup of the client socket and a look at the
// descriptors of the process and of the descendants found so far; finding
// the descendants takes a pass over the whole process table, which is made
// only when asked for (rescan), so that a caller can bound how often.
class ConnectionOrigin
{
public:
    enum Answer {
        Owned,
        NotOwned,      // another process holds the client end
        Closed,        // the client end is gone
        Unknown,       // there are no tables to read
        NotYetSeen,    // none of the processes known so far holds it: rescan, then ask again
        ProcessEnded,  // the process has ended: nothing it opened is still held
    };

    // Forgets the descendants found so far.
    void setProcess(qint64 pid);
    // Finds the process's descendants anew.
    void rescan();
    // With familyComplete, NotYetSeen becomes NotOwned: call it so right
    // after a rescan.
    Answer check(quint16 clientPort, quint16 serverPort, bool familyComplete) const;

    // The inode of the IPv4 socket 127.0.0.1:clientPort -> 127.0.0.1:serverPort;
    // 0 when it is closed or has no descriptor left, -1 when no table can be read.
    static qint64 clientInode(quint16 clientPort, quint16 serverPort);

private:
    qint64 m_pid = 0;
    QList<qint64> m_descendants;
};
