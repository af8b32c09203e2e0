#pragma once

#include "core/network/ConnectionEnd.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// Reads one HTTP/1.1 response from the bytes of a connection, in pieces as they come: status
// line, header lines (bounded in count and size), then the body framed by Content-Length,
// chunked transfer coding or the end of the connection. Work is linear in the bytes fed.
class HttpResponseReader {
public:
    // Takes the body's bytes; returns false to stop reading.
    using BodySink = std::function<bool(const char* data, qint64 size)>;

    static constexpr int maxHeaderLines = 256;
    static constexpr int maxLineBytes = 64 << 10;
    static constexpr int maxHeaderBytes = 256 << 10;

    // A reply to HEAD carries no body, whatever its headers announce.
    explicit HttpResponseReader(bool headRequest = false);

    // Consumes size bytes. False on a framing fault (failure() then says which) or when the sink
    // refused. Bytes after the end of the response are ignored.
    bool feed(const char* data, qint64 size, const BodySink& sink);
    // The connection ended, as end says: true when the response is whole. Else failure() says
    // what is missing, or that a reset cut it.
    bool finishAtClose(ConnectionEnd end);

    // No byte came at all.
    bool untouched() const { return !anyByte; }
    // The headers of the final reply ended well (a reader that failed in them has none).
    bool headersComplete() const { return headersDone; }
    bool complete() const { return state == State::Done; }
    // What went wrong, as the end of "The reply from URL ...", empty while all is well.
    QString failure() const { return failureText; }

    int statusCode() const { return status; }
    QByteArray reasonPhrase() const { return reason; }
    // As sent, in order; lines continued by folding are joined to theirs.
    QList<QPair<QByteArray, QByteArray>> headers() const { return headerLines; }
    // The body's length as announced, -1 when chunked, until the close, or none.
    qint64 announcedLength() const { return bodyLength; }

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    bool fail(const QString& text);
    // Takes bytes up to the end of the current line; true with *line set once it is whole.
    bool takeLine(const char*& at, const char* end, QByteArray* line, bool* whole);
    bool statusLineRead(const QByteArray& line);
    bool headerLineRead(const QByteArray& line);
    bool headersEnded();
    bool chunkSizeRead(const QByteArray& line);
    bool trailerLineRead(const QByteArray& line);

    bool head;
    State state = State::StatusLine;
    bool anyByte = false;
    bool headersDone = false;
    qint64 bodyBytesSeen = 0;
    QString failureText;
    QByteArray partialLine;
    int lineCount = 0;
    qint64 headerBytes = 0;
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headerLines;
    qint64 bodyLength = -1;
    bool chunked = false;
    bool untilClose = false;
    // Body bytes still to come: of the announced length, or of the current chunk.
    qint64 remaining = 0;
    // Bytes of a chunk's closing CRLF seen so far.
    int chunkEndSeen = 0;
};
