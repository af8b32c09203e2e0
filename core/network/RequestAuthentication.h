#pragma once

#include <QByteArray>
#include <QString>

class NetHttpOptions;

// Value of a Basic "Authorization" header.
QByteArray basicAuthorization(const QString& user, const QString& password);

// Pre-signed form of an S3 object URL with the options' access key id and secret key.
QString s3PresignedUrl(const QString& url, const NetHttpOptions& options, int expiresSeconds,
                       bool headRequest);
