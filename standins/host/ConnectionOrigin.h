#pragma once

#include <QtGlobal>

// Tells from the kernel's socket tables whether a process or one of its
// descendants holds the client end of a loopback TCP connection to the
// host's port.
class ConnectionOrigin
{
public:
    enum Answer { Owned, NotOwned, Closed, Unknown };

    // Closed when the client end is gone; Unknown when there are no tables
    // to read.
    static Answer check(qint64 pid, quint16 clientPort, quint16 serverPort);
};
