#pragma once

#include <QByteArray>
#include <QString>

// Amazon S3 signature version 2: pre-signed query URLs and signed request headers.

// Base64 of HMAC-SHA1 of data under key (28 characters).
QByteArray hmacSha1Base64(const QByteArray& data, const QByteArray& key);

// "/bucket/key" with the key percent-encoded (keeping "/"); no bucket part when bucket is empty.
QByteArray s3CanonicalResource(const QString& bucket, const QString& key);

// Signed URL in the query form, valid for expiresSeconds from now.
QByteArray signS3Url(const QString& bucket, const QString& key, const QString& accessKeyId,
                     const QString& secretKey, int expiresSeconds, const QByteArray& verb,
                     const QByteArray& scheme);
// The same form with the expiry given as seconds since 1970 (for reproducible signatures).
QByteArray signS3UrlAt(const QString& bucket, const QString& key, const QString& accessKeyId,
                       const QString& secretKey, quint32 expires, const QByteArray& verb,
                       const QByteArray& scheme);

// Object URL without a query; *authorization gets "AWS id:signature", *date the x-amz-date value.
QByteArray signS3Headers(const QString& bucket, const QString& key, const QString& accessKeyId,
                         const QString& secretKey, QByteArray* authorization, QByteArray* date,
                         const QByteArray& verb, const QByteArray& scheme);

// Bucket and key of an object URL, path style (host begins with "s3") or virtual-host style.
struct S3Location {
    QString bucket;
    QString key;
};
S3Location s3LocationOfUrl(const QString& url);

// Pre-signed https URL in virtual-host form on the configured endpoint.
QString s3PresignedUrl(const QString& url, const QString& accessKeyId, const QString& secretKey,
                       int expiresSeconds, bool headRequest);

// Settings of the object-storage service (process-wide, any thread).
QString s3EndpointHost();
void setS3EndpointHost(const QString& host);
// How long a pre-signed URL made for a request stays valid.
int s3PresignedExpirySeconds();
void setS3PresignedExpirySeconds(int seconds);
