// A compressed reply body as a hostile server packs it, unpacked in pieces as it arrives. The
// first byte picks the encoding (gzip, deflate or two stacked layers) and how the bytes are cut
// into pieces. The unpacked bytes must not depend on where the pieces were cut nor on how
// small the unpacking steps are, and what the sink refuses stops the unpacking at once.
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

// In pieces of pieceBytes; with stepBytes, each piece is pushed and unpacked in steps of that
// budget, else fed whole.
Outcome unpack(const QByteArray& encoding, const QByteArray& packed, int pieceBytes, qint64 stepBytes = 0)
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
    for (int at = 0; at < packed.size() && outcome.ok; at += pieceBytes) {
        const int count = qMin(pieceBytes, packed.size() - at);
        if (stepBytes < 1) {
            outcome.ok = decoder->feed(packed.constData() + at, count, sink, &error);
            continue;
        }
        decoder->push(packed.mid(at, count));
        while (outcome.ok && decoder->hasPendingWork())
            outcome.ok = decoder->unpack(stepBytes, sink, &error);
    }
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
    const Outcome steps = unpack(encoding, packed, pieceBytes, 1 + (data[0] >> 4));
    // Where a piece ends, or a step, cannot change the result.
    for (const Outcome* other : {&pieces, &steps}) {
        if (whole.ok != other->ok || whole.complete != other->complete ||
            (whole.ok && whole.bytes != other->bytes))
            abort();
    }
    return 0;
}
