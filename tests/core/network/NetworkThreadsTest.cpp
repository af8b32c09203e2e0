#include "core/network/FtpTransfers.h"
#include "core/network/HttpCalls.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/support/PeerRequirement.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// Any thread may call the network layer. These tests run transfers on several threads at once
// against real peers, so that the TSan build sees the layer's code racing with itself.

namespace {

constexpr int threadCount = 3;
constexpr int transfersPerThread = 3;

// Bytes that differ per file, so a body handed to the wrong thread shows.
QByteArray fileContent(int seed, int size)
{
    QByteArray content(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1u;
    for (int i = 0; i + 4 <= size; i += 4) {
        state = state * 1664525u + 1013904223u;
        std::memcpy(content.data() + i, &state, 4);
    }
    return content;
}

QString fileName(int thread) { return QStringLiteral("thread-%1.bin").arg(thread); }

int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? int(probe.serverPort()) : 0;
}

// Several threads held at one gate so that their transfers overlap.
class StartGate {
public:
    explicit StartGate(int parties) : waiting(parties) {}
    void arriveAndWait()
    {
        --waiting;
        while (waiting.load() > 0)
            QThread::yieldCurrentThread();
    }

private:
    std::atomic<int> waiting;
};

// Runs body(t) on threadCount threads at once while this thread's event loop keeps going;
// true when all ended in time. The count of ended bodies is what orders their results before
// the caller's reads for TSan: QThread::wait orders inside Qt, unseen.
bool runOnThreads(const std::function<void(int)>& body, const std::function<void()>& meanwhile = {})
{
    StartGate gate(threadCount);
    std::atomic<int> ended{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(QThread::create([&gate, &body, &ended, t] {
            gate.arriveAndWait();
            body(t);
            ++ended;
        }));
    for (auto& thread : threads)
        thread->start();
    if (meanwhile)
        meanwhile();
    const bool inTime = processEventsUntil([&] { return ended.load() == threadCount; }, 240000);
    for (auto& thread : threads)
        thread->wait(); // they use what this frame holds
    return inTime;
}

// What one thread got: a body per transfer and the errors.
struct ThreadResult {
    QList<QByteArray> bodies;
    QStringList errors;
};

// nginx over HTTP and HTTPS (a test CA trusted process-wide), pyftpdlib and vsftpd, each
// serving one file per thread.
class NetworkThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unsetProxyVariables(); }

    void SetUp() override
    {
        ASSERT_TRUE(certificates.ok()) << certificates.error;
        tlsPort = freeLoopbackPort();
        nginx = std::make_unique<NginxPeer>(
            QStringLiteral("listen 127.0.0.1:@PORT@;\nlisten 127.0.0.1:%1 ssl;\n"
                           "ssl_certificate %2;\nssl_certificate_key %3;\nroot @DIR@/www;\n")
                .arg(tlsPort)
                .arg(certificates.certPath(), certificates.keyPath()));
        ASSERT_TRUE(nginx->ok()) << nginx->error;
        QDir(home.path()).mkpath("TrustedCAs");
        QFile::copy(certificates.caPath(), home.filePath("TrustedCAs/test-ca.pem"));
        setupCaCertificates(home.path());
        QDir().mkpath(nginx->dirPath("www"));
        ASSERT_TRUE(pyftpd.start());
        if (!vsftpd.start())
            SKIP_OR_FAIL_UNDER_CI("vsftpd did not start");
        for (int t = 0; t < threadCount; ++t) {
            QFile file(nginx->dirPath("www/" + fileName(t)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(content(t)), content(t).size());
            pyftpd.writeFile(fileName(t), content(t));
            vsftpd.writeFile(fileName(t), content(t));
        }
    }

    static QByteArray content(int thread) { return fileContent(thread, 384 * 1024 + thread); }

    QString httpUrl(int thread) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(nginx->port).arg(fileName(thread));
    }
    QString httpsUrl(int thread) const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(tlsPort).arg(fileName(thread));
    }

    TestCertificates certificates;
    QTemporaryDir home;
    int tlsPort = 0;
    std::unique_ptr<NginxPeer> nginx;
    PyFtpServer pyftpd;
    VsftpdServer vsftpd;
};

} // namespace

// Each door of the blocking calls on several threads at once: every thread gets its own file,
// whole, every time.
TEST_F(NetworkThreads, BlockingCallsOnSeveralThreadsAtOnce)
{
    const FtpLogin alice{QStringLiteral("alice"), QStringLiteral("secret"), false};
    struct Door {
        const char* name;
        std::function<QByteArray(int thread, QString* error)> fetch;
    };
    const Door doors[] = {
        {"httpGet over HTTP",
         [&](int t, QString* error) {
             return httpGet(QUrl(httpUrl(t)), error, NetHttpOptions(), 60000, CancelSignal(), false);
         }},
        {"httpGet over HTTPS",
         [&](int t, QString* error) {
             return httpGet(QUrl(httpsUrl(t)), error, NetHttpOptions(), 60000, CancelSignal(), false);
         }},
        {"ftpGet from pyftpdlib",
         [&](int t, QString* error) {
             return ftpGet(QStringLiteral("ftp://127.0.0.1:%1/%2").arg(pyftpd.port()).arg(fileName(t)), error,
                           alice);
         }},
        {"ftpGet from vsftpd, passive and active",
         [&](int t, QString* error) {
             FtpLogin anonymous;
             anonymous.activeMode = t % 2 == 1;
             return ftpGet(QStringLiteral("ftp://127.0.0.1:%1/%2").arg(vsftpd.port()).arg(fileName(t)), error,
                           anonymous);
         }},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        std::vector<ThreadResult> results(threadCount);
        ASSERT_TRUE(runOnThreads([&](int t) {
            for (int i = 0; i < transfersPerThread; ++i) {
                QString error;
                results[size_t(t)].bodies << door.fetch(t, &error);
                if (!error.isEmpty())
                    results[size_t(t)].errors << error;
            }
        }));
        for (int t = 0; t < threadCount; ++t) {
            const ThreadResult& result = results[size_t(t)];
            EXPECT_TRUE(result.errors.isEmpty()) << "thread " << t << ": " << result.errors.join("; ");
            ASSERT_EQ(result.bodies.size(), transfersPerThread);
            for (const QByteArray& body : result.bodies)
                EXPECT_TRUE(body == content(t)) << "thread " << t << ": " << body.size() << " bytes";
        }
    }
}

// httpGetAsync started several at a time on several threads and on this one: each callback runs
// once, on the thread that started it, with that thread's file.
TEST_F(NetworkThreads, AsyncCallsOnSeveralThreadsAtOnce)
{
    constexpr int callsPerThread = 4;
    struct AsyncResult {
        int callbacks = 0;
        int onOtherThread = 0;
        QStringList errors;
        QList<QByteArray> bodies;
    };
    // Starts the calls (HTTP and HTTPS by turns) from the current thread, recording into result.
    const auto startCalls = [&](int file, AsyncResult* result) {
        QThread* self = QThread::currentThread();
        for (int i = 0; i < callsPerThread; ++i)
            httpGetAsync(QUrl(i % 2 ? httpsUrl(file) : httpUrl(file)), QString(),
                         [result, self](QByteArray data, QString error) {
                             ++result->callbacks;
                             if (QThread::currentThread() != self)
                                 ++result->onOtherThread;
                             if (!error.isEmpty())
                                 result->errors << error;
                             result->bodies << data;
                         },
                         60000, CancelSignal());
    };
    std::vector<AsyncResult> results(threadCount);
    AsyncResult own;
    ASSERT_TRUE(runOnThreads(
        [&](int t) {
            AsyncResult& result = results[size_t(t)];
            startCalls(t, &result);
            processEventsUntil([&] { return result.callbacks >= callsPerThread; }, 120000);
            processEventsUntil([] { return false; }, 100); // a second callback would come now
        },
        [&] { startCalls(0, &own); }));
    ASSERT_TRUE(processEventsUntil([&] { return own.callbacks >= callsPerThread; }, 120000));
    processEventsUntil([] { return false; }, 100);

    results.push_back(own);
    for (size_t t = 0; t < results.size(); ++t) {
        SCOPED_TRACE(t == size_t(threadCount) ? std::string("this thread") : "thread " + std::to_string(t));
        const AsyncResult& result = results[t];
        const QByteArray expected = content(t == size_t(threadCount) ? 0 : int(t));
        EXPECT_EQ(result.callbacks, callsPerThread);
        EXPECT_EQ(result.onOtherThread, 0);
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join("; ");
        for (const QByteArray& body : result.bodies)
            EXPECT_TRUE(body == expected) << body.size() << " bytes";
    }
}
