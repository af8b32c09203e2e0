#include "core/network/S3Signing.h"

#include <QDateTime>
#include <QLocale>
#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(S3Signing, HmacSha1MatchesRfc2202)
{
    struct Case {
        QByteArray key;
        QByteArray data;
        const char* hexDigest;
    } cases[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         QByteArray(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {QByteArray(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {QByteArray(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        const QByteArray result = hmacSha1Base64(c.data, c.key);
        EXPECT_EQ(result.size(), 28);
        EXPECT_EQ(QByteArray::fromBase64(result).toHex(), QByteArray(c.hexDigest)) << c.data.constData();
    }
}

TEST(S3Signing, CanonicalResourceEncodesKeyKeepingSlashes)
{
    EXPECT_EQ(s3CanonicalResource("b", "dir/a b.txt"), "/b/dir/a%20b.txt");
    EXPECT_EQ(s3CanonicalResource("bucket", ""), "/bucket/");
    EXPECT_EQ(s3CanonicalResource("", "k"), "/k");
    EXPECT_EQ(s3CanonicalResource("b", QString::fromUtf8("\xc3\xa9+=")), "/b/%C3%A9%2B%3D");
    EXPECT_NE(s3CanonicalResource("b", "Key"), s3CanonicalResource("b", "key"));
}

TEST(S3Signing, QueryFormSignsVerbExpiryAndResource)
{
    setS3EndpointHost("s3.example.test");
    const QByteArray url = signS3UrlAt("b", "dir/a b.txt", "AK+ID", "secret", 1700000000u, "GET", "https");
    const QByteArray expected = hmacSha1Base64("GET\n\n\n1700000000\n/b/dir/a%20b.txt", "secret");
    EXPECT_EQ(url, "https://b.s3.example.test/dir/a%20b.txt?Signature=" +
                       QUrl::toPercentEncoding(QString::fromLatin1(expected)) +
                       "&Expires=1700000000&AWSAccessKeyId=AK%2BID");
    EXPECT_EQ(signS3UrlAt("", "k", "id", "s", 1u, "HEAD", "http").left(27), "http://s3.example.test/k?Si");
    EXPECT_NE(signS3UrlAt("b", "Key", "id", "s", 1u, "GET", "https"),
              signS3UrlAt("b", "key", "id", "s", 1u, "GET", "https").replace("/key?", "/Key?"));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QUrlQuery query(QUrl(QString::fromLatin1(signS3Url("b", "k", "id", "s", 3600, "GET", "https"))));
    const qint64 expires = query.queryItemValue("Expires").toLongLong();
    EXPECT_GE(expires, before + 3600);
    EXPECT_LE(expires, before + 3602);
}

TEST(S3Signing, HeaderFormUsesCLocaleDateAndAwsAuthorization)
{
    setS3EndpointHost("s3.example.test");
    QByteArray authorization, date;
    const QByteArray url = signS3Headers("b", "x y", "id", "secret", &authorization, &date, "GET", "https");
    EXPECT_EQ(url, "https://b.s3.example.test/x%20y");
    EXPECT_TRUE(QLocale::c().toDateTime(QString::fromLatin1(date), "ddd, dd MMM yyyy hh:mm:ss 'GMT'").isValid())
        << date.constData();
    EXPECT_TRUE(date.endsWith(" GMT"));
    const QByteArray toSign = "GET\n\n\n\nx-amz-date:" + date + "\n/b/x%20y";
    EXPECT_EQ(authorization, "AWS id:" + hmacSha1Base64(toSign, "secret"));
}

TEST(S3Signing, LocationOfPathAndVirtualHostUrls)
{
    struct Case {
        const char* url;
        const char* bucket;
        const char* key;
    } cases[] = {
        {"https://s3.amazonaws.com/bucket/dir/file", "bucket", "dir/file"},
        {"https://s3-eu.example/bucket", "bucket", ""},
        {"https://b.s3.eu.example/dir/file", "b", "dir/file"},
        {"https://plainhost/dir/file", "plainhost", "dir/file"},
        {"https://b.s3.example/dir/a%20b", "b", "dir/a b"},
    };
    for (const Case& c : cases) {
        const S3Location location = s3LocationOfUrl(c.url);
        EXPECT_EQ(location.bucket, c.bucket) << c.url;
        EXPECT_EQ(location.key, c.key) << c.url;
    }
}

TEST(S3Signing, PresignedUrlIsHttpsVirtualHostOnEndpoint)
{
    setS3EndpointHost("s3.example.test");
    for (const char* input : {"http://s3.other/bkt/dir/f.txt", "http://bkt.s3.other/dir/f.txt?x=1"}) {
        const QUrl url(s3PresignedUrl(input, "id", "secret", 60, true));
        EXPECT_EQ(url.scheme(), "https") << input;
        EXPECT_EQ(url.host(), "bkt.s3.example.test") << input;
        EXPECT_EQ(url.path(), "/dir/f.txt") << input;
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue("AWSAccessKeyId"), "id");
        EXPECT_FALSE(query.hasQueryItem("x"));
        const QByteArray expected = hmacSha1Base64(
            "HEAD\n\n\n" + query.queryItemValue("Expires").toLatin1() + "\n/bkt/dir/f.txt", "secret");
        EXPECT_EQ(query.queryItemValue("Signature", QUrl::FullyDecoded).toLatin1(), expected);
    }
}
