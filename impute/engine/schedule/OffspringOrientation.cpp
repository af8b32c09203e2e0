#include "impute/engine/schedule/OffspringOrientation.h"

#include "impute/io/model/FamilyTable.h"

#include <QHash>
#include <QVector>

namespace {

enum class Origin { Unknown, AsIs, Swapped };

bool carries(const HapPair* pair, int m, int allele)
{
    return pair && (pair->allele1(m) == allele || pair->allele2(m) == allele);
}

// Whether the offspring's first allele at m is the first parent's (AsIs), the
// second's (Swapped), or the parents' alleles do not tell.
Origin originAt(const HapPair& child, const HapPair* first, const HapPair* second, int m)
{
    const int x = child.allele1(m);
    const int y = child.allele2(m);
    if (x == y)
        return Origin::Unknown;
    // An absent second parent may have given either allele.
    const bool asIs = carries(first, m, x) && (!second || carries(second, m, y));
    const bool swapped = carries(first, m, y) && (!second || carries(second, m, x));
    if (asIs == swapped)
        return Origin::Unknown;
    return asIs ? Origin::AsIs : Origin::Swapped;
}

HapPair oriented(const HapPair& child, const HapPair* first, const HapPair* second)
{
    const int n = child.markers().nMarkers();
    QVector<Origin> origins(n, Origin::Unknown);
    Origin firstKnown = Origin::Unknown;
    for (int m = 0; m < n; ++m) {
        origins[m] = originAt(child, first, second, m);
        if (firstKnown == Origin::Unknown)
            firstKnown = origins.at(m);
    }
    if (firstKnown == Origin::Unknown)
        return child;
    // Markers the parents do not resolve follow the last resolved one before
    // them (the first resolved one at the start).
    QList<int> alleles1, alleles2;
    alleles1.reserve(n);
    alleles2.reserve(n);
    Origin current = firstKnown;
    for (int m = 0; m < n; ++m) {
        if (origins.at(m) != Origin::Unknown)
            current = origins.at(m);
        const bool swap = current == Origin::Swapped;
        alleles1.append(swap ? child.allele2(m) : child.allele1(m));
        alleles2.append(swap ? child.allele1(m) : child.allele2(m));
    }
    return HapPair(child.markers(), child.samples(), child.sample(), alleles1, alleles2);
}

}  // namespace

QList<HapPair> orientOffspringToParents(QList<HapPair> pairs, const FamilyTable& families)
{
    // Parents are read from the input, so a parent who is an offspring too
    // is read as it came in; only genotypes matter here.
    const QList<HapPair> input = pairs;
    QHash<int, int> bySample;
    for (int i = 0; i < input.size(); ++i)
        bySample.insert(input.at(i).sample(), i);
    auto pairOf = [&](int sample) -> const HapPair* {
        const auto it = bySample.constFind(sample);
        return it == bySample.constEnd() ? nullptr : &input.at(it.value());
    };
    auto orient = [&](int offspring, int firstParent, int secondParent) {
        const auto it = bySample.constFind(offspring);
        const HapPair* first = pairOf(firstParent);
        if (it == bySample.constEnd() || !first)
            return;
        const HapPair* second = secondParent >= 0 ? pairOf(secondParent) : nullptr;
        if (secondParent >= 0 && !second)
            return;
        const HapPair& child = input.at(it.value());
        if (first->markers().nMarkers() != child.markers().nMarkers()
            || (second && second->markers().nMarkers() != child.markers().nMarkers()))
            return;
        pairs[it.value()] = oriented(child, first, second);
    };
    for (int d = 0; d < families.duos().size(); ++d)
        orient(families.duos().at(d), families.duoParent(d), -1);
    for (int offspring : families.trios())
        orient(offspring, families.fatherPositions().at(offspring),
               families.motherPositions().at(offspring));
    return pairs;
}
