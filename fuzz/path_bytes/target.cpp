// The codec that keeps file-name bytes over arbitrary bytes: every input
// comes back byte for byte, and valid UTF-8 decodes as UTF-8 does.
#include "impute/io/host/PathBytes.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QTextCodec* codec = byteKeepingCodec();
    const QString decoded = codec->toUnicode(bytes);
    if (codec->fromUnicode(decoded) != bytes)
        abort();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString asUtf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0 && asUtf8 != decoded)
        abort();
    return 0;
}
