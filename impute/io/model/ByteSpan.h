#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QtGlobal>

#include <memory>

// Bytes that the spans carved from them share; freed with the last span.
class ByteBlock : public QSharedData {
public:
    explicit ByteBlock(int size) : bytes(new uchar[std::size_t(size)]()), size(size) {}

    std::unique_ptr<uchar[]> bytes;
    int size;
    int used = 0;
};

// A fixed run of bytes inside a shared block. A window holds tens of
// thousands of records whose allele bits are a few dozen bytes each; a heap
// allocation apiece would add a header and malloc rounding to every one.
// Copies share the bytes: a span is written once, by its creator, before it
// is handed on, and only read after that. Its creator knows its size.
class ByteSpan {
public:
    ByteSpan() = default;

    // A zeroed span from this thread's current block, or a block of its own
    // when it is large.
    static ByteSpan allocate(int size);

    // Never null: an empty span points at a zero byte. Inline: records read
    // their alleles through it one at a time.
    const uchar* constData() const { return m_data; }
    uchar* data() { return m_block ? const_cast<uchar*>(m_data) : nullptr; }

private:
    static const uchar zeroByte;

    QExplicitlySharedDataPointer<ByteBlock> m_block;
    const uchar* m_data = &zeroByte;
};
