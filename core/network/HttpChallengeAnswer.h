#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The Authorization value that answers a server's WWW-Authenticate challenges with user and
// password: Digest (MD5 or MD5-sess, with or without qop=auth) when offered, else Basic.
// Empty when no challenge is of these kinds.
QByteArray challengeAuthorization(const QList<QByteArray>& challenges, const QString& user,
                                  const QString& password, const QByteArray& method,
                                  const QByteArray& uri);
