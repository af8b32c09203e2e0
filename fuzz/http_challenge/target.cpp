// WWW-Authenticate header values as a server sends them, one per input line: every challenge
// read and the strongest answered. The answer is Digest, Basic or nothing, and a Digest answer
// names the algorithm of a challenge that was offered.
#include "core/network/HttpChallengeAnswer.h"

#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QList<QByteArray> values = bytes.split('\n');
    const QByteArray answer =
        challengeAuthorization(values, QStringLiteral("user"), QStringLiteral("pass"), "GET", "/x");
    if (!answer.isEmpty() && !answer.startsWith("Digest ") && !answer.startsWith("Basic "))
        __builtin_trap();
    if (answer.startsWith("Digest ") && !bytes.toLower().contains("digest"))
        __builtin_trap();
    if (answer.startsWith("Basic ") && !bytes.toLower().contains("basic"))
        __builtin_trap();
    return 0;
}
