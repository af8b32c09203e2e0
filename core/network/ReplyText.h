#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Texts built from what a server sent or from request URLs, made safe for messages.

// Bytes decoded as UTF-8 up to the first zero byte.
QString textUpToZero(const QByteArray& bytes);

// Server text for an error message: control characters other than line feed and tab removed,
// cut to maxReplyTextLength characters (with "..." appended when cut).
QString messageTextFromReply(const QString& text);
constexpr int maxReplyTextLength = 4096;

// The text with every written form of url replaced by one without password and, when
// dropQuery is set, without query (signed URLs carry their signature in the query).
QString withoutUrlSecrets(QString text, const QUrl& url, bool dropQuery);
