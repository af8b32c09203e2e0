#include "core/network/NetOptions.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(NetOptions, DefaultsAndResets)
{
    NetHttpOptions http;
    ASSERT_FALSE(http.isNull());
    EXPECT_EQ(http.constData()->auth(), NetHttpOptions::AuthNone);
    EXPECT_TRUE(http.constData()->username().isEmpty());
    EXPECT_TRUE(http.constData()->password().isEmpty());
    EXPECT_TRUE(http.constData()->httpHeaders().isEmpty());
    http.data()->setAuth(NetHttpOptions::AuthS3);
    http.data()->reset("auth");
    EXPECT_EQ(http.constData()->auth(), -1);

    NetFtpOptionsData ftp;
    EXPECT_TRUE(ftp.username().isEmpty());
    EXPECT_TRUE(ftp.password().isEmpty());
    EXPECT_EQ(ftp.transferMode(), NetFtpOptions::TransferModePassive);
    ftp.setTransferMode(1);
    ftp.reset("transferMode");
    EXPECT_EQ(ftp.transferMode(), 0);
}

TEST(NetOptions, MetaClassesDescribeTheFields)
{
    const NetHttpOptionsMeta& http = NetHttpOptionsMeta::instance();
    EXPECT_STREQ(http.className(), "NetHttpOptions");
    EXPECT_EQ(http.classVersion(), 1);
    ASSERT_EQ(http.fields.size(), 4);
    EXPECT_EQ(http.fields[0].name, "auth");
    EXPECT_EQ(http.fields[3].name, "httpHeaders");
    EXPECT_EQ(http.password.description, "Password or secret key");
    EXPECT_EQ(http.auth.labels, NetHttpOptions::authLabels);
    EXPECT_EQ(NetHttpOptions::authNames,
              (QStringList{"AuthNone", "AuthBasic", "AuthDigest", "AuthS3"}));
    EXPECT_EQ(NetHttpOptions::authValues, (QList<int>{-1, 0, 1, 2}));

    const NetFtpOptionsMeta& ftp = NetFtpOptionsMeta::instance();
    EXPECT_STREQ(ftp.className(), "NetFtpOptions");
    ASSERT_EQ(ftp.fields.size(), 3);
    EXPECT_EQ(ftp.fields[2].name, "transferMode");
    EXPECT_EQ(NetFtpOptions::transferModeLabels, (QStringList{"Passive (default)", "Active"}));
    EXPECT_EQ(NetFtpOptions::transferModeValues, (QList<int>{0, 1}));
}

TEST(NetOptions, ValidationRejectsValuesOutsideTheEnumerations)
{
    NetHttpOptions http;
    QString error;
    EXPECT_TRUE(http.data()->validate(&error));
    http.data()->setAuth(3);
    EXPECT_EQ(http.constData()->auth(), 3);
    EXPECT_FALSE(http.data()->validate(&error));
    EXPECT_TRUE(error.startsWith(" must be one of {")) << error.toStdString();
    EXPECT_TRUE(error.contains("-1")) << error.toStdString();

    NetFtpOptionsData ftp;
    ftp.setTransferMode(2);
    QString ftpError;
    EXPECT_FALSE(ftp.validate(&ftpError));
    EXPECT_TRUE(ftpError.startsWith(" must be one of {"));
}

TEST(NetOptions, DataFormOfDefaultSet)
{
    NetHttpOptions http;
    const KeyValuePairs form = NetHttpOptionsMeta::instance().toData(http.constData());
    QByteArray className;
    EXPECT_TRUE(form.getString("className", &className));
    EXPECT_EQ(className, "NetHttpOptions");
    EXPECT_LT(form.indexOf("classVersion"), 0);
    EXPECT_LT(form.indexOf("dbId"), 0);
    EXPECT_LT(form.indexOf("dbGroupId"), 0);
    EXPECT_GE(form.indexOf("fields"), 0);
}

TEST(NetOptions, AnonymousDefaults)
{
    EXPECT_EQ(anonymousFtpPassword(), "guestuser@");

    NetFtpOptions named(new NetFtpOptionsData);
    named.data()->setUsername("alice");
    named.applyAnonymousDefaults();
    EXPECT_EQ(named.constData()->username(), "alice");
    EXPECT_TRUE(named.constData()->password().isEmpty());

    NetFtpOptions withPassword(new NetFtpOptionsData);
    withPassword.data()->setPassword("old");
    withPassword.applyAnonymousDefaults();
    EXPECT_EQ(withPassword.constData()->username(), "anonymous");
    EXPECT_EQ(withPassword.constData()->password(), "guestuser@");

    NetFtpOptions first(new NetFtpOptionsData);
    NetFtpOptions second = first;
    first.applyAnonymousDefaults();
    EXPECT_EQ(first.constData()->username(), "anonymous");
    EXPECT_TRUE(second.constData()->username().isEmpty());

    NetFtpOptions empty;
    EXPECT_TRUE(empty.isNull());
    empty.applyAnonymousDefaults();
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(empty.constData()->username(), "anonymous");
    EXPECT_EQ(empty.constData()->password(), "guestuser@");
    EXPECT_EQ(empty.constData()->transferMode(), 0);
}
