#include "core/network/DownloadWorker.h"

#include "core/network/NetworkManagerStorage.h"
#include "core/network/ReplyText.h"
#include "core/network/UserAgentStore.h"

#include <QAuthenticator>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegExp>
#include <QSslCertificate>
#include <QTimer>

QString timedOutOrCanceledText()
{
    return QStringLiteral(
        "Connection timed out or was canceled. Please check your network and proxy settings.");
}

namespace {

int statusOf(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    bool ok = false;
    const int code = status.toInt(&ok);
    return status.isValid() && ok ? code : -1;
}

QString latin1UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

DownloadWorker::DownloadWorker(QObject* parent) : QObject(parent), watchdog(new QTimer(this))
{
    watchdog->setSingleShot(false);
    connect(watchdog, &QTimer::timeout, this, &DownloadWorker::timedOut);
}

QString DownloadWorker::errorString() const
{
    QString text = errMsg;
    for (const QString& line : sslMessages)
        text += QStringLiteral(" \n") + line;
    return text;
}

void DownloadWorker::start(QNetworkRequest request, int timeout, QByteArray postData,
                           bool headRequest, QHttpMultiPart* postMultiPartData)
{
    QNetworkAccessManager* manager = threadNetworkManager(networkManagerStorage());
    const QByteArray agent = userAgent();
    if (!agent.isEmpty())
        request.setRawHeader("User-Agent", agent);
    requestUrl = request.url();

    if (postMultiPartData) {
        reply = manager->post(request, postMultiPartData);
        postMultiPartData->setParent(reply);
    } else if (!postData.isEmpty()) {
        reply = manager->post(request, postData);
    } else if (headRequest) {
        reply = manager->head(request);
    } else {
        reply = manager->get(request);
    }
    statusCode = 0;
    reply->setReadBufferSize(0);

    connect(reply, &QNetworkReply::finished, this, &DownloadWorker::replyFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadWorker::replyFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadWorker::headersChanged);
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadWorker::sslErrors);
    connect(manager, &QNetworkAccessManager::authenticationRequired, this,
            &DownloadWorker::authenticate, Qt::UniqueConnection);

    watchdog->start(timeout);
    lastBytesAvailable = 0;
}

void DownloadWorker::start(QNetworkRequest request, int timeout, QByteArray postData,
                           bool headRequest)
{
    start(request, timeout, postData, headRequest, nullptr);
}

void DownloadWorker::start(QNetworkRequest request, int timeout, QByteArray postData)
{
    start(request, timeout, postData, false, nullptr);
}

void DownloadWorker::start(QNetworkRequest request, int timeout)
{
    start(request, timeout, QByteArray(), false, nullptr);
}

void DownloadWorker::timedOut()
{
    if (!reply)
        return;
    const qint64 available = reply->bytesAvailable();
    if (available == lastBytesAvailable) {
        body.clear();
        reply->abort();
        return;
    }
    lastBytesAvailable = static_cast<int>(available);
}

void DownloadWorker::replyFinished()
{
    // Connected to both errorOccurred and finished: a failing reply comes here twice.
    if (!reply)
        return;
    QNetworkReply* done = reply;
    body.clear();
    if (done->isOpen()) {
        char chunk[1024];
        for (;;) {
            const qint64 count = done->read(chunk, sizeof chunk);
            if (count < 1)
                break;
            body.append(chunk, static_cast<int>(count));
        }
    }
    statusCode = statusOf(done);

    if (done->error() != QNetworkReply::NoError) {
        if (done->error() == QNetworkReply::OperationCanceledError) {
            if (errMsg.isEmpty())
                errMsg = timedOutOrCanceledText();
        } else if (statusCode == 400 || statusCode == 500) {
            errMsg = messageTextFromReply(textUpToZero(body));
        } else {
            errMsg = withoutUrlSecrets(done->errorString(), requestUrl, hideQueryInErrors);
        }
    } else if (statusCode == 301 || statusCode == 302) {
        redirectUrl = textUpToZero(done->rawHeader("Location"));
    }

    done->disconnect(this);
    done->deleteLater();
    reply = nullptr;
    watchdog->stop();
    emit finished(textUpToZero(body), errMsg);
}

void DownloadWorker::headersChanged()
{
    if (!reply)
        return;
    statusCode = statusOf(reply);
    contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    lastModified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    rawHeaders = reply->rawHeaderPairs();

    if (reply->hasRawHeader("Content-Range")) {
        const QByteArray range = reply->rawHeader("Content-Range");
        const int slash = range.indexOf('/');
        if (slash > 0) {
            bool ok = false;
            const qint64 total = range.mid(slash + 1).toLongLong(&ok, 10);
            if (ok)
                contentLength = total;
        }
    }

    if (statusCode != 200)
        return;
    for (const auto& required : requiredHeaders) {
        const bool present = reply->hasRawHeader(required.first);
        const bool matches =
            required.second.isEmpty() ||
            reply->rawHeader(required.first).toLower() == required.second.toLower();
        if (!present || !matches) {
            if (required.second.isEmpty())
                failHeaderCheck(QStringLiteral("Required header %1 was missing")
                                    .arg(latin1UpToZero(required.first)));
            else
                failHeaderCheck(QStringLiteral("Required header %1 was missing or not match %2")
                                    .arg(latin1UpToZero(required.first),
                                         latin1UpToZero(required.second)));
            return;
        }
    }
    if (!contentTypePattern.isEmpty()) {
        const QRegExp pattern(contentTypePattern, Qt::CaseInsensitive);
        if (!pattern.exactMatch(contentType))
            failHeaderCheck(QStringLiteral("Content-Type header did not match expected form."));
    }
}

void DownloadWorker::failHeaderCheck(const QString& message)
{
    errMsg = message;
    body.clear();
    reply->abort();
}

void DownloadWorker::sslErrors(QList<QSslError> errors)
{
    QByteArray previousSerial;
    for (const QSslError& error : errors) {
        const QSslCertificate certificate = error.certificate();
        const QByteArray serial = certificate.isNull() ? QByteArray() : certificate.serialNumber();
        if (serial != previousSerial) {
            previousSerial = serial;
            sslMessages.append(QStringLiteral("Certificate: %1 [%2]")
                                   .arg(certificate.issuerDisplayName(), QString::fromUtf8(serial)));
        }
        sslMessages.append(QStringLiteral(" - ") + error.errorString());
    }
}

void DownloadWorker::authenticate(QNetworkReply* challenged, QAuthenticator* authenticator)
{
    // The manager asks every worker of the thread; only the owner of the reply answers.
    if (!reply || challenged != reply)
        return;
    if (!challengeUser.isEmpty())
        authenticator->setUser(textUpToZero(challengeUser));
    if (!challengePassword.isEmpty())
        authenticator->setPassword(textUpToZero(challengePassword));
}

void DownloadWorker::abort()
{
    body.clear();
    if (reply)
        reply->abort();
}
