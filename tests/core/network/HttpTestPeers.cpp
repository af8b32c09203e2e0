#include "tests/core/network/HttpTestPeers.h"

#include "core/network/TlsTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdlib>

void unsetProxyVariables()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

bool processEventsUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QString testSourcePath(const QString& name)
{
    return QStringLiteral(TEST_SOURCE_DIR "/") + name;
}

TestCertificates::TestCertificates(const QStringList& dnsNames)
{
    QStringList alt;
    for (const QString& name : dnsNames)
        alt << "DNS:" + name;
    alt << "IP:127.0.0.1";
    QFile ext(dir.filePath("server.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=" + alt.join(',').toUtf8() + "\nbasicConstraints=CA:FALSE\n");
    ext.close();
    valid = run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                 "/CN=Network Test CA", "-keyout", dir.filePath("ca.key"), "-out", caPath(),
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"}) &&
            run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + dnsNames.value(0),
                 "-keyout", keyPath(), "-out", dir.filePath("server.csr")}) &&
            run({"x509", "-req", "-in", dir.filePath("server.csr"), "-CA", caPath(), "-CAkey",
                 dir.filePath("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                 dir.filePath("server.ext"), "-out", certPath()});
}

bool TestCertificates::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        error = QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

PythonPeer::PythonPeer(const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("/usr/bin/python3", QStringList{testSourcePath("http_peer.py")} + arguments);
    if (!process.waitForStarted(10000))
        return;
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    while (!line.endsWith('\n') && timer.elapsed() < 15000) {
        if (process.waitForReadyRead(1000))
            line += process.readLine();
        if (process.state() != QProcess::Running)
            break;
    }
    if (line.startsWith("PORT "))
        port = line.mid(5).trimmed().toInt();
}

PythonPeer::~PythonPeer()
{
    process.closeWriteChannel();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString PythonPeer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

namespace {

int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool portAnswers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

} // namespace

NginxPeer::NginxPeer(const QString& serverLines)
{
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int candidate = freePort();
        QString lines = serverLines;
        lines.replace("@PORT@", QString::number(candidate)).replace("@DIR@", dir.path());
        const QString config = QStringLiteral(
            "daemon off;\nmaster_process off;\nerror_log %1/error.log;\npid %1/nginx.pid;\n"
            "events { worker_connections 64; }\n"
            "http {\n  access_log off;\n  client_body_temp_path %1/body;\n"
            "  proxy_temp_path %1/proxy;\n  fastcgi_temp_path %1/fastcgi;\n"
            "  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
            "  default_type application/octet-stream;\n"
            "  server {\n%2\n  }\n}\n").arg(dir.path(), lines);
        QFile file(dir.filePath("nginx.conf"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(config.toUtf8());
        file.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("/usr/sbin/nginx", {"-p", dir.path(), "-e", dir.filePath("error.log"), "-c",
                                          dir.filePath("nginx.conf")});
        if (!process.waitForStarted(5000))
            continue;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && process.state() == QProcess::Running) {
            if (portAnswers(candidate)) {
                port = candidate;
                break;
            }
            QThread::msleep(20);
        }
        if (port == 0) {
            process.kill();
            process.waitForFinished(3000);
            QFile log(dir.filePath("error.log"));
            log.open(QIODevice::ReadOnly);
            error = QString::fromLocal8Bit(process.readAll() + log.readAll());
        }
    }
}

NginxPeer::~NginxPeer()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

qint64 processStatusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

TrustedTestCa::TrustedTestCa(const TestCertificates& certificates)
{
    QDir(home.path()).mkpath("TrustedCAs");
    QFile::copy(certificates.caPath(), home.filePath("TrustedCAs/test-ca.pem"));
    setupCaCertificates(home.path());
}

QByteArray alphabetBody(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}
