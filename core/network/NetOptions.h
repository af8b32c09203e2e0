#pragma once

#include "core/framework/MetaTypeEnum.h"
#include "core/framework/MetaTypeList.h"
#include "core/framework/VMetaClass.h"
#include "core/framework/VOptionsData.h"

#include <QString>
#include <QStringList>
#include <QVector>

// How the network layer connects to an HTTP(S) resource: authentication kind, credentials and
// extra request headers ("Name: value" each).
class NetHttpOptionsData : public VOptionsData {
    Q_OBJECT
    Q_PROPERTY(int auth READ auth WRITE setAuth RESET resetAuth)
    Q_PROPERTY(QString username READ username WRITE setUsername RESET resetUsername)
    Q_PROPERTY(QString password READ password WRITE setPassword RESET resetPassword)
    Q_PROPERTY(QVector<QString> httpHeaders READ httpHeaders WRITE setHttpHeaders RESET resetHttpHeaders)
public:
    explicit NetHttpOptionsData(QObject* parent = nullptr);
    VMetaClassBase* metaClass() const override;

    int auth() const { return m_auth; }
    void setAuth(int value) { m_auth = value; }
    void resetAuth();
    QString username() const { return m_username; }
    void setUsername(const QString& value) { m_username = value; }
    void resetUsername();
    QString password() const { return m_password; }
    void setPassword(const QString& value) { m_password = value; }
    void resetPassword();
    QVector<QString> httpHeaders() const { return m_httpHeaders; }
    void setHttpHeaders(const QVector<QString>& value) { m_httpHeaders = value; }
    void resetHttpHeaders() { m_httpHeaders.clear(); }

private:
    int m_auth = -1;
    QString m_username;
    QString m_password;
    QVector<QString> m_httpHeaders;
};

class NetHttpOptionsMeta : public VMetaOptionsBase {
public:
    static NetHttpOptionsMeta& instance();
    const char* className() const override { return "NetHttpOptions"; }
    int classVersion() const override { return 1; }
    const char* description() const override
    {
        return "Options on how to establish a network connection to a HTTP(s) resource";
    }
    VOptionsData* create() const override { return new NetHttpOptionsData; }

    MetaTypeEnum auth;
    MetaTypeString username;
    MetaTypeString password;
    MetaTypeStringList httpHeaders;

private:
    NetHttpOptionsMeta();
};

class NetHttpOptions : public VTypedOptionsValue<NetHttpOptionsData> {
public:
    enum Auth { AuthNone = -1, AuthBasic = 0, AuthDigest = 1, AuthS3 = 2 };

    // A new default set (no authentication, no extra headers).
    NetHttpOptions();
    NetHttpOptions(NetHttpOptionsData* data) : VTypedOptionsValue(data) {}

    static const QList<int> authValues;
    static const QStringList authNames;
    static const QStringList authLabels;
};

// How the network layer connects to an FTP resource: login and data-connection mode.
class NetFtpOptionsData : public VOptionsData {
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername RESET resetUsername)
    Q_PROPERTY(QString password READ password WRITE setPassword RESET resetPassword)
    Q_PROPERTY(int transferMode READ transferMode WRITE setTransferMode RESET resetTransferMode)
public:
    explicit NetFtpOptionsData(QObject* parent = nullptr);
    VMetaClassBase* metaClass() const override;

    QString username() const { return m_username; }
    void setUsername(const QString& value) { m_username = value; }
    void resetUsername();
    QString password() const { return m_password; }
    void setPassword(const QString& value) { m_password = value; }
    void resetPassword();
    int transferMode() const { return m_transferMode; }
    void setTransferMode(int value) { m_transferMode = value; }
    void resetTransferMode();

private:
    QString m_username;
    QString m_password;
    int m_transferMode = 0;
};

class NetFtpOptionsMeta : public VMetaOptionsBase {
public:
    static NetFtpOptionsMeta& instance();
    const char* className() const override { return "NetFtpOptions"; }
    int classVersion() const override { return 1; }
    const char* description() const override
    {
        return "Options on how to establish a network connection to a FTP resource";
    }
    VOptionsData* create() const override { return new NetFtpOptionsData; }

    MetaTypeString username;
    MetaTypeString password;
    MetaTypeEnum transferMode;

private:
    NetFtpOptionsMeta();
};

// May hold no data object (default-constructed); the FTP transfers accept both.
class NetFtpOptions : public VTypedOptionsValue<NetFtpOptionsData> {
public:
    enum TransferMode { TransferModePassive = 0, TransferModeActive = 1 };

    NetFtpOptions() = default;
    NetFtpOptions(NetFtpOptionsData* data) : VTypedOptionsValue(data) {}

    // An empty user name becomes "anonymous" with the anonymous password; a handle without data
    // gets a default set first. Handles sharing the data keep theirs.
    void applyAnonymousDefaults();

    static const QList<int> transferModeValues;
    static const QStringList transferModeNames;
    static const QStringList transferModeLabels;
};

// The password of an anonymous FTP login, used by the option set and by the FTP engine's own
// login without password; ten characters ending in "@" by default ("guestuser@").
QString anonymousFtpPassword();
void setAnonymousFtpPassword(const QString& password);
