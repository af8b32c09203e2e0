#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Texts built from what a server sent or from request URLs, made safe for messages.

// Bytes decoded as UTF-8 up to the first zero byte.
QString textUpToZero(const QByteArray& bytes);

// Server text for an error message: control characters other than line feed and tab removed,
// cut to maxReplyTextLength characters (with "..." appended when cut), credential parameters
// scrubbed (withoutCredentialParameters).
QString messageTextFromReply(const QString& text);
constexpr int maxReplyTextLength = 4096;

// The head of a reply body that can reach a message (its first maxReplyTextHeadBytes):
// decoding a whole large body to keep a few thousand characters of it would cost several times
// its size.
QByteArray replyTextHead(const QByteArray& body);
// At most four bytes per character, and a character more to show that it was cut.
constexpr int maxReplyTextHeadBytes = 4 * (maxReplyTextLength + 1);

// The text with the value of every signature or credential parameter (Signature=, Expires=,
// AWSAccessKeyId=, token=, X-Amz-Credential=, ... written as name=value anywhere in the text,
// URL queries and server bodies alike) and of the S3 error elements that echo a signature
// replaced by "[removed]", and with the user info (user:password@) of every URL written in it
// removed.
QString withoutCredentialParameters(QString text);

// What is wrong with an invalid URL, without the URL itself: QUrl::errorString quotes it whole,
// password included.
QString urlProblemText(const QUrl& url);

// The text with every written form of url replaced by one without user info and, when
// dropQuery is set, without query (signed URLs carry their signature in the query); then
// withoutCredentialParameters.
QString withoutUrlSecrets(QString text, const QUrl& url, bool dropQuery);
