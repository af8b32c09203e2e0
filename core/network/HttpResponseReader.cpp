/*
 * Turns the bytes of one HTTP/1.x response into a status, headers and body bytes with a state
 * machine that can pause and go on at any byte. feed() collects lines through takeLine() and gives
 * each whole line to the reader for the current state, while body bytes go straight to the sink.
 * The line readers pick the next state, and headersEnded() chooses how the body is framed. A fault
 * goes through fail() and is final: later calls of feed() and finishAtClose() return false.
 * finishAtClose() judges by the state reached, so feed it all received bytes first.
 */
#include "core/network/HttpResponseReader.h"

#include "core/network/ReplyText.h"

#include <cstring>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A Transfer-Encoding value naming chunked alone. We announce no other
// transfer coding (no TE header), so a reply using one cannot be read.
bool onlyChunked(const QByteArray& value)
{
    return value.trimmed().toLower() == "chunked";
}

} // namespace

HttpResponseReader::HttpResponseReader(bool headRequest) : head(headRequest) {}

bool HttpResponseReader::fail(const QString& text)
{
    state = State::Failed;
    failureText = text;
    partialLine = QByteArray();
    return false;
}

bool HttpResponseReader::takeLine(const char*& at, const char* end, QByteArray* line, bool* whole)
{
    // Only the new bytes are searched: a line that comes a byte at a time costs no more than one
    // that comes whole.
    const char* newline = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
    const qint64 taken = (newline ? newline : end) - at;
    // Checked before the append, so partialLine never outgrows the limit, even when no newline
    // ever comes. The CR counts, the LF does not.
    if (partialLine.size() + taken > maxLineBytes)
        return fail(QStringLiteral("has a line longer than %1 bytes").arg(maxLineBytes));
    partialLine.append(at, int(taken));
    at += taken;
    *whole = newline != nullptr;
    if (!newline)
        return true;
    ++at;
    // A line may end in CRLF or in LF alone. The CR is looked for only now, since CR and LF can
    // come in different pieces.
    if (partialLine.endsWith('\r'))
        partialLine.chop(1);
    // A bare CR or a NUL could end or split the line for another reader.
    if (partialLine.contains('\r') || partialLine.contains('\0'))
        return fail(QStringLiteral("has a line holding a bare CR or a NUL byte"));
    *line = partialLine;
    partialLine.clear();
    return true;
}

bool HttpResponseReader::feed(const char* data, qint64 size, const BodySink& sink)
{
    const char* at = data;
    const char* const end = data + size;
    anyByte = anyByte || size > 0;
    while (at < end) {
        switch (state) {
        case State::Done:
            return true;
        case State::Failed:
            return false;
        case State::Body:
        case State::ChunkData: {
            // With 10 bytes remaining and 25 in hand, the sink gets 10 and the other 15 go to the
            // next state.
            const qint64 count = untilClose ? end - at : qMin<qint64>(remaining, end - at);
            // A refusal leaves the state and failureText as they were, so an empty failure() tells
            // it from a framing fault.
            if (!sink(at, count))
                return false;
            at += count;
            bodyBytesSeen += count;
            if (untilClose)
                break;
            remaining -= count;
            if (remaining == 0) {
                state = state == State::Body ? State::Done : State::ChunkEnd;
                chunkEndSeen = 0;
            }
            break;
        }
        case State::ChunkEnd:
            // The two bytes may come in separate calls, so chunkEndSeen keeps the place. Unlike a
            // line, a chunk cannot end in LF alone.
            if (*at != (chunkEndSeen == 0 ? '\r' : '\n'))
                return fail(QStringLiteral("has a chunk not ended by CRLF"));
            ++at;
            if (++chunkEndSeen == 2)
                state = State::ChunkSize;
            break;
        case State::StatusLine:
        case State::Headers:
        case State::ChunkSize:
        case State::Trailers: {
            QByteArray line;
            bool whole = false;
            const State reading = state;
            if (!takeLine(at, end, &line, &whole))
                return false;
            if (!whole)
                break;
            bool ok = true;
            if (reading == State::StatusLine)
                ok = statusLineRead(line);
            else if (reading == State::Headers)
                ok = headerLineRead(line);
            else if (reading == State::ChunkSize)
                ok = chunkSizeRead(line);
            else
                ok = trailerLineRead(line);
            if (!ok)
                return false;
            break;
        }
        }
    }
    return state != State::Failed;
}

bool HttpResponseReader::statusLineRead(const QByteArray& line)
{
    // The 2 stands for the line ending. Neither this sum nor lineCount is reset for a new status
    // line, so a run of interim replies shares one budget and cannot go on forever.
    headerBytes += line.size() + 2;
    if (headerBytes > maxHeaderBytes)
        return fail(QStringLiteral("has more than %1 bytes of headers").arg(maxHeaderBytes));
    // "HTTP/1.1 200 OK": the version, three digits, then the reason phrase, which may be empty.
    const bool versionOk = line.startsWith("HTTP/1.0 ") || line.startsWith("HTTP/1.1 ");
    bool codeOk = versionOk && line.size() >= 12;
    for (int i = 9; codeOk && i < 12; ++i)
        codeOk = line.at(i) >= '0' && line.at(i) <= '9';
    // Index 12 follows the code: "HTTP/1.1 200" passes without a reason phrase, "HTTP/1.1 2000"
    // does not.
    if (!codeOk || (line.size() > 12 && line.at(12) != ' '))
        return fail(QStringLiteral("does not start with an HTTP/1.x status line"));
    status = line.mid(9, 3).toInt();
    if (status < 100)
        return fail(QStringLiteral("does not start with an HTTP/1.x status line"));
    reason = line.mid(13);
    headerLines.clear();
    state = State::Headers;
    return true;
}

bool HttpResponseReader::headerLineRead(const QByteArray& line)
{
    if (line.isEmpty()) {
        const bool ok = headersEnded();
        // After an interim reply the state is StatusLine again, so headersComplete() waits for the
        // final reply.
        headersDone = ok && state != State::StatusLine;
        return ok;
    }
    if (++lineCount > maxHeaderLines)
        return fail(QStringLiteral("has more than %1 header lines").arg(maxHeaderLines));
    headerBytes += line.size() + 2;
    if (headerBytes > maxHeaderBytes)
        return fail(QStringLiteral("has more than %1 bytes of headers").arg(maxHeaderBytes));
    if ((line.at(0) == ' ' || line.at(0) == '\t') && !headerLines.isEmpty()) {
        // A folded line continues the header before it.
        headerLines.last().second += ' ' + line.trimmed();
        return true;
    }
    const int colon = line.indexOf(':');
    // Refuses both a missing colon (-1) and an empty name (0). Only the first colon splits, so a
    // value may hold more.
    if (colon < 1)
        return fail(QStringLiteral("has a header line without a name and colon"));
    headerLines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpResponseReader::headersEnded()
{
    if (status < 200 && status != 101) {
        // An interim reply (100 Continue): the real one follows.
        state = State::StatusLine;
        return true;
    }
    QByteArray length;
    QByteArray transfer;
    for (const auto& header : headerLines) {
        const QByteArray name = header.first.toLower();
        if (name == "transfer-encoding") {
            transfer += (transfer.isEmpty() ? "" : ", ") + header.second;
        } else if (name == "content-length") {
            // Compared as text: a repeat of the same value passes, but 10 beside 010 is a fault.
            if (!length.isNull() && length != header.second)
                return fail(QStringLiteral("has Content-Length headers that disagree"));
            length = header.second;
        }
    }
    if (status == 101)
        return fail(QStringLiteral("switches protocols (101), which no request asked for"));
    // Decided before the framing headers are used: a HEAD reply announcing 500 bytes is done here
    // with bodyLength still -1, as waiting for those bytes would fail at the close.
    if (head || status == 204 || status == 304) {
        state = State::Done;
        return true;
    }
    if (!transfer.isEmpty() && !onlyChunked(transfer))
        return fail(QStringLiteral("uses the transfer coding \"%1\", which no request asked for")
                        .arg(messageTextFromReply(QString::fromLatin1(transfer.left(64)))));
    // Chunked framing takes precedence: a Content-Length sent with it is not used.
    if (!transfer.isEmpty()) {
        chunked = true;
        state = State::ChunkSize;
        return true;
    }
    if (!length.isNull() && transfer.isEmpty()) {
        // Eighteen digits stay below 2^63-1, about 9.2 * 10^18, so toLongLong() cannot overflow.
        bool ok = !length.isEmpty() && length.size() <= 18;
        for (char c : length)
            ok = ok && c >= '0' && c <= '9';
        if (!ok)
            return fail(QStringLiteral("has a Content-Length that is not a number"));
        bodyLength = length.toLongLong();
        remaining = bodyLength;
        // An empty body is done at once; left in Body, it would be reported as cut when the
        // connection closes.
        state = bodyLength == 0 ? State::Done : State::Body;
        return true;
    }
    untilClose = true;
    state = State::Body;
    return true;
}

bool HttpResponseReader::chunkSizeRead(const QByteArray& line)
{
    // Hexadecimal digits, then optionally white space or ";" and extensions, which are ignored.
    qint64 size = 0;
    int digits = 0;
    int significant = 0;
    for (; digits < line.size(); ++digits) {
        const int value = hexDigit(line.at(digits));
        if (value < 0)
            break;
        // Leading zeros do not count toward the limit. Fifteen hex digits are 60 bits, which fit a
        // qint64.
        if (size > 0 || value > 0)
            ++significant;
        if (significant > 15)
            return fail(QStringLiteral("has a chunk size too large to hold"));
        // "1A" gives 1 * 16 + 10 = 26.
        size = size * 16 + value;
    }
    // White space may stand before the extensions, nothing else.
    int next = digits;
    while (next < line.size() && (line.at(next) == ' ' || line.at(next) == '\t'))
        ++next;
    // The end of the line stands in for a ";", so "1A" and "1A ;x" pass while "1A x" is refused.
    const char after = next < line.size() ? line.at(next) : ';';
    if (digits == 0 || after != ';')
        return fail(QStringLiteral("has a chunk size that is not hexadecimal"));
    if (size == 0) {
        state = State::Trailers;
        return true;
    }
    remaining = size;
    state = State::ChunkData;
    return true;
}

// lineCount and headerBytes go on from the headers: after 200 header lines, 56 trailer lines still
// fit.
bool HttpResponseReader::trailerLineRead(const QByteArray& line)
{
    if (line.isEmpty()) {
        state = State::Done;
        return true;
    }
    // Trailers are read past and dropped, within the bounds of the headers.
    if (++lineCount > maxHeaderLines)
        return fail(QStringLiteral("has more than %1 header lines").arg(maxHeaderLines));
    headerBytes += line.size() + 2;
    if (headerBytes > maxHeaderBytes)
        return fail(QStringLiteral("has more than %1 bytes of headers").arg(maxHeaderBytes));
    return true;
}

bool HttpResponseReader::finishAtClose(ConnectionEnd end)
{
    const QString reset = end == ConnectionEnd::Reset ? QStringLiteral(", cut by a reset of the connection")
                                                      : QString();
    switch (state) {
    case State::Done:
        return true;
    case State::Failed:
        return false;
    case State::Body:
        // Here the close is the only end mark, so how it came about decides: an empty fault
        // accepts the body.
        if (untilClose) {
            const QString fault = closeDelimitedBodyFault(end, bodyBytesSeen);
            if (!fault.isEmpty())
                return fail(fault + QStringLiteral(" of its body"));
            state = State::Done;
            return true;
        }
        return fail(QStringLiteral("ended after %1 of the %2 bytes it announced%3")
                        .arg(bodyLength - remaining)
                        .arg(bodyLength)
                        .arg(reset));
    case State::ChunkSize:
    case State::ChunkData:
    case State::ChunkEnd:
    case State::Trailers:
        return fail(QStringLiteral("ended before its last chunk") + reset);
    case State::StatusLine:
    case State::Headers:
        // A connection closed before its first byte ends here too; untouched() tells that case
        // apart.
        break;
    }
    return fail(QStringLiteral("ended before its headers did") + reset);
}
