// Directory listing lines as a server sends them, one per input.
#include "core/network/FtpDataChannel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), int(size));
    QtDepricated::QUrlInfo entry;
    if (QFtpDTP::parseDir(line, QStringLiteral("alice"), &entry)) {
        (void)entry.name().size();
        (void)entry.lastModified().isValid();
    }
    return 0;
}
