/*
 * Describes the HTTP and FTP connection options to the option framework and holds the anonymous
 * FTP password. Each meta class lists its fields with their defaults; a new data set calls
 * resetAll(), and the reset methods defined here read those defaults from the meta instance. The
 * static objects at the end build and register both meta classes during static initialization. The
 * password is one value for the process, read and written under its lock.
 */
#include "core/network/NetOptions.h"

#include <mutex>
#include <shared_mutex>

namespace {

// The three lists run in parallel: index 0 is -1, AuthNone and its label, in step with
// NetHttpOptions::Auth. They must stand above the registrations below, which read them before
// main.
const QList<int> authEnumValues{-1, 0, 1, 2};
const QStringList authEnumNames{"AuthNone", "AuthBasic", "AuthDigest", "AuthS3"};
const QStringList authEnumLabels{"No Authentication", "HTTP Basic Auth", "HTTP Digest Auth",
                                 "Amazon S3"};
const QList<int> transferEnumValues{0, 1};
const QStringList transferEnumNames{"TransferModePassive", "TransferModeActive"};
const QStringList transferEnumLabels{"Passive (default)", "Active"};

struct AnonymousPassword {
    std::shared_mutex lock;
    QString value = QStringLiteral("guestuser@");
};

// Built at first use, so it is ready even for calls made while other statics are set up.
AnonymousPassword& anonymousPassword()
{
    static AnonymousPassword setting;
    return setting;
}

} // namespace

NetHttpOptionsMeta::NetHttpOptionsMeta()
    : auth("auth", QString(), QString(), -1, authEnumValues, authEnumNames, authEnumLabels),
      username("username", QString(), QString(), QString()),
      password("password", QString(), "Password or secret key", QString()),
      httpHeaders("httpHeaders", QString(), "In the format of headerName: headerValue")
{
    // Fields are handed over by address; the one instance is a function static, so the addresses
    // hold until exit.
    addField(&auth);
    addField(&username);
    addField(&password);
    addField(&httpHeaders);
}

NetHttpOptionsMeta& NetHttpOptionsMeta::instance()
{
    static NetHttpOptionsMeta meta;
    return meta;
}

NetHttpOptionsData::NetHttpOptionsData(QObject* parent) : VOptionsData(parent)
{
    // In the base constructor metaClass() would not yet reach the override below, so the defaults
    // are set here.
    resetAll();
}

VMetaClassBase* NetHttpOptionsData::metaClass() const
{
    return &NetHttpOptionsMeta::instance();
}

void NetHttpOptionsData::resetAuth()
{
    m_auth = NetHttpOptionsMeta::instance().auth.defaultValue;
}

void NetHttpOptionsData::resetUsername()
{
    m_username = NetHttpOptionsMeta::instance().username.defaultValue;
}

void NetHttpOptionsData::resetPassword()
{
    m_password = NetHttpOptionsMeta::instance().password.defaultValue;
}

NetHttpOptions::NetHttpOptions() : VTypedOptionsValue(new NetHttpOptionsData) {}

NetFtpOptionsMeta::NetFtpOptionsMeta()
    : username("username", QString(), QString(), QString()),
      password("password", QString(), QString(), QString()),
      transferMode("transferMode", QString(), QString(), 0, transferEnumValues, transferEnumNames,
                   transferEnumLabels)
{
    addField(&username);
    addField(&password);
    addField(&transferMode);
}

NetFtpOptionsMeta& NetFtpOptionsMeta::instance()
{
    static NetFtpOptionsMeta meta;
    return meta;
}

NetFtpOptionsData::NetFtpOptionsData(QObject* parent) : VOptionsData(parent)
{
    resetAll();
}

VMetaClassBase* NetFtpOptionsData::metaClass() const
{
    return &NetFtpOptionsMeta::instance();
}

void NetFtpOptionsData::resetUsername()
{
    m_username = NetFtpOptionsMeta::instance().username.defaultValue;
}

void NetFtpOptionsData::resetPassword()
{
    m_password = NetFtpOptionsMeta::instance().password.defaultValue;
}

void NetFtpOptionsData::resetTransferMode()
{
    m_transferMode = NetFtpOptionsMeta::instance().transferMode.defaultValue;
}

void NetFtpOptions::applyAnonymousDefaults()
{
    if (isNull())
        *this = NetFtpOptions(new NetFtpOptionsData);
    // A set user name ends it here, even with an empty password. When the name is empty, a
    // password already present is replaced.
    if (!constData()->username().isEmpty())
        return;
    data()->setUsername(QStringLiteral("anonymous"));
    // Copies the password of the moment; a later setAnonymousFtpPassword() does not change this
    // set.
    data()->setPassword(anonymousFtpPassword());
}

QString anonymousFtpPassword()
{
    // Readers share the lock; the returned copy is made before it is released.
    std::shared_lock locker(anonymousPassword().lock);
    return anonymousPassword().value;
}

void setAnonymousFtpPassword(const QString& password)
{
    std::unique_lock locker(anonymousPassword().lock);
    anonymousPassword().value = password;
}

// Built and registered before main in this order: the HTTP meta class, its enumeration lists,
// the FTP meta class, its enumeration lists.
[[maybe_unused]] static const bool httpMetaBuilt =
    (VMetaClassRegistry::instance().registerClass(&NetHttpOptionsMeta::instance()), true);
const QList<int> NetHttpOptions::authValues = authEnumValues;
const QStringList NetHttpOptions::authNames = authEnumNames;
const QStringList NetHttpOptions::authLabels = authEnumLabels;
[[maybe_unused]] static const bool ftpMetaBuilt =
    (VMetaClassRegistry::instance().registerClass(&NetFtpOptionsMeta::instance()), true);
const QList<int> NetFtpOptions::transferModeValues = transferEnumValues;
const QStringList NetFtpOptions::transferModeNames = transferEnumNames;
const QStringList NetFtpOptions::transferModeLabels = transferEnumLabels;
