// Directory listing lines as a server sends them, one per input.
#include "core/network/FtpDataChannel.h"
#include "core/network/FtpReplyAssembler.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), int(size));
    // A line judged valid UTF-8 decodes and encodes back to the same bytes.
    const int nul = line.indexOf('\0');
    const QByteArray head = nul < 0 ? line : line.left(nul);
    if (FtpReplyAssembler::isValidUtf8(head.constData(), head.size()) && QString::fromUtf8(head).toUtf8() != head)
        __builtin_trap();
    QtDepricated::QUrlInfo entry;
    if (QFtpDTP::parseDir(line, QStringLiteral("alice"), &entry)) {
        (void)entry.name().size();
        (void)entry.lastModified().isValid();
    }
    return 0;
}
