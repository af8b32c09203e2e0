/*
 * Builds the process-wide list of trusted certificate authorities and puts TLS failures into
 * words. The shared state is Qt's default SSL configuration: setupCaCertificates replaces it, and
 * requests without a configuration of their own start from it, so the setup has to run before they
 * are made. The per-request function changes only the request it is given. The two text functions
 * change no shared state and return an empty string when they find nothing to report.
 */
#include "core/network/TlsTrust.h"

#include "resources/EmbeddedResources.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

namespace {

// A resource that cannot be opened gives an empty list, so the caller's += then adds nothing.
QList<QSslCertificate> certificatesOfResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

} // namespace

void setupCaCertificates(const QString& directory)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> certificates = configuration.caCertificates();
    if (certificates.isEmpty())
        certificates = QSslConfiguration::systemCaCertificates();

    // Comes before the two reads below, which open resource paths under ":/files".
    registerEmbeddedResources();
    certificates += certificatesOfResource(QStringLiteral(":/files/godaddy.crt"));
    certificates += certificatesOfResource(QStringLiteral(":/files/comodo.crt"));
    configuration.setCaCertificates(certificates);
    // Installed before the folder is looked at, so the early returns below still leave the
    // embedded bundles in force.
    QSslConfiguration::setDefaultConfiguration(configuration);

    // Without a directory there is no folder to read (not one at the file-system root).
    if (directory.isEmpty())
        return;
    const QDir folder(directory + QStringLiteral("/TrustedCAs"));
    if (!folder.exists())
        return;
    QList<QSslCertificate> trusted;
    // Listed rather than globbed so that wildcard characters in the directory name stay literal.
    for (const QString& name : folder.entryList({QStringLiteral("*.pem")}, QDir::Files, QDir::Name)) {
        trusted += QSslCertificate::fromPath(folder.filePath(name), QSsl::Pem,
                                             QSslCertificate::PatternSyntax::FixedString);
    }
    if (trusted.isEmpty())
        return;
    // Starts again from the default installed above, so the folder's certificates are added to
    // that list and do not replace it.
    configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void setPeerVerifyForHttps(QNetworkRequest& request)
{
    if (request.url().scheme() != QLatin1String("https"))
        return;
    // sslConfiguration() returns a copy, so the changed copy must be set back on the request.
    QSslConfiguration configuration = request.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(configuration);
}

QString weakCertificateText(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return QString();
    const QSslKey key = certificate.publicKey();
    // The 2048-bit limit only makes sense for these algorithms: a 256-bit elliptic-curve key is
    // not measured against it.
    const bool sizedKey = key.algorithm() == QSsl::Rsa || key.algorithm() == QSsl::Dsa ||
        key.algorithm() == QSsl::Dh;
    if (sizedKey && key.length() > 0 && key.length() < 2048)
        return QStringLiteral("the certificate of %1 has a %2-bit key, weaker than the 2048 bits "
                              "required")
            .arg(certificate.subjectDisplayName())
            .arg(key.length());
    // Searches the certificate's text dump. "sha1WithRSAEncryption" captures "sha1", reported as
    // "SHA-1"; "md5WithRSAEncryption" is reported as "MD5".
    static const QRegularExpression weakSignature(
        QStringLiteral("Signature Algorithm:\\s*(sha1|md5|md2|md4)\\w*"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = weakSignature.match(certificate.toText());
    if (match.hasMatch())
        return QStringLiteral("the certificate of %1 is signed with %2, a digest too weak to trust")
            .arg(certificate.subjectDisplayName(), match.captured(1).toUpper().replace(
                                                       QLatin1String("SHA1"), QLatin1String("SHA-1")));
    return QString();
}

// Blocks the calling thread while it opens a second connection, on port 443 unless the URL names
// another. An empty result means that this handshake succeeded.
QString tlsHandshakeFailureText(const QUrl& url, const QSslConfiguration& configuration, int timeoutMs)
{
    QSslSocket probe;
    probe.setSslConfiguration(configuration);
    probe.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    if (probe.waitForEncrypted(timeoutMs)) {
        probe.abort();
        return QString();
    }
    const QString reason = probe.errorString();
    probe.abort();
    const QString lower = reason.toLower();
    // The TLS library's name for a first record that is no TLS record at all: a peer that
    // answers in plain text (HTTP on the https port), not an old protocol version.
    if (lower.contains(QLatin1String("wrong version number")))
        return QStringLiteral("the server did not answer in TLS; it may speak plain HTTP on this port (%1)")
            .arg(reason);
    // Matched against the lower-case copy, while the message quotes the library's own spelling.
    if (lower.contains(QLatin1String("unsupported protocol")) ||
        lower.contains(QLatin1String("protocol version")) ||
        lower.contains(QLatin1String("no protocols available")) ||
        // Before TLS 1.2 the handshake is signed with MD5 and SHA-1 together.
        lower.contains(QLatin1String("legacy sigalg")))
        return QStringLiteral("the server offers only a protocol version older than TLS 1.2, which "
                              "is refused (%1)")
            .arg(reason);
    return reason;
}
