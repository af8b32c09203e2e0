#pragma once

#include "core/network/QUrlInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace QtDepricated {
class QFtp;
}
class QObject;

// Who logs in and how the data connection is made, for one blocking FTP call.
struct FtpLogin
{
    QString username;
    QString password;
    bool activeMode = false;

    // An empty user name becomes "anonymous" with the default anonymous password.
    void applyAnonymousDefaults();
};

// Connects a cancel request to the given engine's abort() slot; may do nothing.
using FtpCancelHook = std::function<void(QObject* engine)>;

// Blocking FTP calls over one engine each. A failure leaves its text in
// *error, which the calls never clear: pass an empty string.
QByteArray ftpGet(const QString& url, QString* error, const FtpLogin& login, const FtpCancelHook& cancel = {});
// Bytes [from, to) of the file, cut to what the file holds.
QByteArray ftpGetRange(const QString& url, qint64 from, qint64 to, QString* error, const FtpLogin& login,
                       const FtpCancelHook& cancel = {});
bool ftpStat(const QString& url, QString* error, QDateTime* modified, qint64* size, const FtpLogin& login,
             const FtpCancelHook& cancel = {});
QList<QtDepricated::QUrlInfo> ftpList(const QString& url, QString* error, const FtpLogin& login,
                                      const FtpCancelHook& cancel = {});

// Sets *error from the engine's error code; leaves it alone when there is none.
void ftpErrorText(QtDepricated::QFtp& engine, QString* error, const QString& host);

// A download that makes no progress for this long ends with an error (default 60 s).
int ftpStallTimeoutMs();
void setFtpStallTimeoutMs(int ms);
// Time-out of the status and listing calls (default 50 s).
int ftpReplyTimeoutMs();
void setFtpReplyTimeoutMs(int ms);
