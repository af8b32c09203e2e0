#pragma once

#include "impute/engine/samplers/LevelLikelihoods.h"
#include "impute/io/model/HapPair.h"

#include <QList>
#include <QString>

#include <array>

// What differs between the samplers of an unrelated individual, a duo and a
// trio: the number of haplotypes walked together, the samples whose
// likelihoods bind them, which edge tuples a level admits, and which pairs
// the drawn haplotypes make. Everything else (level store, forward step,
// traceback) is BaumSampler's, shared by all three.
//
// expand() visits the out-edge tuples of one parent node tuple in nested
// out-edge order and hands each admitted tuple to admit(edges, u) with its
// unnormalised forward value u; a likelihood that excludes an outer choice
// skips the inner loops. The products keep a fixed order, so the values are
// the same bit for bit on every run. emissionWeight() is the divisor that
// turns an entry's forward mass back into the mass of its parent tuple.

// One individual: haplotypes 1 and 2 of one sample.
struct SingleFamily {
    static constexpr int nHaplotypes = 2;
    static constexpr int nMembers = 1;
    using Members = std::array<int, nMembers>;  // the sample

    static QString errorText()
    {
        return QStringLiteral("Insufficient valid data exists for performing phasing.");
    }

    template <class Level, class Emit>
    static void expand(const Level& lv, const int* nodes, float v, LevelLikelihoods* gl,
                       Emit&& admit)
    {
        const int x = nodes[0];
        const int y = nodes[1];
        const int n1 = lv.nOutEdges(x);
        const int n2 = lv.nOutEdges(y);
        int e[nHaplotypes];
        for (int k1 = 0; k1 < n1; ++k1) {
            e[0] = lv.outEdge(x, k1);
            const int a1 = lv.symbol(e[0]);
            const float p1 = lv.condEdgeProb(e[0]);
            for (int k2 = 0; k2 < n2; ++k2) {
                e[1] = lv.outEdge(y, k2);
                const float g = gl[0].gl(a1, lv.symbol(e[1]));
                if (!(g > 0.0f))
                    continue;
                admit(e, (p1 * lv.condEdgeProb(e[1])) * (g * v));
            }
        }
    }

    template <class Level>
    static double emissionWeight(const Level& lv, const int* e, LevelLikelihoods* gl)
    {
        const double g = gl[0].gl(lv.symbol(e[0]), lv.symbol(e[1]));
        return g * double(lv.condEdgeProb(e[0])) * double(lv.condEdgeProb(e[1]));
    }

    static void appendPairs(QList<HapPair>& pairs, const MarkerList& markers,
                            const SampleSet& samples, const Members& who, const int* const* h)
    {
        pairs.append(HapPair::fromCodes(markers, samples, who[0], h[0], h[1]));
    }
};

// A parent and offspring: A the parent's transmitted haplotype, B its other
// one, C the offspring's from the absent parent; parent (A, B), offspring
// (A, C).
struct DuoFamily {
    static constexpr int nHaplotypes = 3;
    static constexpr int nMembers = 2;
    using Members = std::array<int, nMembers>;  // parent, offspring

    static QString errorText()
    {
        return QStringLiteral("Insufficient valid data exists for phasing in pedigree mode.");
    }

    template <class Level, class Emit>
    static void expand(const Level& lv, const int* nodes, float v, LevelLikelihoods* gl,
                       Emit&& admit)
    {
        const int nA = lv.nOutEdges(nodes[0]);
        const int nB = lv.nOutEdges(nodes[1]);
        const int nC = lv.nOutEdges(nodes[2]);
        int e[nHaplotypes];
        for (int kA = 0; kA < nA; ++kA) {
            e[0] = lv.outEdge(nodes[0], kA);
            const int aA = lv.symbol(e[0]);
            const float pA = lv.condEdgeProb(e[0]);
            for (int kB = 0; kB < nB; ++kB) {
                e[1] = lv.outEdge(nodes[1], kB);
                const float gP = gl[0].gl(aA, lv.symbol(e[1]));
                if (!(gP > 0.0f))
                    continue;
                const float pAB = pA * lv.condEdgeProb(e[1]);
                for (int kC = 0; kC < nC; ++kC) {
                    e[2] = lv.outEdge(nodes[2], kC);
                    const float gO = gl[1].gl(aA, lv.symbol(e[2]));
                    if (!(gO > 0.0f))
                        continue;
                    admit(e, (pAB * lv.condEdgeProb(e[2])) * ((gP * gO) * v));
                }
            }
        }
    }

    template <class Level>
    static double emissionWeight(const Level& lv, const int* e, LevelLikelihoods* gl)
    {
        const int aA = lv.symbol(e[0]);
        const double gP = gl[0].gl(aA, lv.symbol(e[1]));
        const double gO = gl[1].gl(aA, lv.symbol(e[2]));
        const double pA = lv.condEdgeProb(e[0]);
        const double pB = lv.condEdgeProb(e[1]);
        const double pC = lv.condEdgeProb(e[2]);
        return (gP * gO) * (pC * (pA * pB));
    }

    static void appendPairs(QList<HapPair>& pairs, const MarkerList& markers,
                            const SampleSet& samples, const Members& who, const int* const* h)
    {
        pairs.append(HapPair::fromCodes(markers, samples, who[0], h[0], h[1]));
        pairs.append(HapPair::fromCodes(markers, samples, who[1], h[0], h[2]));
    }
};

// Father, mother and offspring: A and B the father's haplotypes (A
// transmitted), C and D the mother's (C transmitted); offspring (A, C).
struct TrioFamily {
    static constexpr int nHaplotypes = 4;
    static constexpr int nMembers = 3;
    using Members = std::array<int, nMembers>;  // father, mother, offspring

    static QString errorText() { return DuoFamily::errorText(); }

    template <class Level, class Emit>
    static void expand(const Level& lv, const int* nodes, float v, LevelLikelihoods* gl,
                       Emit&& admit)
    {
        const int nA = lv.nOutEdges(nodes[0]);
        const int nB = lv.nOutEdges(nodes[1]);
        const int nC = lv.nOutEdges(nodes[2]);
        const int nD = lv.nOutEdges(nodes[3]);
        int e[nHaplotypes];
        for (int kA = 0; kA < nA; ++kA) {
            e[0] = lv.outEdge(nodes[0], kA);
            const int aA = lv.symbol(e[0]);
            const float pA = lv.condEdgeProb(e[0]);
            for (int kB = 0; kB < nB; ++kB) {
                e[1] = lv.outEdge(nodes[1], kB);
                const float gF = gl[0].gl(aA, lv.symbol(e[1]));
                if (!(gF > 0.0f))
                    continue;
                const float pAB = pA * lv.condEdgeProb(e[1]);
                for (int kC = 0; kC < nC; ++kC) {
                    e[2] = lv.outEdge(nodes[2], kC);
                    const int aC = lv.symbol(e[2]);
                    // Depends on A and C only: tested once for all of D.
                    const float gO = gl[2].gl(aA, aC);
                    if (!(gO > 0.0f))
                        continue;
                    const float pABC = pAB * lv.condEdgeProb(e[2]);
                    for (int kD = 0; kD < nD; ++kD) {
                        e[3] = lv.outEdge(nodes[3], kD);
                        const float gM = gl[1].gl(aC, lv.symbol(e[3]));
                        if (!(gM > 0.0f))
                            continue;
                        admit(e, (pABC * lv.condEdgeProb(e[3])) * (((gF * gM) * gO) * v));
                    }
                }
            }
        }
    }

    template <class Level>
    static double emissionWeight(const Level& lv, const int* e, LevelLikelihoods* gl)
    {
        const int aA = lv.symbol(e[0]);
        const int aC = lv.symbol(e[2]);
        const double gF = gl[0].gl(aA, lv.symbol(e[1]));
        const double gM = gl[1].gl(aC, lv.symbol(e[3]));
        const double gO = gl[2].gl(aA, aC);
        const double pA = lv.condEdgeProb(e[0]);
        const double pB = lv.condEdgeProb(e[1]);
        const double pC = lv.condEdgeProb(e[2]);
        const double pD = lv.condEdgeProb(e[3]);
        return ((gF * gM) * gO) * (((pA * pB) * pC) * pD);
    }

    static void appendPairs(QList<HapPair>& pairs, const MarkerList& markers,
                            const SampleSet& samples, const Members& who, const int* const* h)
    {
        pairs.append(HapPair::fromCodes(markers, samples, who[0], h[0], h[1]));
        pairs.append(HapPair::fromCodes(markers, samples, who[1], h[2], h[3]));
        pairs.append(HapPair::fromCodes(markers, samples, who[2], h[0], h[2]));
    }
};
