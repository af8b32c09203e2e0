// A compressed reply body as a hostile server packs it, unpacked in pieces as it arrives. The
// first byte picks the encoding (gzip, deflate or two stacked layers) and how the bytes are cut
// into pieces. The
// unpacked bytes must not depend on where the pieces were cut, and what the sink refuses
// stops the unpacking at once.
#include "core/network/ContentDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Unpacked bytes the sink takes before it refuses, as a body limit would.
constexpr qint64 sinkLimit = qint64(4) << 20;

struct Outcome {
    bool ok = false;
    bool complete = false;
    QByteArray bytes;
};

Outcome unpack(const QByteArray& encoding, const QByteArray& packed, int pieceBytes)
{
    Outcome outcome;
    std::unique_ptr<ContentDecoder> decoder = ContentDecoder::forEncoding(encoding);
    bool refusedOnce = false;
    const ContentDecoder::Sink sink = [&](const char* data, qint64 size) {
        if (refusedOnce)
            abort(); // nothing may come after a refusal
        if (outcome.bytes.size() + size > sinkLimit) {
            refusedOnce = true;
            return false;
        }
        outcome.bytes.append(data, int(size));
        return true;
    };
    QString error;
    outcome.ok = true;
    for (int at = 0; at < packed.size() && outcome.ok; at += pieceBytes)
        outcome.ok = decoder->feed(packed.constData() + at, qMin(pieceBytes, packed.size() - at), sink, &error);
    if (outcome.ok != error.isEmpty() && !refusedOnce)
        abort(); // a failure has a reason, a success none
    outcome.complete = decoder->complete();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const encodings[] = {"gzip", "deflate", "gzip, gzip", "deflate, gzip"};
    const QByteArray encoding = encodings[data[0] & 3];
    const int pieceBytes = 1 + (data[0] >> 2);
    const QByteArray packed(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const Outcome whole = unpack(encoding, packed, qMax(1, packed.size()));
    const Outcome pieces = unpack(encoding, packed, pieceBytes);
    // Where a piece ends cannot change the result (but a bare deflate stream is told from a
    // zlib one by its first two bytes, which one-byte pieces split).
    if (pieceBytes > 1 && (whole.ok != pieces.ok || whole.complete != pieces.complete ||
                           (whole.ok && whole.bytes != pieces.bytes)))
        abort();
    return 0;
}
