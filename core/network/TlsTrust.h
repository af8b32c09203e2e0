#pragma once

#include <QNetworkRequest>
#include <QString>

// Builds the process-wide default trust list: Qt's default CA list (the system list when that is
// empty), the embedded CA bundles, then every *.pem file in <directory>/TrustedCAs.
// An empty directory adds no folder. Meant to run once at start-up.
void setupCaCertificates(const QString& directory);

// An "https" request must then present a peer certificate that chains to the trusted list.
void setPeerVerifyForHttps(QNetworkRequest& request);

class QSslCertificate;
class QSslConfiguration;
class QUrl;

// Why the TLS library refused a certificate it gave no reason for: a public key under 2048 bits
// or a SHA-1 or MD5 signature. Empty when it is neither.
QString weakCertificateText(const QSslCertificate& certificate);

// Why a handshake with the host of url failed, learnt from one more handshake with the same
// configuration (Qt's HTTP layer reports only that it failed): a protocol version older than
// TLS 1.2 is named as such. Waits at most timeoutMs.
QString tlsHandshakeFailureText(const QUrl& url, const QSslConfiguration& configuration, int timeoutMs);
