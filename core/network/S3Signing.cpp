/*
 * Signs S3 requests with HMAC-SHA1, either in the URL query or for an Authorization header. A
 * presigned URL starts by splitting the given URL into bucket and key, then computes an expiry
 * time, signs a canonical text and builds a new URL on the configured endpoint. The endpoint host
 * and the default lifetime are process-wide settings behind a reader-writer lock.
 */
#include "core/network/S3Signing.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <mutex>
#include <shared_mutex>

namespace {

struct S3Settings {
    // Guards both fields below. Getters copy the value out while holding it, so no reference
    // escapes the lock.
    std::shared_mutex lock;
    QString endpointHost = QStringLiteral("s3.amazonaws.com");
    int expirySeconds = 604800; // seven days, the longest the service accepts
};

S3Settings& settings()
{
    static S3Settings instance;
    return instance;
}

// Slashes stay as path separators, the rest is percent-encoded: "a b/c+d" becomes "a%20b/c%2Bd".
// The signed text and the URL must both use this form, or the signatures would not match.
QByteArray encodedKey(const QString& key)
{
    return QUrl::toPercentEncoding(key, QByteArray("/"));
}

// Bucket "b" gives "b.s3.amazonaws.com" with the default endpoint; an empty bucket gives the
// endpoint alone. It takes the settings lock, so the caller must not hold it.
QByteArray hostPart(const QString& bucket)
{
    QByteArray host;
    if (!bucket.isEmpty())
        host = bucket.toUtf8() + '.';
    return host + s3EndpointHost().toUtf8();
}

} // namespace

QByteArray hmacSha1Base64(const QByteArray& data, const QByteArray& key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), key.size(),
         reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()),
         digest, &length);
    // SHA-1 yields 20 bytes, which become 28 Base64 characters. The length is passed explicitly
    // because the digest may contain zero bytes.
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toBase64();
}

QByteArray s3CanonicalResource(const QString& bucket, const QString& key)
{
    QByteArray resource;
    if (!bucket.isEmpty())
        resource = '/' + bucket.toUtf8();
    return resource + '/' + encodedKey(key);
}

QByteArray signS3UrlAt(const QString& bucket, const QString& key, const QString& accessKeyId,
                       const QString& secretKey, quint32 expires, const QByteArray& verb,
                       const QByteArray& scheme)
{
    const QByteArray expiresText = QByteArray::number(expires);
    // The two empty lines stand for Content-MD5 and Content-Type. For a GET of key "k" in bucket
    // "b" the text is "GET", two empty lines, the expiry time and "/b/k".
    const QByteArray toSign =
        verb + "\n\n\n" + expiresText + '\n' + s3CanonicalResource(bucket, key);
    const QByteArray signature = hmacSha1Base64(toSign, secretKey.toUtf8());
    return scheme + "://" + hostPart(bucket) + '/' + encodedKey(key) +
           "?Signature=" + QUrl::toPercentEncoding(QString::fromLatin1(signature)) +
           "&Expires=" + expiresText +
           "&AWSAccessKeyId=" + QUrl::toPercentEncoding(accessKeyId);
}

QByteArray signS3Url(const QString& bucket, const QString& key, const QString& accessKeyId,
                     const QString& secretKey, int expiresSeconds, const QByteArray& verb,
                     const QByteArray& scheme)
{
    // The service expects an absolute time, not a duration: at 1700000000 a lifetime of 604800
    // gives 1700604800.
    const quint32 expires =
        static_cast<quint32>(QDateTime::currentSecsSinceEpoch() + expiresSeconds);
    return signS3UrlAt(bucket, key, accessKeyId, secretKey, expires, verb, scheme);
}

// Returns an unsigned URL; the signature goes to the authorization output. The caller must send
// the date output unchanged as x-amz-date, since it is part of the signed text. Either output
// pointer may be null.
QByteArray signS3Headers(const QString& bucket, const QString& key, const QString& accessKeyId,
                         const QString& secretKey, QByteArray* authorization, QByteArray* date,
                         const QByteArray& verb, const QByteArray& scheme)
{
    const QByteArray dateText =
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
            .toUtf8();
    // The Date line is left empty because x-amz-date takes its place.
    const QByteArray toSign = verb + "\n\n\n\nx-amz-date:" + dateText + '\n' +
                              s3CanonicalResource(bucket, key);
    const QByteArray signature = hmacSha1Base64(toSign, secretKey.toUtf8());
    if (authorization)
        *authorization = "AWS " + accessKeyId.toUtf8() + ':' + signature;
    if (date)
        *date = dateText;
    return scheme + "://" + hostPart(bucket) + '/' + encodedKey(key);
}

S3Location s3LocationOfUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString path = parsed.path(QUrl::FullyDecoded).mid(1);
    const QString host = parsed.host(QUrl::FullyDecoded);
    S3Location location;
    if (host.startsWith(QLatin1String("s3"))) {
        const int slash = path.indexOf(QLatin1Char('/'));
        // Without a slash the whole path is the bucket and the key stays empty.
        location.bucket = slash < 0 ? path : path.left(slash);
        location.key = slash < 0 ? QString() : path.mid(slash + 1);
    } else {
        const int s3 = host.indexOf(QLatin1String(".s3"));
        // A host without ".s3" is taken whole as the bucket name.
        location.bucket = s3 < 0 ? host : host.left(s3);
        location.key = path;
    }
    return location;
}

// The result is always https on the configured endpoint, and the input's own query is dropped. The
// verb is signed too, so a URL made for GET does not work for HEAD.
QString s3PresignedUrl(const QString& url, const QString& accessKeyId, const QString& secretKey,
                       int expiresSeconds, bool headRequest)
{
    const S3Location location = s3LocationOfUrl(url);
    const QByteArray signedUrl =
        signS3Url(location.bucket, location.key, accessKeyId, secretKey, expiresSeconds,
                  headRequest ? QByteArray("HEAD") : QByteArray("GET"), QByteArray("https"));
    return QString::fromUtf8(signedUrl.constData());
}

QString s3EndpointHost()
{
    std::shared_lock locker(settings().lock);
    return settings().endpointHost;
}

// Affects URLs signed from now on; those already built keep their host.
void setS3EndpointHost(const QString& host)
{
    std::unique_lock locker(settings().lock);
    settings().endpointHost = host;
}

int s3PresignedExpirySeconds()
{
    std::shared_lock locker(settings().lock);
    return settings().expirySeconds;
}

void setS3PresignedExpirySeconds(int seconds)
{
    std::unique_lock locker(settings().lock);
    settings().expirySeconds = seconds;
}
