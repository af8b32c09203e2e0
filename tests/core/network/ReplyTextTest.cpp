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
