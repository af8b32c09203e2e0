// A second round of hostile peers: connection ends (reset, half-close then reset, TLS without
// close_notify), every class of invisible or control character, secrets in other spellings,
// and challenges that are odd, malformed or repeated. The peer is hostile_peer.py on loopback.
#include "core/network/FtpTransfers.h"
#include "core/network/HttpCalls.h"
#include "core/network/ReplyText.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/HttpTestPeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each object runs one script process of its own and holds the port it reported. Construction
// can't report failure except by leaving port at 0, so a test must assert port > 0 before it
// builds a URL.
class HostilePeer {
public:
    explicit HostilePeer(const QStringList& arguments = {})
    {
        // The script's stderr goes straight to the test's own, so a Python traceback stays visible
        // and can't mix with the port line read from stdout below.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start("/usr/bin/python3", QStringList{QStringLiteral(TEST_SOURCE_DIR "/hostile_peer.py")} + arguments);
        if (!process.waitForStarted(10000))
            return;
        QByteArray line;
        QElapsedTimer timer;
        timer.start();
        // One read may return only part of the line, so pieces are joined until the newline
        // arrives. Waiting at most a second at a time lets the loop notice a script that has
        // exited, or the 15-second limit.
        while (!line.endsWith('\n') && timer.elapsed() < 15000 && process.state() == QProcess::Running) {
            if (process.waitForReadyRead(1000))
                line += process.readLine();
        }
        // "PORT 40123" loses its first five characters and gives 40123. Anything else, including
        // an empty line after a timeout, leaves port at 0.
        if (line.startsWith("PORT "))
            port = line.mid(5).trimmed().toInt();
    }
    ~HostilePeer()
    {
        // End of input on stdin is the signal to stop. A script that hasn't gone after three
        // seconds is killed, and the second wait collects it before QProcess is destroyed.
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    QString url(const char* scheme, const QString& path) const
    {
        // The path follows the port directly, so it must bring its own leading slash. It is filled
        // in last, so a percent sequence inside it can't be taken for a placeholder.
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port).arg(path);
    }
    int port = 0;

private:
    QProcess process;
};

// Characters no message may show: controls, and the invisible ones that reorder or hide text.
bool showsHiddenCharacter(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Newline and tab are allowed, but a carriage return (0x0d) is not. The second range
        // covers DEL and the C1 controls up to 0x9f; the format category catches such characters
        // as U+202E, which reverses text direction.
        if ((u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7f && u < 0xa0) ||
            c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

TEST(HostileRound, ConnectionEnds)
{
    unsetProxyVariables();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.error;
    TrustedTestCa trust(certificates);
    HostilePeer plain;
    HostilePeer tls({"--cert", certificates.certPath(), "--key", certificates.keyPath()});
    ASSERT_TRUE(plain.port > 0 && tls.port > 0);
    // errorPart is read only when whole is false; rows that expect the full body leave it empty.
    struct Case {
        const char* path;
        bool overTls;
        bool whole;
        const char* errorPart;
    };
    // The outcome turns on whether the body's end was already known when the connection broke. A
    // reset that comes before that must fail the call, while one that comes after it must not
    // spoil a complete body.
    const Case cases[] = {
        {"/reset-close-delimited", false, false, "cut by a reset"},
        {"/reset-close-delimited", true, false, "reset"},
        {"/reset-chunked", false, false, "before its last chunk"},
        {"/reset-headers", false, false, "before its headers did"},
        {"/reset-after-length", false, true, ""},
        {"/reset-after-length", true, true, ""},
        {"/fin-then-reset", false, true, ""},
        {"/close-delimited", true, true, ""},
        // As curl: a TLS close without close_notify still ends a close-delimited body.
        {"/no-close-notify", true, true, ""},
    };
    for (const Case& c : cases) {
        const HostilePeer& peer = c.overTls ? tls : plain;
        const QString url = peer.url(c.overTls ? "https" : "http", c.path);
        // Declared inside the loop, so a message from one row can't be mistaken for the next row's
        // result.
        QString error;
        const QByteArray body = httpGet(QUrl(url), &error, NetHttpOptions(), 10000, CancelSignal(), false);
        const std::string where = std::string(c.path) + (c.overTls ? " (TLS)" : "");
        if (c.whole) {
            EXPECT_TRUE(error.isEmpty()) << where << ": " << error;
            EXPECT_EQ(body, alphabetBody(5000)) << where;
        } else {
            EXPECT_TRUE(!error.isEmpty() && error.contains(QLatin1String(c.errorPart))) << where << ": " << error;
            // A body cut short must not reach the caller beside the error, since it could be taken
            // for a complete one.
            EXPECT_TRUE(body.isEmpty()) << where;
        }
        std::cout << "[outcome] " << where << " -> " << (error.isEmpty() ? "ok" : error.toStdString()) << "\n";
    }
}

TEST(HostileRound, ServerTextAndSecrets)
{
    unsetProxyVariables();
    HostilePeer peer;
    ASSERT_TRUE(peer.port > 0);
    struct Case {
        const char* path;
        QStringList absent;
    };
    const Case cases[] = {
        {"/hostile-reason", {}},
        {"/hostile-body", {}},
        {"/newline-body", {"\r"}},
        {"/secret-url-encoded", {"SECRET1", "SECRET2"}},
        {"/secret-json", {"SECRET1", "SECRET2", "SECRET3"}},
        {"/secret-authorization", {"ZGlnOlNFQ1JFVDE", "SECRET2"}},
    };
    for (const Case& c : cases) {
        QString error;
        httpGet(QUrl(peer.url("http", c.path)), &error, NetHttpOptions(), 10000, CancelSignal(), false);
        // Checked first because an empty message would pass every absence check below without
        // proving anything.
        EXPECT_FALSE(error.isEmpty()) << c.path;
        EXPECT_FALSE(showsHiddenCharacter(error)) << c.path << ": " << error;
        // This is an exact, case-sensitive search, so each spelling of a secret that must stay out
        // needs its own entry in absent.
        for (const QString& secret : c.absent)
            EXPECT_FALSE(error.contains(secret)) << c.path << ": " << error;
        std::cout << "[outcome] " << c.path << " -> " << error.left(300).toStdString() << "\n";
    }
}

TEST(HostileRound, Challenges)
{
    unsetProxyVariables();
    HostilePeer peer;
    ASSERT_TRUE(peer.port > 0);
    struct Case {
        const char* path;
        const char* bodyPart; // empty: the call fails
    };
    // bodyPart is matched as a prefix, so "ok Digest" accepts any algorithm, while a longer entry
    // pins the details. The quoted-commas row needs commas inside quotes kept as part of the realm
    // and nonce. The stale row must end on nonce n2, so the client has to answer again with the
    // newer nonce. The two "always" rows must end in an error, not in endless retries.
    const Case cases[] = {
        {"/c-unknown-algorithm", "Basic"},
        {"/c-unknown-only", ""},
        {"/c-quoted-commas", "ok Digest MD5 realm=a, b=c nonce=n,1"},
        {"/c-malformed", "ok Digest"},
        {"/c-md5-then-sha256", "ok Digest SHA-256"},
        {"/c-rfc-example", "Basic"},
        {"/c-token68-then-digest", "ok Digest"},
        {"/c-stale", "ok Digest MD5 realm=r nonce=n2"},
        {"/c-always", ""},
        {"/c-always-stale", ""},
        {"/c-proxy", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const QByteArray body =
            httpGetWithCredentials(QUrl(peer.url("http", c.path)), &error, "dig", "pw", 10000, QString());
        // Every body starts with an empty string, so a row that expects failure can't go through
        // the prefix check and is told apart by its first character.
        if (*c.bodyPart) {
            EXPECT_TRUE(error.isEmpty()) << c.path << ": " << error;
            EXPECT_TRUE(body.startsWith(c.bodyPart)) << c.path << ": " << body;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.path << ": " << body;
            // The password given to the call above must not turn up in its error message.
            EXPECT_FALSE(error.contains("pw")) << c.path;
        }
        std::cout << "[outcome] " << c.path << " -> " << body.left(120).toStdString() << " | "
                  << error.toStdString() << "\n";
    }
}

TEST(HostileRound, FtpEnds)
{
    HostilePeer peer({"--ftp"});
    ASSERT_TRUE(peer.port > 0);
    struct Case {
        const char* file;
        bool listing;
        bool whole;
        const char* errorPart;
    };
    // An empty errorPart matches any message, so those rows only require that some error is
    // reported.
    const Case cases[] = {
        {"reset-list", true, false, "cut by a reset"},
        {"fin-then-reset", false, true, ""},
        {"sized-reset", false, false, ""},
        {"control-reset", false, false, ""},
        {"hostile550", false, false, "second"},
    };
    FtpLogin login;
    login.username = "u";
    login.password = "p";
    for (const Case& c : cases) {
        const QString url = peer.url("ftp", QStringLiteral("/%1").arg(c.file));
        QString error;
        // This is the size of whatever the call returned: the listing for ftpList, the content for
        // ftpGet. The 5000 expected below therefore only suits a row that fetches a file.
        qint64 got = 0;
        if (c.listing)
            got = ftpList(url, &error, login).size();
        else
            got = ftpGet(url, &error, login).size();
        if (c.whole)
            EXPECT_TRUE(error.isEmpty() && got == 5000) << c.file << ": " << error << " " << got;
        else
            EXPECT_TRUE(!error.isEmpty() && error.contains(QLatin1String(c.errorPart))) << c.file << ": " << error;
        EXPECT_FALSE(showsHiddenCharacter(error)) << c.file << ": " << error;
        std::cout << "[outcome] ftp " << c.file << " -> " << got << " | " << error.left(300).toStdString() << "\n";
    }
}

// ftpGetRange stops reading once it has its bytes: the server must see the data connection end
// then, not when something else lets go of it.
TEST(HostileRound, FtpRangeLetsTheDataConnectionGo)
{
    // Declared before the peer so that it is destroyed after it: the script has stopped by the
    // time the directory holding its log is removed.
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    HostilePeer peer({"--ftp", "--log", log});
    ASSERT_TRUE(peer.port > 0);
    FtpLogin login;
    login.username = "u";
    login.password = "p";
    QString error;
    const QByteArray got = ftpGetRange(peer.url("ftp", "/range-watch"), 0, 1000, &error, login);
    std::cout << "[outcome] range " << got.size() << " | " << error.toStdString() << "\n";
    QFile file(log);
    QElapsedTimer timer;
    timer.start();
    // The 12-second wait is longer than the 5-second limit checked below, so a connection that
    // ends late still shows up as a measured time and not just as an empty log. The predicate is
    // never true, so it can't end a pass early.
    while (timer.elapsed() < 12000 && !(file.exists() && file.size() > 0))
        processEventsUntil([] { return false; }, 100);
    file.open(QIODevice::ReadOnly);
    const QByteArray line = file.readAll();
    std::cout << "[outcome] range server: " << line.toStdString() << "\n";
    EXPECT_TRUE(line.startsWith("data ended after ")) << line;
    // The prefix "data ended after " is 17 characters long, so the first word after it is the
    // time: "data ended after 0.3 s" would give 0.3, which is under the limit.
    EXPECT_LT(line.mid(17).split(' ').first().toDouble(), 5.0) << line;
}
