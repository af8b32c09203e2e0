#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/engine/graph/DagChains.h"
#include "impute/engine/graph/DagBuilder.h"
#include "impute/engine/graph/DagLookAhead.h"
#include "impute/engine/graph/DagPairScorer.h"
#include "impute/engine/graph/DagSubtreeMerge.h"

#include "DagTestPanels.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A chain of working levels over all markers of the pairs, no merge done.
class Chain
{
public:
    Chain(const HapPairs& pairs) : m_pairs(pairs), m_weights(2 * pairs.nPairs(), 1.0f)
    {
        m_levels.emplace_back(new DagBuildLevel(m_pairs, m_weights));
        for (int m = 1; m <= pairs.lastMarker(); ++m) {
            DagBuildLevel* prev = m_levels.back().get();
            m_levels.emplace_back(new DagBuildLevel(m_pairs, prev));
            prev->next = m_levels.back().get();
        }
    }
    DagBuildLevel& level(int m) { return *m_levels[m]; }

private:
    HapPairs m_pairs;
    QVector<float> m_weights;
    std::vector<std::unique_ptr<DagBuildLevel>> m_levels;
};

// Groups of haplotypes over two markers: group g carries allele g at marker
// 0, and `ones` of its `size` haplotypes carry allele 0 at marker 1 (the
// others allele 1). Node g of level 1 is group g.
HapPairs twoMarkerGroups(const QVector<QPair<int, int>>& groups)
{
    QVector<QVector<int>> haplotypes;
    for (int g = 0; g < groups.size(); ++g)
        for (int i = 0; i < groups[g].first; ++i)
            haplotypes.append({g, i < groups[g].second ? 0 : 1});
    return DagTestPanels::hapPairs({int(groups.size()), 2}, haplotypes);
}

QVector<int> liveChildren(const DagBuildLevel& P)
{
    QVector<int> nodes;
    for (int c = 0; c < P.nEdges(); ++c)
        if (P.firstInEdge(c) != -1)
            nodes.append(c);
    return nodes;
}

QVector<int> hapList(const DagBuildLevel& tail, int node)
{
    QVector<int> haps;
    for (int h = tail.firstHap(node); h != -1; h = tail.nextHap(h))
        haps.append(h);
    return haps;
}

}  // namespace

TEST(DagMerge, PairScoresAgainstThreshold)
{
    // Two groups of 10 at scale 1: T = sqrt(1/10 + 1/10) = 0.447.
    struct Case
    {
        int onesA;
        int onesB;
        int verdict;  // 1 candidate, -1 kept for re-judging, 0 no candidate
        float horizon;
    };
    const Case cases[] = {
        {8, 8, 1, 20.0f},   // distance 0; both symbols reach the horizon
        {8, 5, 1, 20.0f},   // distance 0.3
        {10, 9, 1, 19.0f},  // second symbol pruned: no path can differ more
        {9, 4, -1, 0.0f},   // 0.5 in [T, 1.4 T]: stops at the first path
        {9, 2, 0, 0.0f},    // 0.7 above 1.4 T
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onesA << " " << c.onesB);
        Chain chain(twoMarkerGroups({{10, c.onesA}, {10, c.onesB}}));
        DagBuilder builder(1.0f);
        DagMergeCandidate candidate;
        const bool isCandidate = builder.scorePair(chain.level(1), 0, 1, &candidate);
        EXPECT_EQ(isCandidate, c.verdict != 0);
        EXPECT_FLOAT_EQ(builder.horizonWeight(), c.horizon);
        if (!isCandidate)
            continue;
        const float d = std::fabs(float(c.onesA) / 10.0f - float(c.onesB) / 10.0f);
        EXPECT_EQ(candidate.node1, 0);
        EXPECT_EQ(candidate.node2, 1);
        EXPECT_FLOAT_EQ(candidate.score, c.verdict * d);
    }
}

TEST(DagMerge, ThresholdGrowsWithScaleAndShrinksWithWeight)
{
    // Distance 0.3 between groups: a candidate at scale 1 with weights 10,
    // not at scale 0.3, and kept only for re-judging with weights 40.
    DagMergeCandidate candidate;
    Chain light(twoMarkerGroups({{10, 8}, {10, 5}}));
    DagBuilder wide(1.0f);
    ASSERT_TRUE(wide.scorePair(light.level(1), 0, 1, &candidate));
    EXPECT_GE(candidate.score, 0.0f);
    DagBuilder narrow(0.3f);
    EXPECT_FALSE(narrow.scorePair(light.level(1), 0, 1, &candidate));

    Chain heavy(twoMarkerGroups({{40, 32}, {40, 20}}));
    ASSERT_TRUE(wide.scorePair(heavy.level(1), 0, 1, &candidate));  // T = 0.224, 1.4 T = 0.313
    EXPECT_LT(candidate.score, 0.0f);
}

TEST(DagMerge, ClosestPairMergesFirst)
{
    // Groups 1 and 2 are alike (distance 0); group 0 is at 0.25 from both.
    // Merging 1 and 2 first leaves 0 apart (its distance is re-judged
    // against the heavier node and stays above the threshold); merging 0
    // first would end with a single node.
    Chain chain(twoMarkerGroups({{40, 6}, {10, 4}, {10, 4}}));
    DagBuilder builder(0.8f);
    builder.mergeLevel(chain.level(1));
    EXPECT_EQ(liveChildren(chain.level(0)), (QVector<int>{0, 1}));
    EXPECT_FLOAT_EQ(chain.level(1).parentWeight(1), 20.0f);
    EXPECT_FLOAT_EQ(chain.level(1).parentWeight(0), 40.0f);
}

TEST(DagMerge, KeptPairMergesOnceCloserToTheSurvivor)
{
    // (0, 2) starts between T and 1.4 T; after 1 merges into 0 it is
    // re-judged below the threshold and merges too.
    Chain chain(twoMarkerGroups({{40, 4}, {40, 8}, {10, 4}}));
    DagBuilder builder(0.8f);
    DagMergeCandidate candidate;
    ASSERT_TRUE(builder.scorePair(chain.level(1), 0, 2, &candidate));
    EXPECT_LT(candidate.score, 0.0f);
    builder.mergeLevel(chain.level(1));
    EXPECT_EQ(liveChildren(chain.level(0)), (QVector<int>{0}));
    EXPECT_FLOAT_EQ(chain.level(1).parentWeight(0), 90.0f);
}

TEST(DagMerge, UnbranchedNodesAreNeverPaired)
{
    // Marker 0 splits the root into x, y, z. At marker 1 only y branches;
    // x and z continue alone and stay apart although their futures agree.
    QVector<QVector<int>> haplotypes;
    for (int i = 0; i < 10; ++i)
        haplotypes.append({0, 0, 0});                    // x
    for (int i = 0; i < 10; ++i)
        haplotypes.append({1, i % 2, 1});                // y, splitting in two
    for (int i = 0; i < 10; ++i)
        haplotypes.append({2, 0, 0});                    // z
    Chain chain(DagTestPanels::hapPairs({3, 2, 2}, haplotypes));
    DagBuildLevel& P = chain.level(1);
    DagBuildLevel& L = chain.level(2);
    DagBuilder builder(0.8f);

    int nBranched = 0;
    const QVector<int> nodes = builder.candidateNodes(L, &nBranched);
    ASSERT_EQ(nodes.size(), 4);
    ASSERT_EQ(nBranched, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DagBuilder::isBranched(L, nodes[i]), i < 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(P.edgeParent(P.firstInEdge(nodes[i])), 1);  // children of y

    builder.mergeLevel(L);
    const QVector<int> live = liveChildren(P);
    EXPECT_EQ(live.size(), 3);  // the two halves of y merged; x and z did not
    EXPECT_TRUE(live.contains(nodes[2]));
    EXPECT_TRUE(live.contains(nodes[3]));
}

TEST(DagMerge, CandidatesAreTheLiveParentsWithTheBranchedOnesFirst)
{
    // Level by level, merged as a build merges them: the levels above have
    // merged children and moved edges, some levels have three alleles, and
    // a level is read both as cells and as rows.
    QVector<int> nAlleles(40, 2);
    nAlleles[7] = nAlleles[23] = 3;
    Chain chain(DagTestPanels::hapPairs(nAlleles, DagTestPanels::randomPanel(nAlleles, 120, 12, 9)));
    DagBuilder builder(0.8f);
    for (int m = 1; m < nAlleles.size(); ++m) {
        SCOPED_TRACE(m);
        DagBuildLevel& L = chain.level(m);
        for (int form = 0; form < 2; ++form) {
            int nBranched = 0;
            QVector<int> nodes = builder.candidateNodes(L, &nBranched);
            for (int i = 0; i < nodes.size(); ++i)
                EXPECT_EQ(DagBuilder::isBranched(L, nodes[i]), i < nBranched) << nodes[i];
            std::sort(nodes.begin(), nodes.end());
            EXPECT_EQ(nodes, liveChildren(*L.prev));
            const DagLookAhead asRows(L);  // makes L rows
        }
        builder.mergeLevel(L);
    }
}

TEST(DagMerge, SubtreesMergeDownToTheTail)
{
    // Groups A (allele 0) and B (allele 1) at marker 0 share their futures
    // exactly, so B's whole subtree merges into A's.
    const QVector<QVector<int>> patterns = {{0, 0, 0}, {0, 1, 1}, {0, 0, 0}, {0, 1, 1}};
    QVector<QVector<int>> haplotypes;
    for (int g = 0; g < 2; ++g)
        for (const QVector<int>& p : patterns)
            haplotypes.append({g, p[0], p[1], p[2]});
    Chain chain(DagTestPanels::hapPairs({2, 2, 2, 2}, haplotypes));
    DagBuildLevel& tail = chain.level(3);
    ASSERT_EQ(tail.nEdges(), 4);

    // Tail nodes of pattern (0, 0, 0) under A and under B, before the merge.
    auto tailNodeOf = [&](int hap) {
        for (int c = 0; c < tail.nEdges(); ++c)
            if (hapList(tail, c).contains(hap))
                return c;
        return -1;
    };
    const int nodeA = tailNodeOf(0);
    const int nodeB = tailNodeOf(4);
    const QVector<int> listA = hapList(tail, nodeA);
    const QVector<int> listB = hapList(tail, nodeB);

    DagBuilder builder(0.8f);
    builder.mergeLevel(chain.level(1));

    EXPECT_EQ(liveChildren(chain.level(0)), (QVector<int>{0}));
    const int liveEdges[] = {2, 1, 2, 2};
    for (int m = 0; m < 4; ++m) {
        int n = 0;
        for (int e = 0; e < chain.level(m).nEdges(); ++e) {
            if (chain.level(m).edgeWeight(e) == 0.0f) {
                EXPECT_EQ(chain.level(m).edgeParent(e), -1);
                EXPECT_EQ(chain.level(m).edgeChild(e), -1);
                EXPECT_EQ(chain.level(m).edgeSymbol(e), -1);
                continue;
            }
            ++n;
            if (m > 0) {
                EXPECT_FLOAT_EQ(chain.level(m).edgeWeight(e), m == 1 ? 8.0f : 4.0f);
            }
        }
        EXPECT_EQ(n, liveEdges[m]) << "marker " << m;
    }
    // The merged-away node's haplotypes come first in the joined list.
    const int survivor = tail.firstHap(nodeA) != -1 ? nodeA : nodeB;
    EXPECT_EQ(tail.firstHap(nodeA == survivor ? nodeB : nodeA), -1);
    EXPECT_EQ(hapList(tail, survivor), listB + listA);

    // Converted, the merged levels are dense and agree across the boundary.
    const DagLevel level1 = chain.level(1).toDagLevel();
    const DagLevel level2 = chain.level(2).toDagLevel();
    EXPECT_EQ(level1.nParentNodes(), 1);
    EXPECT_EQ(level1.nChildNodes(), level2.nParentNodes());
    EXPECT_EQ(level2.nChildNodes(), 2);
}

TEST(DagMerge, WideSubtreesJoinEveryCommonPathAndMoveTheRest)
{
    // Groups A (allele 0 at marker 0) and B (allele 1) carry patterns k of
    // [0, 90) and [20, 110): 70 shared, 20 each their own, so the merge
    // joins up to 70 node pairs on a level and moves the paths only B has.
    // Pattern k is k's bits at binary markers with a three-allele marker
    // between them; some patterns have two haplotypes.
    const QVector<int> nAlleles = {2, 2, 2, 2, 3, 2, 2, 2, 2};
    auto pattern = [](int k) {
        return QVector<int>{(k >> 0) & 1, (k >> 1) & 1, (k >> 2) & 1, (k * 7) % 3,
                            (k >> 3) & 1, (k >> 4) & 1, (k >> 5) & 1, (k >> 6) & 1};
    };
    QVector<QVector<int>> haplotypes;
    QVector<int> patternOf;
    auto add = [&](int group, int k, int copies) {
        for (int c = 0; c < copies; ++c) {
            haplotypes.append(QVector<int>{group} + pattern(k));
            patternOf.append(k);
        }
    };
    for (int k = 0; k < 90; ++k)
        add(0, k, k % 2 == 0 ? 2 : 1);
    for (int k = 20; k < 110; ++k)
        add(1, k, k % 10 == 0 ? 2 : 1);
    ASSERT_EQ(haplotypes.size() % 2, 0);
    Chain chain(DagTestPanels::hapPairs(nAlleles, haplotypes));
    const int last = nAlleles.size() - 1;
    DagBuildLevel& tail = chain.level(last);

    // The tail node a pattern reaches from a level 1 node, or -1.
    auto follow = [&](int node, int k) {
        const QVector<int> p = pattern(k);
        for (int m = 1; m <= last && node != -1; ++m)
            node = chain.level(m).childEdge(p[m - 1], node);
        return node;
    };
    const int a = chain.level(0).childEdge(0, 0);
    const int b = chain.level(0).childEdge(1, 0);
    QVector<QVector<int>> expectedList(110);
    for (int k = 0; k < 110; ++k) {
        if (follow(b, k) != -1)
            expectedList[k] += hapList(tail, follow(b, k));
        if (follow(a, k) != -1)
            expectedList[k] += hapList(tail, follow(a, k));
    }

    // Levels whose edge parents were asked before the merge, and levels
    // whose parents are read off their rows afterwards, agree below.
    for (int m = 1; m <= last; m += 2)
        chain.level(m).edgeParent(0);
    DagSubtreeMerge merge;
    merge.run(DagLookAhead(chain.level(1)), a, b);

    EXPECT_EQ(chain.level(1).nOutEdges(b), 0);
    // Every pattern's path now runs from A, each edge weighing the
    // haplotypes that share its prefix, and no other edge is left alive.
    for (int m = 1; m <= last; ++m) {
        QVector<QVector<int>> prefixes;
        for (int k : patternOf)
            if (!prefixes.contains(pattern(k).mid(0, m)))
                prefixes.append(pattern(k).mid(0, m));
        int live = 0;
        for (int e = 0; e < chain.level(m).nEdges(); ++e)
            live += chain.level(m).edgeWeight(e) > 0.0f;
        EXPECT_EQ(live, prefixes.size()) << "level " << m;
    }
    for (int k = 0; k < 110; ++k) {
        const QVector<int> p = pattern(k);
        int node = a;
        for (int m = 1; m <= last; ++m) {
            const int e = chain.level(m).childEdge(p[m - 1], node);
            ASSERT_NE(e, -1) << "pattern " << k << " level " << m;
            EXPECT_EQ(chain.level(m).edgeParent(e), node);
            int sharing = 0;
            for (int h = 0; h < haplotypes.size(); ++h)
                sharing += pattern(patternOf[h]).mid(0, m) == p.mid(0, m);
            EXPECT_FLOAT_EQ(chain.level(m).edgeWeight(e), float(sharing))
                << "pattern " << k << " level " << m;
            node = e;
        }
        EXPECT_EQ(hapList(tail, node), expectedList[k]) << "pattern " << k;
    }
}

TEST(DagMerge, MovingLookAheadMatchesTheChainWalkedFromEachLevel)
{
    // A build keeps one look-ahead and moves it along the chain; at every
    // level it must show what walking the chain from that level shows, also
    // after its dropped front has been reclaimed.
    const int nMarkers = 700;
    QVector<int> nAlleles(nMarkers, 2);
    nAlleles[3] = 3;
    const HapPairs pairs = DagTestPanels::hapPairs(
        nAlleles, DagTestPanels::randomPanel(nAlleles, 12, 3, 17));
    Chain chain(pairs);
    DagLookAhead moving;
    for (int m = 1; m < nMarkers; ++m)
        moving.append(chain.level(m));
    moving.makeFrontRows();  // as a build keeps it
    for (int m = 1; m < nMarkers; ++m) {
        const DagLookAhead walked(chain.level(m));
        ASSERT_EQ(moving.depth(), walked.depth()) << "level " << m;
        for (int k = 0; k < walked.depth(); ++k) {
            ASSERT_EQ(moving.level(k).level, walked.level(k).level) << m << " " << k;
            ASSERT_EQ(moving.level(k).rows, walked.level(k).rows) << m << " " << k;
            ASSERT_EQ(moving.level(k).cells, walked.level(k).cells) << m << " " << k;
            ASSERT_EQ(moving.level(k).nAlleles, walked.level(k).nAlleles) << m << " " << k;
        }
        moving.dropFirst();
    }
    EXPECT_EQ(moving.depth(), 0);
}

TEST(DagMerge, MergesAlongChainsLeaveEveryChainEndValid)
{
    // Merges jump along two chains of single-edge nodes; afterwards every
    // node a traversal reaches must still have a chain end no further than
    // its chain's first node that does not pass, its haplotype's alleles
    // those of the chain. The ends of the upper levels are made first, so
    // they fall short of their chains, and those of some levels between
    // again last: ends along a chain disagree as a growing look-ahead
    // leaves them.
    const int nMarkers = 260;
    const QVector<int> nAlleles(nMarkers, 2);
    QVector<QVector<int>> panel = DagTestPanels::randomPanel(nAlleles, 160, 5, 29);
    for (int m = 9; m < nMarkers; m += 7)
        panel[(m * 37) % panel.size()][m] ^= 1;  // rare variants break chains
    const HapPairs pairs = DagTestPanels::hapPairs(nAlleles, panel);
    Chain chain(pairs);
    DagAlleleBits bits(panel.size());
    for (int m = 0; m < nMarkers; ++m) {
        std::vector<quint16> alleles(size_t(panel.size()));
        for (int h = 0; h < panel.size(); ++h)
            alleles[size_t(h)] = quint16(pairs.allele(m, h));
        bits.addMarker(m, alleles.data());
    }
    const int first = 6;
    DagLookAhead lookAhead(chain.level(first));
    lookAhead.setAlleleBits(&bits);
    const int tailDepth = lookAhead.depth() - 1;
    DagChainEnds::refresh(lookAhead, 1, tailDepth / 3);
    DagChainEnds::refresh(lookAhead, tailDepth / 3 + 1, tailDepth);
    DagChainEnds::refresh(lookAhead, tailDepth / 6, tailDepth / 3);

    DagBuildLevel& L = chain.level(first);
    QVector<int> nodes;
    for (int p = 0; p < L.nParentNodes(); ++p)
        if (L.nOutEdges(p) > 0)
            nodes.append(p);
    ASSERT_GE(nodes.size(), 8);
    DagSubtreeMerge merge;
    for (int i = 0; i + 1 < nodes.size(); i += 2) {
        L.prev->mergeChildNodes(nodes[i], nodes[i + 1]);
        merge.run(lookAhead, nodes[i], nodes[i + 1]);
    }

    // Reachable nodes, level by level: the child of edge e is node e.
    std::vector<char> reached(size_t(L.nParentNodes()), 0);
    for (int i = 0; i < nodes.size(); i += 2)
        reached[size_t(nodes[i])] = 1;
    int checked = 0;
    for (int k = 0; k < tailDepth; ++k) {
        const DagLookAhead::Level& X = lookAhead.level(k);
        std::vector<char> below(size_t(X.level->nEdges()), 0);
        for (int n = 0; n < X.level->nParentNodes(); ++n) {
            if (!reached[size_t(n)])
                continue;
            for (int s = 0; s < X.nAlleles; ++s)
                if (X.level->childEdge(s, n) != -1)
                    below[size_t(X.level->childEdge(s, n))] = 1;
            if (k == 0 || !X.chainEnds || X.chainEnds[n].levels == 0)
                continue;
            const DagBuildLevel::ChainEnd end = X.chainEnds[n];
            int node = n;
            for (int j = 0; j < end.levels; ++j) {
                const DagLookAhead::Level& Y = lookAhead.level(k + j);
                ASSERT_LT(k + j, tailDepth) << "level " << k << " node " << n;
                ASSERT_EQ(Y.nAlleles, 2);
                ASSERT_NE(lookAhead.level(k + j + 1).chainEnds, nullptr);
                ASSERT_TRUE(Y.cells) << "level " << k + j;
                const int code = Y.cells[node].code;
                ASSERT_GE(code, 0) << "level " << k << " node " << n << ": no pass at " << k + j;
                EXPECT_EQ(code & 1, int(bits.bit(end.rep, Y.markerIndex)));
                node = code >> 1;
            }
            EXPECT_EQ(node, end.node) << "level " << k << " node " << n;
            ++checked;
        }
        reached.swap(below);
    }
    EXPECT_GT(checked, 100);
}

// The bits are kept only over the markers from the last drop on, while the
// look-ahead moves and grows: words come and go and the ring they sit in
// grows with words at both ends of it.
TEST(DagMerge, AlleleBitsFollowAMovingLookAhead)
{
    const int nHaplotypes = 5;
    const int nMarkers = 1500;
    std::vector<std::vector<quint16>> alleles(static_cast<size_t>(nMarkers),
                                              std::vector<quint16>(nHaplotypes));
    unsigned state = 12345;
    for (auto& row : alleles)
        for (quint16& a : row) {
            state = state * 1103515245u + 12345u;
            a = quint16((state >> 16) % 7 == 0 ? 1 + (state >> 20) % 2 : 0);  // runs of allele 0
        }
    DagAlleleBits bits(nHaplotypes);
    int first = 0;
    int checked = 0;
    for (int m = 0; m < nMarkers; ++m) {
        bits.addMarker(m, alleles[size_t(m)].data());
        // The look-ahead grows from 40 to 600 markers, then shrinks.
        const int span = m < 900 ? 40 + m * 2 / 3 : 100;
        if (m - first >= span) {
            first = m - span + 1;
            bits.dropBefore(first);
        }
        if (m % 7 != 0)
            continue;
        for (int h1 = 0; h1 < nHaplotypes; ++h1) {
            for (int from = first; from <= m; from += 13) {
                ASSERT_EQ(bits.bit(h1, from), alleles[size_t(from)][size_t(h1)] != 0);
                const int h2 = (h1 + 1 + from % 3) % nHaplotypes;
                const int limit = std::min(m + 1, from + 1 + (from * 31) % 300);
                int want = from;
                while (want < limit
                       && (alleles[size_t(want)][size_t(h1)] != 0)
                           == (alleles[size_t(want)][size_t(h2)] != 0))
                    ++want;
                ASSERT_EQ(bits.firstDifference(h1, h2, from, limit), want) << m << " " << from;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 10000);
}
