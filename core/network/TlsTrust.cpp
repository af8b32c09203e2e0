#include "core/network/TlsTrust.h"

#include "resources/EmbeddedResources.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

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

    registerEmbeddedResources();
    certificates += certificatesOfResource(QStringLiteral(":/files/godaddy.crt"));
    certificates += certificatesOfResource(QStringLiteral(":/files/comodo.crt"));
    configuration.setCaCertificates(certificates);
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
    configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void setPeerVerifyForHttps(QNetworkRequest& request)
{
    if (request.url().scheme() != QLatin1String("https"))
        return;
    QSslConfiguration configuration = request.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(configuration);
}
