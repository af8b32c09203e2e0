#pragma once

#include <QByteArray>
#include <QString>

// Natural order of texts: runs of digits compare by their numeric value, so
// that "a2" comes before "a10". White space is ignored and "?" orders as '/'
// (before digits and letters). Byte texts end at their first NUL byte.
//
// Character classes are those of the C locale whatever the process locale is,
// so the order never changes with the environment.

int naturalCompareCore(const char* a, const char* b, bool foldCase, bool skipZeros);

int naturalCompare(const char* a, const char* b);
int naturalCompareNoCase(const char* a, const char* b);
int naturalCompareSkipZeros(const char* a, const char* b);

int naturalCompare(const QByteArray& a, const QByteArray& b);
bool naturalLess(const QByteArray& a, const QByteArray& b);
int naturalCompareSkipZeros(const QByteArray& a, const QByteArray& b);
bool naturalLessSkipZeros(const QByteArray& a, const QByteArray& b);
int naturalCompareNoCase(const QByteArray& a, const QByteArray& b);

// Natural order of UTF-16 texts, Unicode decimal digits included. No white
// space skipping, case folding or '?' mapping; only the sign of the result
// carries the order.
int naturalCompareText(const QString& a, const QString& b);
