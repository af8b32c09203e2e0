// The bytes of a connection as a hostile server sends them, read as an HTTP response in pieces.
// The first byte picks whether the request was HEAD and how the bytes are cut into pieces. The
// outcome must not depend on where the pieces were cut, the headers stay within their bounds,
// and a failure always has a reason.
#include "core/network/HttpResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    bool ok = false;
    bool complete = false;
    bool closedWhole = false;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString failure;
};

Outcome read(const QByteArray& bytes, int pieceBytes, bool head)
{
    Outcome outcome;
    HttpResponseReader reader(head);
    const HttpResponseReader::BodySink sink = [&](const char* data, qint64 size) {
        outcome.body.append(data, int(size));
        return true;
    };
    outcome.ok = true;
    for (int at = 0; at < bytes.size() && outcome.ok; at += pieceBytes)
        outcome.ok = reader.feed(bytes.constData() + at, qMin(pieceBytes, bytes.size() - at), sink);
    outcome.complete = reader.complete();
    if (outcome.ok != reader.failure().isEmpty())
        abort();
    outcome.closedWhole = reader.finishAtClose(ConnectionEnd::Closed);
    if (outcome.closedWhole != reader.failure().isEmpty())
        abort();
    outcome.status = reader.statusCode();
    outcome.headers = reader.headers();
    outcome.failure = reader.failure();
    if (outcome.headers.size() > HttpResponseReader::maxHeaderLines)
        abort();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool head = data[0] & 1;
    const int pieceBytes = 1 + (data[0] >> 1);
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const Outcome whole = read(bytes, qMax(1, bytes.size()), head);
    const Outcome pieces = read(bytes, pieceBytes, head);
    if (whole.ok != pieces.ok || whole.complete != pieces.complete ||
        whole.closedWhole != pieces.closedWhole || whole.status != pieces.status ||
        whole.headers != pieces.headers || whole.body != pieces.body || whole.failure != pieces.failure)
        abort();
    return 0;
}
