// Replies that must end as failures: error statuses, redirects nobody followed, bodies too
// large to hold, and the error texts' scrubbing of credentials.
#include "core/network/BodyLimit.h"
#include "core/network/DownloadWorker.h"
#include "core/network/HttpCalls.h"
#include "core/network/NetworkManagerStorage.h"
#include "core/network/ReplyText.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

QByteArray get(const QString& url, QString* error, bool follow = true, int timeout = 10000)
{
    return httpGet(QUrl(url), error, NetHttpOptions(), timeout, CancelSignal(), follow);
}

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}



QStringList capturedWarnings;
void captureWarning(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains("QUrl"))
        capturedWarnings << text;
}

} // namespace

TEST(HttpFailureReports, ErrorStatusesNameTheirNumberAndReason)
{
    unsetProxyVariables();
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    struct Case {
        QString path;
        QString error; // exact, or the ending when partial
        bool partial;
    } cases[] = {
        {"/status/400", "HTTP 400 Bad Request", false},
        {"/status/500", "HTTP 500 Internal Server Error", false},
        {"/status/500?body=disk%20full", "disk full (HTTP 500 Internal Server Error)", false},
        {"/status/404", "(HTTP 404 Not Found)", true},
        {"/status/503?body=busy", "(HTTP 503 Service Unavailable)", true},
        {"/status/402?reason=Pay%20Up", "(HTTP 402 Pay Up)", true},
        {"/status/499", "HTTP 499)", true},           // no reason phrase at all
        {"/status/500?reason=", "HTTP 500", false},   // an empty one
    };
    for (const Case& c : cases) {
        QString error;
        get(peer.url(c.path), &error);
        if (c.partial)
            EXPECT_TRUE(error.endsWith(c.error)) << c.path << ": " << error;
        else
            EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(HttpFailureReports, EveryRedirectKindIsFollowedOnceOrFails)
{
    unsetProxyVariables();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.error;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 tlsPort = probe.serverPort();
    probe.close();
    NginxPeer nginx(QStringLiteral(
        "listen 127.0.0.1:@PORT@;\nlisten 127.0.0.1:%1 ssl;\nssl_certificate %2;\nssl_certificate_key %3;\n"
        "root @DIR@/www;\n"
        "location = /r301 { return 301 /file.txt; }\nlocation = /r302 { return 302 /file.txt; }\n"
        "location = /r303 { return 303 /file.txt; }\nlocation = /r307 { return 307 /file.txt; }\n"
        "location = /r308 { return 308 /file.txt; }\n"
        "location = /hop1 { return 302 /hop2; }\nlocation = /hop2 { return 302 /file.txt; }\n"
        "location = /loop { return 302 /loop; }\n"
        "location = /tofile { return 302 file:///etc/hostname; }\n"
        "location = /down { return 302 http://127.0.0.1:@PORT@/file.txt; }\n")
                        .arg(tlsPort)
                        .arg(certificates.certPath(), certificates.keyPath()));
    ASSERT_TRUE(nginx.ok()) << nginx.error;
    writeFile(nginx.dirPath("www/file.txt"), "the file\n");
    QTemporaryDir home;
    QDir(home.path()).mkpath("TrustedCAs");
    QFile::copy(certificates.caPath(), home.filePath("TrustedCAs/ca.pem"));
    const QSslConfiguration trustBefore = QSslConfiguration::defaultConfiguration();
    setupCaCertificates(home.path());
    struct RestoreTrust {
        QSslConfiguration saved;
        ~RestoreTrust() { QSslConfiguration::setDefaultConfiguration(saved); }
    } restore{trustBefore};
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(nginx.port);
    const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(tlsPort);

    for (const char* code : {"301", "302", "303", "307", "308"}) {
        QString error;
        EXPECT_EQ(get(plain + "/r" + code, &error), "the file\n") << code;
        EXPECT_TRUE(error.isEmpty()) << code << ": " << error;
        QString tlsError;
        EXPECT_EQ(get(tls + "/r" + code, &tlsError), "the file\n") << code;
        EXPECT_TRUE(tlsError.isEmpty()) << code << ": " << tlsError;

        // Not followed: a failure, though nginx sent a small page with it.
        QString unfollowed;
        get(plain + "/r" + code, &unfollowed, false);
        EXPECT_EQ(unfollowed, redirectNotFollowedText()) << code;
    }
    // A second hop, a loop, a target that is not http(s), and https down to http.
    for (const QString& url : {plain + "/hop1", plain + "/loop", plain + "/tofile", tls + "/down"}) {
        QString error;
        get(url, &error);
        EXPECT_EQ(error, redirectNotFollowedText()) << url;
    }
    // The other calls never follow; a redirect is not the resource either.
    QString checked;
    httpGetChecked(QUrl(plain + "/r307"), &checked, 10000, QString());
    EXPECT_EQ(checked, redirectNotFollowedText());
    QString location;
    EXPECT_TRUE(httpRedirectLocation(plain + "/r308", NetHttpOptions(), &location, CancelSignal())
                    .endsWith("/file.txt"));
    EXPECT_TRUE(location.isEmpty()) << location;
}

TEST(HttpFailureReports, AnnouncedBodyBeyondOneByteArrayFailsAtOnce)
{
    unsetProxyVariables();
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    const qint64 huge = 3LL << 30;
    const QString url = peer.url(QStringLiteral("/huge-length?n=%1").arg(huge));
    DownloadWorker worker;
    QElapsedTimer timer;
    timer.start();
    worker.requestAndWait(QUrl(url), NetHttpOptions(), CancelSignal(), QByteArray(), false, 5000);
    EXPECT_LT(timer.elapsed(), 4000); // not the watchdog
    EXPECT_EQ(worker.errMsg, bodyTooLargeText(url, huge));
    EXPECT_TRUE(worker.errMsg.contains("announces 3221225472 bytes")) << worker.errMsg;
    EXPECT_EQ(worker.body.capacity(), 0);

    // A real server with a real file of 2.5 GiB (sparse: no disk is used).
    NginxPeer nginx("listen 127.0.0.1:@PORT@;\nroot @DIR@/www;\n");
    ASSERT_TRUE(nginx.ok()) << nginx.error;
    QDir().mkpath(nginx.dirPath("www"));
    QFile big(nginx.dirPath("www/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(5LL << 29));
    big.close();
    QString error;
    timer.restart();
    const QByteArray body =
        get(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(nginx.port), &error, false);
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(error.contains("announces 2684354560 bytes")) << error;
    EXPECT_TRUE(body.isEmpty());
}

TEST(HttpFailureReports, BodyGrowingPastTheLimitIsStoppedAndFreed)
{
    unsetProxyVariables();
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    NginxPeer nginx("listen 127.0.0.1:@PORT@;\nroot @DIR@/www;\n");
    ASSERT_TRUE(nginx.ok()) << nginx.error;
    writeFile(nginx.dirPath("www/limit.bin"), QByteArray(1 << 20, 'l'));
    writeFile(nginx.dirPath("www/over.bin"), QByteArray((1 << 20) + 1, 'o'));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(nginx.port);
    BodyLimitOverride limit(1 << 20);

    // No Content-Length: only the bytes received tell.
    DownloadWorker worker;
    const QString streamed = peer.url("/stream?bytes=3145728");
    worker.requestAndWait(QUrl(streamed), NetHttpOptions(), CancelSignal(), QByteArray(), false, 10000);
    EXPECT_EQ(worker.errMsg, bodyTooLargeText(streamed, 0));
    EXPECT_TRUE(worker.errMsg.contains("passed 1048576 bytes")) << worker.errMsg;
    EXPECT_EQ(worker.body.capacity(), 0);

    QString atLimit;
    EXPECT_EQ(get(base + "/limit.bin", &atLimit).size(), 1 << 20);
    EXPECT_TRUE(atLimit.isEmpty()) << atLimit;
    QString over;
    EXPECT_TRUE(get(base + "/over.bin", &over).isEmpty());
    EXPECT_TRUE(over.contains("announces 1048577 bytes")) << over;
}

TEST(HttpFailureReports, ErrorTextsCarryNoCredentialParameters)
{
    unsetProxyVariables();
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    // A server that echoes the signed request line in its error body.
    const QString echoed =
        "GET /key?Signature=c2lnbmF0dXJl%2B&Expires=1900000000&AWSAccessKeyId=AKIDEXAMPLE HTTP/1.1";
    QString error;
    get(peer.url("/status/400?body=" + encoded(echoed)), &error);
    EXPECT_EQ(error, "GET /key?Signature=[removed]&Expires=[removed]&AWSAccessKeyId=[removed] HTTP/1.1"
                     " (HTTP 400 Bad Request)");

    QString unexpected;
    httpRequestExpectingType(QUrl(peer.url("/status/200?type=text/html&body=" +
                                           encoded("<SignatureProvided>c2ln</SignatureProvided> token=t0k"))),
                             &unexpected, "application/json", 10000, nullptr, CancelSignal());
    EXPECT_EQ(unexpected, "Received unexpected text/html content:\n\n"
                          "<SignatureProvided>[removed]</SignatureProvided> token=[removed]");

    // Qt's own text names the URL: no password, no token, and no warning from building it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    capturedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    QString refused;
    get(QStringLiteral("http://user:pa55word@127.0.0.1:%1/x?token=t0k&keep=1&x-amz-credential=AK%2F1").arg(closed),
        &refused);
    QString notFound;
    get(peer.url("/missing?access_token=t0k&keep=1"), &notFound);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(capturedWarnings.isEmpty()) << capturedWarnings.join('\n');
    for (const QString& text : {refused, notFound}) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains("pa55word")) << text;
        EXPECT_FALSE(text.contains("t0k")) << text;
        EXPECT_FALSE(text.contains("AK")) << text;
    }
    EXPECT_TRUE(notFound.contains("/missing?access_token=[removed]&keep=1 ")) << notFound;
}

TEST(HttpReplyText, CredentialParametersByName)
{
    struct Case {
        QString text, scrubbed;
    } cases[] = {
        {"?X-Amz-Signature=ab&X-Amz-Credential=AK%2F1&X-Amz-Security-Token=zz&x=1",
         "?X-Amz-Signature=[removed]&X-Amz-Credential=[removed]&X-Amz-Security-Token=[removed]&x=1"},
        {"url: http://h/p?sig=abc;api_key=k#frag", "url: http://h/p?sig=[removed];api_key=[removed]#frag"},
        {"mytoken=1 nosignature=2 tokens=3", "mytoken=1 nosignature=2 tokens=3"},
        {"TOKEN=abc\npassword=\"x\"", "TOKEN=[removed]\npassword=[removed]"},
        {"<AWSAccessKeyId>AKID</AWSAccessKeyId><Code>SignatureDoesNotMatch</Code>",
         "<AWSAccessKeyId>[removed]</AWSAccessKeyId><Code>SignatureDoesNotMatch</Code>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutCredentialParameters(c.text), c.scrubbed) << c.text;
}

// Whatever the framing, the limit holds as the bytes arrive: a chunked body sent at full speed
// fails with the limit's own text, is freed, and the process grows by about the limit, not by
// what the server sent.
TEST(HttpFailureReports, ChunkedBodyPastTheLimitIsStoppedNearTheLimit)
{
    unsetProxyVariables();
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    const qint64 limitBytes = qint64(32) << 20;
    BodyLimitOverride limit(limitBytes);
    const QString url = peer.url("/chunked?bytes=2147483648");
    DownloadWorker warmUp; // Qt's own first-use allocations are not the body's
    warmUp.requestAndWait(QUrl(peer.url("/chunked?bytes=1000")), NetHttpOptions(), CancelSignal(),
                          QByteArray(), false, 10000);
    ASSERT_TRUE(resetPeakResident());
    const qint64 before = processStatusBytes("VmRSS");

    DownloadWorker worker;
    worker.requestAndWait(QUrl(url), NetHttpOptions(), CancelSignal(), QByteArray(), false, 1000);
    const qint64 grown = processStatusBytes("VmHWM") - before;
    EXPECT_EQ(worker.errMsg, bodyTooLargeText(url, 0));
    EXPECT_EQ(worker.body.capacity(), 0);
    // The sanitizer build holds freed blocks back for a while (its quarantine), hence the margin.
    EXPECT_LT(grown, limitBytes + (qint64(224) << 20)) << grown;
}

// A server that announces far more than it sends costs about what it sent, not the announced
// size: room is reserved only a bounded way ahead of the bytes.
TEST(HttpFailureReports, LyingContentLengthReservesLittle)
{
    unsetProxyVariables();
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    for (const qint64 announced : {qint64(100000000), qint64(2100000000)}) {
        SCOPED_TRACE(announced);
        DownloadWorker worker;
        bool done = false;
        QObject::connect(&worker, &DownloadWorker::completed, [&] { done = true; });
        worker.start(QNetworkRequest(QUrl(peer.url(QStringLiteral("/huge-length?n=%1").arg(announced)))),
                     10000);
        // The peer sends 16 bytes and waits.
        ASSERT_TRUE(processEventsUntil([&] { return worker.body.size() == 16 || done; }, 10000));
        EXPECT_EQ(worker.body.size(), 16);
        EXPECT_LE(worker.body.capacity(), 16 << 20);
        worker.abort();
        processEventsUntil([&] { return done; }, 10000);
    }
}
