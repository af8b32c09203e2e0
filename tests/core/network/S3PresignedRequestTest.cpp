#include "core/network/HttpCalls.h"

#include "core/network/DownloadWorker.h"
#include "core/network/NetworkManagerStorage.h"
#include "core/network/S3Signing.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <gtest/gtest.h>

namespace {

NetHttpOptions s3Options(const QString& secret)
{
    NetHttpOptions options;
    options.data()->setAuth(NetHttpOptions::AuthS3);
    options.data()->setUsername("FAKEKEYID");
    options.data()->setPassword(secret);
    return options;
}

} // namespace

// Pre-signed URLs name <bucket>.<endpoint>; the peer is reached as an HTTP proxy (CONNECT) so the
// name is never looked up, and it serves the tunnel over TLS with a certificate for that name.
TEST(S3PresignedRequest, PeerAcceptsSignedGetAndHeadAndRefusesWrongSecret)
{
    unsetProxyVariables();
    TestCertificates certificates({"bkt.s3.test"});
    ASSERT_TRUE(certificates.ok()) << certificates.error;
    PythonPeer peer({"--cert", certificates.certPath(), "--key", certificates.keyPath(), "--s3-secret",
                     "fake-secret", "--s3-key-id", "FAKEKEYID", "--s3-endpoint", "s3.test"});
    ASSERT_TRUE(peer.ok());
    QTemporaryDir home;
    QDir(home.path()).mkdir("TrustedCAs");
    QFile::copy(certificates.caPath(), home.filePath("TrustedCAs/ca.pem"));
    setupCaCertificates(home.path());
    setS3EndpointHost("s3.test");
    threadNetworkManager(networkManagerStorage())
        ->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", static_cast<quint16>(peer.port)));

    // Path-style input on any host becomes the virtual-host form on the endpoint.
    const QUrl object("http://s3.elsewhere.example/bkt/dir/a%20b.txt");
    QString error;
    EXPECT_EQ(httpGet(object, &error, s3Options("fake-secret"), 10000, CancelSignal(), false),
              "object bkt/dir/a%20b.txt");
    EXPECT_TRUE(error.isEmpty()) << error;

    DownloadWorker head;
    head.requestAndWait(QUrl("https://bkt.s3.other/dir/a%20b.txt"), s3Options("fake-secret"), CancelSignal(),
                        QByteArray(), true, 10000);
    EXPECT_TRUE(head.errMsg.isEmpty()) << head.errMsg;
    EXPECT_EQ(head.statusCode, 200);
    EXPECT_TRUE(head.body.isEmpty());

    QString refused;
    httpGet(object, &refused, s3Options("wrong-secret"), 10000, CancelSignal(), false);
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_FALSE(refused.contains("Signature")) << refused;
    EXPECT_FALSE(refused.contains("FAKEKEYID")) << refused;

    // The validity is a setting: an already expired URL is refused.
    EXPECT_EQ(s3PresignedExpirySeconds(), 604800);
    setS3PresignedExpirySeconds(-60);
    QString expired;
    httpGet(object, &expired, s3Options("fake-secret"), 10000, CancelSignal(), false);
    EXPECT_FALSE(expired.isEmpty());
    setS3PresignedExpirySeconds(604800);

    // A redirect from https down to http is not followed.
    QString downgraded;
    httpGet(QUrl("https://bkt.s3.test/status/302?location=" + QUrl::toPercentEncoding(peer.url("/echo"))),
            &downgraded, NetHttpOptions(), 10000, CancelSignal(), true);
    EXPECT_EQ(downgraded, redirectNotFollowedText());
}
