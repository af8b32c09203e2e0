#pragma once

#include <QIODevice>
#include <QString>

class QTcpSocket;

// Connects the socket to the host at 127.0.0.1:port, waiting in a nested
// event loop. Returns false with a message when the connection is refused or
// fails; never waits on a socket that can no longer connect.
bool connectToHostPort(QTcpSocket& socket, int port, QIODevice::OpenMode mode, QString* error);
