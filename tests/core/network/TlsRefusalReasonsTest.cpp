// A TLS refusal names what was refused: an old protocol version, a short key, a weak digest.
#include "core/network/HttpCalls.h"
#include "core/network/NetOptions.h"
#include "tests/core/network/HttpTestPeers.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// True only when the program ran to its end within a minute with exit code 0. The wait comes first
// because an exit code means nothing before the process has ended; a program that cannot be
// started makes the wait return false as well.
bool openssl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// The peer script with a self-made certificate; port 0 when it did not start.
class WeakTlsPeer {
public:
    // Works in stages that need each other's files: the CA, the leaf's key and signing request,
    // then the leaf signed by that CA with the digest under test. keySpec shapes only the leaf's
    // key; the CA keeps 2048 bits. A failing stage returns early, so the script is not started and
    // port stays 0.
    WeakTlsPeer(const QString& keySpec, const QString& digest, bool tls1Only)
    {
        // A leaf signed by a CA of its own: a self-signed leaf is an anchor, whose own
        // signature nobody checks.
        const QString ca = dir.filePath("ca.pem");
        const QString caKey = dir.filePath("ca.key");
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        const QString request = dir.filePath("leaf.csr");
        if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Weak Test CA",
                      "-keyout", caKey, "-out", ca, "-addext", "basicConstraints=critical,CA:TRUE"}) ||
            !openssl({"req", "-newkey", keySpec, "-nodes", "-subj", "/CN=weak.test", "-keyout", key, "-out",
                      request}) ||
            !openssl({"x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-days",
                      "2", "-" + digest, "-out", cert}))
            return;
        QStringList arguments{"-W", "ignore", testSourcePath("tls_weak_peer.py"), cert, key};
        if (tls1Only)
            arguments << "--tls1-only";
        process.start(QStringLiteral("python3"), arguments);
        // Ends with a whole line to read, or when the script exits or is silent for 20 seconds. In
        // the latter cases the line read below lacks the PORT prefix and port stays 0.
        while (!process.canReadLine() && process.waitForReadyRead(20000)) {
        }
        const QByteArray line = process.readLine().trimmed();
        // "PORT 40123" gives 40123, the text after the five characters of the prefix.
        if (line.startsWith("PORT "))
            port = line.mid(5).toInt();
    }
    ~WeakTlsPeer()
    {
        // Closes the script's standard input and gives it five seconds to leave by itself before
        // it is killed. The last wait collects a killed process.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port)); }
    QString caPath() const { return dir.filePath("ca.pem"); }
    int port = 0;

private:
    // Declared before process and so destroyed after it: the certificate and key files outlast the
    // script that was given them.
    QTemporaryDir dir;
    QProcess process;
};

} // namespace

TEST(TlsRefusalReasons, NameTheProtocolTheKeyAndTheDigest)
{
    unsetProxyVariables();
    struct Case {
        const char* name;
        QString keySpec;
        QString digest;
        bool tls1Only;
        QString reason;
    };
    // Each case departs in one respect from a 2048-bit key, a sha256 signature and a script run
    // without --tls1-only, so the expected reason has a single cause.
    const QList<Case> cases{
        {"TLS 1.0 only", "rsa:2048", "sha256", true,
         "the server offers only a protocol version older than TLS 1.2"},
        {"RSA-1024 leaf", "rsa:1024", "sha256", false,
         "the certificate of weak.test has a 1024-bit key, weaker than the 2048 bits required"},
        {"SHA-1 signature", "rsa:2048", "sha1", false,
         "the certificate of weak.test is signed with SHA-1, a digest too weak to trust"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeakTlsPeer peer(c.keySpec, c.digest, c.tls1Only);
        ASSERT_GT(peer.port, 0) << "openssl or python3 could not start the peer";
        // The chain is trusted, so that only the weakness is left to refuse.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        // The default configuration belongs to the whole process. The CA goes into a copy, and the
        // old value is put back at the end of each round so that it does not reach the next case.
        // The checks in between are EXPECT, not ASSERT: a failed one must still get to the line
        // that restores it.
        QSslConfiguration trusting = before;
        trusting.addCaCertificates(QSslCertificate::fromPath(peer.caPath()));
        QSslConfiguration::setDefaultConfiguration(trusting);
        QString error;
        const QByteArray body = httpGet(peer.url(), &error, NetHttpOptions(), 10000, CancelSignal(), false);
        EXPECT_TRUE(body.isEmpty());
        EXPECT_TRUE(error.contains(c.reason)) << error;
        EXPECT_FALSE(error.contains(QStringLiteral("Unknown error"))) << error;
        QSslConfiguration::setDefaultConfiguration(before);
    }
}
