// Whole-file downloads on loopback, ours against curl on the same URLs in one run: httpGet over
// HTTP and HTTPS from nginx (with a CA made for the run), ftpGet in passive and active mode from
// vsftpd (or pyftpdlib). Each of our downloads runs in a child process of its own so that its
// peak resident memory is the download's alone. The last lines are
// http_ratio=, https_ratio=, ftp_ratio= (median throughput ours over curl's; ftp_ratio is the
// lower of the passive and active ratios), memory_fill_floor= (what filling one fresh buffer of
// the file's size reaches in a fresh process: the bound of any download held in memory),
// KIND_held_ratio= (ours over curl writing into a file in /dev/shm, which holds the bytes in
// memory as ours must) and peak_memory_ratio= (largest peak of our HTTP(S) runs over the file size).
//
//   bench_network [--help] [--size-mib N] [--runs N] [--only http,https,ftp-passive,ftp-active]
//                 [--ftp-server vsftpd|pyftpdlib] [--payload text|binary] [--serve]
//
// --serve only starts the servers, prints the URLs and waits for standard input to close; one
// download by our code is then "bench_network --fetch KIND URL TRUSTDIR".
// The text payload has no zero byte (as the text files fetched in practice); the binary one is
// plain random bytes.
#include "core/network/FtpTransfers.h"
#include "core/network/HttpCalls.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/core/network/HttpTestPeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    bool ok = false;
    double seconds = 0;
    qint64 bytes = 0;
    qint64 peakBytes = 0;
    QString error;
};

qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Child mode: one download by our code, printed as "seconds bytes peak".
int fetchOnce(const QString& kind, const QString& url, const QString& caDir)
{
    QString error;
    QByteArray body;
    QElapsedTimer timer;
    if (kind.startsWith("ftp")) {
        FtpLogin login;
        login.applyAnonymousDefaults();
        login.activeMode = kind == "ftp-active";
        timer.start();
        body = ftpGet(url, &error, login);
    } else {
        setupCaCertificates(caDir);
        timer.start();
        body = httpGet(QUrl(url), &error, NetHttpOptions(), 30000, CancelSignal(), false);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.6f %lld %lld\n", seconds, static_cast<long long>(body.size()),
                static_cast<long long>(peakResidentBytes()));
    return 0;
}

Outcome runOurs(const QString& kind, const QString& url, const QString& caDir)
{
    Outcome out;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--fetch", kind, url, caDir});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        out.error = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        if (out.error.isEmpty())
            out.error = "child did not finish";
        return out;
    }
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).split(' ');
    if (fields.size() < 3)
        return out;
    out.seconds = fields[0].toDouble();
    out.bytes = fields[1].toLongLong();
    out.peakBytes = fields[2].trimmed().toLongLong();
    out.ok = true;
    return out;
}

// curl writing to output: /dev/null, or a file in memory (tmpfs) to hold the bytes as ours must.
Outcome runCurl(const QString& kind, const QString& url, const QString& caFile,
                const QString& output = QStringLiteral("/dev/null"))
{
    Outcome out;
    QStringList args{"-s", "-S", "--noproxy", "*", "-o", output, "-w",
                     "%{time_total} %{size_download}"};
    if (kind == "https")
        args << "--cacert" << caFile;
    if (kind == "ftp-active")
        args << "--ftp-port" << "127.0.0.1";
    args << url;
    QProcess curl;
    curl.start("curl", args);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        out.error = QString::fromLocal8Bit(curl.readAllStandardError()).trimmed();
        return out;
    }
    const QStringList fields = QString::fromLatin1(curl.readAllStandardOutput()).split(' ');
    out.seconds = fields.value(0).toDouble();
    out.bytes = fields.value(1).toLongLong();
    out.ok = true;
    return out;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Random bytes, without a zero byte for a text payload, written in large blocks.
bool writeFile(const QString& path, qint64 size, bool text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937_64 random(45);
    std::vector<quint64> block(1 << 17);
    for (qint64 written = 0; written < size;) {
        for (quint64& word : block)
            word = text ? random() | 0x0101010101010101ull : random();
        const qint64 count = std::min<qint64>(size - written, qint64(block.size() * 8));
        if (file.write(reinterpret_cast<const char*>(block.data()), count) != count)
            return false;
        written += count;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    return true;
}

// What holding the file in fresh memory costs at least on this machine: one allocation of the
// file's size (huge pages asked for, as the download does) filled from a small buffer.
double memoryFillMegabytesPerSecond(qint64 size)
{
    std::vector<char> block(1 << 16, 'f');
    QElapsedTimer timer;
    timer.start();
    char* bytes = static_cast<char*>(std::malloc(size_t(size)));
    if (!bytes)
        return 0;
    const quintptr huge = quintptr(2) << 20;
    const quintptr begin = (quintptr(bytes) + huge - 1) & ~(huge - 1);
    const quintptr end = (quintptr(bytes) + quintptr(size)) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    for (qint64 at = 0; at < size; at += qint64(block.size()))
        std::memcpy(bytes + at, block.data(), size_t(std::min<qint64>(qint64(block.size()), size - at)));
    const double seconds = timer.nsecsElapsed() / 1e9;
    volatile char sink = bytes[size / 2];
    (void)sink;
    std::free(bytes);
    return size / seconds / 1e6;
}

// The fill floor in a fresh process, as each of our downloads starts in one.
double runFill(qint64 size)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--fill", QString::number(size)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return 0;
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble();
}

int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Puts the file into a server's folder: a hard link (one copy on disk, and it works inside a
// chroot), else a copy.
bool placeFile(const QString& source, const QString& target)
{
    QFile::remove(target);
    return ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0 ||
           QFile::copy(source, target);
}

const char usageText[] =
    "bench_network [--size-mib N] [--runs N] [--only http,https,ftp-passive,ftp-active]\n"
    "              [--ftp-server vsftpd|pyftpdlib] [--payload text|binary] [--serve]\n"
    "Downloads a file of N MiB (default 1024) from servers on loopback, ours against curl,\n"
    "and prints the throughput and peak memory ratios. --serve only starts the servers.\n";

// Every temporary folder of the run lies in this one, so that a run stopped by a signal can
// remove them all (the payload alone is the size of the file, several times over).
char scratchRoot[256];
// The servers of the run, ended with it.
volatile sig_atomic_t serverPids[3] = {0, 0, 0};

void removeScratchAndExit(int signalNumber)
{
    // Only calls that are safe in a signal handler: the servers get the signal, the folders go
    // with a child's rm.
    for (const sig_atomic_t pid : serverPids)
        if (pid > 0)
            kill(pid_t(pid), SIGTERM);
    const pid_t child = fork();
    if (child == 0) {
        execlp("rm", "rm", "-rf", scratchRoot, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
    _exit(128 + signalNumber);
}

bool useScratchRoot()
{
    const QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/bench_network.XXXXXX";
    if (pattern.size() >= int(sizeof(scratchRoot)))
        return false;
    std::strcpy(scratchRoot, pattern.constData());
    if (!mkdtemp(scratchRoot))
        return false;
    qputenv("TMPDIR", scratchRoot);
    struct sigaction action {};
    action.sa_handler = removeScratchAndExit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    unsetProxyVariables();
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (args.size() >= 5 && args[1] == "--fetch")
        return fetchOnce(args[2], args[3], args[4]);
    if (args.size() >= 3 && args[1] == "--fill") {
        std::printf("%.3f\n", memoryFillMegabytesPerSecond(args[2].toLongLong()));
        return 0;
    }

    qint64 sizeMib = 1024;
    int runs = 3;
    QStringList kinds{"http", "https", "ftp-passive", "ftp-active"};
    QString ftpServer = "vsftpd";
    bool textPayload = true;
    const bool serveOnly = args.contains("--serve");
    for (int i = 1; i + 1 < args.size(); i += args[i] == "--serve" ? 1 : 2) {
        if (args[i] == "--size-mib")
            sizeMib = args[i + 1].toLongLong();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--only")
            kinds = args[i + 1].split(',');
        else if (args[i] == "--ftp-server")
            ftpServer = args[i + 1];
        else if (args[i] == "--payload")
            textPayload = args[i + 1] != "binary";
    }
    const qint64 size = sizeMib << 20;

    if (!useScratchRoot()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    struct ScratchRemoval {
        ~ScratchRemoval() { QDir(QString::fromLocal8Bit(scratchRoot)).removeRecursively(); }
    } scratchRemoval;
    QTemporaryDir work;
    const QString file = work.filePath("payload.bin");
    std::printf("writing %lld MiB test file\n", static_cast<long long>(sizeMib));
    std::fflush(stdout);
    if (!writeFile(file, size, textPayload)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }

    TestCertificates certificates({"localhost"});
    if (!certificates.ok()) {
        std::fprintf(stderr, "certificates: %s\n", qPrintable(certificates.error));
        return 1;
    }
    const QString caDir = work.filePath("trust");
    QDir().mkpath(caDir + "/TrustedCAs");
    QFile::copy(certificates.caPath(), caDir + "/TrustedCAs/ca.pem");

    const int tlsPort = freeLoopbackPort();
    NginxPeer nginx(QStringLiteral("listen 127.0.0.1:@PORT@;\nlisten 127.0.0.1:%1 ssl;\n"
                                   "ssl_certificate %2;\nssl_certificate_key %3;\n"
                                   "sendfile on;\nroot @DIR@/www;\n")
                        .arg(tlsPort)
                        .arg(certificates.certPath(), certificates.keyPath()));
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.error));
        return 1;
    }
    serverPids[0] = sig_atomic_t(nginx.processId());
    QDir().mkpath(nginx.dirPath("www"));
    placeFile(file, nginx.dirPath("www/payload.bin"));

    VsftpdServer vsftpd;
    PyFtpServer pyftpd;
    quint16 ftpPort = 0;
    const bool wantFtp = kinds.contains("ftp-passive") || kinds.contains("ftp-active");
    if (wantFtp) {
        if (ftpServer == "pyftpdlib") {
            if (pyftpd.start())
                ftpPort = pyftpd.port();
            serverPids[1] = sig_atomic_t(pyftpd.processId());
            if (ftpPort)
                placeFile(file, QDir(pyftpd.root()).filePath("payload.bin"));
        } else if (vsftpd.start()) {
            ftpPort = vsftpd.port();
            serverPids[2] = sig_atomic_t(vsftpd.processId());
            placeFile(file, QDir(vsftpd.rootPath()).filePath("payload.bin"));
        }
        if (!ftpPort) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(ftpServer));
            return 1;
        }
    }
    QFile::remove(file);

    QMap<QString, QString> urls{
        {"http", QStringLiteral("http://127.0.0.1:%1/payload.bin").arg(nginx.port)},
        {"https", QStringLiteral("https://127.0.0.1:%1/payload.bin").arg(tlsPort)},
        {"ftp-passive", QStringLiteral("ftp://127.0.0.1:%1/payload.bin").arg(ftpPort)},
        {"ftp-active", QStringLiteral("ftp://127.0.0.1:%1/payload.bin").arg(ftpPort)},
    };
    if (serveOnly) {
        // For profiling one client by hand: the servers stay up until standard input closes.
        for (const QString& kind : urls.keys())
            std::printf("%s %s\n", qPrintable(kind), qPrintable(urls[kind]));
        std::printf("trust %s\nca %s\n", qPrintable(caDir), qPrintable(certificates.caPath()));
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    QMap<QString, double> ratios;
    // Ours over curl writing into memory: both then pay for the pages that hold the file, which
    // on a virtual machine can cost more than the transfer (fresh memory comes at 0.6-4 GB/s).
    QMap<QString, double> heldRatios;
    const QString heldPath = QDir("/dev/shm").exists()
        ? QStringLiteral("/dev/shm/bench_network-%1.bin").arg(QCoreApplication::applicationPid())
        : QString();
    double peakRatio = 0;
    bool failed = false;
    std::vector<double> fills;
    for (const QString& kind : kinds) {
        std::vector<double> ours, theirs, theirsHeld;
        for (int run = 0; run < runs; ++run) {
            const Outcome curl = runCurl(kind, urls[kind], certificates.caPath());
            const Outcome mine = runOurs(kind, urls[kind], caDir);
            if (!curl.ok || curl.bytes != size) {
                std::printf("%s run %d: curl failed: %s\n", qPrintable(kind), run + 1,
                            qPrintable(curl.error));
                failed = true;
                continue;
            }
            if (!mine.ok || mine.bytes != size) {
                std::printf("%s run %d: ours failed (%lld bytes): %s\n", qPrintable(kind), run + 1,
                            static_cast<long long>(mine.bytes), qPrintable(mine.error));
                failed = true;
                continue;
            }
            const double mbOurs = size / mine.seconds / 1e6, mbCurl = size / curl.seconds / 1e6;
            const double peak = double(mine.peakBytes) / double(size);
            double mbHeld = 0;
            if (!heldPath.isEmpty()) {
                const Outcome held = runCurl(kind, urls[kind], certificates.caPath(), heldPath);
                QFile::remove(heldPath);
                if (held.ok && held.bytes == size)
                    mbHeld = size / held.seconds / 1e6;
            }
            const double fill = runFill(size);
            fills.push_back(fill);
            std::printf("%-11s run %d: ours %8.1f MB/s  curl %8.1f MB/s  ratio %.3f  peak %.3f x file"
                        "  fill %8.1f MB/s  curl into memory %8.1f MB/s\n",
                        qPrintable(kind), run + 1, mbOurs, mbCurl, mbOurs / mbCurl, peak, fill,
                        mbHeld);
            std::fflush(stdout);
            ours.push_back(mbOurs);
            theirs.push_back(mbCurl);
            if (mbHeld > 0)
                theirsHeld.push_back(mbHeld);
            if (kind.startsWith("http"))
                peakRatio = std::max(peakRatio, peak);
        }
        ratios[kind] = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
        if (!theirsHeld.empty())
            heldRatios[kind] = median(ours) / median(theirsHeld);
        std::printf("%s_median: ours %.1f MB/s curl %.1f MB/s\n", qPrintable(kind), median(ours),
                    median(theirs));
    }
    if (ratios.contains("ftp-passive"))
        std::printf("ftp_passive_ratio=%.3f\n", ratios["ftp-passive"]);
    if (ratios.contains("ftp-active"))
        std::printf("ftp_active_ratio=%.3f\n", ratios["ftp-active"]);
    if (ratios.contains("http"))
        std::printf("http_ratio=%.3f\n", ratios["http"]);
    if (ratios.contains("https"))
        std::printf("https_ratio=%.3f\n", ratios["https"]);
    if (ratios.contains("ftp-passive") || ratios.contains("ftp-active")) {
        double ftp = 1e9;
        for (const char* k : {"ftp-passive", "ftp-active"})
            if (ratios.contains(k))
                ftp = std::min(ftp, ratios[k]);
        std::printf("ftp_ratio=%.3f\n", ftp);
    }
    for (const QString& kind : heldRatios.keys())
        std::printf("%s_held_ratio=%.3f\n", qPrintable(kind.split('-').join('_')), heldRatios[kind]);
    // Context for the ratios: curl writes to /dev/null, our calls must hold the file, which
    // cannot go faster than filling one fresh buffer of its size (measured after every run).
    std::printf("memory_fill_floor=%.1f MB/s (median)\n", median(fills));
    std::printf("peak_memory_ratio=%.3f\n", peakRatio);
    return failed ? 1 : 0;
}
