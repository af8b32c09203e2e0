#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QtGlobal>

// Allele codes packed into bit arrays: a value of `width` bits starts at bit
// `lo`, least significant bit first (the layout of QBitArray: bit i lives in
// byte i/8 at bit i%8). Reads touch only the bytes that hold the value.

inline int readBitField(const uchar* bytes, int lo, int width)
{
    if (width <= 0)
        return 0;
    if (width == 1)
        return (bytes[lo >> 3] >> (lo & 7)) & 1;
    const int first = lo >> 3;
    const int shift = lo & 7;
    const int nBytes = (shift + width + 7) >> 3;
    quint64 word = 0;
    for (int i = 0; i < nBytes; ++i)
        word |= quint64(bytes[first + i]) << (8 * i);
    return int((word >> shift) & ((quint64(1) << width) - 1));
}

inline void writeBitField(uchar* bytes, int lo, int width, int value)
{
    for (int k = 0; k < width; ++k) {
        const int bit = lo + k;
        if ((value >> k) & 1)
            bytes[bit >> 3] |= uchar(1u << (bit & 7));
        else
            bytes[bit >> 3] &= uchar(~(1u << (bit & 7)));
    }
}

inline int readBitField(const QBitArray& bits, int lo, int width)
{
    Q_ASSERT(width <= 0 || (lo >= 0 && lo + width <= bits.size()));
    return readBitField(reinterpret_cast<const uchar*>(bits.bits()), lo, width);
}

// Zeroed byte buffer for `nBits` bits, filled with writeBitField and then
// turned into a QBitArray in one step.
inline QByteArray bitBuffer(int nBits)
{
    return QByteArray((nBits + 7) / 8, '\0');
}

inline QBitArray toBitArray(const QByteArray& buffer, int nBits)
{
    return nBits > 0 ? QBitArray::fromBits(buffer.constData(), nBits) : QBitArray();
}
