#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The Authorization value that answers the challenges of a server's WWW-Authenticate header
// values (each may hold several, in any order) with user and password: the strongest Digest
// offered (SHA-256 over MD5, each also as -sess, with or without qop=auth), else Basic.
// Empty when no challenge is of these kinds.
QByteArray challengeAuthorization(const QList<QByteArray>& headerValues, const QString& user,
                                  const QString& password, const QByteArray& method,
                                  const QByteArray& uri);
