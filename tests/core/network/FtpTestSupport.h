#pragma once

#include "core/network/FtpControlChannel.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Runs the event loop until cond() holds or the time is up.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000);

// Whether this machine can listen on ::1.
bool hasIpv6Loopback();

// A file in dir whose name is these bytes on disk, whatever the locale;
// readable by all. False when it cannot be written.
bool writeRawNamedFile(const QString& dir, const QByteArray& name, const QByteArray& bytes);
bool removeRawNamedFile(const QString& dir, const QByteArray& name);

// Runs the event loop for a while.
void settle(int ms = 150);

struct Reply
{
    int code;
    QString text;
};

// Everything a control channel signals, in arrival order.
struct PiRecorder
{
    explicit PiRecorder(QFtpPI& pi);
    int count(FtpState s) const { return int(std::count(states.begin(), states.end(), s)); }

    std::vector<FtpState> states;
    QStringList finished;
    std::vector<Reply> errors;
    std::vector<Reply> replies;
    QStringList entries;
    QObject context; // ends the connections with the recorder
};


// pyftpdlib on a loopback address and a free port, rooted at a temporary folder.
class PyFtpServer
{
public:
    ~PyFtpServer();
    bool start(const QString& host = QStringLiteral("127.0.0.1"), const QString& fault = QStringLiteral("none"));
    quint16 port() const { return m_port; }
    QString root() const { return m_root.path(); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    // The command lines the server has logged so far; it logs in its own
    // process, so a test waits for a line it expects (waitFor).
    QStringList commands() const;
    qint64 processId() const { return m_process.processId(); }

private:
    QTemporaryDir m_root;
    QTemporaryDir m_logDir;
    QProcess m_process;
    quint16 m_port = 0;
};

// vsftpd serving one folder to anonymous users on 127.0.0.1, read-only.
class VsftpdServer
{
public:
    ~VsftpdServer();
    bool start();
    quint16 port() const { return m_port; }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    // The folder served to anonymous users.
    QString rootPath() const { return m_dir.filePath(QStringLiteral("root")); }
    qint64 processId() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// A byte-level FTP peer: the test writes the server's bytes itself and reads
// what the client sent. Also offers a listener for passive data connections.
class ScriptedFtpPeer
{
public:
    bool listen(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0);
    quint16 port() const { return m_control.serverPort(); }
    bool waitForClient();
    // Event-driven script: accepts the client when it connects, sends the
    // greeting and calls onLine for every line the client sends.
    void autoRespond(const QByteArray& greeting, const std::function<void(const QByteArray& line)>& onLine);
    // Runs after the greeting of an auto-responding peer has gone out.
    void whenConnected(const std::function<void()>& action) { m_onConnected = action; }
    void send(const QByteArray& bytes);
    // Waits until the client has sent a line starting with the prefix; returns that line.
    QByteArray waitForLine(const QByteArray& prefix, int timeoutMs = 10000);
    QByteArray received() const { return m_received; }
    int count(const QByteArray& line) const;
    QTcpSocket* client() const { return m_client; }

    // Passive data connections: a listener and the connection that arrives.
    quint16 listenForData(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")));
    QTcpSocket* waitForDataClient();
    QTcpServer& dataServer() { return m_data; }

private:
    void collect();

    QTcpServer m_control;
    QTcpServer m_data;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_dataClient;
    QByteArray m_received;
    int m_scanFrom = 0;
    int m_dispatchFrom = 0;
    std::function<void(const QByteArray&)> m_onLine;
    std::function<void()> m_onConnected;
};

// A control channel connected to a scripted peer, past the greeting.
struct ScriptedSession
{
    explicit ScriptedSession(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")));

    ScriptedFtpPeer peer;
    QFtpPI pi;
    PiRecorder recorder;
    bool ok = false;
};

// A scripted server for downloads over passive connections: answers the login
// and TYPE, answers SIZE with sizeReply, and after RETR sends `body` on the data
// connection, closes it and sends afterData. EPSV is refused, so an IPv6
// control connection falls back to PASV, whose reply names passiveHost.
class ScriptedDownloadServer
{
public:
    explicit ScriptedDownloadServer(const QHostAddress& control = QHostAddress(QStringLiteral("127.0.0.1")),
                                    const QHostAddress& data = QHostAddress(QStringLiteral("127.0.0.1")));
    bool ok() const { return m_ok; }
    QString url(const QString& path) const;
    // The command lines received, without their line ends.
    QStringList commands() const;

    QByteArray sizeReply = "213 0\r\n";
    QByteArray body;
    QByteArray afterData = "226 Transfer complete.\r\n";
    QByteArray userReply = "230 in\r\n";
    // The data connection ends with a TCP reset instead of a close.
    bool resetData = false;

private:
    void onLine(const QByteArray& line);

    ScriptedFtpPeer m_peer;
    QHostAddress m_controlAddress;
    QPointer<QTcpSocket> m_data;
    quint16 m_dataPort = 0;
    bool m_ok = false;
};
