// One download in a process whose memory the starting test caps, printing its error text and
// the bytes it got: running out of memory must end the call with its reason, never escape it.
//
//   network_memory_probe http URL | ftp URL | ftp-range URL FROM TO
#include "core/network/FtpTransfers.h"
#include "core/network/HttpCalls.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include <cstdio>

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
    else
        return 2;
    std::printf("%s\n%lld bytes\n", qPrintable(error), static_cast<long long>(bytes.size()));
    return 0;
}
