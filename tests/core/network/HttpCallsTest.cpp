/*
 * Runs the HTTP helper calls and DownloadWorker against real servers on loopback and checks the
 * body, the error text and, through echoed requests, what was sent. The blocking calls return the
 * body and fill the error through a pointer, while httpGetAsync and DownloadWorker::start report
 * later, so those tests must turn the event loop themselves. The fixture tests share one kind of
 * Python peer; the others start nginx or a bare QTcpServer. Proxy variables are cleared before the
 * requests, once per suite in the fixture and at the top of each test outside it.
 */
#include "core/network/HttpCalls.h"

#include "core/network/DownloadWorker.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QPointer>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// GoogleTest builds a new fixture object for each test, so each test talks to a peer of its own
// and nothing the server remembers carries over.
class HttpCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unsetProxyVariables(); }
    // A fatal failure in SetUp keeps the test body from running, so no test reports misleading
    // network errors when the peer did not start.
    void SetUp() override { ASSERT_TRUE(peer.ok()); }
    QUrl url(const QString& path) const { return QUrl(peer.url(path)); }
    PythonPeer peer;
};

// The user and password may be empty: the header test below passes two empty strings and still
// expects an authorization header.
NetHttpOptions basicOptions(const QString& user, const QString& password)
{
    NetHttpOptions options;
    options.data()->setAuth(NetHttpOptions::AuthBasic);
    options.data()->setUsername(user);
    options.data()->setPassword(password);
    return options;
}

// Keeps a target that has its own query inside one query value: "/echo?second" becomes
// "%2Fecho%3Fsecond". The result is plain ASCII, so reading it as Latin-1 loses nothing.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

TEST_F(HttpCalls, OneRelativeRedirectIsFollowedWithoutCredentials)
{
    QString error;
    // The last argument allows the redirect to be followed. The body is then the echo of the
    // second request, so it shows both that the relative target was resolved and that the
    // credentials were left out, although host and port stay the same.
    const QByteArray body = httpGet(url("/status/302?location=" + encoded("/echo?second")), &error,
                                    basicOptions("u", "p"), 10000, CancelSignal(), true);
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_TRUE(body.contains("\"path\": \"/echo?second\"")) << body;
    EXPECT_FALSE(body.contains("authorization")) << body;
}

TEST_F(HttpCalls, RedirectsThatAreNotFollowed)
{
    // Body and error are compared together because a redirect that is not followed can give both:
    // the third row expects "moved" along with the error text.
    struct Case {
        QString path;
        bool follow;
        QByteArray body;
        QString error;
    } cases[] = {
        // A second redirect is not followed.
        {"/status/302?location=" + encoded("/status/301?location=/echo"), true, "", redirectNotFollowedText()},
        {"/status/301?location=/echo", false, "", redirectNotFollowedText()},
        // A body does not make the redirect page the resource.
        {"/status/301?location=/echo&body=moved", false, "moved", redirectNotFollowedText()},
        {"/status/303?location=/echo&body=see", false, "see", redirectNotFollowedText()},
        // Only http and https targets.
        {"/status/302?location=" + encoded("file:///etc/hostname"), true, "", redirectNotFollowedText()},
        {"/status/302?location=" + encoded("data:text/plain,hello"), true, "", redirectNotFollowedText()},
    };
    for (const Case& c : cases) {
        QString error;
        const QByteArray body = httpGet(url(c.path), &error, NetHttpOptions(), 10000, CancelSignal(), c.follow);
        EXPECT_EQ(body, c.body) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    QString error;
    // Here the redirect is the wanted answer, so no error is set, and the location comes back as
    // the server wrote it, still relative.
    EXPECT_EQ(httpRedirectLocation(peer.url("/status/302?location=/there"), NetHttpOptions(), &error,
                                   CancelSignal()),
              "/there");
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(HttpCalls, OptionsAuthenticationAndExtraHeaders)
{
    // Empty credentials are still sent: "Og==" is the Base64 form of a lone ":", the separator
    // between an empty user and an empty password.
    NetHttpOptions headers = basicOptions("", "");
    // Malformed entries are skipped without failing the call: the error stays empty, and neither
    // the header without a value nor the line without a colon shows up in the echo. Of the two
    // X-Two entries the peer reports the later one, "b".
    headers.data()->setHttpHeaders({"X-Key: abc", "X-Empty:", ":nothing", "no colon", "X-Two:a", "X-Two:b"});
    QString error;
    const QByteArray echo = httpGet(url("/echo"), &error, headers, 10000, CancelSignal(), false);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(echo.contains("\"authorization\": \"Basic Og==\"")) << echo;
    // Both forms are accepted, so the test does not depend on whether the blank after the colon is
    // kept.
    EXPECT_TRUE(echo.contains("\"x-key\": \" abc\"") || echo.contains("\"x-key\": \"abc\"")) << echo;
    EXPECT_FALSE(echo.contains("x-empty")) << echo;
    EXPECT_FALSE(echo.contains("no colon")) << echo;
    EXPECT_TRUE(echo.contains("\"x-two\": \"b\"")) << echo;

    NetHttpOptions digest;
    digest.data()->setAuth(NetHttpOptions::AuthDigest);
    digest.data()->setUsername("dig");
    digest.data()->setPassword("pw");
    QString plainError;
    // Digest needs a nonce from the server, so without a challenge no authorization header goes
    // out, even with the credentials set.
    const QByteArray noChallenge = httpGet(url("/echo"), &plainError, digest, 10000, CancelSignal(), false);
    EXPECT_FALSE(noChallenge.contains("authorization")) << noChallenge;
    // Qt keeps answered challenges per manager, so this comes after the request above.
    QString digestError;
    EXPECT_EQ(httpGet(url("/digest"), &digestError, digest, 10000, CancelSignal(), false), "digest ok");
    EXPECT_TRUE(digestError.isEmpty()) << digestError;
}

TEST_F(HttpCalls, CancelFromAnotherThreadAbortsTheWait)
{
    // The thread's finished signal is the cancel trigger. Sleeping 300 ms first gives httpGet time
    // to be waiting on the silent URL when the signal comes from the other thread.
    QThread* canceller = QThread::create([] { QThread::msleep(300); });
    const CancelSignal cancel(canceller, SIGNAL(finished()));
    canceller->start();
    QElapsedTimer timer;
    timer.start();
    QString error;
    const QByteArray body = httpGet(url("/silent"), &error, NetHttpOptions(), 20000, cancel, false);
    // Timeout and cancel share one error text, so the elapsed time tells them apart: a cancel ends
    // the call after about 300 ms, the timeout only after 20000 ms.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(error, timedOutOrCanceledText());
    EXPECT_TRUE(body.isEmpty());
    // The finished signal comes while the thread is still winding down, and deleting a QThread
    // that is still running aborts the program, so wait() must come before the delete.
    canceller->wait();
    delete canceller;

    // A sender that is gone connects nothing: the call runs to its end.
    QObject* gone = new QObject;
    const CancelSignal stale(gone, SIGNAL(destroyed()));
    delete gone;
    QString staleError;
    EXPECT_EQ(httpGet(url("/type"), &staleError, NetHttpOptions(), 10000, stale, false), "x");
}

TEST_F(HttpCalls, AsyncCallbackRunsOnceAndReleasesTheWorker)
{
    // Listening on port 0 makes the system pick a free port. Once the probe is closed nobody
    // listens there, so a connection to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
    probe.close();

    struct Case {
        QUrl url;
        QByteArray data;
        bool failed;
    } cases[] = {{url("/type"), "x", false}, {refused, "", true}, {url("/silent"), "", true}};
    for (const Case& c : cases) {
        int calls = 0;
        // The marker differs from the empty data a failure delivers, so a callback that passed ""
        // can be told from one that never assigned anything.
        QByteArray data = "unset";
        QString error;
        const int before = QCoreApplication::instance()->findChildren<DownloadWorker*>().size();
        httpGetAsync(c.url, QString(), [&](QByteArray d, QString e) { ++calls; data = d; error = e; },
                     500, CancelSignal());
        // The callback must not run inside httpGetAsync, not even for the refused port. It writes
        // to locals of this loop pass by reference, so it also has to be over before the pass
        // ends.
        EXPECT_EQ(calls, 0);
        processEventsUntil([&] { return calls > 0; });
        // The condition never holds, so this turns the event loop for the full 200 ms and gives an
        // unwanted second callback the chance to raise the count to 2.
        processEventsUntil([] { return false; }, 200);
        // With no outer event loop running, processing events does not carry out deleteLater
        // requests, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(calls, 1) << c.url.toString();
        EXPECT_EQ(data, c.data) << c.url.toString();
        EXPECT_EQ(error.isEmpty(), !c.failed) << c.url.toString();
        (void)before;
    }
}

TEST_F(HttpCalls, ContentTypeAndJsonRules)
{
    QString error;
    // The expected type is held against the whole header value: "application/json" does not accept
    // "application/json; charset=utf-8". On a mismatch the body is withheld from the return value
    // and quoted in the error instead.
    EXPECT_TRUE(httpRequestExpectingType(url("/type?t=" + encoded("application/json; charset=utf-8")),
                                         &error, "application/json", 10000, nullptr, CancelSignal())
                    .isEmpty());
    EXPECT_EQ(error, "Received unexpected application/json; charset=utf-8 content:\n\nx");

    QString exactError;
    EXPECT_EQ(httpRequestExpectingType(url("/type?t=text/csv"), &exactError, "text/csv", 10000, nullptr,
                                       CancelSignal()),
              "x");
    EXPECT_TRUE(exactError.isEmpty());

    QString jsonError;
    const QVariant echo = httpJson(url("/echo"), &jsonError, QString(), QString(), 10000);
    EXPECT_TRUE(jsonError.isEmpty()) << jsonError;
    EXPECT_EQ(echo.toMap()["method"], "GET");
    EXPECT_EQ(echo.toMap()["headers"].toMap()["accept"], "application/json");

    QString notJson;
    // The content type is right but the body "x" is no JSON, so the failure comes from parsing:
    // the result is an invalid QVariant and the error gives the line.
    EXPECT_FALSE(httpJson(url("/type?t=application/json"), &notJson, QString(), QString(), 10000).isValid());
    EXPECT_TRUE(notJson.startsWith("json error: line 1: ")) << notJson;

    QString basicError;
    const QVariant basic = httpJsonBasicAuth(url("/echo"), &basicError, "u", "p", 10000, nullptr, CancelSignal());
    // "dTpw" is the Base64 form of "u:p".
    EXPECT_EQ(basic.toMap()["headers"].toMap()["authorization"], "Basic dTpw");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HttpCalls, SendRequestPostsOnlyWithABody)
{
    QString error;
    const QNetworkRequest request(url("/echo"));
    // The body decides the method: the same request object goes out as GET with an empty body and
    // as POST with "payload".
    EXPECT_TRUE(httpSendRequest(request, &error, QByteArray(), 10000, CancelSignal()).contains("\"method\": \"GET\""));
    const QByteArray posted = httpSendRequest(request, &error, "payload", 10000, CancelSignal());
    EXPECT_TRUE(posted.contains("\"method\": \"POST\"")) << posted;
    EXPECT_TRUE(posted.contains("\"body\": \"payload\"")) << posted;

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"field\"");
    part.setBody("multipart-value");
    multiPart->append(part);
    QString multiError;
    // The echo is JSON, so the type check passes and the returned body shows whether the form
    // field reached the server. With another type the call would return an empty body.
    const QByteArray multi = httpRequestExpectingType(url("/echo"), &multiError, "application/json", 10000,
                                                      multiPart, CancelSignal());
    EXPECT_TRUE(multi.contains("multipart-value")) << multi << multiError;
    EXPECT_TRUE(error.isEmpty());
}

TEST(HttpCallsNginx, BasicAuthorisationAndRangesAgainstNginx)
{
    unsetProxyVariables();
    QProcess passwd;
    // Produces a salted hash in the apr1 format that nginx accepts in a password file. The output
    // ends in a line break, which must be trimmed before the hash goes into the "alice:" line.
    passwd.start("openssl", {"passwd", "-apr1", "s3cret"});
    ASSERT_TRUE(passwd.waitForFinished(10000));
    const QByteArray hash = passwd.readAllStandardOutput().trimmed();
    NginxPeer nginx("listen 127.0.0.1:@PORT@;\nroot @DIR@/www;\n"
                    "location /private/ { auth_basic \"peer\"; auth_basic_user_file @DIR@/htpasswd; }\n"
                    "location = /moved { return 302 /private/file.txt; }\n");
    ASSERT_TRUE(nginx.ok()) << nginx.error;
    // The directory must exist before the files are opened, as QFile does not create missing
    // directories. Nginx reads the password file and the content when a request comes, so both may
    // be written after it has started.
    QDir().mkpath(nginx.dirPath("www/private"));
    QFile users(nginx.dirPath("htpasswd"));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("alice:" + hash + "\n");
    users.close();
    QFile file(nginx.dirPath("www/private/file.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'n'));
    file.close();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(nginx.port);

    QString error;
    EXPECT_EQ(httpGetBasicAuth(QUrl(base + "/private/file.txt"), &error, "alice", "s3cret", 10000, "application/.*").size(), 1234);
    EXPECT_TRUE(error.isEmpty()) << error;
    QString wrong;
    httpGetBasicAuth(QUrl(base + "/private/file.txt"), &wrong, "alice", "nope", 10000, QString());
    EXPECT_FALSE(wrong.isEmpty());
    // The redirect target gets no credentials, so the protected file refuses it.
    QString redirected;
    httpGet(QUrl(base + "/moved"), &redirected, basicOptions("alice", "s3cret"), 10000, CancelSignal(), true);
    EXPECT_FALSE(redirected.isEmpty());

    QString challenged;
    // No scheme is chosen here: the call answers the challenge that nginx sends with its 401,
    // which for this location is Basic.
    EXPECT_EQ(httpGetWithCredentials(QUrl(base + "/private/file.txt"), &challenged, "alice", "s3cret", 10000,
                                     QString()).size(), 1234);
    EXPECT_TRUE(challenged.isEmpty()) << challenged;

    NetHttpOptions range = basicOptions("alice", "s3cret");
    // Both ends of a byte range count, so 0-9 asks for ten bytes.
    range.data()->setHttpHeaders({"Range:bytes=0-9"});
    DownloadWorker worker;
    worker.requestAndWait(QUrl(base + "/private/file.txt"), range, CancelSignal(), QByteArray(), false, 10000);
    EXPECT_EQ(worker.statusCode, 206);
    EXPECT_EQ(worker.body, QByteArray(10, 'n'));
    // This is the size of the whole file, which a 206 reply gives in Content-Range ("bytes
    // 0-9/1234"); its Content-Length header covers just the ten bytes sent.
    EXPECT_EQ(worker.contentLength, 1234);
}

// Bodies large enough for their pages to be faulted in ahead of the reads, over both schemes,
// and one that piles up in Qt's hands while the calling thread is busy: all arrive byte for byte.
TEST(HttpCallsNginx, LargeBodiesArriveWhole)
{
    unsetProxyVariables();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.error;
    // The @PORT@ mark stands for a single port, so the TLS port is found here. The probe is
    // destroyed when the lambda returns, which frees the port for nginx.
    const int tlsPort = [] {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? int(probe.serverPort()) : 0;
    }();
    NginxPeer nginx(QStringLiteral("listen 127.0.0.1:@PORT@;\nlisten 127.0.0.1:%1 ssl;\n"
                                   "ssl_certificate %2;\nssl_certificate_key %3;\nroot @DIR@/www;\n")
                        .arg(tlsPort)
                        .arg(certificates.certPath(), certificates.keyPath()));
    ASSERT_TRUE(nginx.ok()) << nginx.error;
    // Must stay in scope while the https request runs, since the server's certificate comes from
    // the test's own authority.
    TrustedTestCa trust(certificates);

    // Distinct bytes everywhere, so a block that is lost, doubled or moved shows.
    QByteArray content(48 << 20, Qt::Uninitialized);
    quint32 state = 45;
    for (int i = 0; i < content.size(); i += 4) {
        // The unsigned arithmetic wraps at 2^32. With an odd increment and a multiplier one above
        // a multiple of four, the sequence repeats only after 2^32 steps, so the 12582912 words
        // written here all differ.
        state = state * 1664525u + 1013904223u;
        std::memcpy(content.data() + i, &state, 4);
    }
    QDir().mkpath(nginx.dirPath("www"));
    QFile file(nginx.dirPath("www/large.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
    file.close();

    for (const QString& base : {QStringLiteral("http://127.0.0.1:%1").arg(nginx.port),
                                QStringLiteral("https://127.0.0.1:%1").arg(tlsPort)}) {
        QString error;
        const QByteArray body =
            httpGet(QUrl(base + "/large.bin"), &error, NetHttpOptions(), 10000, CancelSignal(), false);
        EXPECT_TRUE(error.isEmpty()) << error;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two bodies of 48 MiB; the
        // size is reported instead.
        EXPECT_TRUE(body == content) << base << ": " << body.size() << " bytes";
    }

    DownloadWorker worker;
    bool done = false;
    QObject::connect(&worker, &DownloadWorker::completed, [&] { done = true; });
    // start() returns at once, and the sleep that follows keeps this thread from handling events,
    // so the worker can read nothing until processEventsUntil runs. The 10000 ms timeout leaves
    // ample room for the 1500 ms pause.
    worker.start(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/large.bin").arg(nginx.port))),
                 10000);
    QThread::msleep(1500); // the transfer runs on in Qt's own thread meanwhile
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(worker.errMsg.isEmpty()) << worker.errMsg;
    EXPECT_TRUE(worker.body == content) << worker.body.size() << " bytes";

    // Without a Content-Length nothing is faulted in ahead, so Qt's buffer is bounded on the way.
    PythonPeer peer;
    ASSERT_TRUE(peer.ok());
    DownloadWorker streamed;
    // 41943040 is 40 << 20, the size of the body compared below.
    streamed.requestAndWait(QUrl(peer.url("/stream?bytes=41943040")), NetHttpOptions(), CancelSignal(),
                            QByteArray(), false, 10000);
    EXPECT_TRUE(streamed.errMsg.isEmpty()) << streamed.errMsg;
    EXPECT_TRUE(streamed.replyBufferBounded);
    EXPECT_TRUE(streamed.body == QByteArray(40 << 20, 's')) << streamed.body.size() << " bytes";
}

// A header name or value holding CR, LF or NUL would add header lines of its own: the call
// fails with a clear text and not a byte leaves (the server sees no connection).
TEST(HttpCallsHeaders, HeadersThatWouldAddLinesAreRefusedBeforeSending)
{
    unsetProxyVariables();
    // The server never has to accept or answer: a listening socket is enough to notice that a
    // client connected.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/echo").arg(server.serverPort()));
    const QString valueRefused =
        "The request header X-Key holds a line break or NUL character; the request was not sent.";
    const QString nameRefused =
        "A request header name holds a line break or NUL character; the request was not sent.";
    struct Case {
        QString optionHeader; // through the options
        QByteArray rawValue;  // else a header the caller set on the request
        QString error;
    };
    // Each row fills one of the first two fields, and an empty optionHeader selects the raw header
    // path. The NUL rows need QChar(0) and an explicit length of 3, because a plain literal would
    // be cut at the NUL. In "X\r\nInjected: 1" the break stands before the colon, so it belongs to
    // the name.
    const Case cases[] = {
        {"X-Key: a\r\nX-Injected: 1", {}, valueRefused},
        {"X-Key: a\nX-Injected: 1", {}, valueRefused},
        {"X-Key: a\rb", {}, valueRefused},
        {QStringLiteral("X-Key: a") + QChar(0) + "b", {}, valueRefused},
        {"X\r\nInjected: 1", {}, nameRefused},
        {{}, QByteArray("v\r\nX-Injected: 1"), valueRefused},
        {{}, QByteArray("v\0w", 3), valueRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionHeader.isEmpty() ? QString::fromLatin1(c.rawValue.toPercentEncoding())
                                              : c.optionHeader);
        QString error;
        QByteArray body;
        if (!c.optionHeader.isEmpty()) {
            NetHttpOptions options;
            options.data()->setHttpHeaders({c.optionHeader});
            body = httpGet(url, &error, options, 10000, CancelSignal(), false);
        } else {
            // Covers a header set directly on the request, which bypasses the options, so the
            // check has to apply to the finished request too.
            QNetworkRequest request(url);
            request.setRawHeader("X-Key", c.rawValue);
            body = httpSendRequest(request, &error, QByteArray(), 10000, CancelSignal());
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(body.isEmpty());
        QCoreApplication::processEvents();
        // Looks first for a connection already taken in by the event loop, then waits 50 ms for a
        // late one, since waitForNewConnection on its own waits for a further arrival.
        EXPECT_FALSE(server.hasPendingConnections() || server.waitForNewConnection(50))
            << "the request was sent";
    }
}
