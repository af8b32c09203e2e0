/*
 * Holds SamplerRandom to the sequence of qrand for equal seeds, including 0 and values around the
 * signed and unsigned 32-bit limits. The generator carries its own state, so a sequence depends
 * neither on the thread nor on qsrand calls there.
 */
#include "impute/engine/samplers/SamplerRandom.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <thread>

// qrand and qsrand are deprecated in Qt, and their warnings are silenced up to the matching pop.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

TEST(SamplerRandom, DrawsWhatQrandDrawsForTheSameSeed)
{
    for (const unsigned int seed : {0u, 1u, 2u, 12345u, 2147483646u, 2147483647u, 4294967295u}) {
        SamplerRandom random(seed);
        qsrand(seed);
        for (int i = 0; i < 10000; ++i) {
            const int expected = qrand();
            ASSERT_EQ(random.next(), expected) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(SamplerRandom, SequenceIsTheGeneratorsOwnOnAnyThread)
{
    SamplerRandom here(777);
    int first[3];
    for (int& v : first)
        v = here.next();
    SamplerRandom there(777);
    int second[3];
    std::thread([&] {
        qsrand(1);  // another generator on that thread does not interfere
        for (int& v : second)
            v = there.next();
    }).join();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first[i], second[i]);
}

TEST(SamplerRandom, DrawsAreScaledIntoTheUnitInterval)
{
    SamplerRandom random(99);
    SamplerRandom copy(99);
    for (int i = 0; i < 100; ++i) {
        const double d = random.nextDouble();
        // The divisor is 2^31 - 1, so a draw of exactly that value gives 1.0 and the interval is
        // closed at both ends.
        EXPECT_EQ(d, copy.next() / 2147483647.0);
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 1.0);
    }
}

QT_WARNING_POP
