#include "impute/io/host/PathBytes.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

namespace {

constexpr ushort escapeBase = 0xDC00;

// UTF-8, a byte outside a valid sequence kept as escapeBase + byte.
class ByteKeepingUtf8 : public QTextCodec
{
public:
    QByteArray name() const override { return "UTF-8 keeping invalid bytes"; }
    int mibEnum() const override { return -4106; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState*) const override
    {
        QString out;
        out.reserve(length);
        const auto* bytes = reinterpret_cast<const uchar*>(in);
        int i = 0;
        while (i < length) {
            uint code = 0;
            const int size = sequenceSize(bytes + i, length - i, &code);
            if (size == 0) {
                out.append(QChar(ushort(escapeBase + bytes[i])));
                ++i;
                continue;
            }
            // Code by code: QString::fromUtf8 would drop a leading byte-order mark.
            if (QChar::requiresSurrogates(code)) {
                out.append(QChar(QChar::highSurrogate(code)));
                out.append(QChar(QChar::lowSurrogate(code)));
            } else {
                out.append(QChar(ushort(code)));
            }
            i += size;
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override
    {
        QByteArray out;
        out.reserve(length);
        int start = 0; // of the run of ordinary code units not yet encoded
        for (int i = 0; i < length; ++i) {
            const ushort unit = in[i].unicode();
            const bool paired = in[i].isLowSurrogate() && i > 0 && in[i - 1].isHighSurrogate();
            if (unit < escapeBase + 0x80 || unit > escapeBase + 0xFF || paired)
                continue;
            out += QString::fromRawData(in + start, i - start).toUtf8();
            out += char(unit - escapeBase);
            start = i + 1;
        }
        out += QString::fromRawData(in + start, length - start).toUtf8();
        return out;
    }

private:
    // The length of the valid UTF-8 sequence at bytes and its code point;
    // 0 for none.
    static int sequenceSize(const uchar* bytes, int available, uint* decoded)
    {
        const uchar lead = bytes[0];
        *decoded = lead;
        if (lead < 0x80)
            return 1;
        int size;
        uint lowest;
        if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            lowest = 0x10000;
        } else {
            return 0;
        }
        if (available < size)
            return 0;
        uint code = lead & (0x7F >> size);
        for (int k = 1; k < size; ++k) {
            if ((bytes[k] & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (bytes[k] & 0x3F);
        }
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        *decoded = code;
        return code < lowest || code > 0x10FFFF || surrogate ? 0 : size;
    }
};

// Whether every byte comes back from the locale's encoding as it went in.
bool localeKeepsBytes()
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    return QString::fromLocal8Bit(all).toLocal8Bit() == all;
}

} // namespace

QTextCodec* byteKeepingCodec()
{
    // QTextCodec registers each codec made and deletes it at exit.
    static QTextCodec* const codec = new ByteKeepingUtf8;
    return codec;
}

void keepPathBytes()
{
    if (!localeKeepsBytes())
        QTextCodec::setCodecForLocale(byteKeepingCodec());
}
