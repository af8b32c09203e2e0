#pragma once

#include "core/framework/CancelSignal.h"
#include "core/network/NetOptions.h"
#include "core/network/QUrlInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace QtDepricated {
class QFtp;
}
// Who logs in and how the data connection is made, for one blocking FTP call.
struct FtpLogin
{
    QString username;
    QString password;
    bool activeMode = false;

    // An empty user name becomes "anonymous" with the default anonymous password.
    void applyAnonymousDefaults();
    // The login an option set describes, after its anonymous defaults.
    static FtpLogin fromOptions(NetFtpOptions options);
};

// Blocking FTP calls over one engine each. A failure leaves its text in
// *error, which the calls never clear: pass an empty string. The options are
// the call's own copy: anonymous defaults are filled in there, not in the
// caller's set. The cancel signal aborts the running transfer.
QByteArray ftpGet(const QString& url, QString* error, NetFtpOptions options = NetFtpOptions(),
                  CancelSignal cancel = CancelSignal());
// Bytes [from, to) of the file, cut to what the file holds.
QByteArray ftpGetRange(const QString& url, qint64 from, qint64 to, QString* error,
                       NetFtpOptions options = NetFtpOptions(), CancelSignal cancel = CancelSignal());
bool ftpStat(const QString& url, QString* error, QDateTime* modified, qint64* size,
             NetFtpOptions options = NetFtpOptions(), CancelSignal cancel = CancelSignal());
QList<QtDepricated::QUrlInfo> ftpList(const QString& url, QString* error, NetFtpOptions options = NetFtpOptions(),
                                      CancelSignal cancel = CancelSignal());

// The same calls with the login given directly.
QByteArray ftpGet(const QString& url, QString* error, const FtpLogin& login, const CancelSignal& cancel = CancelSignal());
QByteArray ftpGetRange(const QString& url, qint64 from, qint64 to, QString* error, const FtpLogin& login,
                       const CancelSignal& cancel = CancelSignal());
bool ftpStat(const QString& url, QString* error, QDateTime* modified, qint64* size, const FtpLogin& login,
             const CancelSignal& cancel = CancelSignal());
QList<QtDepricated::QUrlInfo> ftpList(const QString& url, QString* error, const FtpLogin& login,
                                      const CancelSignal& cancel = CancelSignal());

// Sets *error from the engine's error code; leaves it alone when there is none.
void ftpErrorText(QtDepricated::QFtp& engine, QString* error, const QString& host);

// A download that makes no progress for this long ends with an error (default 60 s).
int ftpStallTimeoutMs();
void setFtpStallTimeoutMs(int ms);
// Most bytes ftpGet collects in memory (default and ceiling: the largest byte
// array); a larger file fails with an error.
qint64 ftpMemoryLimit();
void setFtpMemoryLimit(qint64 bytes);
// Time-out of the status and listing calls (default 50 s).
int ftpReplyTimeoutMs();
void setFtpReplyTimeoutMs(int ms);
