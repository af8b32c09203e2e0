/*
 * Turns the caller's HTTP options into a request ready to send. Credentials go into the URL for
 * S3, into a header for Basic, or into worker members for Digest. Custom headers follow, then the
 * peer verification setup, and start() takes over last.
 */
#include "core/network/RequestAuthentication.h"

#include "core/network/DownloadWorker.h"
#include "core/network/NetOptions.h"
#include "core/network/S3Signing.h"
#include "core/network/TlsTrust.h"

#include <QNetworkRequest>
#include <QUrl>

// Joins both parts as UTF-8 before encoding: "user" and "pass" give "Basic dXNlcjpwYXNz".
QByteArray basicAuthorization(const QString& user, const QString& password)
{
    return "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
}

// Options without data still produce a signed URL, made with an empty id and secret.
QString s3PresignedUrl(const QString& url, const NetHttpOptions& options, int expiresSeconds,
                       bool headRequest)
{
    const NetHttpOptionsData* data = options.constData();
    const QString id = data ? data->username() : QString();
    const QString secret = data ? data->password() : QString();
    return s3PresignedUrl(url, id, secret, expiresSeconds, headRequest);
}

void DownloadWorker::startWithOptions(QNetworkRequest request, const NetHttpOptions& options,
                                      int timeout, const QByteArray& postData, bool headRequest)
{
    if (const NetHttpOptionsData* data = options.constData()) {
        switch (data->auth()) {
        case NetHttpOptions::AuthS3: {
            const QString presigned = s3PresignedUrl(request.url().toString(), options,
                                                     s3PresignedExpirySeconds(), headRequest);
            request.setUrl(QUrl(presigned, QUrl::TolerantMode));
            // The query now carries the signature and access key id, which must not show up in
            // error texts.
            hideQueryInErrors = true;
            break;
        }
        case NetHttpOptions::AuthDigest:
            // Nothing is added to the request here.
            challengeUser = data->username().toUtf8();
            challengePassword = data->password().toUtf8();
            break;
        case NetHttpOptions::AuthBasic:
            request.setRawHeader("Authorization", basicAuthorization(data->username(), data->password()));
            break;
        default:
            break;
        }
        // Runs after the authentication step, and setRawHeader replaces a header of the same name,
        // so an "Authorization" entry here overrides the Basic one.
        for (const QString& entry : data->httpHeaders()) {
            // Entries without a colon name no header and are skipped.
            const int colon = entry.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString name = entry.left(colon);
            const QString value = entry.mid(colon + 1);
            if (!name.isEmpty() && !value.isEmpty())
                request.setRawHeader(name.toUtf8(), value.toUtf8());
        }
    }
    // The URL is final by now; the S3 case has made it https whatever scheme came in.
    setPeerVerifyForHttps(request);
    start(request, timeout, postData, headRequest);
}
