#include "core/network/DownloadWorker.h"

#include "core/network/BodyLimit.h"
#include "core/network/NetworkManagerStorage.h"
#include "core/network/ReplyText.h"
#include "core/network/TlsTrust.h"
#include "core/network/UserAgentStore.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QMetaMethod>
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

// Qt's reply buffer is bounded once the reader falls behind: when one readyRead finds this much
// (Qt signals once for all the chunks queued meanwhile), or when past the head of a body it has
// caught up with the prefault (and so takes page faults itself, slower than the network).
constexpr qint64 backlogBytes = qint64(16) << 20;
constexpr qint64 unboundedHeadBytes = qint64(32) << 20;
constexpr qint64 boundedReplyBufferBytes = qint64(4) << 20;

// A CR or LF would end the header line and start another; a NUL cuts it short.
bool breaksHeaderLine(const QByteArray& bytes)
{
    return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

// A header that cannot be sent as it is, for the refusal text; empty when all can.
QString unsendableHeaderText(const QNetworkRequest& request)
{
    for (const QByteArray& name : request.rawHeaderList()) {
        if (breaksHeaderLine(name))
            return QStringLiteral("A request header name holds a line break or NUL character; the "
                                  "request was not sent.");
        if (breaksHeaderLine(request.rawHeader(name)))
            return QStringLiteral("The request header %1 holds a line break or NUL character; the "
                                  "request was not sent.")
                .arg(QString::fromLatin1(name));
    }
    return QString();
}

// Only http and https go out: Qt's own ftp: and file: handlers would take any other URL, and a
// line break in an ftp: URL reaches that server as commands. Qt sends a URL it finds invalid
// (a port past 65535) to port 80, and one without a host nowhere it can name.
QString refusedUrlText(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = messageTextFromReply(url.host());
    QString refusal;
    if (!url.isValid())
        refusal = QStringLiteral("The URL is not valid (%1)").arg(urlProblemText(url));
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        refusal = QStringLiteral("The URL scheme \"%1\" is not http or https")
                      .arg(messageTextFromReply(scheme));
    else if (host.isEmpty())
        refusal = QStringLiteral("The URL names no host");
    else if (url.port() == 0)
        refusal = QStringLiteral("The URL for %1 names port 0").arg(host);
    return refusal.isEmpty() ? refusal : refusal + QStringLiteral("; the request was not sent.");
}

// Compressed bodies are read this much at a time before they are unpacked.
constexpr qint64 packedPieceBytes = qint64(1) << 20;
// One unpacking step between two turns of the event loop: at most this many parts of at most
// unpackPartBytes, and no new part once unpackStepMs have passed.
constexpr qint64 unpackPartBytes = qint64(64) << 10;
constexpr int unpackStepParts = 16;
constexpr qint64 unpackStepMs = 4;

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

bool isRedirectStatus(int statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
           statusCode == 308;
}

DownloadWorker::DownloadWorker(QObject* parent) : QObject(parent), watchdog(new QTimer(this))
{
    watchdog->setSingleShot(false);
    connect(watchdog, &QTimer::timeout, this, &DownloadWorker::timedOut);
}

QString DownloadWorker::errorString() const
{
    if (sslReasonsInError)
        return errMsg;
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
    QString refusal = refusedUrlText(requestUrl);
    if (refusal.isEmpty())
        refusal = unsendableHeaderText(request);
    if (!refusal.isEmpty()) {
        refuseUnsent(refusal);
        delete postMultiPartData;
        return;
    }
    // Asked for here, as Qt would, so that Qt leaves the unpacking to readEncoded, which counts
    // every unpacked byte against the limit and checks that the stream is whole.
    decoder.reset();
    discardsBody = false;
    finishesAfterUnpacking = false;
    canceledWhileUnpacking = false;
    unpacksReplies = !request.hasRawHeader("Accept-Encoding");
    if (unpacksReplies)
        request.setRawHeader("Accept-Encoding", "gzip, deflate");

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
    bytesReceived = 0;
    expectedBodyBytes = -1;
    // Qt's reply buffer starts bounded. Unbounded, Qt's network thread queues all it reads for
    // this thread and holds readyRead back while more is queued, so a body that comes at full
    // speed reaches this worker (its memory limit, its watchdog) only when the sender pauses;
    // and a bound set once that has begun comes too late. The bound is lifted when the headers
    // announce a length that was found to fit (headersChanged).
    reply->setReadBufferSize(boundedReplyBufferBytes);
    replyBufferBounded = true;

    connect(reply, &QNetworkReply::readyRead, this, &DownloadWorker::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &DownloadWorker::replyFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadWorker::replyFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadWorker::headersChanged);
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadWorker::sslErrors);
    connect(manager, &QNetworkAccessManager::authenticationRequired, this,
            &DownloadWorker::authenticate, Qt::UniqueConnection);

    watchdog->start(timeout);
    lastBytesReceived = 0;
}

void DownloadWorker::refuseUnsent(const QString& message)
{
    errMsg = message;
    statusCode = -1;
    // Later, as for a request that was sent: callers connect to finished after start().
    QMetaObject::invokeMethod(this, [this] { emitFinished(); }, Qt::QueuedConnection);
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
    if (bytesReceived == lastBytesReceived) {
        cancelRequest();
        return;
    }
    lastBytesReceived = bytesReceived;
}

bool DownloadWorker::appendToBody(const char* data, qint64 count)
{
    const int start = body.size();
    if (!growBodyBy(count))
        return false;
    memcpy(body.data() + start, data, size_t(count));
    return true;
}

void DownloadWorker::failUnpacking(const QString& reason)
{
    // An error reply keeps its status in the text: it says more than the page that broke.
    const QString status = statusCode >= 400 && statusCode < 600 && reply
        ? QStringLiteral(" (%1)").arg(statusText(reply))
        : QString();
    errMsg = QStringLiteral("The reply from %1%2 could not be read: %3").arg(safeUrlText(), status, reason);
    prefaulter.stop();
    body = QByteArray();
    // Qt fails an error reply itself at its end, perhaps already queued: aborted as well, it
    // would be failed twice. Its rest is read and dropped instead.
    if (!status.isEmpty())
        discardsBody = true;
    else if (reply && reply->isRunning())
        reply->abort();
}

void DownloadWorker::readEncoded()
{
    // One bounded step per call, then back to the event loop: 1 MiB of packed bytes may unpack
    // to a gigabyte, and a cancel, the watchdog and the other transfers of this thread get their
    // turn between steps. The next packed piece is read only once the last one is used up.
    if (!reply || !reply->isOpen() || !errMsg.isEmpty() || discardsBody || canceledWhileUnpacking ||
        reply->error() == QNetworkReply::OperationCanceledError)
        return;
    if (!decoder->hasPendingWork()) {
        const qint64 available = qMin(reply->bytesAvailable(), packedPieceBytes);
        if (available < 1)
            return;
        QByteArray packed(int(available), Qt::Uninitialized);
        const qint64 count = reply->read(packed.data(), available);
        if (count < 1)
            return;
        packed.resize(int(count));
        bytesReceived += count;
        decoder->push(packed);
    }
    // A step ends after 1 MiB of unpacked bytes or a few milliseconds, whichever comes first,
    // so that the event loop turns often on a slow or busy machine too.
    QElapsedTimer stepTime;
    stepTime.start();
    QString reason;
    bool ok = true;
    for (int part = 0; ok && part < unpackStepParts && decoder->hasPendingWork() &&
                       (part == 0 || stepTime.elapsed() < unpackStepMs);
         ++part) {
        ok = decoder->unpack(unpackPartBytes, [this](const char* data, qint64 size) {
            return takeUnpacked(data, size);
        }, &reason);
    }
    // else the limit was passed, and said so, or an error page was quoted in full
    if (!ok && errMsg.isEmpty() && !discardsBody)
        failUnpacking(reason);
    if (unpackingLeft())
        queueUnpacking();
}

bool DownloadWorker::unpackingLeft() const
{
    return reply && reply->isOpen() && decoder && errMsg.isEmpty() && !discardsBody && !canceledWhileUnpacking &&
        reply->error() != QNetworkReply::OperationCanceledError &&
        (decoder->hasPendingWork() || reply->bytesAvailable() > 0);
}

void DownloadWorker::queueUnpacking()
{
    if (unpackingQueued)
        return;
    unpackingQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        unpackingQueued = false;
        readEncoded();
        if (reply && finishesAfterUnpacking && !unpackingLeft())
            replyFinished();
    }, Qt::QueuedConnection);
}

bool DownloadWorker::takeUnpacked(const char* data, qint64 size)
{
    // An error page reaches the caller only through the head its message quotes: unpacking
    // stops there, the rest is dropped, and the status stays in the message.
    if (statusCode < 400)
        return appendToBody(data, size);
    const qint64 room = qMax<qint64>(0, maxReplyTextHeadBytes - body.size());
    if (!appendToBody(data, qMin(size, room)))
        return false;
    if (size < room)
        return true;
    discardsBody = true;
    return false;
}

bool DownloadWorker::growBodyBy(qint64 count)
{
    const qint64 needed = body.size() + count;
    if (needed > maxBodyBytesInMemory()) {
        failTooLarge(0);
        return false;
    }
    const bool pastHeadStart = expectedBodyBytes > body.capacity() &&
        announcedBodyRoom(needed, expectedBodyBytes, body.capacity()) > body.capacity();
    if ((needed > body.capacity() || pastHeadStart) && !reserveFor(needed))
        return false;
    body.resize(int(needed));
    return true;
}

bool DownloadWorker::reserveFor(qint64 needed)
{
    if (needed > expectedBodyBytes)
        expectedBodyBytes = -1; // more than announced (unpacked): grows as without a length
    if (expectedBodyBytes < 0) {
        if (!resizeTransferBuffer(&body, needed)) { // grows geometrically
            failOutOfMemory(needed);
            return false;
        }
        return true;
    }
    // A server may announce any length and send little: a head start first, then the
    // announced length (one move of the head); pages follow the bytes (prefaulter).
    const qint64 room = announcedBodyRoom(needed, expectedBodyBytes, body.capacity());
    if (room <= body.capacity())
        return true;
    prefaulter.stop(); // the body may move
    if (!reserveTransferBuffer(&body, room)) {
        failOutOfMemory(room);
        return false;
    }
    adviseHugePages(body.data(), body.capacity());
    // Fresh memory costs a fault per page at first touch, on virtual machines more than the
    // copy into it; other threads take those faults a bounded way ahead of the reads.
    prefaultFrom = body.size();
    prefaulter.start(body.data() + prefaultFrom, body.capacity() - prefaultFrom, prefaultWindowBytes);
    return true;
}

void DownloadWorker::readAvailable()
{
    if (discardsBody) {
        while (reply && reply->isOpen() && reply->bytesAvailable() > 0)
            bytesReceived += qMax<qint64>(reply->skip(reply->bytesAvailable()), 0);
        // A page to drop has no business being long; one that goes on is cut off (then Qt has
        // not failed the reply yet), its status kept in the message.
        if (reply && bytesReceived > backlogBytes && reply->isRunning()) {
            if (errMsg.isEmpty() && statusCode >= 400 && statusCode < 600)
                errMsg = statusErrorText(reply);
            reply->abort();
        }
        return;
    }
    if (decoder) {
        readEncoded();
        return;
    }
    // Straight into the body's own storage (reserved from Content-Length where it was given):
    // no chunk copies, and the reply's buffer is emptied at every signal.
    while (reply && reply->isOpen()) {
        const qint64 available = reply->bytesAvailable();
        if (available < 1)
            return;
        const int start = body.size();
        const bool behind = available > backlogBytes ||
            (start + available > unboundedHeadBytes &&
             start + available - prefaultFrom > prefaulter.readyBytes());
        if (behind && !replyBufferBounded) {
            reply->setReadBufferSize(boundedReplyBufferBytes);
            replyBufferBounded = true;
        }
        if (!growBodyBy(available))
            return;
        const qint64 count = reply->read(body.data() + start, available);
        body.resize(start + int(qMax<qint64>(count, 0)));
        if (count < 1)
            return;
        bytesReceived += count;
        prefaulter.allowUpTo(body.size() - prefaultFrom + prefaultWindowBytes);
    }
}

void DownloadWorker::failTooLarge(qint64 announced)
{
    failWith(bodyTooLargeText(safeUrlText(), announced));
}

void DownloadWorker::failOutOfMemory(qint64 bytes)
{
    failWith(outOfMemoryText(safeUrlText(), bytes));
}

void DownloadWorker::failWith(const QString& message)
{
    errMsg = message;
    prefaulter.stop();
    body = QByteArray(); // frees what was held
    if (reply && reply->isRunning())
        reply->abort();
}

QString DownloadWorker::safeUrlText() const
{
    QUrl::FormattingOptions keep = QUrl::RemoveUserInfo;
    if (hideQueryInErrors)
        keep |= QUrl::RemoveQuery;
    return withoutCredentialParameters(requestUrl.toString(keep));
}

QString DownloadWorker::statusText(QNetworkReply* done) const
{
    const QString reason = messageTextFromReply(
        done->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()).trimmed();
    const QString status = QStringLiteral("HTTP %1").arg(statusCode);
    return reason.isEmpty() ? status : status + QLatin1Char(' ') + reason;
}

QString DownloadWorker::statusErrorText(QNetworkReply* done) const
{
    const QString status = statusText(done);
    QString text;
    if (statusCode == 400 || statusCode == 500)
        text = messageTextFromReply(textUpToZero(replyTextHead(body)));
    else if (done->error() != QNetworkReply::NoError)
        text = withoutUrlSecrets(done->errorString(), requestUrl, hideQueryInErrors);
    return text.isEmpty() ? status : text + QStringLiteral(" (") + status + QLatin1Char(')');
}

void DownloadWorker::replyFinished()
{
    // Connected to both errorOccurred and finished: a failing reply comes here twice.
    if (!reply)
        return;
    readAvailable();
    if (!reply)
        return;
    QNetworkReply* done = reply;
    statusCode = statusOf(done);
    // The reply may end while its packed body waits in its buffer: the worker ends once that
    // is unpacked too, in steps (readEncoded), so that a cancel still acts meanwhile.
    const bool canceled =
        canceledWhileUnpacking || done->error() == QNetworkReply::OperationCanceledError;
    const bool bodyCounts = done->error() == QNetworkReply::NoError || statusCode >= 400;
    if (!canceled && bodyCounts && unpackingLeft()) {
        finishesAfterUnpacking = true;
        queueUnpacking();
        return;
    }
    prefaulter.stop();
    if (decoder && !canceled && errMsg.isEmpty() && done->error() == QNetworkReply::NoError &&
        bytesReceived > 0 && !decoder->complete())
        failUnpacking(QStringLiteral("the compressed body ended before the end of its stream."));

    if (canceled) {
        // Time-out, cancel, failed header check or an oversized body: nothing of it is kept.
        body = QByteArray();
        if (errMsg.isEmpty())
            errMsg = timedOutOrCanceledText();
    } else if (!errMsg.isEmpty()) {
        body = QByteArray(); // the body grew past what memory can hold
    } else if (statusCode >= 400 && statusCode < 600) {
        errMsg = statusErrorText(done);
    } else if (done->error() != QNetworkReply::NoError) {
        body = QByteArray(); // a broken or cut reply is not the resource
        errMsg = withoutUrlSecrets(done->errorString(), requestUrl, hideQueryInErrors);
        if (done->error() == QNetworkReply::SslHandshakeFailedError && sslMessages.isEmpty()) {
            // The probe blocks this thread, so it gets a small part of the call's time-out.
            const QString reason = tlsHandshakeFailureText(
                requestUrl, done->sslConfiguration(), qBound(100, watchdog->interval() / 4, 2000));
            if (!reason.isEmpty())
                errMsg += QStringLiteral(": ") + reason;
        }
        // A refused peer certificate: the reasons follow the reply's own text.
        if (!sslMessages.isEmpty()) {
            errMsg = errorString();
            sslReasonsInError = true;
        }
    } else if (isRedirectStatus(statusCode)) {
        redirectUrl = textUpToZero(done->rawHeader("Location"));
    }

    done->disconnect(this);
    done->deleteLater();
    reply = nullptr;
    watchdog->stop();
    emitFinished();
}

void DownloadWorker::emitFinished()
{
    // Decoding the body costs twice its size again; done only for a listener of finished, and
    // only for as much as one QString can hold (a body past a gigabyte is decoded in part).
    static const QMetaMethod finishedSignal = QMetaMethod::fromSignal(&DownloadWorker::finished);
    if (isSignalConnected(finishedSignal)) {
        const int decodable = int(byteArrayMaxSize() / 2);
        const QByteArray head =
            QByteArray::fromRawData(body.constData(), qMin(body.size(), decodable));
        emit finished(textUpToZero(head), errMsg);
    }
    emit completed();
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
    // Headers may come again (an answered challenge) before the body: the last ones count.
    // A redirect's packed page is not the resource, and its caller wants only the Location:
    // it is neither unpacked nor kept.
    if (unpacksReplies && bytesReceived == 0) {
        decoder = ContentDecoder::forEncoding(reply->rawHeader("Content-Encoding"));
        discardsBody = decoder && isRedirectStatus(statusCode);
        if (discardsBody)
            decoder.reset();
    }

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

    // The bytes this reply itself will carry (not a range's total): refused before they come
    // when they cannot be held.
    bool announcedOk = false;
    const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&announcedOk);
    const bool bodyExpected = reply->operation() != QNetworkAccessManager::HeadOperation;
    if (announcedOk && announced > 0 && bodyExpected && !decoder) {
        if (announced > maxBodyBytesInMemory()) {
            failTooLarge(announced);
            return;
        }
        expectedBodyBytes = announced;
        if (!reserveFor(body.size() + 1))
            return;
    }
    // Only a length Qt keeps to (no encoding that Qt unpacks) bounds what Qt can hold; the
    // reply's buffer is then unbounded, which spares Qt's network thread and this one trading
    // wake-ups at every read (over HTTPS several per 16 KiB record), until this thread falls
    // behind (readAvailable). Chunked bodies, bodies ended by the close and encoded ones keep
    // the bound.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool framedByLength = announcedOk && (encoding.isEmpty() || encoding == "identity");
    if (framedByLength && replyBufferBounded) {
        reply->setReadBufferSize(0);
        replyBufferBounded = false;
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
    prefaulter.stop();
    body = QByteArray();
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
        // Qt has no name for some refusals of the TLS library (a short key, a SHA-1 signature).
        const QString weakness = error.error() == QSslError::UnspecifiedError
            ? weakCertificateText(certificate)
            : QString();
        sslMessages.append(QStringLiteral(" - ") +
                           (weakness.isEmpty() ? error.errorString() : weakness));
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
    cancelRequest();
}

void DownloadWorker::cancelRequest()
{
    prefaulter.stop();
    body.clear();
    if (!reply)
        return;
    if (reply->isRunning()) {
        reply->abort();
        return;
    }
    // The reply has ended, its packed body not yet unpacked: stopped here instead.
    canceledWhileUnpacking = true;
    replyFinished();
}
