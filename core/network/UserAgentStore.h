#pragma once

#include <QByteArray>

#include <shared_mutex>

// The user agent every request announces, with a companion value kept beside it.
struct UserAgentStore {
    // A std lock, whose order ThreadSanitizer sees (Qt's locks wait inside Qt, where it cannot).
    std::shared_mutex lock;
    QByteArray companion;
    QByteArray userAgent;
};

UserAgentStore* userAgentStore();
// Both values change together under the write lock.
void setUserAgentPair(const QByteArray& userAgent, const QByteArray& companion);
QByteArray userAgent();
QByteArray httpClientTag();
