#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Texts built from what a server sent or from request URLs, made safe for messages.

// Bytes decoded as UTF-8 up to the first zero byte.
QString textUpToZero(const QByteArray& bytes);

// The one way server text (reason phrases, FTP replies, body quotes, header values) enters an
// error message: control characters other than line feed and tab removed, credential
// parameters scrubbed (withoutCredentialParameters), then cut to maxReplyTextLength characters
// (with "..." appended when cut).
QString messageTextFromReply(const QString& text);
constexpr int maxReplyTextLength = 4096;

// The head of a reply body that can reach a message (its first maxReplyTextHeadBytes):
// decoding a whole large body to keep a few thousand characters of it would cost several times
// its size.
QByteArray replyTextHead(const QByteArray& body);
// At most four bytes per character, so at least twice the characters a message shows: a
// secret that starts in the part shown is whole in the head, where the scrub finds it.
constexpr int maxReplyTextHeadBytes = 4 * 2 * maxReplyTextLength;

// The text with the value of every signature or credential parameter (Signature=, Expires=,
// AWSAccessKeyId=, token=, X-Amz-Credential=, ... written as name=value anywhere in the text,
// URL queries and server bodies alike) and of the S3 error elements that echo a signature
// replaced by "[removed]", and with the user info (user:password@) of every URL written in it
// removed. A quoted value or S3 element that the text's end cuts open counts to that end.
QString withoutCredentialParameters(QString text);

// What is wrong with an invalid URL, without the URL itself: QUrl::errorString quotes it whole,
// password included.
QString urlProblemText(const QUrl& url);

// The text with every written form of url replaced by one without user info and, when
// dropQuery is set, without query (signed URLs carry their signature in the query); then
// withoutCredentialParameters.
QString withoutUrlSecrets(QString text, const QUrl& url, bool dropQuery);
