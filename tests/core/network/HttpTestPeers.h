#pragma once

#include "core/network/BodyLimit.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// Qt texts in assertion messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QByteArray& bytes)
{
    return os << bytes.toStdString();
}

// Real peers on loopback for the network tests, with certificates made per run.

// Removes proxy settings from the environment so that requests go straight to loopback.
void unsetProxyVariables();

// Puts the default body limit back even when an assertion ends the test early.
struct BodyLimitOverride {
    explicit BodyLimitOverride(qint64 bytes) { setMaxBodyBytesInMemory(bytes); }
    ~BodyLimitOverride() { setMaxBodyBytesInMemory(byteArrayMaxSize()); }
};

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes, -1 when unreadable.
qint64 processStatusBytes(const QByteArray& name);
// Makes VmHWM start again from the present resident size.
bool resetPeakResident();

// Runs the event loop until done() or the time limit (ms); true when done() held.
bool processEventsUntil(const std::function<bool()>& done, int limitMs = 20000);

// A CA and one server certificate (for the given names, plus 127.0.0.1) signed by it.
class TestCertificates {
public:
    explicit TestCertificates(const QStringList& dnsNames = {"localhost"});
    bool ok() const { return valid; }
    QString caPath() const { return dir.filePath("ca.pem"); }
    QString certPath() const { return dir.filePath("server.pem"); }
    QString keyPath() const { return dir.filePath("server.key"); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString error;

private:
    bool run(const QStringList& arguments);
    QTemporaryDir dir;
    bool valid = false;
};

// The CA of the test certificates made the one this process's requests trust.
class TrustedTestCa {
public:
    explicit TrustedTestCa(const TestCertificates& certificates);

private:
    QTemporaryDir home;
};

// size bytes of the alphabet over and over: a body whose every cut shows.
QByteArray alphabetBody(int size);

// tests/core/network/http_peer.py on a free loopback port.
class PythonPeer {
public:
    explicit PythonPeer(const QStringList& arguments = {});
    ~PythonPeer();
    bool ok() const { return port > 0; }
    QString url(const QString& path) const;
    int port = 0;

private:
    QProcess process;
};

// nginx (one process, no daemon) on a free loopback port with the given server-block lines.
// "@PORT@" and "@DIR@" in the lines stand for the port and for the peer's own folder.
class NginxPeer {
public:
    explicit NginxPeer(const QString& serverLines);
    ~NginxPeer();
    bool ok() const { return port > 0; }
    QString dirPath(const QString& name) const { return dir.filePath(name); }
    qint64 processId() const { return process.processId(); }
    int port = 0;
    QString error;

private:
    QTemporaryDir dir;
    QProcess process;
};

// Path of a file next to the test sources.
QString testSourcePath(const QString& name);
