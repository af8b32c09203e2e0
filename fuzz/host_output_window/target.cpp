// The stand-in host's decoder of the worker's output windows over arbitrary
// bytes. The first byte picks the layout, the second the size of the pieces
// the bytes arrive in: any split must give what the whole bytes give.
#include "standins/host/OutputWindow.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    OutputWindow::Layout layout;
    layout.nSamples = data[0] & 3;
    layout.probabilities = data[0] & 4;
    layout.entryFlags = data[0] & 8;
    layout.familyCounts = data[0] & 16;
    const int piece = 1 + data[1] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, int(size) - 2);

    OutputWindow whole;
    QString wholeError;
    const bool wholeOk = whole.decode(bytes, layout, &wholeError);
    if (wholeOk != wholeError.isEmpty())
        abort(); // a refusal always says why, and only a refusal

    OutputWindowDecoder decoder(layout);
    QString error;
    bool ok = true;
    int entries = 0;
    for (int at = 0; ok && at < bytes.size(); at += piece) {
        ok = decoder.add(bytes.mid(at, piece), &error);
        entries += decoder.takeEntries().size();
    }
    OutputWindow rest;
    ok = ok && decoder.finish(&rest, &error);
    // A message may count the bytes seen so far, so only the outcome must agree.
    if (ok != wholeOk || ok != error.isEmpty())
        abort();
    if (ok && (entries + rest.entries.size() != whole.entries.size() || rest.familyCounts != whole.familyCounts))
        abort();
    return 0;
}
