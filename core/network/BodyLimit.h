#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// How many bytes a download held whole in memory may hold: at most what one QByteArray can
// take. A reply that announces or delivers more fails with bodyTooLargeText instead of
// exhausting memory. Process-wide, any thread; lowering it is for callers that want less.
qint64 maxBodyBytesInMemory();
// Values above the byte array's own maximum (or below 1) set that maximum.
void setMaxBodyBytesInMemory(qint64 bytes);
// The largest size one QByteArray can hold.
qint64 byteArrayMaxSize();

// The failure text for a download from source (a URL made safe for messages) that announced
// (announced > 0) or delivered more bytes than maxBodyBytesInMemory.
QString bodyTooLargeText(const QString& source, qint64 announced);

// The one place where a transfer's buffer gets its memory (HTTP bodies, FTP downloads and
// ranges): false, the buffer left as it was, when the memory cannot be had, so that running out
// of memory fails the transfer with outOfMemoryText and never escapes a call. Sizes past
// byteArrayMaxSize are refused the same way.
bool reserveTransferBuffer(QByteArray* bytes, qint64 capacity);
// Resizes, growing the capacity by Qt's own steps (geometrically) when it must grow.
bool resizeTransferBuffer(QByteArray* bytes, qint64 size);

// The failure text for a download from source (may be empty) that needed room for bytes and
// could not get it.
QString outOfMemoryText(const QString& source, qint64 bytes);
