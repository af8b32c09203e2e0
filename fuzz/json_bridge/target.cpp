// JSON text to a QVariant tree and back, in every layout; the written text must parse again.
#include "core/network/JsonBridge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString error;
    const QVariant tree = parseJson(text, &error);
    if (!tree.isValid())
        return 0;
    for (int flags : {0, 1, 2, 3}) {
        const QByteArray written = variantToJsonText(tree, flags);
        if (written.isEmpty())
            abort(); // a parsed tree always has a JSON form
        QString again;
        const QVariant back = parseJson(written, &again);
        if (!again.isEmpty() || back.userType() != tree.userType())
            abort();
    }
    return 0;
}
