#pragma once

#include "core/network/ContentDecoder.h"
#include "core/network/PagePrefaulter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class CancelSignal;
class NetHttpOptions;
class QAuthenticator;
class QHttpMultiPart;
class QNetworkReply;
class QTimer;

// Runs one HTTP(S) request and reports its outcome once through finished(). The result stays in
// the public fields. Lives on, and is started from, the thread whose network manager it uses.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    explicit DownloadWorker(QObject* parent = nullptr);

    QString errorString() const;

    // Applies the options' authentication and extra headers, peer verification, then start().
    void startWithOptions(QNetworkRequest request, const NetHttpOptions& options, int timeout,
                          const QByteArray& postData, bool headRequest);
    // startWithOptions() on a request for url, waiting in a local event loop until finished.
    void requestAndWait(const QUrl& url, const NetHttpOptions& options, const CancelSignal& cancel,
                        const QByteArray& postData, bool headRequest, int timeout);

    QString errMsg;
    QStringList sslMessages;
    QByteArray body;
    QString redirectUrl;
    int statusCode = 0;
    QString contentType;
    qint64 contentLength = 0;
    QDateTime lastModified;
    QList<QPair<QByteArray, QByteArray>> rawHeaders;
    QNetworkReply* reply = nullptr;
    QString contentTypePattern;
    QByteArray challengeUser;
    QByteArray challengePassword;
    QList<QPair<QByteArray, QByteArray>> requiredHeaders;
    QTimer* watchdog;
    // Body bytes read so far, and their count at the previous watchdog tick.
    qint64 bytesReceived = 0;
    qint64 lastBytesReceived = 0;
    // The body's length as the reply announced it, -1 when it did not (or sent more).
    qint64 expectedBodyBytes = -1;
    // Where the running prefault of the body's pages started.
    qint64 prefaultFrom = 0;
    // Set when errMsg already ends with sslMessages (a refused certificate).
    bool sslReasonsInError = false;
    // Set while Qt's reply buffer is bounded: from the start until a length is announced, and
    // again once the reader falls behind (readAvailable).
    bool replyBufferBounded = false;
    // The URL the request was sent to; error texts never show its password, nor its query
    // when hideQueryInErrors is set (pre-signed URLs).
    QUrl requestUrl;
    bool hideQueryInErrors = false;
    // Set when this worker asked for compressed replies (the caller did not choose an
    // Accept-Encoding): it then unpacks them itself, counting the unpacked bytes.
    bool unpacksReplies = false;
    std::unique_ptr<ContentDecoder> decoder;
    // Set for a redirect sent packed, for an error page that could not be unpacked and for the
    // rest of a packed error page past what a message quotes: the body is read and dropped.
    bool discardsBody = false;
    // Set once the reply has ended while its packed body is still being unpacked: the worker
    // finishes when the unpacking has.
    bool finishesAfterUnpacking = false;
    // Set by a cancel or time-out that came while finishesAfterUnpacking held.
    bool canceledWhileUnpacking = false;
    // Set while an unpacking step waits in the event queue.
    bool unpackingQueued = false;

signals:
    // data (the body decoded up to its first zero byte) is built only when something is
    // connected to this signal: the library's own calls wait for completed() instead.
    void finished(QString data, QString errMsg);
    // Emitted right after finished, once per request.
    void completed();

public slots:
    void start(QNetworkRequest request, int timeout, QByteArray postData, bool headRequest,
               QHttpMultiPart* postMultiPartData);
    void start(QNetworkRequest request, int timeout, QByteArray postData, bool headRequest);
    void start(QNetworkRequest request, int timeout, QByteArray postData);
    void start(QNetworkRequest request, int timeout);
    void replyFinished();
    void headersChanged();
    void sslErrors(QList<QSslError> errors);
    void timedOut();
    void authenticate(QNetworkReply* reply, QAuthenticator* authenticator);
    void abort();

private slots:
    void readAvailable();

private:
    void failHeaderCheck(const QString& message);
    void failTooLarge(qint64 announced);
    void failOutOfMemory(qint64 bytes);
    void failWith(const QString& message);
    bool growBodyBy(qint64 count);
    bool appendToBody(const char* data, qint64 count);
    void readEncoded();
    bool unpackingLeft() const;
    void queueUnpacking();
    bool takeUnpacked(const char* data, qint64 size);
    void cancelRequest();
    void failUnpacking(const QString& reason);
    bool reserveFor(qint64 needed);
    void refuseUnsent(const QString& message);
    void emitFinished();
    QString statusText(QNetworkReply* done) const;
    QString statusErrorText(QNetworkReply* done) const;
    QString safeUrlText() const;

    // Last, so that it ends before the body it fills is freed.
    PagePrefaulter prefaulter;
};

// 301, 302, 303, 307 and 308: the replies whose Location names where the resource is.
bool isRedirectStatus(int statusCode);

// The text reported for a time-out and for a cancelled request.
QString timedOutOrCanceledText();
