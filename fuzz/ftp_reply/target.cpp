// Control connection bytes as a server sends them: split into lines, joined
// into replies, and each passive-mode reply read for its port.
#include "core/network/FtpReplyAssembler.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    FtpReplyAssembler assembler;
    int from = 0;
    while (from < bytes.size()) {
        int end = bytes.indexOf('\n', from);
        if (end < 0)
            break;
        const QString line = FtpReplyAssembler::decodeLine(bytes.mid(from, end + 1 - from));
        from = end + 1;
        if (assembler.addLine(line) != FtpReplyAssembler::Step::Complete)
            continue;
        int port = 0;
        if (FtpReplyAssembler::passivePort(assembler.text(), &port) && (port < 1 || port > 65535))
            __builtin_trap();
        if (FtpReplyAssembler::extendedPassivePort(assembler.text(), &port) && (port < 1 || port > 65535))
            __builtin_trap();
    }
    return 0;
}
