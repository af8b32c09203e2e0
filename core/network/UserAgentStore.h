#pragma once

#include <QByteArray>
#include <QReadWriteLock>

// The user agent every request announces, with a companion value kept beside it.
struct UserAgentStore {
    QReadWriteLock lock;
    QByteArray companion;
    QByteArray userAgent;
};

UserAgentStore* userAgentStore();
// Both values change together under the write lock.
void setUserAgentPair(const QByteArray& userAgent, const QByteArray& companion);
QByteArray userAgent();
QByteArray httpClientTag();
