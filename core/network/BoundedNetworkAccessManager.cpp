/*
 * Picks the reply by URL scheme: http and https requests get an HttpConnectionReply, while any
 * other scheme goes to Qt's own createRequest with the same operation, request and outgoing data.
 */
#include "core/network/BoundedNetworkAccessManager.h"

#include "core/network/HttpConnectionReply.h"

QNetworkReply* BoundedNetworkAccessManager::createRequest(Operation operation,
                                                          const QNetworkRequest& request,
                                                          QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return new HttpConnectionReply(this, operation, request, outgoingData);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}
