// The one cleaner of server text: a secret that the cut of a long text would split is scrubbed
// before the cut, wherever the cut falls in it.
#include "core/network/ReplyText.h"
#include "tests/core/network/HttpTestPeers.h"

#include <gtest/gtest.h>

TEST(HttpReplyText, SecretsThatTheCutSplitsAreScrubbedFirst)
{
    // Each secret is written with "q" and "z", which nothing else in the texts holds.
    const QString forms[] = {
        QStringLiteral("<SignatureProvided>qzqzqzqzqzqz</SignatureProvided>"),
        QStringLiteral("<StringToSign>GET\n\n\n1700000000\n/bucket/qzqzqz</StringToSign>"),
        QStringLiteral("<AWSAccessKeyId>AKIAqzqzqzqz</AWSAccessKeyId>"),
        QStringLiteral("password='qzqz qzqz'"),
        QStringLiteral("ftp://user:qzqzqzqz@host/path"),
        QStringLiteral("https://h/o?Signature=qzqzqzqz&Expires=1"),
    };
    for (const QString& form : forms) {
        for (int into = 0; into <= form.size(); ++into) {
            // The cut falls `into` characters into the form; a long tail follows it.
            const QString text = QString(maxReplyTextLength - into - 1, QLatin1Char('x')) + QLatin1Char(' ') + form +
                                 QString(100, QLatin1Char('t'));
            const QString message = messageTextFromReply(text);
            EXPECT_FALSE(message.contains(QLatin1Char('q')) || message.contains(QLatin1Char('z')))
                << form << " cut after " << into << ": ..." << message.right(40);
            EXPECT_TRUE(message.endsWith(QLatin1String("..."))) << form << " " << into;
            EXPECT_LE(message.size(), maxReplyTextLength + 3);
        }
    }
}

// Secrets in the other spellings a server echoes them in: JSON members, percent-encoded URLs
// quoted inside a query or body, an echoed Authorization header. Each secret holds "qz".
TEST(HttpReplyText, SecretsInOtherSpellingsAreScrubbed)
{
    const QString texts[] = {
        QStringLiteral("{\"error\":\"bad\",\"password\": \"qzqz\",\"access_token\":\"aqz\",\"Secret\" : \"b\\\"qz\"}"),
        QStringLiteral("refused https%3A%2F%2Fs3%2Fk%3FX-Amz-Signature%3Dqz%252F%26AWSAccessKeyId%3Dqzqz now"),
        QStringLiteral("next=ftp%3A%2F%2Fuser%3Aqzqz%40host%2Fpath"),
        QStringLiteral("Request headers:\nAuthorization: Basic cXo6cXo=qz\nHost: x"),
        QStringLiteral("{\"Authorization\": \"AWS AKIAEXAMPLE:qzsig=\"}"),
        QStringLiteral("proxy-authorization: Digest username=\"u\", response=\"qz\""),
    };
    for (const QString& text : texts) {
        const QString message = messageTextFromReply(text);
        EXPECT_FALSE(message.contains(QLatin1String("qz")) || message.contains(QLatin1String("cXo6")))
            << text << " -> " << message;
        EXPECT_TRUE(message.contains(QLatin1String("[removed]")) || !message.contains(QLatin1String("user")))
            << text << " -> " << message;
    }
    // Words that only look like the names stay.
    EXPECT_EQ(messageTextFromReply(QStringLiteral("Authorization required for \"keys\": none")),
              QStringLiteral("Authorization required for \"keys\": none"));
}

// Characters that hide or reorder text never reach a message, in either plane.
TEST(HttpReplyText, InvisibleFormatCharactersAreRemoved)
{
    const QString hidden[] = {
        QStringLiteral("\u202E"), QStringLiteral("\u2066"), QStringLiteral("\u2069"), QStringLiteral("\u200B"),
        QStringLiteral("\u200F"), QStringLiteral("\u061C"), QStringLiteral("\uFEFF"), QStringLiteral("\u2028"),
        QString::fromUcs4(U"\U000E0041"), QStringLiteral("\u009B"), QStringLiteral("\x1b"),
    };
    for (const QString& c : hidden)
        EXPECT_EQ(messageTextFromReply(QStringLiteral("a") + c + QStringLiteral("b")), QStringLiteral("ab"))
            << "U+" << QString::number(c.toUcs4().value(0), 16);
    // Letters outside the first plane are kept whole.
    const QString emoji = QString::fromUcs4(U"ok \U0001F600 \u00e9");
    EXPECT_EQ(messageTextFromReply(emoji), emoji);
}
