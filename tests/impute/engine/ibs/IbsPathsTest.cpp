#include "impute/engine/ibs/IbsPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Rows narrow to the smallest width that holds the level's edges: the
// largest edge of each width must survive, next to rows of other widths.
TEST(IbsPaths, EveryWidthKeepsItsLargestEdge)
{
    const std::vector<int> edgeCounts = {1, 256, 257, 65536, 65537, 3};
    const int nHaps = 5;
    IbsPaths paths(int(edgeCounts.size()), nHaps, [&](int m) { return edgeCounts[size_t(m)]; });
    for (int m = 0; m < paths.nLevels(); ++m)
        for (int h = 0; h < nHaps; ++h)
            EXPECT_EQ(paths.edge(m, h), 0);
    for (int m = 0; m < paths.nLevels(); ++m)
        for (int h = 0; h < nHaps; ++h)
            paths.setEdge(m, h, std::max(0, edgeCounts[size_t(m)] - 1 - h));
    const int haps[] = {4, 0, 2, 0};
    for (int m = 0; m < paths.nLevels(); ++m) {
        const int n = edgeCounts[size_t(m)];
        for (int h = 0; h < nHaps; ++h)
            EXPECT_EQ(paths.edge(m, h), std::max(0, n - 1 - h)) << "level " << m << " haplotype " << h;
        std::vector<int> seen;
        paths.visitRow(m, [&](const auto* row) {
            for (int h : haps)
                seen.push_back(int(row[h]));
        });
        std::vector<int> expected;
        for (int h : haps)
            expected.push_back(paths.edge(m, h));
        EXPECT_EQ(seen, expected) << "level " << m;
    }
}

// In blocks of levels a haplotype's entries of a block lie side by side;
// every level, the last block shorter than the rest included, must read
// back what was set, through edge and through the level's entries, and a
// wide level widens only its own block.
TEST(IbsPaths, BlocksOfLevelsKeepEveryEntry)
{
    std::vector<int> edgeCounts(11, 40);
    edgeCounts[5] = 300;
    const int nHaps = 7;
    IbsPaths paths(int(edgeCounts.size()), nHaps, [&](int m) { return edgeCounts[size_t(m)]; }, 2);
    const auto expected = [&](int m, int h) { return (m * 31 + h * 17) % edgeCounts[size_t(m)]; };
    for (int h = 0; h < nHaps; ++h)
        for (int m = 0; m < paths.nLevels(); ++m)
            paths.setEdge(m, h, expected(m, h));
    for (int m = 0; m < paths.nLevels(); ++m) {
        EXPECT_EQ(paths.blockStart(m), m / 4 * 4);
        for (int h = 0; h < nHaps; ++h) {
            EXPECT_EQ(paths.edge(m, h), expected(m, h)) << "level " << m << " haplotype " << h;
            paths.visitLevel(m, [&](const auto* level, int shift) {
                EXPECT_EQ(int(level[size_t(h) << shift]), expected(m, h)) << "level " << m;
                EXPECT_EQ(sizeof(*level), m / 4 == 1 ? 2u : 1u) << "level " << m;
            });
        }
    }
}
