/*
 * Checks that ByteSpan hands out zeroed byte ranges that do not overlap, and that a range stays
 * readable for as long as some copy of its span is kept. Sizes run from zero to well past the
 * small spans, and copies are shown to share their bytes.
 */
#include "impute/io/model/ByteSpan.h"

#include <QList>

#include <gtest/gtest.h>

TEST(ByteSpan, SpansAreZeroedDisjointAndOutliveTheirNeighbours)
{
    // Enough spans of an odd size to fill several blocks and straddle their ends.
    constexpr int n = 5000, size = 37;
    QList<ByteSpan> spans;
    for (int i = 0; i < n; ++i) {
        ByteSpan span = ByteSpan::allocate(size);
        for (int b = 0; b < size; ++b)
            ASSERT_EQ(span.constData()[b], 0) << i << " " << b;
        for (int b = 0; b < size; ++b)
            span.data()[b] = uchar(i + b);
        spans.append(span);
    }
    // Dropping most spans frees no bytes that a kept span still reads.
    QList<ByteSpan> kept;
    for (int i = 0; i < n; i += 97)
        kept.append(spans.at(i));
    spans.clear();
    // Entry k was span 97 * k, so byte b holds the low eight bits of 97 * k + b: for k = 3 and b =
    // 5, 296 wraps to 40.
    for (int k = 0; k < kept.size(); ++k)
        for (int b = 0; b < size; ++b)
            ASSERT_EQ(kept.at(k).constData()[b], uchar(97 * k + b)) << k << " " << b;
}

TEST(ByteSpan, EmptyAndLargeSpans)
{
    const ByteSpan empty = ByteSpan::allocate(0);
    // Even a span of no bytes must point at a readable zero.
    ASSERT_NE(empty.constData(), nullptr);
    EXPECT_EQ(empty.constData()[0], 0);
    EXPECT_EQ(ByteSpan().constData()[0], 0);

    for (int size : {4096, 4097, 200000}) {
        ByteSpan large = ByteSpan::allocate(size);
        EXPECT_EQ(large.constData()[0], 0);
        EXPECT_EQ(large.constData()[size - 1], 0);
        large.data()[size - 1] = 7;
        const ByteSpan copy = large;
        EXPECT_EQ(copy.constData()[size - 1], 7) << "copies share their bytes";
    }
}
