/*
 * Drives local FTP peers for tests and records what an FTP client does with them. Two classes run
 * real servers as child processes on loopback, while the scripted peer lives in the test's own
 * process and plays canned replies. Because that peer shares the thread with the client under
 * test, progress depends on the event loop turning, which waitFor does while it polls a condition.
 * Bytes from the client gather in one buffer, read through two independent positions: one for
 * lines handed to a callback, one for lines a test waits for. The scripted download server builds
 * on that callback to act out a passive transfer.
 */
#include "tests/core/network/FtpTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// The condition is tested before the clock, so one that already holds returns true without running
// an event, and even a timeout of 0 gets one check.
bool waitFor(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from spinning at full load when no events are pending.
        QThread::msleep(1);
    }
    return true;
}

bool hasIpv6Loopback()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, so a port in use cannot be mistaken for missing
    // IPv6. The probe closes on return.
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

PyFtpServer::~PyFtpServer()
{
    // The child is ended here, before the members go, so the server is not still using the
    // temporary folders when they are removed. It gets three seconds to stop by itself before it
    // is killed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool PyFtpServer::start(const QString& host, const QString& fault)
{
    const QString script = QStringLiteral(TEST_SOURCE_DIR "/ftp_pyftpdlib_server.py");
    // Standard error goes to the test's own output, while standard output stays readable here for
    // the line that carries the port.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {script, QStringLiteral("--root"), m_root.path(), QStringLiteral("--host"), host,
                     QStringLiteral("--log"), m_logDir.filePath(QStringLiteral("commands.log")),
                     QStringLiteral("--fault"), fault});
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray out;
    // The line may arrive in pieces, so reads are joined until a newline appears. The 15 seconds
    // limit each wait, not the whole loop.
    while (!out.contains('\n')) {
        if (!m_process.waitForReadyRead(15000))
            return false;
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT "))
        return false;
    // "PORT 40001" gives 40001 from offset 5. Text that is not a number becomes 0, which the
    // return value reports as failure.
    m_port = quint16(line.mid(5).toUInt());
    return m_port != 0;
}

void PyFtpServer::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = QDir(m_root.path()).filePath(name);
    // Creates missing parent folders, so a name such as "d/one.txt" works without preparation.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray PyFtpServer::readFile(const QString& name) const
{
    QFile file(QDir(m_root.path()).filePath(name));
    // A missing file and an empty one both come back as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList PyFtpServer::commands() const
{
    QFile file(m_logDir.filePath(QStringLiteral("commands.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ScriptedFtpPeer::listen(const QHostAddress& address, quint16 port)
{
    return m_control.listen(address, port);
}

bool ScriptedFtpPeer::waitForClient()
{
    // For peers driven step by step. After autoRespond the newConnection handler takes the
    // connection first, and this wait would find none pending.
    if (!waitFor([this] { return m_control.hasPendingConnections(); }))
        return false;
    m_client = m_control.nextPendingConnection();
    QObject::connect(m_client, &QTcpSocket::readyRead, [this] { collect(); });
    return true;
}

void ScriptedFtpPeer::collect()
{
    // waitForLine may call this before a client has connected, hence the null check.
    if (m_client)
        m_received += m_client->readAll();
    // Without a callback the bytes just accumulate for waitForLine. With "USER a\r\nPA" received,
    // the first line is dispatched and "PA" stays until its newline arrives.
    while (m_onLine) {
        const int end = m_received.indexOf('\n', m_dispatchFrom);
        if (end < 0)
            break;
        const QByteArray line = m_received.mid(m_dispatchFrom, end + 1 - m_dispatchFrom);
        // The position moves on before the callback runs, so a callback that leads back into
        // collect does not get the same line twice.
        m_dispatchFrom = end + 1;
        m_onLine(line);
    }
}

void ScriptedFtpPeer::autoRespond(const QByteArray& greeting, const std::function<void(const QByteArray&)>& onLine)
{
    m_onLine = onLine;
    QObject::connect(&m_control, &QTcpServer::newConnection, [this, greeting] {
        // A later connection replaces m_client, but the received bytes carry on in the same
        // buffer.
        m_client = m_control.nextPendingConnection();
        QObject::connect(m_client, &QTcpSocket::readyRead, [this] { collect(); });
        // The greeting goes out before the hook, because the hook may close the connection.
        send(greeting);
        if (m_onConnected)
            m_onConnected();
    });
}

void ScriptedFtpPeer::send(const QByteArray& bytes)
{
    m_client->write(bytes);
    // Hands the bytes to the system now instead of at the next turn of the event loop.
    m_client->flush();
}

QByteArray ScriptedFtpPeer::waitForLine(const QByteArray& prefix, int timeoutMs)
{
    QByteArray found;
    // The position is kept between calls: lines passed over while looking for a prefix are not
    // seen again, so a test must wait for lines in the order the client sends them.
    int& from = m_scanFrom;
    waitFor(
        [&] {
            collect();
            while (true) {
                const int end = m_received.indexOf('\n', from);
                if (end < 0)
                    return false;
                const QByteArray line = m_received.mid(from, end + 1 - from);
                from = end + 1;
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
        },
        timeoutMs);
    return found;
}

int ScriptedFtpPeer::count(const QByteArray& line) const
{
    // Counts occurrences of the bytes anywhere, not whole lines: "USER a" is also found inside
    // "USER ab".
    return m_received.count(line);
}

quint16 ScriptedFtpPeer::listenForData(const QHostAddress& address)
{
    // A second call keeps the existing listener and returns its port, whatever address it is
    // given. The port is 0 if listening failed.
    if (!m_data.isListening())
        m_data.listen(address, 0);
    return m_data.serverPort();
}

QTcpSocket* ScriptedFtpPeer::waitForDataClient()
{
    if (!waitFor([this] { return m_data.hasPendingConnections(); }))
        return nullptr;
    m_dataClient = m_data.nextPendingConnection();
    return m_dataClient;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    // The limit lies a second beyond the requested time, so the condition ends the wait and not
    // the timeout.
    waitFor([&] { return t.elapsed() > ms; }, ms + 1000);
}

PiRecorder::PiRecorder(QFtpPI& pi)
{
    // With context as receiver, Qt drops these connections when the recorder is destroyed, so the
    // channel may outlive it.
    QObject::connect(&pi, &QFtpPI::connectState, &context, [this](int s) { states.push_back(FtpState(s)); });
    QObject::connect(&pi, &QFtpPI::finished, &context, [this](const QString& t) { finished << t; });
    QObject::connect(&pi, &QFtpPI::error, &context, [this](int code, const QString& t) { errors.push_back({code, t}); });
    QObject::connect(&pi, &QFtpPI::rawFtpReply, &context, [this](int code, const QString& t) { replies.push_back({code, t}); });
    QObject::connect(&pi.dataChannel, &QFtpDTP::listInfo, &context,
                     [this](const QtDepricated::QUrlInfo& i) { entries << i.name(); });
}

ScriptedSession::ScriptedSession(const QHostAddress& address)
    : recorder(pi)
{
    ok = peer.listen(address);
    if (!ok)
        return;
    // Connecting only starts here; the peer accepts while waitForClient runs the event loop in
    // this same thread.
    pi.connectToHost(address.toString(), peer.port());
    ok = peer.waitForClient();
    if (!ok)
        return;
    peer.send("220 ready\r\n");
    // The first finished signal marks the greeting as processed. Commands sent by a test then
    // start from a known state, with the replies list emptied below.
    ok = waitFor([this] { return recorder.finished.size() == 1; });
    recorder.replies.clear(); // the greeting
}

VsftpdServer::~VsftpdServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool VsftpdServer::start()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/vsftpd")))
        return false;
    {
        // Borrows a free port from the system. The inner scope closes the probe so that vsftpd can
        // bind the same number.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    const QString root = m_dir.filePath(QStringLiteral("root"));
    const QString empty = m_dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(root);
    QDir().mkpath(empty);
    // The anonymous user must be able to read the folder it is locked into.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // QTemporaryDir creates its folder for the owner alone, so the outer folder has to be opened
    // as well or the path to root stays blocked.
    QFile::setPermissions(m_dir.path(), open);
    QFile::setPermissions(root, open);
    QFile::setPermissions(empty, open);

    const bool root_user = geteuid() == 0;
    // Staying in the foreground (background=NO) keeps the server the very process that QProcess
    // watches and stops. Writing over FTP is off, so tests put their files into the folder
    // directly.
    QStringList config{
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=127.0.0.1",
        QStringLiteral("listen_port=%1").arg(m_port),
        "anonymous_enable=YES",
        "no_anon_password=YES",
        QStringLiteral("anon_root=%1").arg(root),
        "local_enable=NO",
        "write_enable=NO",
        "seccomp_sandbox=NO",
        QStringLiteral("secure_chroot_dir=%1").arg(empty),
        "pasv_enable=YES",
        "port_enable=YES",
        "background=NO",
        "xferlog_enable=NO",
        "use_localtime=NO",
        "connect_from_port_20=NO",
    };
    if (!root_user)
        config << "run_as_launching_user=YES";
    QFile file(m_dir.filePath(QStringLiteral("vsftpd.conf")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(config.join('\n').toLatin1() + "\n");
    // Closing flushes the configuration to disk before the server reads it.
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {file.fileName()});
    if (!m_process.waitForStarted(10000))
        return false;
    // A started process may not be listening yet, so readiness is a successful TCP connection,
    // tried again until waitFor's default limit.
    return waitFor([this] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        return probe.waitForConnected(200);
    });
}

void VsftpdServer::writeFile(const QString& name, const QByteArray& bytes) const
{
    // Needs the root folder that start() makes, and creates no subfolders itself.
    QFile file(m_dir.filePath(QStringLiteral("root/") + name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
}

bool writeRawNamedFile(const QString& dir, const QByteArray& name, const QByteArray& bytes)
{
    // The name is appended as raw bytes and so bypasses Qt's file name encoding; only the folder
    // is encoded.
    const QByteArray path = QFile::encodeName(dir) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure too.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    return ok;
}

bool removeRawNamedFile(const QString& dir, const QByteArray& name)
{
    return ::unlink((QFile::encodeName(dir) + '/' + name).constData()) == 0;
}

ScriptedDownloadServer::ScriptedDownloadServer(const QHostAddress& control, const QHostAddress& data)
    : m_controlAddress(control)
{
    m_ok = m_peer.listen(control);
    m_dataPort = m_peer.listenForData(data);
    // Both listeners must be up; a data port of 0 means the second one failed.
    m_ok = m_ok && m_dataPort != 0;
    QObject::connect(&m_peer.dataServer(), &QTcpServer::newConnection,
                     [this] { m_data = m_peer.dataServer().nextPendingConnection(); });
    m_peer.autoRespond("220 scripted\r\n", [this](const QByteArray& line) { onLine(line); });
}

QString ScriptedDownloadServer::url(const QString& path) const
{
    const QString host = m_controlAddress.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(m_controlAddress.toString())
        : m_controlAddress.toString();
    return QStringLiteral("ftp://%1:%2/%3").arg(host).arg(m_peer.port()).arg(path);
}

QStringList ScriptedDownloadServer::commands() const
{
    return QString::fromUtf8(m_peer.received()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

void ScriptedDownloadServer::onLine(const QByteArray& line)
{
    // The reply fields are read when the command arrives, so a test can set them after
    // construction, up to the call it makes.
    if (line.startsWith("USER")) {
        m_peer.send(userReply);
    } else if (line.startsWith("PASS")) {
        m_peer.send("230 in\r\n");
    } else if (line.startsWith("TYPE")) {
        m_peer.send("200 ok\r\n");
    } else if (line.startsWith("SIZE")) {
        m_peer.send(sizeReply);
    } else if (line.startsWith("EPSV")) {
        m_peer.send("500 EPSV not understood\r\n");
    } else if (line.startsWith("PASV")) {
        const quint32 ip = m_peer.dataServer().serverAddress().toIPv4Address();
        const QHostAddress named(ip ? ip : quint32(0x7f000001));
        m_peer.send(QStringLiteral("227 Entering Passive Mode (%1,%2,%3)\r\n")
                        .arg(named.toString().replace(QLatin1Char('.'), QLatin1Char(',')))
                        .arg(m_dataPort / 256)
                        .arg(m_dataPort % 256)
                        .toLatin1());
    } else if (line.startsWith("RETR")) {
        // The data connection must have been accepted by now, because nothing here waits for it.
        if (!m_data) {
            m_peer.send("425 no data connection\r\n");
            return;
        }
        m_peer.send("150 sending\r\n");
        // The final reply only once the data is out, as a real server sends it.
        QObject::connect(m_data, &QTcpSocket::disconnected, [this] { m_peer.send(afterData); });
        m_data->write(body);
        if (resetData) {
            // Once the bytes have left, a reset in place of the close (SO_LINGER 0).
            m_data->flush();
            // The socket may be deleted before the timer fires, so the lambda holds a guarded
            // pointer.
            QPointer<QTcpSocket> data = m_data;
            QTimer::singleShot(100, [data] {
                if (!data)
                    return;
                const linger hard{1, 0};
                ::setsockopt(int(data->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                // Aborting also emits disconnected, so afterData is still sent on the control
                // connection.
                data->abort();
            });
            return;
        }
        // Closes after the pending bytes are written. An empty body therefore gives a plain close
        // with no data.
        m_data->disconnectFromHost();
    } else if (line.startsWith("REST")) {
        m_peer.send("350 restarting\r\n");
    } else if (line.startsWith("ABOR")) {
        m_peer.send("225 ABOR ok\r\n");
    } else {
        m_peer.send("502 not here\r\n");
    }
}
