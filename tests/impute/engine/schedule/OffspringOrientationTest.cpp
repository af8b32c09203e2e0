#include "impute/engine/schedule/OffspringOrientation.h"
#include "impute/io/model/FamilyTable.h"
#include "tests/impute/io/GenotypeFixtures.h"

#include <gtest/gtest.h>

namespace {

QList<int> haplotype(const HapPair& pair, bool second)
{
    QList<int> alleles;
    for (int m = 0; m < pair.markers().nMarkers(); ++m)
        alleles.append(second ? pair.allele2(m) : pair.allele1(m));
    return alleles;
}

}  // namespace

// Positions 0 father, 1 mother, 2 their child, 3 a child of the father alone.
TEST(OffspringOrientation, OffspringFollowTheirParentsAndKeepPhaseBetween)
{
    SampleSet set;
    set.addWithParents(SampleRegistry::indexOf("orient-F"), -1, -1);
    set.addWithParents(SampleRegistry::indexOf("orient-M"), -1, -1);
    set.addWithParents(SampleRegistry::indexOf("orient-C"), SampleRegistry::indexOf("orient-F"),
                       SampleRegistry::indexOf("orient-M"));
    set.addWithParents(SampleRegistry::indexOf("orient-D"), SampleRegistry::indexOf("orient-F"), -1);
    const FamilyTable families(set, true);
    QList<Marker> list;
    for (int m = 0; m < 5; ++m)
        list.append(markerWithAlleles(2, 300 + m));
    const MarkerList markers(list);
    auto pair = [&](int sample, const QList<int>& h1, const QList<int>& h2) {
        return HapPair(markers, set, sample, h1, h2);
    };
    // Father het, hom 0, hom 1, het, het; mother hom 0, hom 1, hom 0, het, het.
    const HapPair father = pair(0, {0, 0, 1, 0, 1}, {1, 0, 1, 1, 0});
    const HapPair mother = pair(1, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 0});
    // Paternal {1,0,1,0,1}; swapped from marker 2 on, where only the parents
    // tell (markers 3 and 4 keep their phase relative to marker 2).
    const HapPair child = pair(2, {1, 0, 0, 1, 0}, {0, 1, 1, 0, 1});
    // Marker 0 is ambiguous for the duo and takes the orientation of marker 1.
    const HapPair duoChild = pair(3, {0, 1, 1, 1, 0}, {1, 0, 1, 0, 1});

    const QList<HapPair> result =
        orientOffspringToParents({father, mother, child, duoChild}, families);
    ASSERT_EQ(result.size(), 4);
    for (int i : {0, 1}) {
        EXPECT_EQ(haplotype(result[i], false), haplotype(i == 0 ? father : mother, false));
        EXPECT_EQ(haplotype(result[i], true), haplotype(i == 0 ? father : mother, true));
    }
    EXPECT_EQ(result[2].sample(), 2);
    EXPECT_EQ(haplotype(result[2], false), QList<int>({1, 0, 1, 0, 1}));
    EXPECT_EQ(haplotype(result[2], true), QList<int>({0, 1, 0, 1, 0}));
    EXPECT_EQ(result[3].sample(), 3);
    EXPECT_EQ(haplotype(result[3], false), QList<int>({1, 0, 1, 0, 1}));
    EXPECT_EQ(haplotype(result[3], true), QList<int>({0, 1, 1, 1, 0}));

    // Parents that resolve no marker leave the child as it is.
    const HapPair hetFather = pair(0, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
    const HapPair hetMother = pair(1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
    const QList<HapPair> unresolved =
        orientOffspringToParents({hetFather, hetMother, child}, families);
    EXPECT_EQ(haplotype(unresolved[2], false), haplotype(child, false));
}
