#pragma once

#include <vector>

class QTcpSocket;

// The worker's ends of sent connections, each kept open until the host closes
// it: the host binds a connection to a transfer only while the worker's
// process holds it, so a stray local client that connects and closes can
// never pass for the worker.
class HeldConnections {
public:
    HeldConnections() = default;
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;
    ~HeldConnections();

    // Ends the sending side of the socket's connection (the host sees the end
    // of the payload) and closes the socket, keeping the connection open.
    void hold(QTcpSocket& socket);
    // Closes, without waiting, those the host has closed.
    void releaseClosed();
    // Waits until the host has closed every one.
    void waitForAll();

private:
    void release(int timeoutMs);

    std::vector<int> m_fds;
};
