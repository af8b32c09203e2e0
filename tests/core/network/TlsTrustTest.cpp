/*
 * Exercises certificate trust against local servers, along with the request settings and
 * per-thread network managers that transfers use. Most fetches go through one helper that runs a
 * download worker to its end and hands back its error, TLS messages and body; the refusal test
 * calls the blocking httpGet instead. The default SSL configuration, the stored user agent and the
 * managers outlive a single test, so an earlier test in the same process can leave its mark on a
 * later one. That is why certificate counts are compared with a value taken beforehand, and why
 * the user agent test needs to start with none set.
 */
#include "annotations/ThreadHandOff.h"
#include "core/network/DownloadWorker.h"
#include "core/network/HttpCalls.h"
#include "core/network/NetworkManagerStorage.h"
#include "core/network/TlsTrust.h"
#include "core/network/UserAgentStore.h"
#include "tests/core/network/HttpTestPeers.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Holds what is read from a worker, which is gone by the time the caller looks at the result.
struct Outcome {
    QString errMsg;
    QStringList sslMessages;
    QByteArray body;
};

// The verify mode is set before start because it travels in the request. The worker reports
// through a signal, so events are processed here until the lambda has set done; worker and flag
// are both locals and live until the results have been taken.
Outcome fetch(const QString& url)
{
    DownloadWorker worker;
    QNetworkRequest request{QUrl(url)};
    setPeerVerifyForHttps(request);
    bool done = false;
    QObject::connect(&worker, &DownloadWorker::finished, [&] { done = true; });
    worker.start(request, 10000);
    processEventsUntil([&] { return done; });
    return {worker.errMsg, worker.sslMessages, worker.body};
}

// Only %1 and %2 are filled in here; @PORT@ stays in the text for NginxPeer. Passing both paths in
// one arg call keeps a path that itself contains "%2" from being replaced a second time.
QString tlsServerLines(const TestCertificates& certificates)
{
    return QStringLiteral("listen 127.0.0.1:@PORT@ ssl;\nssl_certificate %1;\nssl_certificate_key %2;\n"
                          "location / { return 200 \"trusted\"; }\n")
        .arg(certificates.certPath(), certificates.keyPath());
}

} // namespace

TEST(TlsTrust, ServerChainingToTrustedFolderCaFailsBeforeSetupAndWorksAfter)
{
    unsetProxyVariables();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.error.toStdString();
    NginxPeer nginx(tlsServerLines(certificates));
    ASSERT_TRUE(nginx.ok()) << nginx.error.toStdString();
    const QString url = QStringLiteral("https://localhost:%1/").arg(nginx.port);

    const Outcome before = fetch(url);
    EXPECT_FALSE(before.errMsg.isEmpty());
    // ASSERT, because the next lines index the first message. The second one is read with
    // value(1), which gives an empty string for a shorter list and so a failed check instead of a
    // read past the end.
    ASSERT_FALSE(before.sslMessages.isEmpty());
    EXPECT_TRUE(before.sslMessages[0].startsWith("Certificate: Network Test CA [")) << before.sslMessages[0].toStdString();
    EXPECT_TRUE(before.sslMessages[0].endsWith("]"));
    EXPECT_TRUE(before.sslMessages.value(1).startsWith(" - "));

    QTemporaryDir home;
    QDir(home.path()).mkdir("TrustedCAs");
    // A .crt file beside it is not read.
    QFile::copy(certificates.caPath(), home.filePath("TrustedCAs/other.crt"));
    setupCaCertificates(home.path());
    EXPECT_FALSE(fetch(url).errMsg.isEmpty()) << "a .crt file added trust";

    QFile::copy(certificates.caPath(), home.filePath("TrustedCAs/test-ca.pem"));
    setupCaCertificates(home.path());
    resetNetworkManagers(); // a fresh manager holds no failed connection state
    const Outcome after = fetch(url);
    EXPECT_TRUE(after.errMsg.isEmpty()) << after.errMsg.toStdString();
    EXPECT_EQ(after.body, "trusted");
}

TEST(TlsTrust, SetupAppendsEmbeddedBundles)
{
    // Counted beforehand because the default configuration may already hold the system's
    // certificates or one added by an earlier test.
    const int before = QSslConfiguration::defaultConfiguration().caCertificates().size();
    setupCaCertificates(QString());
    const QList<QSslCertificate> after = QSslConfiguration::defaultConfiguration().caCertificates();
    // Also guards the mid() below, whose start would be wrong for a list shorter than two. The
    // bundles must stand at the tail, in this order, behind whatever was there.
    ASSERT_GE(after.size(), before + 2);
    QStringList tail;
    for (const QSslCertificate& certificate : after.mid(after.size() - 2))
        tail << certificate.subjectDisplayName();
    EXPECT_EQ(tail, (QStringList{"The Go Daddy Group, Inc.", "AAA Certificate Services"}));
}

TEST(TlsTrust, PeerVerificationOnlyForHttps)
{
    for (const char* url : {"http://127.0.0.1/", "HTTPS://127.0.0.1/x", "ftp://127.0.0.1/"}) {
        QNetworkRequest request{QUrl(url)};
        // Taken before the call, so that for http and ftp the whole configuration can be shown to
        // be unchanged, not just its verify mode.
        const QSslConfiguration original = request.sslConfiguration();
        setPeerVerifyForHttps(request);
        if (request.url().scheme() == "https")
            EXPECT_EQ(request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer) << url;
        else
            EXPECT_EQ(request.sslConfiguration(), original) << url;
    }
}

TEST(TlsTrust, OneNetworkManagerPerThreadUntilReset)
{
    NetworkManagerStorage* storage = networkManagerStorage();
    // The managers are compared by address only; none is used through these pointers, which
    // matters once the reset or the end of the thread may have taken them away.
    QNetworkAccessManager* first = threadNetworkManager(storage);
    EXPECT_EQ(threadNetworkManager(storage), first);

    // QThread's start() and wait() order the thread inside Qt, out of TSan's sight.
    QNetworkAccessManager* other = nullptr;
    QThread* thread = QThread::create([&] {
        handOffAcquire(&other);
        other = threadNetworkManager(storage);
        EXPECT_EQ(threadNetworkManager(storage), other);
        handOffRelease(&other);
    });
    // Pairs with the acquire at the start of the lambda; the release at the lambda's end pairs
    // with the acquire after wait(). Both directions are needed, since the thread writes the
    // variable and this function reads it afterwards.
    handOffRelease(&other);
    thread->start();
    thread->wait();
    handOffAcquire(&other);
    delete thread;
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);

    resetNetworkManagers();
    QNetworkAccessManager* renewed = threadNetworkManager(storage);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(threadNetworkManager(storage), renewed);
}

TEST(TlsTrust, UserAgentPairIsStoredTogetherAndSentWithRequests)
{
    unsetProxyVariables();
    // Holds only while nothing in this process has set a user agent.
    EXPECT_TRUE(userAgent().isEmpty());
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    const Outcome plain = fetch(peer.url("/echo"));
    // Looks for the test's own name rather than for a missing header, as a request may carry some
    // default user agent.
    EXPECT_FALSE(plain.body.contains("\"user-agent\": \"Agent")) << plain.body.constData();

    setUserAgentPair("Agent/1.0", "tag-7");
    EXPECT_EQ(userAgent(), "Agent/1.0");
    EXPECT_EQ(httpClientTag(), "tag-7");
    const Outcome tagged = fetch(peer.url("/echo"));
    EXPECT_TRUE(tagged.body.contains("\"user-agent\": \"Agent/1.0\"")) << tagged.body.constData();
}

// A refused peer certificate says why: the reply's own text first, then the reasons.
TEST(TlsTrust, RefusalNamesItsReasons)
{
    unsetProxyVariables();
    // This certificate is wrong twice: it names another host, and its issuer is not among the
    // trusted ones. The self-signed one below is made out to localhost, so only its missing trust
    // is left to report.
    TestCertificates otherName({"elsewhere.test"});
    ASSERT_TRUE(otherName.ok()) << otherName.error;
    QTemporaryDir selfSignedDir;
    const QString selfCert = selfSignedDir.filePath("self.pem");
    const QString selfKey = selfSignedDir.filePath("self.key");
    QProcess openssl;
    // Puts openssl's error output into the stream that readAll() prints when the command fails.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                              "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                              selfKey, "-out", selfCert});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAll();

    struct Case {
        QString cert;
        QString key;
        QStringList reasons;
    };
    // A case lists the reasons that must appear, each on a line of its own after " - "; further
    // reasons in the text would not fail it.
    const Case cases[] = {
        {otherName.certPath(), otherName.keyPath(),
         {"The host name did not match any of the valid hosts for this certificate",
          "The issuer certificate of a locally looked up certificate could not be found"}},
        {selfCert, selfKey, {"The certificate is self-signed, and untrusted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasons.join(", "));
        // The certificate is fixed in the server's configuration, so each case starts a server of
        // its own.
        NginxPeer nginx(QStringLiteral("listen 127.0.0.1:@PORT@ ssl;\nssl_certificate %1;\n"
                                       "ssl_certificate_key %2;\nlocation / { return 200 \"x\"; }\n")
                            .arg(c.cert, c.key));
        ASSERT_TRUE(nginx.ok()) << nginx.error;
        QString error;
        const QByteArray body = httpGet(QUrl(QStringLiteral("https://localhost:%1/").arg(nginx.port)),
                                        &error, NetHttpOptions(), 10000, CancelSignal(), false);
        EXPECT_TRUE(body.isEmpty());
        EXPECT_TRUE(error.startsWith("SSL handshake failed \nCertificate: ")) << error;
        for (const QString& reason : c.reasons)
            EXPECT_TRUE(error.contains(" \n - " + reason)) << error;
    }
}
