// One transfer in a process whose memory the starting test caps, printing its error text and
// the bytes it got: running out of memory must end the call with its reason, never escape it.
// An upload prints how far the resident size rose above the array it sends.
//
//   network_memory_probe http URL | ftp URL | ftp-range URL FROM TO | ftp-put URL USER PASSWORD BYTES
#include "core/network/FtpEngine.h"
#include "core/network/FtpTransfers.h"
#include "core/network/HttpCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace {

// A field of /proc/self/status in bytes.
long long statusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Uploads bytes of 'u' and returns the rise of the resident peak over the array itself.
long long upload(const QUrl& url, const QString& user, const QString& password, int bytes, QString* error)
{
    const QByteArray data(bytes, 'u');
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5"); // the peak starts again from here
    refs.close();
    const long long before = statusBytes("VmRSS");
    QtDepricated::QFtp engine;
    QEventLoop loop;
    QObject::connect(&engine, &QtDepricated::QFtp::done, &loop, &QEventLoop::quit);
    engine.connectToHost(url.host(), quint16(url.port(21)));
    engine.login(user, password);
    engine.put(data, url.path().mid(1));
    loop.exec();
    if (engine.error() != FtpError::NoError)
        *error = engine.errorString();
    return statusBytes("VmHWM") - before;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: network_memory_probe http|ftp|ftp-range URL [FROM TO]\n");
        return 2;
    }
    const QString kind = args.at(0);
    const QString url = args.at(1);
    FtpLogin login;
    login.applyAnonymousDefaults();
    QString error;
    QByteArray bytes;
    if (kind == QLatin1String("http"))
        bytes = httpGet(QUrl(url), &error, NetHttpOptions(), 30000, CancelSignal(), false);
    else if (kind == QLatin1String("ftp"))
        bytes = ftpGet(url, &error, login);
    else if (kind == QLatin1String("ftp-range") && args.size() == 4)
        bytes = ftpGetRange(url, args.at(2).toLongLong(), args.at(3).toLongLong(), &error, login);
    else if (kind == QLatin1String("ftp-put") && args.size() == 5) {
        const long long grown = upload(QUrl(url), args.at(2), args.at(3), args.at(4).toInt(), &error);
        std::printf("%s\n%lld grown\n", qPrintable(error), grown);
        return 0;
    } else
        return 2;
    std::printf("%s\n%lld bytes\n", qPrintable(error), static_cast<long long>(bytes.size()));
    return 0;
}
