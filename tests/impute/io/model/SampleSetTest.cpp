/*
 * Exercises the sample set, the pedigree table built from it and the haplotype weights derived
 * from that table. Names become registry indices first, and a set assigns positions in the order
 * of adding. FamilyTable translates parent indices into positions, and hapWeights uses those
 * relations to weight the haplotypes of each pair.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/HapPairs.h"
#include "impute/io/model/HapWeights.h"
#include "impute/io/model/MarkerList.h"

#include <gtest/gtest.h>

namespace {

int sample(const QByteArray& name)
{
    return SampleRegistry::indexOf("fam-" + name);
}

}  // namespace

TEST(SampleSet, PositionsParentsAndSharing)
{
    SampleSet set;
    set.add(sample("a"));
    set.add(sample("b"));
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(set.sampleAt(1), sample("b"));
    EXPECT_EQ(set.position(sample("b")), 1);
    EXPECT_EQ(set.position(sample("not-there")), -1);
    EXPECT_EQ(set.sampleName(0), QByteArray("fam-a"));
    EXPECT_FALSE(set.hasParents());
    EXPECT_EQ(set.father(0), -1);

    // A repeated index: the map keeps the later position.
    set.add(sample("a"));
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(set.position(sample("a")), 2);

    SampleSet withParents;
    // The father need not be a member of the set: father returns the registry index as given, not
    // a position.
    withParents.addWithParents(sample("c"), sample("f"), -1);
    EXPECT_TRUE(withParents.hasParents());
    EXPECT_EQ(withParents.father(0), sample("f"));
    EXPECT_EQ(withParents.mother(0), -1);

    // Equal only when sharing data; a copy detaches on change.
    SampleSet copy = set;
    EXPECT_TRUE(copy == set);
    EXPECT_FALSE(makeSamples("eq", 1) == makeSamples("eq", 1));
    copy.add(sample("d"));
    EXPECT_EQ(set.size(), 3);
    EXPECT_FALSE(copy == set);
}

// Sorting depends on which parents are in the set: two make a trio, one makes a duo. D2 names an
// absent father, so it becomes a duo with M. F and M are parents of others and appear in no list,
// while the unrelated U is a single.
TEST(FamilyTable, TriosDuosAndSingles)
{
    SampleSet set;
    set.addWithParents(sample("F"), -1, -1);
    set.addWithParents(sample("M"), -1, -1);
    set.addWithParents(sample("C"), sample("F"), sample("M"));
    set.addWithParents(sample("U"), -1, -1);
    set.addWithParents(sample("D1"), sample("F"), SampleRegistry::parentIndex("?"));
    set.addWithParents(sample("D2"), sample("absent"), sample("M"));

    const FamilyTable table(set, true);
    EXPECT_EQ(table.trios(), QList<int>({2}));
    EXPECT_EQ(table.singles(), QList<int>({3}));
    EXPECT_EQ(table.duos(), QList<int>({4, 5}));
    // duoParent takes an index into duos and returns a position: duo 1 is D2 at position 5, whose
    // parent M is at position 1.
    EXPECT_EQ(table.duoParent(0), 0);
    EXPECT_EQ(table.duoParent(1), 1);
    EXPECT_EQ(table.fatherPositions(), QVector<int>({-1, -1, 0, -1, 0, -1}));
    EXPECT_EQ(table.motherPositions(), QVector<int>({-1, -1, 1, -1, -1, 1}));
    EXPECT_EQ(table.mendelErrors(), QVector<int>(6, 0));

    const FamilyTable withoutPedigree(set, false);
    EXPECT_TRUE(withoutPedigree.singles().isEmpty());
    EXPECT_TRUE(withoutPedigree.duos().isEmpty());
    EXPECT_TRUE(withoutPedigree.trios().isEmpty());
    EXPECT_TRUE(withoutPedigree.fatherPositions().isEmpty());
    EXPECT_TRUE(withoutPedigree.mendelErrors().isEmpty());
}

TEST(FamilyTable, CountPendingErrors)
{
    SampleSet set;
    set.addWithParents(sample("P"), -1, -1);
    set.addWithParents(sample("O"), sample("P"), -1);
    FamilyTable table(set, true);
    // Offspring 1 is pending twice and must count twice; emptying the list afterwards keeps a
    // later call from counting it again.
    table.pendingErrors() << 1 << 1;
    table.countPendingErrors();
    EXPECT_TRUE(table.pendingErrors().isEmpty());
    EXPECT_EQ(table.mendelErrors(), QVector<int>({0, 2}));
}

// Three pairs for each of three samples give 9 * 2 = 18 weights, with pair i at 2 * i and 2 * i +
// 1. The expected weight is 1/3 for three copies, times 0.01 for a haplotype that a parent in the
// set accounts for. Index 6 is the duo offspring's first haplotype, paired with the father, and 7
// is its other one.
TEST(HapWeights, ByParentsAndPairCount)
{
    SampleSet set;
    set.addWithParents(sample("wF"), -1, -1);
    set.addWithParents(sample("wM"), -1, -1);
    set.addWithParents(sample("wTrio"), sample("wF"), sample("wM"));
    set.addWithParents(sample("wDuo"), sample("wF"), -1);
    const FamilyTable table(set, true);

    const MarkerList markers({markerWithAlleles(2)});
    QList<HapPair> list;
    for (int position : {2, 3, 0})
        for (int i = 0; i < 3; ++i)
            list.append(HapPair(markers, set, position, {0}, {1}));
    const QVector<float> weights = hapWeights(table, HapPairs(list, false));
    ASSERT_EQ(weights.size(), 18);
    const float third = 1.0f / 3.0f, small = 0.01f / 3.0f;
    EXPECT_EQ(weights[0], small);  // trio offspring
    EXPECT_EQ(weights[1], small);
    EXPECT_EQ(weights[6], small);  // duo offspring
    EXPECT_EQ(weights[7], third);
    EXPECT_EQ(weights[12], third);  // parent, no parents of its own
    EXPECT_EQ(weights[13], third);
}
