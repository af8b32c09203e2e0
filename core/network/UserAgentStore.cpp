/*
 * Keeps one process-wide pair of byte arrays behind a reader-writer lock; readers get copies, so
 * they hold the lock only while copying.
 */
#include "core/network/UserAgentStore.h"

#include <mutex>

// C++ makes the first initialisation of a local static thread-safe.
UserAgentStore* userAgentStore()
{
    static UserAgentStore store;
    return &store;
}

void setUserAgentPair(const QByteArray& agent, const QByteArray& companion)
{
    UserAgentStore* store = userAgentStore();
    std::unique_lock locker(store->lock);
    store->userAgent = agent;
    store->companion = companion;
}

QByteArray userAgent()
{
    UserAgentStore* store = userAgentStore();
    std::shared_lock locker(store->lock);
    return store->userAgent;
}

QByteArray httpClientTag()
{
    UserAgentStore* store = userAgentStore();
    std::shared_lock locker(store->lock);
    return store->companion;
}
