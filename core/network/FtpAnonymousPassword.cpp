/*
 * Holds one program-wide string behind a read-write lock, so that several threads can read and
 * replace it.
 */
#include "core/network/FtpAnonymousPassword.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {

struct AnonymousPassword
{
    QReadWriteLock lock;
    QString value = QStringLiteral("guestuser@");
};

AnonymousPassword& setting()
{
    // Built on first use, so static initializers elsewhere can already call in.
    static AnonymousPassword instance;
    return instance;
}

} // namespace

QString ftpDefaultAnonymousPassword()
{
    AnonymousPassword& s = setting();
    QReadLocker locker(&s.lock);
    return s.value;
}

void setFtpDefaultAnonymousPassword(const QString& password)
{
    AnonymousPassword& s = setting();
    QWriteLocker locker(&s.lock);
    s.value = password;
}
