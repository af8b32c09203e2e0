// The response reader on its own: the framings a server may choose, read whole and a byte at a
// time with the same outcome.
#include "core/network/HttpResponseReader.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Read {
    bool whole = false;
    QByteArray body;
    QString failure;
    HttpResponseReader reader;
};

Read readAll(const QByteArray& bytes, bool head, int pieceBytes)
{
    Read read;
    read.reader = HttpResponseReader(head);
    const auto sink = [&](const char* data, qint64 size) {
        read.body.append(data, int(size));
        return true;
    };
    bool ok = true;
    for (int at = 0; at < bytes.size() && ok; at += pieceBytes)
        ok = read.reader.feed(bytes.constData() + at, qMin(pieceBytes, bytes.size() - at), sink);
    read.whole = read.reader.finishAtClose(ConnectionEnd::Closed);
    read.failure = read.reader.failure();
    return read;
}

} // namespace

TEST(HttpResponseReader, FramingsAndTheirFaults)
{
    QByteArray trailerFlood = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";
    for (int i = 0; i < 300; ++i)
        trailerFlood += "T-" + QByteArray::number(i) + ": t\r\n";
    trailerFlood += "\r\n";
    QByteArray interimFlood;
    for (int i = 0; i < 20000; ++i)
        interimFlood += "HTTP/1.1 100 Continue\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool head;
        int status;
        QByteArray body;
        QString failure; // empty: whole
    };
    const QList<Case> cases{
        {"interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         200, "ok", QString()},
        {"HEAD with a length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", true, 200, "", QString()},
        {"204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 99\r\n\r\n", false, 204, "", QString()},
        {"304 with a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", false, 304, "", QString()},
        {"until the close, LF lines", "HTTP/1.0 200 OK\nX-A: 1\n\nto the end", false, 200, "to the end", QString()},
        {"chunked wins over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false, 200,
         "ok", QString()},
        {"upper-case hex and leading zeros",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000000000000000A\r\n0123456789\r\n0\r\n\r\n",
         false, 200, "0123456789", QString()},
        {"trailer flood", trailerFlood, false, 200, "ok", QStringLiteral("has more than 256 header lines")},
        {"interim flood", interimFlood, false, 100, "", QStringLiteral("has more than 262144 bytes of headers")},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", false, 200, "",
         QStringLiteral("has a Content-Length that is not a number")},
        {"header without a colon", "HTTP/1.1 200 OK\r\nno colon\r\n\r\n", false, 200, "",
         QStringLiteral("has a header line without a name and colon")},
        {"cut in the headers", "HTTP/1.1 200 OK\r\nX-A: 1\r\n", false, 200, "",
         QStringLiteral("ended before its headers did")},
        {"a protocol switch nobody asked for", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\nxx",
         false, 101, "", QStringLiteral("switches protocols (101), which no request asked for")},
        {"a transfer coding other than chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         false, 200, "", QStringLiteral("uses the transfer coding \"gzip, chunked\", which no request asked for")},
        {"a bare CR inside a header", "HTTP/1.1 200 OK\r\nX-A: 1\rX-B: 2\r\nContent-Length: 0\r\n\r\n", false, 200,
         "", QStringLiteral("has a line holding a bare CR or a NUL byte")},
        {"text after a chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2 zz\r\nok\r\n0\r\n\r\n",
         false, 200, "", QStringLiteral("has a chunk size that is not hexadecimal")},
        {"white space before a chunk extension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2 ;x=y\r\nok\r\n0\r\n\r\n", false, 200, "ok",
         QString()},
    };
    for (const Case& c : cases) {
        for (const int pieceBytes : {1 << 20, 1}) {
            SCOPED_TRACE(std::string(c.name) + (pieceBytes == 1 ? " byte by byte" : " whole"));
            const Read read = readAll(c.bytes, c.head, pieceBytes);
            EXPECT_EQ(read.reader.statusCode(), c.status);
            EXPECT_EQ(read.body, c.body);
            EXPECT_EQ(read.failure, c.failure);
            EXPECT_EQ(read.whole, c.failure.isEmpty());
        }
    }
}

TEST(HttpResponseReader, FoldedAndRepeatedHeadersKeepTheirOrder)
{
    const Read read = readAll("HTTP/1.1 200 OK\r\nX-A: one\r\n  two\r\nX-B: b\r\nx-a: three\r\nContent-Length: 0\r\n\r\n",
                              false, 1 << 20);
    using Pairs = QList<QPair<QByteArray, QByteArray>>;
    EXPECT_EQ(read.reader.headers(),
              (Pairs{{"X-A", "one two"}, {"X-B", "b"}, {"x-a", "three"}, {"Content-Length", "0"}}));
    EXPECT_TRUE(read.whole);
}
