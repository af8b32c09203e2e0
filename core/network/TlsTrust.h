#pragma once

#include <QNetworkRequest>
#include <QString>

// Builds the process-wide default trust list: Qt's default CA list (the system list when that is
// empty), the embedded CA bundles, then every *.pem file in <directory>/TrustedCAs.
// An empty directory adds no folder. Meant to run once at start-up.
void setupCaCertificates(const QString& directory);

// An "https" request must then present a peer certificate that chains to the trusted list.
void setPeerVerifyForHttps(QNetworkRequest& request);
