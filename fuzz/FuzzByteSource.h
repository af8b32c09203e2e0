#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// Hands out a fuzz input a byte at a time; zeros once it is used up.
class FuzzByteSource
{
public:
    FuzzByteSource(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t byte() { return used < size ? data[used++] : 0; }
    qint64 int32() { return qint32(uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24); }
    QByteArray bytes(int n)
    {
        QByteArray out(n, '\0');
        for (int i = 0; i < n; ++i)
            out[i] = char(byte());
        return out;
    }
    // A text without NUL bytes, as category texts and names are.
    QByteArray text(int maxLength)
    {
        QByteArray out = bytes(byte() % (maxLength + 1));
        out.replace('\0', 'x');
        return out;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t used = 0;
};
