#include "core/network/UserAgentStore.h"

#include <QReadLocker>
#include <QWriteLocker>

UserAgentStore* userAgentStore()
{
    static UserAgentStore store;
    return &store;
}

void setUserAgentPair(const QByteArray& agent, const QByteArray& companion)
{
    UserAgentStore* store = userAgentStore();
    QWriteLocker locker(&store->lock);
    store->userAgent = agent;
    store->companion = companion;
}

QByteArray userAgent()
{
    UserAgentStore* store = userAgentStore();
    QReadLocker locker(&store->lock);
    return store->userAgent;
}

QByteArray httpClientTag()
{
    UserAgentStore* store = userAgentStore();
    QReadLocker locker(&store->lock);
    return store->companion;
}
