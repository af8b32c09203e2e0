#pragma once

#include "core/framework/CancelSignal.h"
#include "core/network/NetOptions.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QHttpMultiPart;

// Blocking HTTP(S) calls: each runs one request on the calling thread, waiting in a local event
// loop, and writes *error only when something failed (callers pass an empty text). timeout is
// the inactivity period in milliseconds. A cancel signal aborts the running request.

// The "Location" of a 301 or 302 reply to a GET of url, else empty.
QString httpRedirectLocation(const QString& url, const NetHttpOptions& options, QString* error,
                             const CancelSignal& cancel);
// GET with the options; follows one redirect (to http or https, never from https to http)
// without the options' credentials or headers when followRedirects is set.
QByteArray httpGet(const QUrl& url, QString* error, const NetHttpOptions& options, int timeout,
                   const CancelSignal& cancel, bool followRedirects);
// GET of the request as given; a status-200 Content-Type must match contentTypePattern;
// user and password answer authentication challenges.
QByteArray httpRequestChecked(const QNetworkRequest& request, QString* error, int timeout,
                              const QString& contentTypePattern, const QString& user,
                              const QString& password, const CancelSignal& cancel);
// POST of postData, or GET when it is empty, of the request as given.
QByteArray httpSendRequest(const QNetworkRequest& request, QString* error,
                           const QByteArray& postData, int timeout, const CancelSignal& cancel);
QByteArray httpGetChecked(const QUrl& url, QString* error, int timeout,
                          const QString& contentTypePattern);
// With a Basic "Authorization" header sent up front.
QByteArray httpGetBasicAuth(const QUrl& url, QString* error, const QString& user,
                            const QString& password, int timeout, const QString& contentTypePattern);
// With user and password given only when the server asks.
QByteArray httpGetWithCredentials(const QUrl& url, QString* error, const QString& user,
                                  const QString& password, int timeout,
                                  const QString& contentTypePattern);
// POST of the multipart object (which then belongs to the reply), else GET; the body only when
// the Content-Type equals expectedContentType exactly.
QByteArray httpRequestExpectingType(const QUrl& url, QString* error,
                                    const QString& expectedContentType, int timeout,
                                    QHttpMultiPart* multiPart, const CancelSignal& cancel);
// JSON replies ("application/json" exactly), parsed; Basic authorisation sent up front.
QVariant httpJsonBasicAuth(const QUrl& url, QString* error, const QString& user,
                           const QString& password, int timeout, QHttpMultiPart* multiPart,
                           const CancelSignal& cancel);
// JSON replies with user and password given when the server asks.
QVariant httpJson(const QUrl& url, QString* error, const QString& user, const QString& password,
                  int timeout);

using HttpCallback = std::function<void(QByteArray data, QString error)>;
// Returns at once; callback runs once on this thread's event loop with (body, "") or ("", error).
void httpGetAsync(const QUrl& url, const QString& contentTypePattern, const HttpCallback& callback,
                  int timeout, const CancelSignal& cancel);

// The text set when a redirect was not followed and nothing else went wrong.
QString redirectNotFollowedText();
