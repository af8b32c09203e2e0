/*
 * Runs HTTP requests through a DownloadWorker and turns its outcome into a body, a parsed JSON
 * value or an error text. The blocking calls set up a worker, start it and spin a local event loop
 * until it reports completion; httpGetAsync returns after starting it and delivers the result
 * through a callback. What the worker needs must be set before it starts, and its result fields
 * are read only after completion. Nothing here clears *error on success, so a caller that wants to
 * tell success from failure has to pass in an empty string.
 */
#include "core/network/HttpCalls.h"

#include "core/network/DownloadWorker.h"
#include "core/network/JsonBridge.h"
#include "core/network/ReplyText.h"
#include "core/network/RequestAuthentication.h"
#include "core/network/TlsTrust.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QSharedPointer>

QString redirectNotFollowedText()
{
    return QStringLiteral("Redirect detected, but not followed");
}

namespace {

// Waits for the worker's finished signal (which may have come already) in a local loop.
class FinishWait {
public:
    explicit FinishWait(DownloadWorker* worker, const CancelSignal& cancel)
    {
        QObject::connect(worker, &DownloadWorker::completed, &loop, [this] {
            done = true;
            loop.quit();
        });
        // A cancel does not end the wait by itself: it goes to the worker, and the loop still ends
        // only through completed.
        cancel.connectTo(worker, SLOT(abort()));
    }
    void wait(QEventLoop::ProcessEventsFlags flags)
    {
        // When completed came first, its quit() hit a loop that was not running and had no effect,
        // so entering the loop now could block for good.
        if (!done)
            loop.exec(flags);
    }

private:
    QEventLoop loop;
    bool done = false;
};

// The worker's error, or for a redirect that nobody followed the text saying so: its small
// page is not the resource that was asked for.
QString failureText(const DownloadWorker& worker)
{
    if (!worker.errMsg.isEmpty())
        return worker.errMsg;
    // Tested second, so that the worker's own message wins over the general redirect text.
    if (isRedirectStatus(worker.statusCode))
        return redirectNotFollowedText();
    return QString();
}

void copyError(const DownloadWorker& worker, QString* error)
{
    const QString failure = failureText(worker);
    if (!failure.isEmpty())
        *error = failure;
}

// Runs a prepared request (peer verification already applied where the call wants it).
void runRequest(DownloadWorker& worker, const QNetworkRequest& request, int timeout,
                const CancelSignal& cancel, const QByteArray& postData, QHttpMultiPart* multiPart)
{
    // Connected before start(), so that a completion during start() is recorded as well.
    FinishWait wait(&worker, cancel);
    worker.start(request, timeout, postData, false, multiPart);
    // Timers and network events are still handled here, but user input is held back until the call
    // is over. requestAndWait lets input through, so its callers can be re-entered from the user
    // interface.
    wait.wait(QEventLoop::ExcludeUserInputEvents);
}

QNetworkRequest verifiedRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    setPeerVerifyForHttps(request);
    return request;
}

QString unexpectedContentText(const DownloadWorker& worker)
{
    const QByteArray head = replyTextHead(worker.body);
    // Binary content is cut at its first NUL: a head of "GIF", NUL, "x" is shown as "GIF". Without
    // a NUL the index is -1 and the whole head is used.
    const int zero = head.indexOf('\0');
    const QString text = QString::fromLocal8Bit(zero < 0 ? head : head.left(zero));
    // Both texts go in with one arg() call. With chained calls, a "%2" inside the server's content
    // type would be replaced by the body text too.
    return QStringLiteral("Received unexpected %1 content:\n\n%2")
        .arg(messageTextFromReply(worker.contentType), messageTextFromReply(text));
}

QVariant jsonResult(const DownloadWorker& worker, QString* error)
{
    // Failure is checked before the type, so the JSON body of a failed request is not parsed; the
    // caller gets an invalid QVariant and the error text.
    const QString failure = failureText(worker);
    if (!failure.isEmpty()) {
        *error = failure;
        return QVariant();
    }
    // The whole string must match, case included: "application/problem+json" ends up in the error
    // text below.
    if (worker.contentType == QLatin1String("application/json"))
        return parseJson(worker.body, error);
    *error = unexpectedContentText(worker);
    return QVariant();
}

// A redirect is followed only to http or https, and never from https down to http.
bool redirectAllowed(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // From https, a target on https passes and one on http does not; from http, both pass.
    return !(from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"));
}

} // namespace

void DownloadWorker::requestAndWait(const QUrl& url, const NetHttpOptions& options,
                                    const CancelSignal& cancel, const QByteArray& postData,
                                    bool headRequest, int timeout)
{
    FinishWait wait(this, cancel);
    startWithOptions(QNetworkRequest(url), options, timeout, postData, headRequest);
    wait.wait(QEventLoop::AllEvents);
}

QString httpRedirectLocation(const QString& url, const NetHttpOptions& options, QString* error,
                             const CancelSignal& cancel)
{
    DownloadWorker worker;
    worker.requestAndWait(QUrl(url, QUrl::TolerantMode), options, cancel, QByteArray(), false, 10000);
    if (!worker.errMsg.isEmpty())
        *error = worker.errMsg;
    // Handed over as the worker holds it, not resolved against the URL as httpGet does. A redirect
    // is the expected result here, so it sets no error.
    return worker.redirectUrl;
}

QByteArray httpGet(const QUrl& url, QString* error, const NetHttpOptions& options, int timeout,
                   const CancelSignal& cancel, bool followRedirects)
{
    DownloadWorker worker;
    worker.requestAndWait(url, options, cancel, QByteArray(), false, timeout);
    // At most one redirect is followed: the nested call passes false, so a second redirect is
    // reported as not followed.
    if (followRedirects && worker.errMsg.isEmpty() && !worker.redirectUrl.isEmpty()) {
        // A relative Location names a place on the server that was asked.
        const QUrl target =
            worker.requestUrl.resolved(QUrl(worker.redirectUrl, QUrl::TolerantMode));
        // The second request uses default options, so whatever the caller's options hold is not
        // passed on to the target. A target that is turned down falls through to copyError.
        if (redirectAllowed(worker.requestUrl, target))
            return httpGet(target, error, NetHttpOptions(), timeout, cancel, false);
    }
    copyError(worker, error);
    // The body is returned even when an error was set, so callers must test *error and not whether
    // the body is empty.
    return worker.body;
}

QByteArray httpRequestChecked(const QNetworkRequest& request, QString* error, int timeout,
                              const QString& contentTypePattern, const QString& user,
                              const QString& password, const CancelSignal& cancel)
{
    DownloadWorker worker;
    worker.contentTypePattern = contentTypePattern;
    // These go to the worker and not into the request's headers; httpGetBasicAuth instead puts the
    // login into the request itself and leaves both empty.
    worker.challengeUser = user.toUtf8();
    worker.challengePassword = password.toUtf8();
    runRequest(worker, request, timeout, cancel, QByteArray(), nullptr);
    copyError(worker, error);
    return worker.body;
}

QByteArray httpSendRequest(const QNetworkRequest& request, QString* error,
                           const QByteArray& postData, int timeout, const CancelSignal& cancel)
{
    DownloadWorker worker;
    // The request goes out as the caller prepared it; peer verification is not applied here.
    runRequest(worker, request, timeout, cancel, postData, nullptr);
    copyError(worker, error);
    return worker.body;
}

QByteArray httpGetChecked(const QUrl& url, QString* error, int timeout,
                          const QString& contentTypePattern)
{
    return httpRequestChecked(verifiedRequest(url), error, timeout, contentTypePattern, QString(),
                              QString(), CancelSignal());
}

QByteArray httpGetBasicAuth(const QUrl& url, QString* error, const QString& user,
                            const QString& password, int timeout, const QString& contentTypePattern)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", basicAuthorization(user, password));
    setPeerVerifyForHttps(request);
    return httpRequestChecked(request, error, timeout, contentTypePattern, QString(), QString(),
                              CancelSignal());
}

QByteArray httpGetWithCredentials(const QUrl& url, QString* error, const QString& user,
                                  const QString& password, int timeout,
                                  const QString& contentTypePattern)
{
    return httpRequestChecked(verifiedRequest(url), error, timeout, contentTypePattern, user,
                              password, CancelSignal());
}

QByteArray httpRequestExpectingType(const QUrl& url, QString* error,
                                    const QString& expectedContentType, int timeout,
                                    QHttpMultiPart* multiPart, const CancelSignal& cancel)
{
    DownloadWorker worker;
    runRequest(worker, verifiedRequest(url), timeout, cancel, QByteArray(), multiPart);
    const QString failure = failureText(worker);
    if (!failure.isEmpty()) {
        *error = failure;
        return QByteArray();
    }
    // An exact match, case included. On a mismatch the start of the body goes into the error text
    // and the caller gets an empty array.
    if (worker.contentType == expectedContentType)
        return worker.body;
    *error = unexpectedContentText(worker);
    return QByteArray();
}

QVariant httpJsonBasicAuth(const QUrl& url, QString* error, const QString& user,
                           const QString& password, int timeout, QHttpMultiPart* multiPart,
                           const CancelSignal& cancel)
{
    // With deleteLater the worker outlives the last pointer until an event loop runs again, so it
    // is not destroyed on the way out of this function.
    QSharedPointer<DownloadWorker> worker(new DownloadWorker, &QObject::deleteLater);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", basicAuthorization(user, password));
    request.setRawHeader("Accept", "application/json");
    setPeerVerifyForHttps(request);
    runRequest(*worker, request, timeout, cancel, QByteArray(), multiPart);
    return jsonResult(*worker, error);
}

QVariant httpJson(const QUrl& url, QString* error, const QString& user, const QString& password,
                  int timeout)
{
    DownloadWorker worker;
    worker.challengeUser = user.toUtf8();
    worker.challengePassword = password.toUtf8();
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    setPeerVerifyForHttps(request);
    runRequest(worker, request, timeout, CancelSignal(), QByteArray(), nullptr);
    return jsonResult(worker, error);
}

void httpGetAsync(const QUrl& url, const QString& contentTypePattern, const HttpCallback& callback,
                  int timeout, const CancelSignal& cancel)
{
    // Released after the callback; deferred so the worker is not deleted inside its own signal.
    QSharedPointer<DownloadWorker> worker(new DownloadWorker, &QObject::deleteLater);
    worker->contentTypePattern = contentTypePattern;
    cancel.connectTo(worker.data(), SLOT(abort()));
    // The lambda needs the handle that connect() returns only after the lambda was built, so both
    // share a heap slot that is filled in afterwards.
    QSharedPointer<QMetaObject::Connection> connection(new QMetaObject::Connection);
    *connection = QObject::connect(
        worker.data(), &DownloadWorker::completed, worker.data(),
        [callback, worker, connection] {
            if (callback) {
                // Unlike httpGet, a failure delivers an empty body along with its text.
                const QString failure = failureText(*worker);
                if (!failure.isEmpty())
                    callback(QByteArray(), failure);
                else
                    callback(worker->body, QString());
            }
            // The connection owns the lambda, and the lambda owns the worker and this handle.
            // Disconnecting breaks that cycle; without it the worker would never be released. It
            // is done even when there is no callback.
            QObject::disconnect(*connection);
        },
        Qt::DirectConnection);
    // Started last, so that a completion during start() still reaches the lambda; the callback
    // then runs before this function returns.
    worker->start(verifiedRequest(url), timeout);
}
