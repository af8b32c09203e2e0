#include "core/network/DownloadWorker.h"
#include "core/network/ReplyText.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/support/QtPrinters.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// One request on a fresh worker, run to its end.
struct Fetch {
    explicit Fetch(const QString& url, int timeout = 10000, const QString& pattern = QString(),
                 bool head = false)
    {
        worker.contentTypePattern = pattern;
        QObject::connect(&worker, &DownloadWorker::finished, [this](QString d, QString e) {
            ++finishedCount;
            data = d;
            error = e;
        });
        timer.start();
        worker.start(QNetworkRequest(QUrl(url)), timeout, QByteArray(), head);
        processEventsUntil([this] { return finishedCount > 0; });
        elapsed = timer.elapsed();
        processEventsUntil([] { return false; }, 100); // a second finished would come now
    }
    DownloadWorker worker;
    int finishedCount = 0;
    QString data;
    QString error;
    QElapsedTimer timer;
    qint64 elapsed = 0;
};

class HttpWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unsetProxyVariables(); }
    PythonPeer peer;
    void SetUp() override { ASSERT_TRUE(peer.ok()); }
};

} // namespace

TEST_F(HttpWorker, WatchdogEndsSilentAndBodylessRepliesAfterOnePeriod)
{
    for (const char* path : {"/silent", "/headers-only"}) {
        Fetch run(peer.url(path), 600);
        EXPECT_EQ(run.finishedCount, 1) << path;
        EXPECT_EQ(run.error, timedOutOrCanceledText()) << path;
        EXPECT_GE(run.elapsed, 500) << path;
        EXPECT_LT(run.elapsed, 3000) << path;
        EXPECT_TRUE(run.worker.body.isEmpty());
        EXPECT_EQ(run.worker.reply, nullptr);
    }
}

TEST_F(HttpWorker, WatchdogKeepsAReplyThatTricklesWithinEachPeriod)
{
    Fetch run(peer.url("/trickle?count=6&gap=300"), 600);
    EXPECT_TRUE(run.error.isEmpty()) << run.error;
    EXPECT_EQ(run.worker.body, "tttttt");
    EXPECT_EQ(run.worker.statusCode, 200);
}

// The watchdog measures silence, not the whole transfer: a body that keeps flowing for many
// periods completes.
TEST_F(HttpWorker, WatchdogKeepsAFastChunkedBodyLongerThanItsPeriod)
{
    const int size = 300 << 20;
    DownloadWorker worker;
    bool done = false;
    QObject::connect(&worker, &DownloadWorker::completed, [&] { done = true; });
    worker.start(QNetworkRequest(QUrl(peer.url(QStringLiteral("/chunked?bytes=%1").arg(size)))), 1000);
    ASSERT_TRUE(processEventsUntil([&] { return done; }, 60000));
    EXPECT_EQ(worker.errMsg, QString());
    EXPECT_EQ(worker.body.size(), size);
}

TEST_F(HttpWorker, OutcomeFieldsByStatus)
{
    {
        Fetch run(peer.url("/status/302?location=/elsewhere&body=moved"));
        EXPECT_TRUE(run.error.isEmpty());
        EXPECT_EQ(run.worker.statusCode, 302);
        EXPECT_EQ(run.worker.redirectUrl, "/elsewhere");
        EXPECT_EQ(run.worker.body, "moved");
    }
    {
        Fetch run(peer.url("/status/307?location=/elsewhere"));
        EXPECT_TRUE(run.error.isEmpty());
        EXPECT_EQ(run.worker.redirectUrl, "/elsewhere");
    }
    {
        Fetch run(peer.url("/status/500?body=disk%20full"));
        EXPECT_EQ(run.error, "disk full (HTTP 500 Internal Server Error)");
        EXPECT_EQ(run.worker.errMsg, run.error);
        EXPECT_EQ(run.worker.statusCode, 500);
    }
    {
        Fetch run(peer.url("/status/503?body=busy"));
        EXPECT_FALSE(run.error.isEmpty());
        EXPECT_NE(run.error, "busy");
        EXPECT_EQ(run.worker.body, "busy");
    }
    {
        Fetch run(peer.url("/unknown"));
        EXPECT_FALSE(run.error.isEmpty());
        EXPECT_EQ(run.worker.body, "no such path"); // not a known path: the peer's 404 page
        EXPECT_EQ(run.finishedCount, 1);
    }
}

TEST_F(HttpWorker, RefusedConnectionFinishesOnceWithoutStatus)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Fetch run(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(run.finishedCount, 1);
    EXPECT_EQ(run.worker.statusCode, -1);
    EXPECT_FALSE(run.error.isEmpty());
}

TEST_F(HttpWorker, BodyWithZeroByteIsKeptWhole)
{
    Fetch run(peer.url("/nul"));
    EXPECT_EQ(run.worker.body, QByteArray("ab\0cd", 5));
    EXPECT_EQ(run.data, "ab");
}

TEST_F(HttpWorker, ReplyHeadersAndContentRangeTotal)
{
    {
        Fetch run(peer.url("/range"));
        EXPECT_EQ(run.worker.contentLength, 1234);
        EXPECT_EQ(run.worker.statusCode, 206);
        bool sawRange = false;
        for (const auto& header : run.worker.rawHeaders)
            sawRange |= header.first == "Content-Range";
        EXPECT_TRUE(sawRange);
    }
    {
        Fetch run(peer.url("/range-star"));
        EXPECT_EQ(run.worker.contentLength, 100);
    }
}

TEST_F(HttpWorker, ContentTypePatternMustMatchWholeTypeWithoutCase)
{
    struct Case {
        const char* type;
        const char* pattern;
        bool accepted;
    } cases[] = {
        {"TEXT/HTML", "text/.*", true},
        {"application/json", "application/json", true},
        {"application/json; charset=utf-8", "application/json", false},
        {"text/plain", "", true},
    };
    for (const Case& c : cases) {
        const QString url = peer.url("/type?t=" + QUrl::toPercentEncoding(c.type));
        Fetch run(url, 10000, c.pattern);
        EXPECT_EQ(run.worker.contentType, c.type);
        if (c.accepted) {
            EXPECT_TRUE(run.error.isEmpty()) << c.type << " " << run.error;
            EXPECT_EQ(run.worker.body, "x");
        } else {
            EXPECT_EQ(run.error, "Content-Type header did not match expected form.") << c.type;
            EXPECT_TRUE(run.worker.body.isEmpty());
            EXPECT_EQ(run.finishedCount, 1);
        }
    }
}

TEST_F(HttpWorker, RequiredHeadersAreChecked)
{
    struct Case {
        QByteArray name, value;
        QString error;
    } cases[] = {
        {"Content-Type", "TEXT/plain", ""},
        {"X-Absent", "", "Required header X-Absent was missing"},
        {"Content-Type", "text/html", "Required header Content-Type was missing or not match text/html"},
    };
    for (const Case& c : cases) {
        DownloadWorker worker;
        worker.requiredHeaders.append({c.name, c.value});
        bool done = false;
        QObject::connect(&worker, &DownloadWorker::finished, [&] { done = true; });
        worker.start(QNetworkRequest(QUrl(peer.url("/type?t=text/plain"))), 10000);
        processEventsUntil([&] { return done; });
        EXPECT_EQ(worker.errMsg, c.error);
    }
}

TEST_F(HttpWorker, HeadRequestAndAbort)
{
    Fetch head(peer.url("/type?t=text/plain"), 10000, QString(), true);
    EXPECT_TRUE(head.error.isEmpty());
    EXPECT_TRUE(head.worker.body.isEmpty());
    EXPECT_EQ(head.worker.contentLength, 1);

    DownloadWorker idle;
    idle.body = "left";
    int finished = 0;
    QObject::connect(&idle, &DownloadWorker::finished, [&] { ++finished; });
    idle.abort();
    EXPECT_TRUE(idle.body.isEmpty());
    EXPECT_EQ(finished, 0);

    DownloadWorker running;
    QString error;
    QObject::connect(&running, &DownloadWorker::finished, [&](QString, QString e) { ++finished; error = e; });
    running.start(QNetworkRequest(QUrl(peer.url("/silent"))), 10000);
    QTimer::singleShot(200, &running, &DownloadWorker::abort);
    processEventsUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(error, timedOutOrCanceledText());
}

TEST_F(HttpWorker, ChallengesAreAnsweredOnlyForTheWorkersOwnReply)
{
    DownloadWorker withCredentials, without;
    withCredentials.challengeUser = "dig";
    withCredentials.challengePassword = "pw";
    int done = 0;
    QObject::connect(&withCredentials, &DownloadWorker::finished, [&] { ++done; });
    QObject::connect(&without, &DownloadWorker::finished, [&] { ++done; });
    // Two host names keep Qt from reusing one connection's credentials for the other request.
    const QString otherHost = QStringLiteral("http://localhost:%1/digest?realm=second").arg(peer.port);
    without.start(QNetworkRequest(QUrl(otherHost)), 10000);
    withCredentials.start(QNetworkRequest(QUrl(peer.url("/digest?realm=first"))), 10000);
    processEventsUntil([&] { return done == 2; });
    EXPECT_TRUE(withCredentials.errMsg.isEmpty()) << withCredentials.errMsg;
    EXPECT_EQ(withCredentials.body, "digest ok");
    EXPECT_FALSE(without.errMsg.isEmpty());
    EXPECT_NE(without.body, "digest ok");
}

TEST_F(HttpWorker, ServerErrorTextIsCappedAndCleanWhileBodyStaysWhole)
{
    const QByteArray text = "bad\x1b[31m\r\nline\t" + QByteArray(10000, 'z');
    const QString url = peer.url("/status/400?body=" + QUrl::toPercentEncoding(QString::fromLatin1(text)));
    Fetch run(url);
    EXPECT_EQ(run.worker.body, text);
    EXPECT_TRUE(run.error.startsWith("bad[31m\nline\tzzz")) << run.error.left(40);
    EXPECT_TRUE(run.error.endsWith("... (HTTP 400 Bad Request)")) << run.error.right(40);
    EXPECT_EQ(run.error.size(), maxReplyTextLength + QString("... (HTTP 400 Bad Request)").size());
}

TEST(HttpReplyText, SecretsOfUrlsAreRemovedFromTexts)
{
    const QUrl url("https://user:secret@b.s3.test/key?Signature=abc%2B&Expires=1");
    const QString text = "Error transferring " + url.toString() + " - server replied: Forbidden";
    const QString safe = withoutUrlSecrets(text, url, true);
    EXPECT_FALSE(safe.contains("secret"));
    EXPECT_FALSE(safe.contains("Signature"));
    EXPECT_TRUE(safe.contains("https://b.s3.test/key - server replied")) << safe;
    // Kept queries lose their signature parameters all the same.
    EXPECT_TRUE(withoutUrlSecrets(text, url, false).contains("key?Signature=[removed]&Expires=[removed] "))
        << withoutUrlSecrets(text, url, false);
}
